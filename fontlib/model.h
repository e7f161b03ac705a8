// The stroke font in memory, and the operations every reader, writer, the
// editor and the text layout share.
//
// A font has 256 glyphs, one per character code. A glyph is blank (no stroke
// sequence) or holds an ordered sequence of strokes; a stroke is an ordered
// polyline of points on the font's own grid (origin bottom left, y upward,
// each coordinate one byte). A glyph may hold a sequence whose strokes are
// all empty: it is not blank, yet draws nothing. Every count, bound,
// comparison and writer passes over empty strokes.
//
//   StrokeFont font;               // the empty font: "NEW", 24 x 24, cap 14, base line 5
//   resetToEmptyFont(font);        // back to it
//   Stroke* s = appendStroke(font.glyphs['A']);    // nullptr: memory short
//   appendPoint(*s, {0, 0});       // false: memory short
//   clearGlyph(g); clearAllGlyphs(font);
//   pointCount(stroke); strokeCount(glyph); glyphBounds(glyph) -> {minX, minY, maxX, maxY}
//   scaleX(font, v, target) = v * target / cellWidth, scaleY likewise with
//   cellHeight, percentOf(v, p) = v * p / 100: computed in extended precision,
//   rounded halves to even, low 32 bits (callers keep the low 8 bits for grid
//   values).
//   normalizeBlankBorders(font);   // readers call it after building the glyphs
//   computeCapMetrics(font, defaultBaseline);   // readers call it last
//   onSegment(P, R, Q, tolerance); // P on the segment R-Q within half the tolerance
//   setFontFileName(font, name);   // upper-cased, at most 44 characters
//
// Memory: strokes and points are allocated one by one. appendStroke and
// appendPoint report a shortage as a value (nullptr / false) and never
// throw; the caller decides what to say ("Not enough of memory!" in the
// font editor, its own text in other programs) and what to release.
// setAllocationLimit lets a test make the shortage happen after a given
// number of allocations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pcad::font {

struct StrokePoint {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    friend constexpr bool operator==(StrokePoint, StrokePoint) = default;
};

struct Stroke {
    std::vector<StrokePoint> points;  // drawing order; empty strokes are allowed
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

struct Glyph {
    std::uint8_t leftBorder = 0;
    std::uint8_t rightBorder = 0;
    // No value: the glyph is blank. A value (even an empty one, or one whose
    // strokes are all empty) is a stroke sequence.
    std::optional<std::vector<Stroke>> strokes;
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

inline constexpr std::size_t kGlyphCount = 256;
inline constexpr std::size_t kMaxFontFileName = 44;
inline constexpr std::uint8_t kEmptyCellSize = 24;

struct StrokeFont {
    std::string fileName = "NEW";              // CP866, upper-cased, at most 44 characters
    std::uint8_t cellWidth = kEmptyCellSize;   // 1..255 in a loaded font
    std::uint8_t cellHeight = kEmptyCellSize;  // 1..255 in a loaded font
    std::uint8_t capHeight = 14;
    bool centered = false;
    std::array<Glyph, kGlyphCount> glyphs;
    std::uint8_t baseline = 5;
    bool modified = false;

    // The empty font: every glyph blank with borders 0 and 24.
    StrokeFont();
};

// Puts the font back to the empty font of program start.
void resetToEmptyFont(StrokeFont& font);

// Sets fileName: Latin letters upper-cased, cut to 44 characters.
void setFontFileName(StrokeFont& font, std::string_view name);

inline bool isBlank(const Glyph& glyph) {
    return !glyph.strokes.has_value();
}

// Appends an empty stroke to the glyph (giving it a stroke sequence if it was
// blank). nullptr when memory is short; the glyph is then unchanged.
Stroke* appendStroke(Glyph& glyph);
// Appends a point. false when memory is short; the stroke is then unchanged.
bool appendPoint(Stroke& stroke, StrokePoint point);

// Test hook: after `allocations` more successful appendStroke/appendPoint
// calls every further one fails as if memory were short. A negative value
// (the default) removes the limit.
void setAllocationLimit(long long allocations);

// Releases every stroke and point; the glyph becomes blank, borders stay.
void clearGlyph(Glyph& glyph);
void clearAllGlyphs(StrokeFont& font);

std::int32_t pointCount(const Stroke& stroke);
// Strokes that hold at least one point.
std::int32_t strokeCount(const Glyph& glyph);

struct GlyphBounds {
    std::int32_t minX = 0;
    std::int32_t minY = 0;
    std::int32_t maxX = 0;
    std::int32_t maxY = 0;
    friend constexpr bool operator==(GlyphBounds, GlyphBounds) = default;
};
// Extremes over every point of the glyph; all 0 when it holds no point.
GlyphBounds glyphBounds(const Glyph& glyph);
// Extremes over every point of every glyph; none when no glyph has a point.
std::optional<GlyphBounds> fontBounds(const StrokeFont& font);
// True when the glyph holds at least one point.
bool hasPoints(const Glyph& glyph);

// value * target / cellWidth (cellHeight), rounded halves to even, low 32
// bits. A cell size of 0, which no reader leaves in a font, gives the value
// unscaled.
std::int32_t scaleX(const StrokeFont& font, std::int32_t value, std::int32_t target);
std::int32_t scaleY(const StrokeFont& font, std::int32_t value, std::int32_t target);
// value * percent / 100, rounded halves to even, low 32 bits.
std::int32_t percentOf(std::int32_t value, std::int32_t percent);

// Blank glyphs take the borders of the first glyph from "A" (65) upward that
// has a stroke sequence, or 0 and cellWidth when there is none; clears
// `modified`.
void normalizeBlankBorders(StrokeFont& font);
// Every glyph's borders to the whole cell: 0 and the cell width (fonts whose
// files keep no borders).
void setFullCellBorders(StrokeFont& font);

// baseline = lowest y and capHeight = height of the first glyph from 65
// upward whose lowest point lies above 0; without one, baseline =
// defaultBaseline and capHeight stays.
void computeCapMetrics(StrokeFont& font, std::uint8_t defaultBaseline);

// True when P may be taken as lying on the segment R-Q: within half the
// tolerance of R, of Q, or of the segment between them. With tolerance 0 the
// answer is exact (collinear and between, or equal to an end). R equal to Q
// asks for P equal to R, whatever the tolerance.
bool onSegment(StrokePoint p, StrokePoint r, StrokePoint q, long double tolerance);

}  // namespace pcad::font
