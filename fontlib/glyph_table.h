// The binary glyph table that most font files and the P-CAD executables hold:
// an index of one 16-bit offset per character of a range (entries of 2
// bytes, or of 4 with the upper two 0), then the glyph blocks.
//
// Counted block:     [L R] strokeCount { pointCount { x y } }
// Terminated block:  00 01 [L R] { x y ... FF FE } with the last stroke end
//                    FF FF (FF FF right after the mark when nothing is drawn)
// Counted tables use offsets relative to the first byte after the index;
// terminated tables offsets from the first byte of the index, FF9Dh marking a
// character without glyph. A trailer entry after the index holds the
// relative offset of the last block written.
//
//   std::vector<std::uint8_t> table;
//   EncodeSettings e{.first = 32, .last = 132, .width = 6, .height = 8, .wideIndex = true};
//   TableStatus s = encodeGlyphTable(font, e, table);
//
//   DecodeSettings d{.first = 32, .last = 132, .entryWidth = 4};
//   TableStatus s = decodeGlyphTable(font, bytesRead, d);
//
// Encoding scales borders and points from the font's cell to width x height
// (scaleX/scaleY, low 8 bits). Packing (on unless `packed` is cleared) lets a
// character share the block of the first earlier character with the same
// right border (and left border when borders are written) and the same
// strokes, and drops inner points that lie on the straight line from the
// last point written to the next one, except the tip of an out-and-back
// spike. Single-point strokes are written only in the counted layout. A
// counted stroke of more than 255 points (after dropping) is written as
// several strokes that continue each other, so that every count fits its
// byte; a glyph that would then need more than 255 strokes, a table longer
// than `capacity` (the 32000-byte work buffer) or an offset over 16 bits
// gives TooLarge and leaves `out` empty.
//
// Decoding trusts nothing: an entry, block, count or point that lies past the
// given bytes gives BadFormat and leaves the font exactly as it was. On
// success every glyph's strokes are replaced (characters outside the range
// end blank) and, with borders, the decoded characters take their borders
// unscaled. A shortage of memory gives OutOfMemory with all 256 glyphs blank;
// the borders and header values of the font are not touched. Coordinates are
// taken as stored: the caller sets cellWidth and cellHeight to the table's
// grid. In absolute counted tables and in terminated tables FF9Dh leaves the
// character blank and single-point strokes are skipped. A range with first
// above last has no index entries.
//
// The callers give the messages: BadFormat is "The incorrect format of the
// font!", TooLarge "The font exceeds the allowable size (see
// documentation)!", OutOfMemory "Not enough of memory!" in the font editor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fontlib/model.h"

namespace pcad::font {

inline constexpr std::size_t kGlyphTableBufferSize = 32000;
inline constexpr std::uint16_t kNoGlyphEntry = 0xFF9D;

enum class TableStatus : std::uint8_t { Ok, BadFormat, TooLarge, OutOfMemory };

struct EncodeSettings {
    std::uint8_t first = 0;
    std::uint8_t last = 255;
    std::uint8_t width = kEmptyCellSize;  // target grid
    std::uint8_t height = kEmptyCellSize;
    bool wideIndex = false;    // 4-byte index entries
    bool withTrailer = false;  // one more index entry: offset of the last block
    bool withBorders = false;  // every block begins with the two borders
    bool terminated = false;   // terminated blocks and absolute offsets
    bool packed = true;        // sharing of blocks and dropping of points
    std::size_t capacity = kGlyphTableBufferSize;
};

// Encodes characters first..last into `out` (resized to the table length on
// success, emptied otherwise).
TableStatus encodeGlyphTable(const StrokeFont& font, const EncodeSettings& settings,
                             std::vector<std::uint8_t>& out);

struct DecodeSettings {
    std::uint8_t first = 0;
    std::uint8_t last = 255;
    std::uint8_t entryWidth = 2;  // bytes per index entry, 2 or more
    bool withBorders = false;
    bool absolute = false;    // counted layout: offsets from the index start, FF9Dh = no glyph
    bool terminated = false;  // terminated layout (always absolute offsets)
};

TableStatus decodeGlyphTable(StrokeFont& font, std::span<const std::uint8_t> bytes,
                             const DecodeSettings& settings);

// Exchanges the two bytes of every 16-bit word from `from` to the end (a
// last odd byte stays): the glyph data of the PCGERBER font file is stored
// high byte first.
void swapWordBytes(std::span<std::uint8_t> bytes, std::size_t from);

}  // namespace pcad::font
