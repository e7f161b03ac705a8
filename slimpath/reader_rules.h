// The second step of the Gerber reader: the rules. They keep the state of
// the file (the draw state, the current point and the one before it, the
// aperture, the coordinate length detection), check every word the scanner
// hands them, raise each error where its rule is, and tell the sink what
// each completed point and element is.
//
// The sink S says what a processing mode does with them (see
// reader_sinks.h); besides its hooks it gives
//   kMode                the processing mode,
//   kMayStartUnknown     whether the draw state may be unknown (-1) at the
//                        start, and then unknownStateBlock(),
//   fail(reason, line, block), which never returns.
#pragma once

#include <cstdint>

#include "slimpath/apertures.h"
#include "slimpath/options.h"
#include "slimpath/reader_scan.h"
#include "slimpath/stats.h"
#include "slimpath/transforms.h"

namespace pcad::slimpath::reader {

enum class Reason { BigNumber, UnknownDcode, UnknownChar, BadNumber, UnknownCommand };

// Ends the run with the message of a parse error at a line and block.
[[noreturn]] void parseError(Reason r, std::int32_t line, std::int32_t block);

// What stays the same while a file is read.
struct ReaderSetup {
    const TimeEstimate* estimate = nullptr;
    ApertureTable* apertures = nullptr;
    long double apertureScale = 1.0L;
    bool absolute = true;
    bool timed = false;  // plotting time is summed
    AxisTransform tx, ty;
    std::int64_t kx = 0, ky = 0;  // their whole scales
    bool plainX = true, plainY = true;

    static ReaderSetup of(const OptionSet& options, ApertureTable& apertures,
                          const TimeEstimate& estimate, const PointTransform& transform) {
        ReaderSetup s;
        s.estimate = &estimate;
        s.apertures = &apertures;
        s.apertureScale = options.apertureScale;
        s.absolute = options.absoluteMode;
        s.timed = estimate.possible;
        s.tx = transform.x;
        s.ty = transform.y;
        s.kx = s.tx.wholeScale();
        s.ky = s.ty.wholeScale();
        s.plainX = s.tx.identity();
        s.plainY = s.ty.identity();
        return s;
    }
};

template <class S>
struct Rules {
    static constexpr bool kStream = S::kMode == ModeStream;
    static constexpr bool kFull = S::kMode == ModeFull;

    Rules(const ReaderSetup& setup, const S& sink, const FileStats& source)
        : sink(sink), src(source), setup_(setup) {
        shownX = setup.tx.apply(0);
        shownY = setup.ty.apply(0);
    }

    S sink;
    // The statistics of the text: element count, length detection, format.
    FileStats src;
    std::int32_t line = 1, block = 1;  // where the scanner is
    std::int32_t points = 0;           // 2 per line, 1 per flash
    // The last word of the block: 'U' none, 'X', 'Y', 'D', 'G', 'M', and
    // '-' an aperture number (a block that selects an aperture draws nothing).
    char prevWord = 'U';
    int dState = 0;  // 1, 2, 3 after D01, D02 (or M02), D03; 0 before any; -1 unknown
    std::uint8_t dcode = 0;
    std::int32_t rawX = 0, rawY = 0;                        // the coordinates as read
    std::int32_t ptRawX = 0, ptRawY = 0;                    // raw point of the last completion
    std::int32_t prevRawX = 0, prevRawY = 0;                // the raw point before it
    std::int32_t curX = 0, curY = 0, prevX = 0, prevY = 0;  // the same, transformed
    // The last coordinate written anew while streaming, so that completing
    // the point need not transform it again.
    std::int32_t shownRawX = 0, shownX = 0, shownRawY = 0, shownY = 0;

    // The state before the text is not known: its draw state, its points
    // (the raw coordinates then count from them), and its line (the text
    // starts where one has ended).
    void startUnknown() {
        line = 0;
        dState = -1;
    }

    // ------------------------------------------------------------ numbers
    // A number is an optional "-" and digits, and reads as a 32-bit integer.
    SLIMPATH_HOT std::int32_t numberValue(const NumberText& n) const {
        const std::size_t digits = n.len - (n.neg ? 1 : 0);
        if (n.bad || digits == 0 || (!n.neg && n.mag > 2147483647ULL)) {
            fail(Reason::BadNumber);
        }
        return n.neg ? static_cast<std::int32_t>(-static_cast<std::int64_t>(n.mag))
                     : static_cast<std::int32_t>(n.mag);
    }
    // The text of a number has at most 255 characters.
    [[noreturn]] void numberTooLong() const { fail(Reason::BigNumber); }
    // A word starts with X, Y, D, G or M.
    [[noreturn]] void unknownChar() const { fail(Reason::UnknownChar); }

