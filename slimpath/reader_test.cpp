// The reader gives the same result whether it takes whole words at once or
// every character on its own, whatever the input and the block size.
#include "slimpath/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/signals.h"
#include "platform/testkit/testkit.h"
#include "slimpath/failure.h"

namespace pcad::slimpath {
namespace {

struct Outcome {
    std::string failure;
    FileStats source, changed;
    std::int32_t points = 0;
    std::string output;  // the new text or the element records
    ElementSummary summary;
    bool operator==(const Outcome& o) const {
        auto same = [](const FileStats& a, const FileStats& b) {
            return a.minXValid == b.minXValid && a.minX == b.minX && a.maxY == b.maxY &&
                   a.minY == b.minY && a.maxX == b.maxX && a.elementCount == b.elementCount &&
                   a.pathLength == b.pathLength && a.plottingTime == b.plottingTime &&
                   a.format == b.format && a.lengthsEqual == b.lengthsEqual;
        };
        const ElementSummary& a = summary;
        const ElementSummary& b = o.summary;
        return failure == o.failure && same(source, o.source) && same(changed, o.changed) &&
               points == o.points && output == o.output && a.filled == b.filled &&
               same(a.extent, b.extent) &&
               std::equal(a.dcodeCount, a.dcodeCount + 256, b.dcodeCount);
    }
};

// pieceSize 0: the file in one piece; timed: with plotting time (which
// also keeps a report in one piece).
Outcome readWith(const testkit::ScratchDir& dir, const std::string& text, ProcessingMode mode,
                 bool atOnce, std::size_t blockSize, std::size_t pieceSize = 0, bool timed = true) {
    dir.write("IN.GBR", text);
    ElementStore store;
    store.allocate();
    store.files.elementFile = dir.file("SLIMPATH.TMP");
    store.files.outputFile = dir.file("SLIMPATH.TM2");
    OptionSet options;
    options.scaleX = mode != ModeReport ? 1.5L : 1.0L;
    options.offsetY = mode != ModeReport ? -3 : 0;
    options.absoluteMode = text.size() % 2 == 0;
    ApertureTable table;
    table.clear();
    Timing timing{1.5L, 0.25L, 7, 30, timed};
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
    job.pieceSize = pieceSize;
    job.pieceThreads = 3;
    try {
        readGerber(job);
        o.points = job.pointCount;
        if (mode == ModeStream) {
            o.output = dir.read("SLIMPATH.TM2");
        } else if (mode == ModeFull) {
            o.output = dir.read("SLIMPATH.TMP");
            o.summary = job.summary;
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

// A board that mostly parses: selections, points with and without their
// draw state, lines ended by LF or CR LF, now and then one fault.
std::string plausibleBoard(std::mt19937& rng) {
    static const char* const kEnds[] = {"*\n", "*\r\n", "*", "*\r\n\r\n", "* \n"};
    static const char* const kDraw[] = {"", "D01", "D02", "D03"};
    std::string s = rng() % 4 ? "G54D10*\r\n" : "";
    const int n = static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
        switch (rng() % 10) {
            case 0:
                s += "D1" + std::to_string(rng() % 5);
                break;
            case 1:
                s += "M02";
                break;
            case 2:
                s += rng() % 8 ? "Y" + std::to_string(static_cast<int>(rng() % 4000) - 2000)
                               : "X1?";  // a fault
                s += kDraw[rng() % 4];
                break;
            default:
                s += "X" + std::to_string(static_cast<int>(rng() % 4000) - 2000);
                if (rng() % 2) {
                    s += "Y" + std::to_string(rng() % 3000);
                }
                s += kDraw[rng() % 4];
        }
        s += kEnds[rng() % 5];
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

// Without plotting time a report, and a rewrite or the element records in
// absolute coordinates, are read in pieces on several threads; the pieces
// are cut after line-ending block ends and know nothing of the state before
// them (draw state, aperture, current point and the one before, line
// number, coordinate lengths). Whatever the cuts, the result is that of one
// parse from the start, errors and their positions, the new text and the
// records included.
TEST(SlimpathReaderPaths, ReadingInPiecesChangesNothing) {
    testkit::ScratchDir dir;
    std::mt19937 rng(5);
    std::vector<std::string> boards = {
        // the draw state of the first piece carries over: D01 lines, then D03
        "G54D10*\r\nX0Y0D02*\r\nX1Y2D01*\r\nX3D01*\r\nY4*\r\nX5*\r\nY6*\r\nD03*\r\nX7*\n"
        "X8*\nY9*\n",
        // a block end without any draw state, far from the start
        "D10*\n" + std::string(200, ' ') + "\r\nX1Y1*\r\n",
        // a parse error in a late piece: its line number counts every line before
        "D10*X1Y1D01*\r\n" + std::string(40, '\n') + "X2D01*\r\nX3Y3D03*\r\nX4Q*\r\n",
        // mixed coordinate lengths first, then fixed ones with leading zeros:
        // the new text pads by what the whole file has shown so far
        [] {
            std::string b = "D10*X1Y22D01*\r\n";
            for (int i = 0; i < 60; ++i) {
                b += "X00" + std::to_string(10 + i) + "Y0" + std::to_string(100 + 7 * i) +
                     "D01*\r\n";
            }
            return b + (b.size() % 2 ? " " : "");  // even: absolute coordinates
        }(),
        [] {
            std::string b = "D10*\r\n";
            for (int i = 0; i < 60; ++i) {
                b += "X00" + std::to_string(10 + i) + "Y0" + std::to_string(100 + 7 * i) +
                     (i == 40 ? "D03*\r\nX12D01*\r\n" : "D01*\r\n");
            }
            return b + (b.size() % 2 ? " " : "");
        }(),
        // coordinates wrap round in incremental mode (odd length)
        "D10*X2147483000Y-2147483000D01*\nX2000D01*\nY-2000D01*\nX1D03*\n*",
        // records whose aperture, draw state and points come from before
        // the piece, a flash on the point before, D02 carried over
        "G54D11*\nX5Y6D01*\nX7D01*\nY8*\nD03*\nX9*\nD02*\nX1*\nY2*\nD01*\nX3*\n"
        "G54D12*\nY4*\nM02*\nX6D01*\nD10*\nY1D03*\n ",
        // lines drawn between the last two points before the piece
        "D10*\nX1Y1D02*\nX5Y5D02*\nD01*\nX9D02*\nD01*\nY7D02*\nD01*\nD01*\nX12Y3D02*\n"
        "D01*\nX4D02*\nD01*\nY6D02*\nD01*\nD01*\n ",
    };
    for (int i = 0; i < 150; ++i) {
        boards.push_back(i % 3 == 0 ? randomBoard(rng) + "*\r\n" + randomBoard(rng)
                                    : plausibleBoard(rng));
    }
    int failures = 0;
    for (const std::string& b : boards) {
        for (ProcessingMode mode : {ModeReport, ModeStream, ModeFull}) {
            const Outcome whole = readWith(dir, b, mode, false, 64, 0, false);
            for (std::size_t piece : {std::size_t{3}, std::size_t{8}, std::size_t{40}}) {
                const Outcome pieces = readWith(dir, b, mode, true, 64, piece, false);
                ASSERT_TRUE(whole == pieces)
                    << "mode " << int(mode) << " piece " << piece << "\n"
                    << testkit::utf8(whole.failure) << "|" << testkit::utf8(pieces.failure) << "\n"
                    << b << "\n"
                    << whole.output << "\n"
                    << pieces.output;
            }
        }
        const Outcome whole = readWith(dir, b, ModeReport, false, 64, 0, false);
        failures += !whole.failure.empty();
        // Without plotting time the path is summed elsewhere: the same sums.
        Outcome timed = readWith(dir, b, ModeReport, false, 64);
        timed.source.plottingTime = 0;
        EXPECT_TRUE(whole == timed) << b;
    }
    EXPECT_GT(failures, 20);
    EXPECT_LT(failures, static_cast<int>(boards.size()) - 20);
}

}  // namespace
}  // namespace pcad::slimpath

namespace pcad::slimpath {
namespace {

// Ctrl-C while a board is read in pieces: the run ends with the break
// (exit 130), every thread of the reading stopped, in both modes.
TEST(SlimpathReaderPaths, ABreakEndsAReadingInPieces) {
    testkit::ScratchDir dir;
    std::string board = "G54D10*\r\n";
    for (int i = 0; i < 4000; ++i) {
        board += "X" + std::to_string(1000 + i) + "Y" + std::to_string(2000 + i % 97) + "D01*\r\n";
    }
    for (ProcessingMode mode : {ModeReport, ModeStream, ModeFull}) {
        platform::requestBreak();
        const Outcome o =
            readWith(dir, board + (board.size() % 2 ? " " : ""), mode, true, 64, 1024, false);
        platform::clearBreak();
        EXPECT_NE(o.failure.find("Ctrl-Break"), std::string::npos) << int(mode);
        EXPECT_FALSE(dir.exists("SLIMPATH.TM2")) << int(mode);
        EXPECT_FALSE(dir.exists("SLIMPATH.TMP")) << int(mode);
    }
}

}  // namespace
}  // namespace pcad::slimpath
