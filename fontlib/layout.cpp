/*
 * Turns a text into output points one at a time, with a TextCursor holding all progress between
 * calls. beginText computes the values that stay fixed for the text, then nextPoint walks
 * characters, strokes and points, transforming each point in local coordinates before rotating it
 * and adding the moving origin. When a character's strokes run out, the origin advances and the
 * next character is prepared. layoutText drives the same two functions to the end.
 */
#include "fontlib/layout.h"

#include "common/rounding.h"

namespace pcad::font {

namespace {

// Sums are formed in 64 bits and then wrapped, so overflow is well defined and negating the
// smallest 32-bit value cannot overflow.
std::int32_t add(std::int64_t a, std::int64_t b) {
    return wrap32(a + b);
}

// round(round(v * deviceScale) * S)
std::int32_t scaleCoordinate(const TextCursor& c, std::int64_t v) {
    // The first rounding changes results and must stay: with v = 3, deviceScale 0.5 and S = 2.5,
    // 1.5 becomes 2 and then 5, whereas a single rounding of 3.75 would give 4.
    const long double scaled = roundHalfEven(static_cast<long double>(v) * c.request.deviceScale);
    return roundToInt32Wrapped(scaled * c.scale);
}

std::int32_t advanceOf(const TextCursor& c, const Glyph& g) {
    return c.request.proportional ? std::int32_t(g.rightBorder) - std::int32_t(g.leftBorder)
                                  : std::int32_t(c.font->cellWidth);
}

std::int32_t outputAdvance(const TextCursor& c, const Glyph& g) {
    return percentOf(scaleCoordinate(c, advanceOf(c, g)), c.request.style.widthPercent);
}

const Glyph& glyphAt(const TextCursor& c, std::size_t i) {
    // Plain char may be signed, so without the cast codes from 128 up would turn into huge
    // indexes.
    return c.font->glyphs[static_cast<unsigned char>(c.request.text[i])];
}

// Resets the stroke and point position and computes the centring shift of the current character.
// It needs the scale to be set already. Past the end of the text it returns before any glyph is
// looked up, which also covers an empty text.
void startCharacter(TextCursor& c) {
    c.stroke = 0;
    c.point = 0;
    c.centring = 0;
    if (c.character >= c.request.text.size()) {
        return;
    }
    const Glyph& g = glyphAt(c, c.character);
    if (c.font->centered && hasPoints(g)) {
        const GlyphBounds b = glyphBounds(g);
        // With an advance of 8 and x from 1 to 5 the remainder is 2; at S = 10 this gives 20 / 2 =
        // 10, moving the glyph's middle from 30 to 40, half of the 80-unit advance.
        c.centring = scaleCoordinate(c, std::int64_t(advanceOf(c, g)) - b.minX - b.maxX) / 2;
    }
}

// Moves the origin along the writing direction, matching the turn nextPoint applies to x: right,
// up, left, down for rotations 0 to 3, reversed when mirrored.
void moveOrigin(TextCursor& c, std::int32_t advance) {
    std::int64_t a = c.mirror ? -std::int64_t(advance) : advance;
    switch (c.rotation) {
        case 0:
            c.originX = add(c.originX, a);
            break;
        case 1:
            c.originY = add(c.originY, a);
            break;
        case 2:
            c.originX = add(c.originX, -a);
            break;
        default:
            c.originY = add(c.originY, -a);
            break;
    }
}

}  // namespace

TextCursor beginText(const StrokeFont& font, const TextRequest& request) {
    TextCursor c;
    c.font = &font;
    c.request = request;
    if (c.request.text.size() > kMaxTextLength) {
        c.request.text.resize(kMaxTextLength);
    }
    // Refers to the cursor's own copy, so everything below sees the text after it was cut.
    const TextRequest& r = c.request;
    c.rotation = r.rotation & 3;
    c.mirror = r.mirror;
    if (r.downwardY) {
        if (c.rotation == 0 || c.rotation == 2) {
            // Flipping bit 1 swaps 0 and 2; rotations 1 and 3 stay as they are and only the mirror
            // changes.
            c.rotation ^= 2;
        }
        c.mirror = !c.mirror;
    }
    std::uint8_t divisor = r.capScaling ? font.capHeight : font.cellHeight;
    if (divisor == 0) {
        divisor = font.cellHeight;
    }
    c.scale = divisor == 0 ? 0.0L : static_cast<long double>(r.height) / divisor;
    c.justifyHeight =
        roundToInt32Wrapped(r.deviceScale * percentOf(r.height, r.style.heightPercent));
    // Proportional width adds up the same rounded advances that later move the origin, so the two
    // agree exactly. Fixed spacing rounds once for the whole text: three cells of 6 at S = 0.75
    // give 14, while three single advances of 4 add up to 12.
    if (r.proportional) {
        std::int64_t w = 0;
        for (std::size_t i = 0; i < r.text.size(); ++i) {
            w = add(w, outputAdvance(c, glyphAt(c, i)));
        }
        c.totalWidth = static_cast<std::int32_t>(w);
    } else {
        const std::int32_t n = static_cast<std::int32_t>(r.text.size());
        c.totalWidth =
            scaleCoordinate(c, percentOf(std::int32_t(font.cellWidth) * n, r.style.widthPercent));
    }
    c.indent = roundToInt32Wrapped(
        static_cast<long double>(percentOf(r.height, r.style.indentPercent)) * r.deviceScale);
    c.originX = r.originX;
    c.originY = r.originY;
    c.character = 0;
    // Comes last because centring depends on the font, request and scale stored above.
    startCharacter(c);
    return c;
}

OutputPoint nextPoint(TextCursor& c) {
    if (c.font == nullptr) {
        return {};
    }
    const TextRequest& r = c.request;
    for (;;) {
        if (c.character >= r.text.size()) {
            return {};
        }
        const Glyph& g = glyphAt(c, c.character);
        if (g.strokes && c.stroke < g.strokes->size()) {
            const Stroke& s = (*g.strokes)[c.stroke];
            if (c.point >= s.points.size()) {
                ++c.stroke;
                c.point = 0;
                continue;
            }
            const StrokePoint p = s.points[c.point];
            OutputPoint out;
            // The kind is taken from the index before it is incremented; a stroke with a single
            // point becomes a Dot and never a First.
            out.kind = s.points.size() == 1 ? PointKind::Dot
                       : c.point == 0       ? PointKind::First
                       : c.point == 1       ? PointKind::Second
                                            : PointKind::Later;
            ++c.point;

            std::int64_t x = p.x;
            if (r.proportional) {
                x -= g.leftBorder;
            }
            if (c.mirror) {
                x = -x;
            }
            std::int64_t y = p.y;
            if (r.fromBaseline) {
                y -= c.font->baseline;
            }
            // A mirrored glyph is centred the other way round.
            const std::int32_t shift = c.mirror ? -c.centring : c.centring;
            std::int32_t ox = percentOf(add(scaleCoordinate(c, x), shift), r.style.widthPercent);
            std::int32_t oy = percentOf(scaleCoordinate(c, y), r.style.heightPercent);

            if (r.verticalJustify == 1) {
                oy = add(oy, -std::int64_t(c.justifyHeight));
            } else if (r.verticalJustify == 2) {
                oy = add(oy, -std::int64_t(c.justifyHeight / 2));
            }
            const std::int64_t w = c.totalWidth;
            if (r.horizontalJustify == 1) {
                // Mirrored text runs toward negative x, so end justification shifts it the other
                // way. For W = 61 the middle shift is -30 normally and -30 + 61 = 31 when
                // mirrored.
                ox = add(ox, c.mirror ? w : -w);
            } else if (r.horizontalJustify == 2) {
                ox = add(ox, -(w / 2) + (c.mirror ? w : 0));
            }
            if (r.verticalJustify == 0) {
                oy = add(oy, c.indent);
            } else if (r.verticalJustify == 1) {
                oy = add(oy, -std::int64_t(c.indent));
            }
            // Justification and indent were applied in the text's own axes, so they turn with it;
            // the origin is already in output axes and is added after the turn.
            std::int64_t rx = ox, ry = oy;
            switch (c.rotation) {
                case 1:
                    rx = -std::int64_t(oy);
                    ry = ox;
                    break;
                case 2:
                    rx = -std::int64_t(ox);
                    ry = -std::int64_t(oy);
                    break;
                case 3:
                    rx = oy;
                    ry = -std::int64_t(ox);
                    break;
                default:
                    break;
            }
            out.x = add(rx, c.originX);
            out.y = add(ry, c.originY);
            return out;
        }
        // Reached when the glyph has no strokes left or none at all, so a blank character still
        // takes up its advance.
        moveOrigin(c, outputAdvance(c, g));
        ++c.character;
        startCharacter(c);
    }
}

std::vector<OutputPoint> layoutText(const StrokeFont& font, const TextRequest& request) {
    std::vector<OutputPoint> points;
    TextCursor c = beginText(font, request);
    for (OutputPoint p = nextPoint(c); p.kind != PointKind::End; p = nextPoint(c)) {
        points.push_back(p);
    }
    return points;
}

}  // namespace pcad::font
