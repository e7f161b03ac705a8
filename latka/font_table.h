// The font tables inside the P-CAD 8.x executables and WINPLOT.EXE: glyph
// tables for characters 32..132 on the 6 x 8 grid, counted blocks, offsets
// relative to the end of the index, no borders, no trailer entry; the 8.x
// programs have index entries of 4 bytes, WINPLOT.EXE of 2.
//
// The adaptation carries each table twice: as shipped (stock) and with the
// Cyrillic glyphs put in (modified). The modified tables are made from the
// stock ones when the program is built (latka/images/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fontlib/glyph_table.h"
#include "fontlib/model.h"
#include "latka/glyph_text.h"

namespace pcad::latka {

enum class FontTable { Pcad8x, Winplot };

inline constexpr std::uint8_t kFirstChar = 32;
inline constexpr std::uint8_t kLastChar = 132;
inline constexpr std::uint8_t kGridWidth = 6;
inline constexpr std::uint8_t kGridHeight = 8;

// The length of a stock table: the bytes compared at the font position.
constexpr std::size_t stockTableSize(FontTable t) {
    return t == FontTable::Pcad8x ? 2025 : 1822;
}
constexpr std::uint8_t indexEntryWidth(FontTable t) {
    return t == FontTable::Pcad8x ? 4 : 2;
}
// The tag of the glyph lines meant for one table only.
constexpr const char* tableTag(FontTable t) {
    return t == FontTable::Pcad8x ? "pcad8x" : "winplot";
}

// A font on the table's grid: cell 6 x 8, every glyph blank with borders 0
// and 6 (as the executables' fonts are read).
void resetToTableFont(font::StrokeFont& font);

// Encodes characters 32..132 of the font in the table's layout (packed:
// identical glyphs share a block, points on a straight line are dropped).
font::TableStatus encodeFontTable(const font::StrokeFont& font, FontTable table,
                                  std::vector<std::uint8_t>& out);
font::TableStatus decodeFontTable(std::span<const std::uint8_t> bytes, FontTable table,
                                  font::StrokeFont& font);

// The modified table: the stock table decoded, the glyphs of `glyphs` meant
// for this table put in, encoded packed. A stock table that is not of the
// table's length or does not decode, or a result longer than the stock table
// (it must fit in its place), is refused with a message in `error`.
bool buildModifiedTable(std::span<const std::uint8_t> stock, FontTable table,
                        const std::vector<GlyphLine>& glyphs, std::vector<std::uint8_t>& out,
                        std::string& error);

}  // namespace pcad::latka
