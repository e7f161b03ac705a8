// The reader gives the same result whether it takes whole words at once or
// every character on its own, whatever the input and the block size.
#include "slimpath/reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/testkit/testkit.h"
#include "slimpath/failure.h"

namespace pcad::slimpath {
namespace {

struct Outcome {
    std::string failure;
    FileStats source, changed;
    std::int32_t points = 0;
    std::string output;  // the new text or the element records
    bool operator==(const Outcome& o) const {
        auto same = [](const FileStats& a, const FileStats& b) {
            return a.minXValid == b.minXValid && a.minX == b.minX && a.maxY == b.maxY &&
                   a.minY == b.minY && a.maxX == b.maxX && a.elementCount == b.elementCount &&
                   a.pathLength == b.pathLength && a.plottingTime == b.plottingTime &&
                   a.format == b.format && a.lengthsEqual == b.lengthsEqual;
        };
        return failure == o.failure && same(source, o.source) && same(changed, o.changed) &&
               points == o.points && output == o.output;
    }
};

Outcome readWith(const testkit::ScratchDir& dir, const std::string& text, ProcessingMode mode,
                 bool atOnce, std::size_t blockSize) {
    dir.write("IN.GBR", text);
    ElementStore store;
    store.allocate();
    store.files.elementFile = dir.file("SLIMPATH.TMP");
    store.files.outputFile = dir.file("SLIMPATH.TM2");
    OptionSet options;
    options.scaleX = mode == ModeStream ? 1.5L : 1.0L;
    options.offsetY = mode == ModeStream ? -3 : 0;
    options.absoluteMode = text.size() % 2 == 0;
    ApertureTable table;
    table.clear();
    Timing timing{1.5L, 0.25L, 7, 30, true};
    const TimeEstimate estimate = TimeEstimate::from(timing, 1.0L);
    TextWriter output(store.buffers.second.get());
    Outcome o;
    ReaderJob job;
    job.mode = mode;
    job.inputPath = dir.file("IN.GBR");
    job.options = &options;
    job.apertures = &table;
    job.estimate = &estimate;
    job.source = &o.source;
    job.changed = &o.changed;
    job.store = &store;
    job.output = &output;
    job.transform = PointTransform::from(options);
    job.inputBufferSize = blockSize;
    job.wordsAtOnce = atOnce;
    try {
        readGerber(job);
        o.points = job.pointCount;
        if (mode == ModeStream) {
            o.output = dir.read("SLIMPATH.TM2");
        } else if (mode == ModeFull) {
            o.output = dir.read("SLIMPATH.TMP");
        }
    } catch (const Failure& f) {
        o.failure = f.message + f.afterBell;
        o.source = o.changed = FileStats{};
    }
    output.abandon();
    store.cleanUp();
    return o;
}

std::string randomBoard(std::mt19937& rng) {
    static const char* const kPieces[] = {
        "G54D10", "G54D11", "D10", "D010", "D01",   "D02", "D03", "D1",       "M02",
        "X",      "Y",      "-",   "*",    "*\r\n", "\n",  " ",   "\x1a",     "G01",
        "M",      "0",      "D",   "X-",   "Y--1",  "x",   ",",   "M02*\r\n", "*\r\nX"};
    std::string s;
    const int n = static_cast<int>(rng() % 80);
    for (int i = 0; i < n; ++i) {
        switch (rng() % 4) {
            case 0:
                s += kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
                break;
            case 1:
                s += "X" + std::to_string(static_cast<int>(rng() % 200000) - 100000);
                break;
            case 2:
                s += "Y" + std::to_string(rng() % 100000) + (rng() % 2 ? "D01*" : "D03*\r\n");
                break;
            default:
                s += std::to_string(rng() % 2 ? rng() : rng() % 1000);
        }
    }
    return s;
}

TEST(SlimpathReaderPaths, WordsAtOnceChangeNothing) {
    testkit::ScratchDir dir;
    std::mt19937 rng(11);
    std::vector<std::string> boards = {
        "G54D10*\r\nX0Y0D02*\r\nX100Y200D01*\r\nX300D01*\r\nD11*X5Y5D03*M02*\r\n",
        "D10*X1 2\r\n34Y-5D01*Y7*M02*X9D03*\r\n",
        "D10*X" + std::string(300, '1') + "D01*",
        "D10*X2147483647Y-2147483648D03*X2147483648D03*",
        "D10*X00000000000012Y-0000000000007D03*",
        "D10*X1D03*\r\nM02*\r\nX1D03*\r\nY2D03*\r\n*\r\n\r\n",
    };
    for (int i = 0; i < 150; ++i) {
        boards.push_back(randomBoard(rng));
    }
    int failures = 0;
    for (const std::string& b : boards) {
        for (ProcessingMode mode : {ModeReport, ModeStream, ModeFull}) {
            for (std::size_t block : {std::size_t{7}, std::size_t{64}, kBufferSize}) {
                const Outcome slow = readWith(dir, b, mode, false, block);
                const Outcome fast = readWith(dir, b, mode, true, block);
                ASSERT_TRUE(slow == fast)
                    << "mode " << int(mode) << " block " << block << "\n"
                    << testkit::utf8(slow.failure) << "|" << testkit::utf8(fast.failure) << "\n"
                    << b << "\n"
                    << slow.output << "\n"
                    << fast.output;
                failures += !slow.failure.empty();
            }
        }
    }
    // The inputs reach both the errors and the good ends.
    EXPECT_GT(failures, 50);
    EXPECT_LT(failures, static_cast<int>(boards.size() * 9) - 50);
}

}  // namespace
}  // namespace pcad::slimpath
