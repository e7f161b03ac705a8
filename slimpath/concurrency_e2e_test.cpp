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

RunResult slimpath(const ScratchDir& dir, const std::string& name) {
    RunOptions o;
    o.args = {name, "-C", "-U", "-FCL"};
    o.env["TMP"] = dir.file("tmp");
    return pcad::testkit::run(pcad::testkit::programPath("slimpath"), o, dir);
}

TEST(SlimpathConcurrency, RunsAtOnceWithOneTemporaryDirectory) {
    const std::string originals[2] = {board(6000, 1), board(6000, 7)};
    std::string outputs[2];
    for (int b = 0; b < 2; ++b) {
        ScratchDir dir;
        ::mkdir(dir.file("tmp").c_str(), 0777);
        dir.write("A.GBR", originals[b]);
        ASSERT_EQ(slimpath(dir, "A.GBR").exitCode, 0);
        outputs[b] = dir.read("A.GBR");
        ASSERT_NE(outputs[b], originals[b]);
        // A run that reads a board already written writes it the same again.
        ASSERT_EQ(slimpath(dir, "A.GBR").exitCode, 0);
        ASSERT_EQ(dir.read("A.GBR"), outputs[b]);
    }
    struct Scenario {
        int runs;
        int boards;
    };
    constexpr int kRepeats = 200;
    int total = 0;
    for (const Scenario sc : {Scenario{2, 1}, Scenario{2, 2}, Scenario{4, 1}, Scenario{4, 2}}) {
        int badExits = 0, badFinals = 0, badMoments = 0, leftovers = 0;
        for (int rep = 0; rep < kRepeats; ++rep) {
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
                        slimpath(dir, names[i % sc.boards]).exitCode;
                    --running;
                });
            }
            // Meanwhile every board read is the original or a complete output.
            while (running > 0) {
                for (int b = 0; b < sc.boards; ++b) {
                    const std::string now = dir.read(names[b]);
                    badMoments += (now != originals[b] && now != outputs[b]) ? 1 : 0;
                }
            }
            for (std::thread& t : threads) {
                t.join();
            }
            for (int c : codes) {
                badExits += c != 0 ? 1 : 0;
            }
            for (int b = 0; b < sc.boards; ++b) {
                badFinals += dir.read(names[b]) != outputs[b] ? 1 : 0;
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
