// The third step of the Gerber reader: the sinks, what a processing mode
// does with what the rules find. A reading's sink is made of three parts:
//   a path part   the points and elements: path totals, boxes, plotting time
//                 (PathSink);
//   a text part   the streaming text (StreamText), or none (NoText);
//   a record part the full mode's element records (FileRecords), or none
//                 (NoRecords).
// WholeSink puts them together for a reading of the whole file.
#pragma once

#include <climits>
#include <cstdint>
#include <type_traits>

#include "slimpath/element_store.h"
#include "slimpath/progress.h"
#include "slimpath/reader_rules.h"
#include "slimpath/stats.h"
#include "slimpath/textout.h"

namespace pcad::slimpath::reader {

// The end of a streamed file: "M02*" and the line end the input's blocks
// have.
inline void writeFileEnd(TextWriter& out, const FormatSpec& format) {
    out.write("M02*");
    if (format.cr) {
        out.put('\r');
    }
    if (format.lf) {
        out.put('\n');
    }
}

// ----------------------------------------------------------------- paths
// The path totals and boxes of the source points ([0]) and, with N = 2, of
// the changed ones ([1]), and the plotting time. With plotting time the
// sums are taken at once; without, on a thread of their own (sums).
template <int N>
struct PathSink {
    const TimeEstimate* est = nullptr;
    bool timed = false;
    PathTotal* paths = nullptr;
    PointBox* boxes = nullptr;
    PointSums<N>* sums = nullptr;
    FileStats chg;  // N = 2: the statistics of the changed points

    SLIMPATH_HOT void point(FileStats& src, int dState, std::int32_t rx, std::int32_t ry,
                            std::int32_t cx, std::int32_t cy) {
        if (timed) {
            const double d = paths[0].add(rx, ry);
            if (dState != 0) {
                est->addTravel(src, d, false);
            }
            boxes[0].extend(rx, ry);
            if constexpr (N == 2) {
                const double dc = paths[1].add(cx, cy);
                if (dState != 0) {
                    est->addTravel(chg, dc, true);
                }
                boxes[1].extend(cx, cy);
            }
        } else if constexpr (N == 2) {
            sums->add({{rx, ry, cx, cy}});
        } else {
            (void)cx;
            (void)cy;
            sums->add({{rx, ry}});
        }
    }
    // A line drawn from the point before to the current one.
    SLIMPATH_HOT void drawing(FileStats& src, std::int32_t prx, std::int32_t pry, std::int32_t rx,
                              std::int32_t ry, std::int32_t px, std::int32_t py, std::int32_t cx,
                              std::int32_t cy) {
        if (timed) {
            est->addDrawing(src, distance48(prx, pry, rx, ry), false, true);
            if constexpr (N == 2) {
                est->addDrawing(chg, distance48(px, py, cx, cy), true, true);
            }
        }
    }
    SLIMPATH_HOT void flash(FileStats& src) {
        est->addFlash(src);
        if constexpr (N == 2) {
            est->addFlash(chg);
        }
    }
    SLIMPATH_HOT void apertureChange(FileStats& src) {
        if constexpr (N == 2) {
            est->addApertureChange(chg);
        }
        est->addApertureChange(src);
    }
    SLIMPATH_HOT void element() {
        if constexpr (N == 2) {
            ++chg.elementCount;
        }
    }
    template <bool kX>
    SLIMPATH_HOT void absoluteCoordinate() {}
};

// ------------------------------------------------------------------ text
// No text is written.
struct NoText {
    SLIMPATH_HOT void newLine() {}
    SLIMPATH_HOT void muteLine() {}
    SLIMPATH_HOT void hold() {}
    SLIMPATH_HOT void copy(char) {}
    SLIMPATH_HOT void lineEndChar(char) {}
    SLIMPATH_HOT void blockLineEnd() {}
    SLIMPATH_HOT void drawCode(int, bool) {}
    SLIMPATH_HOT void coordinate(char, std::int32_t, unsigned) {}
    SLIMPATH_HOT void apertureNumber(std::uint8_t) {}
    SLIMPATH_HOT void noteLength(std::uint8_t) {}
};

// The streaming text: the characters as they stand, the coordinates and
// D-codes written anew; nothing from an M word to the end of its line.
template <class Out>
struct StreamText {
    Out* out = nullptr;
    bool mute = false;  // an M word on this line
    bool held = false;  // the word's number is written once it is known