    // ------------------------------------------------------------- words
    // X ends (letter: the letter to write too, or 0 when it is written
    // already); without a Y after it the point is complete.
    SLIMPATH_HOT void xWord(std::int32_t v, std::size_t len, bool yFollows, char letter) {
        detectLength(len);
        resolve<true>(v, letter);
        prevWord = 'X';
        if (!yFollows) {
            completePoint(true);
        }
    }
    SLIMPATH_HOT void yWord(std::int32_t v, std::size_t len, char letter) {
        detectLength(len);
        resolve<false>(v, letter);
        completePoint(prevWord != 'X');
        prevWord = 'Y';
    }
    // D01, D02 or D03: the draw state.
    SLIMPATH_HOT void drawWord(int n, bool withLetter) {
        sink.drawCode(n, withLetter);
        dState = n;
        prevWord = 'D';
    }
    // Dnn or G54Dnn selects an aperture of the D-code range.
    SLIMPATH_HOT void apertureWord(std::int32_t v) {
        if (v < kFirstDcode || v > kLastDcode) {
            fail(Reason::BadNumber);
        }
        prevWord = '-';
        selectAperture(v);
    }
    // G is only G54, which a D follows.
    SLIMPATH_HOT void gWord(std::int32_t v, bool dFollows) {
        if (v != 54 || !dFollows) {
            fail(Reason::UnknownCommand);
        }
        src.format.g54 = true;
        prevWord = 'G';
    }
    // M is only M02: no aperture, draw state 2.
    SLIMPATH_HOT void mWord(bool isM02) {
        if (!isM02) {
            fail(Reason::UnknownCommand);
        }
        dState = 2;
        dcode = 0;
        sink.apertureChosen();
        prevWord = 'M';
    }
    // A block end: after D01 a line is drawn, after D03 a flash made; a
    // block before any draw state is an error, unless it only selects an
    // aperture.
    SLIMPATH_HOT void endBlock() {
        if (prevWord != '-') {
            if constexpr (S::kMayStartUnknown) {
                if (dState < 0) {
                    sink.unknownStateBlock(line, block, dcode);
                    prevWord = 'U';
                    return;
                }
            }
            if (dState == 0) {
                fail(Reason::UnknownCommand);
            }
            if (dState == 1) {
                sink.drawing(src, prevRawX, prevRawY, ptRawX, ptRawY, prevX, prevY, curX, curY);
                points += 2;
            } else if (dState == 3) {
                sink.flash(src);
                points += 1;
            }
            if (dState == 1 || dState == 3) {
                ++src.elementCount;
                sink.element();
                sink.record(dState, dcode, prevX, prevY, curX, curY);
            }
        }
        prevWord = 'U';
    }

    // ------------------------------------------------------- their parts
    // The coordinate length detection: whether all coordinates have the
    // same number of characters, and how many.
    SLIMPATH_HOT void detectLength(std::size_t length) {
        const auto len = static_cast<std::uint8_t>(length);
        if (!src.lengthSeen) {
            src.lengthSeen = true;
            src.format.digitCount = len;
        } else if (src.lengthsEqual && len != src.format.digitCount) {
            src.lengthsEqual = false;
            src.format.digitCount = 0;
        }
        sink.noteLength(len);
    }
    // A coordinate, absolute or added to the one before; streaming, written
    // anew.
    template <bool kX>
    SLIMPATH_HOT void resolve(std::int32_t v, char letter) {
        std::int32_t& raw = kX ? rawX : rawY;
        const std::int32_t before = raw;
        raw = setup_.absolute ? v
                              : static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) +
                                                          static_cast<std::uint32_t>(v));
        if (setup_.absolute) {
            sink.template absoluteCoordinate<kX>();
        }
        if constexpr (kStream) {
            const AxisTransform& t = kX ? setup_.tx : setup_.ty;
            const std::int64_t k = kX ? setup_.kx : setup_.ky;
            std::int32_t shown;
            if (setup_.absolute) {
                shown = t.applyWhole(k, raw);
                (kX ? shownRawX : shownRawY) = raw;
                (kX ? shownX : shownY) = shown;
            } else {
                shown =
                    t.applyWhole(k, static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) -
                                                              static_cast<std::uint32_t>(before)));
            }
            sink.coordinate(letter, shown, src.format.digitCount);
        } else {
            (void)before;
            (void)letter;
        }
    }
    // The point is complete (alone: of one coordinate).
    SLIMPATH_HOT void completePoint(bool alone) {
        prevX = curX;
        prevY = curY;
        prevRawX = ptRawX;
        prevRawY = ptRawY;
        ptRawX = rawX;
        ptRawY = rawY;
        if constexpr (kFull) {
            if (alone) {
                src.format.bothCoordinates = false;
            }
        } else {
            (void)alone;
        }
        const ReaderSetup& s = setup_;
        if constexpr (kStream) {
            curX = s.plainX ? rawX : rawX == shownRawX ? shownX : s.tx.applyWhole(s.kx, rawX);
            curY = s.plainY ? rawY : rawY == shownRawY ? shownY : s.ty.applyWhole(s.ky, rawY);
        } else {
            curX = s.plainX ? rawX : s.tx.applyWhole(s.kx, rawX);
            curY = s.plainY ? rawY : s.ty.applyWhole(s.ky, rawY);
        }
        sink.point(src, dState, rawX, rawY, curX, curY);
    }
    // The aperture: with an aperture file, one it defines (unless apertures
    // are scaled, which maps the D-code to the scaled aperture's).
    SLIMPATH_HOT void selectAperture(std::int32_t v) {
        dcode = static_cast<std::uint8_t>(v);
        sink.apertureChosen();
        ApertureTable& table = *setup_.apertures;
        const long double scale = setup_.apertureScale;
        if (table.fileRead && scale == 1.0L && !table.isDefined(v)) {
            fail(Reason::UnknownDcode);
        }
        if constexpr (S::kMode != ModeReport) {
            if (scale != 1.0L && table.fileRead) {
                dcode = static_cast<std::uint8_t>(remapAperture(table, v, scale));
            }
        }
        sink.apertureNumber(dcode);
        sink.apertureChange(src);
    }

    [[noreturn]] void fail(Reason r) const { S::fail(r, line, block); }

  private:
    const ReaderSetup& setup_;
};

}  // namespace pcad::slimpath::reader
