// Text layout with a stroke font: a text string becomes a stream of output
// points in the caller's coordinates, scaled to a text height, stretched by
// the style's width and height percentages, justified, turned in quarter
// turns and optionally mirrored.
//
//   TextRequest r;
//   r.text = "R12"; r.originX = 100; r.originY = 50; r.height = 80;
//   r.proportional = true; r.fromBaseline = true; r.capScaling = true;
//   TextCursor c = beginText(font, r);
//   for (OutputPoint p = nextPoint(c); p.kind != PointKind::End; p = nextPoint(c)) { ... }
//
// A drawer joins every point of kind Second or Later to the point before it;
// Second also marks where a stroke began; a Dot is drawn as a dot. After the
// last point every call gives End. layoutText collects the whole stream
// (without the End).
//
// Rules, in the order they apply:
// - downwardY (a screen whose y grows downward) exchanges rotations 0 and 2
//   and inverts the mirror, so that the text stands upright there;
// - S = height / capHeight (capScaling) or / cellHeight; a cap height of 0
//   falls back to the cell height, a cell height of 0 gives S = 0;
// - a coordinate v becomes round(round(v * deviceScale) * S), x then takes
//   the centring shift (fonts with `centered` set) and percentOf(widthPercent),
//   y percentOf(heightPercent); x is measured from leftBorder with
//   proportional spacing (negated when mirrored), y from the base line with
//   fromBaseline;
// - vertical justification 1 (top) subtracts J = round(deviceScale *
//   percentOf(height, heightPercent)), 2 (middle) J div 2; horizontal
//   justification 1 (end) subtracts the total width W, 2 (middle) W div 2,
//   and a mirrored text adds 2W or W back so that it still ends or is centred
//   at the origin;
// - the indent D = round(percentOf(height, indentPercent) * deviceScale) is
//   added with vertical justification 0 and subtracted with 1;
// - rotation r quarter turns counter-clockwise, then the current origin,
//   which moves by each character's advance along the writing direction.
// Rounding is halves to even; values are 32-bit and wrap like 32-bit
// registers. The text is cut to 255 characters; character codes index the
// glyphs directly. Rotation takes its low two bits; justification codes
// other than 1 and 2 count as 0. The cursor refers to the font, which must
// stay alive and unchanged while the cursor is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fontlib/model.h"

namespace pcad::font {

struct TextStyle {
    std::uint8_t lineWidthPercent = 10;  // visible stroke width, percent of the height
    std::uint8_t widthPercent = 100;     // stretch of advances and x
    std::uint8_t heightPercent = 100;    // stretch of y and of the justification height
    std::uint8_t indentPercent = 0;      // vertical offset, percent of the height
    friend constexpr bool operator==(TextStyle, TextStyle) = default;
};

inline constexpr std::size_t kMaxTextLength = 255;

struct TextRequest {
    std::string text;  // CP866 character codes
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::int32_t height = 0;             // output units
    std::uint8_t horizontalJustify = 0;  // 0 start, 1 end, 2 middle
    std::uint8_t verticalJustify = 0;    // 0 base, 1 top, 2 middle
    std::uint8_t rotation = 0;           // quarter turns counter-clockwise
    bool mirror = false;
    bool downwardY = false;
    bool proportional = false;  // advance rightBorder - leftBorder, x from leftBorder
    bool fromBaseline = false;  // y measured from the font's base line
    bool capScaling = false;    // height is that of the capitals
    long double deviceScale = 1.0L;
    TextStyle style;
};

enum class PointKind : std::uint8_t { End = 0, Dot = 1, First = 2, Second = 3, Later = 4 };

struct OutputPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    PointKind kind = PointKind::End;
    friend constexpr bool operator==(OutputPoint, OutputPoint) = default;
};

// The state of one text being laid out.
struct TextCursor {
    const StrokeFont* font = nullptr;
    TextRequest request;
    std::uint8_t rotation = 0;  // after the downward-y rule
    bool mirror = false;
    long double scale = 0;           // S
    std::int32_t justifyHeight = 0;  // J
    std::int32_t totalWidth = 0;     // W
    std::int32_t indent = 0;         // D
    std::int32_t originX = 0;        // moves along the text
    std::int32_t originY = 0;
    std::size_t character = 0;  // index into the text
    std::size_t stroke = 0;
    std::size_t point = 0;
    std::int32_t centring = 0;  // C of the current character
};

TextCursor beginText(const StrokeFont& font, const TextRequest& request);
OutputPoint nextPoint(TextCursor& cursor);

// Every output point of the text, in order, without the End.
std::vector<OutputPoint> layoutText(const StrokeFont& font, const TextRequest& request);

}  // namespace pcad::font