    SLIMPATH_HOT void newLine() { mute = false; }
    SLIMPATH_HOT void muteLine() { mute = true; }
    SLIMPATH_HOT void hold() { held = true; }
    SLIMPATH_HOT void copy(char c) {
        if (!mute && !held) {
            out->put(c);
        }
    }
    SLIMPATH_HOT void lineEndChar(char c) {
        if (!mute) {
            out->put(c);
        }
    }
    // "*" CR LF after a block.
    SLIMPATH_HOT void blockLineEnd() {
        if (!mute) {
            char* at = out->reserve(3);
            at[0] = '*';
            at[1] = '\r';
            at[2] = '\n';
            out->commit(3);
        }
    }
    // D01, D02 or D03: the held "0n", or with its letter the whole word.
    SLIMPATH_HOT void drawCode(int n, bool withLetter) {
        if (!mute) {
            char* at = out->reserve(3);
            std::size_t k = 0;
            if (withLetter) {
                at[k++] = 'D';
            }
            at[k++] = '0';
            at[k++] = static_cast<char>('0' + n);
            out->commit(k);
        }
        held = false;
    }
    // A coordinate in `digits` characters (with its letter unless 0).
    SLIMPATH_HOT void coordinate(char letter, std::int32_t v, unsigned digits) {
        if (!mute) {
            char* at = out->reserve(13 + digits);
            std::size_t n = 0;
            if (letter != 0) {
                at[n++] = letter;
            }
            out->commit(n + formatCoordinate(v, digits, at + n));
        }
        held = false;
    }
    SLIMPATH_HOT void apertureNumber(std::uint8_t d) {
        if (!mute) {
            char* at = out->reserve(12);
            out->commit(formatCoordinate(d, 0, at));
        }
        held = false;
    }
    SLIMPATH_HOT void noteLength(std::uint8_t) {}
};

// --------------------------------------------------------------- records
struct NoRecords {
    SLIMPATH_HOT void record(int, std::uint8_t, std::int32_t, std::int32_t, std::int32_t,
                             std::int32_t) {}
    SLIMPATH_HOT void apertureChosen() {}
};

// The element records of the full mode, to the work file, with their
// extent and D-code counts.
struct FileRecords {
    AppendChannel* records = nullptr;
    ElementSummary* summary = nullptr;
    std::int32_t extMinX = INT32_MAX, extMinY = INT32_MAX;
    std::int32_t extMaxX = INT32_MIN, extMaxY = INT32_MIN;

    // A line (state 1) from the point before, or a flash (3) at the current one.
    SLIMPATH_HOT void record(int state, std::uint8_t dcode, std::int32_t px, std::int32_t py,
                             std::int32_t cx, std::int32_t cy) {
        const ElementRecord r =
            makeElement(dcode, state == 1 ? px : cx, state == 1 ? py : cy, cx, cy);
        records->appendRecord(r);
        extend(r);
        summary->dcodeCount[dcode] += 1;
    }
    SLIMPATH_HOT void apertureChosen() {}
    SLIMPATH_HOT void extend(const ElementRecord& r) {
        const std::int32_t loX = r.x1 < r.x2 ? r.x1 : r.x2;
        const std::int32_t hiX = r.x1 < r.x2 ? r.x2 : r.x1;
        const std::int32_t loY = r.y1 < r.y2 ? r.y1 : r.y2;
        const std::int32_t hiY = r.y1 < r.y2 ? r.y2 : r.y1;
        extMinX = loX < extMinX ? loX : extMinX;
        extMaxX = hiX > extMaxX ? hiX : extMaxX;
        extMinY = loY < extMinY ? loY : extMinY;
        extMaxY = hiY > extMaxY ? hiY : extMaxY;
    }
};

// The summary of the full mode's records once they are all written.
inline void finishSummary(ElementSummary& summary, std::int32_t elements, const PointBox& extent) {
    if (elements > 0) {
        FileStats& e = summary.extent;
        e.minXValid = e.minYValid = e.maxXValid = e.maxYValid = true;
        e.minX = extent.minX;
        e.minY = extent.minY;
        e.maxX = extent.maxX;
        e.maxY = extent.maxY;
    }
    summary.filled = true;
}

// ---------------------------------------------------------- a whole file
// The sink of a reading of the whole file in one mode, with its progress.
template <ProcessingMode Mode>
struct WholeSink : PathSink<Mode == ModeStream ? 2 : 1>,
                   std::conditional_t<Mode == ModeStream, StreamText<TextWriter>, NoText>,
                   std::conditional_t<Mode == ModeFull, FileRecords, NoRecords> {
    static constexpr ProcessingMode kMode = Mode;
    static constexpr bool kMayStartUnknown = false;

    ProgressLine* progress = nullptr;
    std::int64_t size = 0;
    std::int64_t drawAt = INT64_MAX;

    // The text up to `offset` is read.
    SLIMPATH_HOT void blockEnded(std::uint64_t offset) {
        const auto done = static_cast<std::int64_t>(offset);
        if (done >= drawAt) {
            progress->stageProgress(done, size);
            drawAt = progress->nextDrawAt(size);
        }
    }
    [[noreturn]] static void fail(Reason r, std::int32_t line, std::int32_t block) {
        parseError(r, line, block);
    }
};

}  // namespace pcad::slimpath::reader
