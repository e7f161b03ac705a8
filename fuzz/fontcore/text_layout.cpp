// Bytes -> a text request and a small font -> the whole point stream. The
// layout must end, and deliver kinds in a valid order, for any request
// values (heights and origins near the 32-bit limits, odd device scales,
// zero cell and cap heights).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "fontlib/layout.h"

using namespace pcad::font;

namespace {

// Turns the fuzz input into a font, a text request and glyph strokes by taking bytes in a fixed
// order, then pulls points from the layout until it reports End. Reader holds the one position
// that the steps share, so moving or adding a read shifts the meaning of all later bytes. Input
// that runs out reads as zeros, which lets short inputs still reach the layout.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    // The lowest byte comes first: 01 02 00 00 gives 513, and FF FF FF FF gives -1, so the full
    // signed range can be reached.
    std::int32_t int32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= std::uint32_t(byte()) << (8 * i);
        }
        return static_cast<std::int32_t>(v);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    StrokeFont font;
    font.cellWidth = in.byte();
    font.cellHeight = in.byte();
    font.capHeight = in.byte();
    font.baseline = in.byte();
    font.centered = in.byte() & 1;

    TextRequest r;
    r.originX = in.int32();
    r.originY = in.int32();
    r.height = in.int32();
    const std::uint8_t flags = in.byte();
    r.horizontalJustify = in.byte() % 4;
    r.verticalJustify = in.byte() % 4;
    r.rotation = in.byte();
    r.mirror = flags & 1;
    r.downwardY = flags & 2;
    r.proportional = flags & 4;
    r.fromBaseline = flags & 8;
    r.capScaling = flags & 16;
    const std::uint8_t scaleCode = in.byte();
    // Codes 0 to 253 give scales from 0 to 15.8125 in sixteenths (16 gives 1.0); the top two codes
    // are kept for infinity and NaN, which no division here would produce.
    r.deviceScale = scaleCode == 255   ? std::numeric_limits<long double>::infinity()
                    : scaleCode == 254 ? std::numeric_limits<long double>::quiet_NaN()
                                       : scaleCode / 16.0L;
    r.style.widthPercent = in.byte();
    r.style.heightPercent = in.byte();
    r.style.indentPercent = in.byte();
    const std::size_t textLength = in.byte() % 16;
    for (std::size_t i = 0; i < textLength; ++i) {
        // Codes stay within 0..7, the only glyphs filled below.
        r.text.push_back(static_cast<char>(in.byte() % 8));
    }
    // Glyphs 0..7: borders, then strokes of up to 7 points each.
    for (int c = 0; c < 8 && in.pos < in.size; ++c) {
        Glyph& g = font.glyphs[c];
        g.leftBorder = in.byte();
        g.rightBorder = in.byte();
        const int strokes = in.byte() % 4;
        for (int s = 0; s < strokes; ++s) {
            Stroke* st = appendStroke(g);
            const int n = in.byte() % 8;
            for (int k = 0; k < n; ++k) {
                const std::uint8_t x = in.byte();
                appendPoint(*st, {x, in.byte()});
            }
        }
    }

    TextCursor cur = beginText(font, r);
    std::size_t count = 0;
    // Starting from End makes a stream that opens with Second or Later abort.
    PointKind previous = PointKind::End;
    for (OutputPoint p = nextPoint(cur); p.kind != PointKind::End; p = nextPoint(cur)) {
        if (p.kind == PointKind::Second && previous != PointKind::First) {
            std::abort();
        }
        if (p.kind == PointKind::Later && previous != PointKind::Second &&
            previous != PointKind::Later) {
            std::abort();
        }
        previous = p.kind;
        // At most 15 characters of 3 strokes with 7 points give 315 points, so passing 336 means
        // the layout repeats itself or does not end.
        if (++count > 16 * 3 * 7) {
            std::abort();
        }
    }
    return 0;
}
