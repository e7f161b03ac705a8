// Several slimpath runs at once, with one temporary directory, on one board
// or on two: every run ends correctly, and a board is at every moment either
// what it was or one run's complete output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/testkit/testkit.h"

namespace {

using pcad::testkit::RunOptions;
using pcad::testkit::RunResult;
using pcad::testkit::ScratchDir;

// Enough lines that the runs overlap.
std::string board(int count, int seed) {
    std::string b = "G54D10*\n";
    for (int i = 0; i < count; ++i) {
        b += "X" + std::to_string((i * 7919 + seed) % 20011) + "Y" +
             std::to_string((i * 104729 + seed) % 20021) + (i % 3 == 0 ? "D02*\n" : "D01*\n");
    }
    return b + "M02*\n";
}

// Update only, or the path pass alone (whose grouping swaps the two element
// work files of the temporary directory).
const std::vector<std::string> kModes[2] = {{"-U"}, {"-P", "-LN", "-RN"}};

RunResult slimpath(const ScratchDir& dir, const std::string& name, int mode) {
    RunOptions o;
    o.args = {name, "-C", "-FCL"};
    o.args.insert(o.args.end(), kModes[mode].begin(), kModes[mode].end());
    o.env["TMP"] = dir.file("tmp");
    return pcad::testkit::run(pcad::testkit::programPath("slimpath"), o, dir);
}

TEST(SlimpathConcurrency, RunsAtOnceWithOneTemporaryDirectory) {
    const std::string originals[2] = {board(1500, 1), board(1500, 7)};
    std::string outputs[2][2];  // by mode and board
    for (int m = 0; m < 2; ++m) {
        for (int b = 0; b < 2; ++b) {
            ScratchDir dir;
            ::mkdir(dir.file("tmp").c_str(), 0777);
            dir.write("A.GBR", originals[b]);
            ASSERT_EQ(slimpath(dir, "A.GBR", m).exitCode, 0);
            outputs[m][b] = dir.read("A.GBR");
            ASSERT_NE(outputs[m][b], originals[b]);
            // A run that reads a board already written writes it the same
            // again: one run's output is what any order of runs leaves.
            ASSERT_EQ(slimpath(dir, "A.GBR", m).exitCode, 0);
            ASSERT_EQ(dir.read("A.GBR"), outputs[m][b]);
        }
    }
    struct Scenario {
        int runs;
        int boards;
    };
    constexpr int kRepeats = 100;
    int total = 0;
    for (const Scenario sc : {Scenario{2, 1}, Scenario{2, 2}, Scenario{4, 1}, Scenario{4, 2}}) {
        int badExits = 0, badFinals = 0, badMoments = 0, leftovers = 0;
        for (int rep = 0; rep < kRepeats; ++rep) {
            const int mode = rep % 2;
            const std::string* const output = outputs[mode];
            ScratchDir dir;
            ::mkdir(dir.file("tmp").c_str(), 0777);
            const std::string names[2] = {"A.GBR", "B.GBR"};
            for (int b = 0; b < sc.boards; ++b) {
                dir.write(names[b], originals[b]);
            }
            std::atomic<int> running{sc.runs};
            std::vector<int> codes(static_cast<std::size_t>(sc.runs), -1);
            std::vector<std::thread> threads;
            for (int i = 0; i < sc.runs; ++i) {
                threads.emplace_back([&, i] {
                    codes[static_cast<std::size_t>(i)] =
                        slimpath(dir, names[i % sc.boards], mode).exitCode;
                    --running;
                });
            }
            // Meanwhile every board read is the original or a complete output.
            while (running > 0) {
                for (int b = 0; b < sc.boards; ++b) {
                    const std::string now = dir.read(names[b]);
                    badMoments += (now != originals[b] && now != output[b]) ? 1 : 0;
                }
            }
            for (std::thread& t : threads) {
                t.join();
            }
            for (int c : codes) {
                badExits += c != 0 ? 1 : 0;
            }
            for (int b = 0; b < sc.boards; ++b) {
                badFinals += dir.read(names[b]) != output[b] ? 1 : 0;
            }
            leftovers +=
                static_cast<int>(dir.list("tmp").size() + dir.list().size()) - 1 - sc.boards;
            total += sc.runs;
        }
        const std::string what =
            std::to_string(sc.runs) + " runs on " + std::to_string(sc.boards) + " board(s)";
        EXPECT_EQ(badExits, 0) << what;
        EXPECT_EQ(badFinals, 0) << what;
        EXPECT_EQ(badMoments, 0) << what;
        EXPECT_EQ(leftovers, 0) << what;
    }
    std::printf("%d runs in %d rounds\n", total, 4 * kRepeats);
}

}  // namespace
