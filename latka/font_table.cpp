/*
 * Fixes the settings with which latka reads and writes its glyph tables, and builds a modified
 * table from a stock one. buildModifiedTable decodes the stock bytes into a reset font, puts the
 * glyph lines over it and encodes the result. Encoding and decoding must agree on character range
 * and index width, or a table written here could not be read back.
 */
#include "latka/font_table.h"

namespace pcad::latka {

void resetToTableFont(font::StrokeFont& font) {
    font::resetToEmptyFont(font);
    font.cellWidth = kGridWidth;
    font.cellHeight = kGridHeight;
    for (font::Glyph& g : font.glyphs) {
        g.leftBorder = 0;
        g.rightBorder = kGridWidth;
    }
}

font::TableStatus encodeFontTable(const font::StrokeFont& font, FontTable table,
                                  std::vector<std::uint8_t>& out) {
    font::EncodeSettings e;
    e.first = kFirstChar;
    e.last = kLastChar;
    e.width = kGridWidth;
    e.height = kGridHeight;
    // Has to match the entry width that decodeFontTable takes from indexEntryWidth for the same
    // table.
    e.wideIndex = table == FontTable::Pcad8x;
    e.packed = true;
    return font::encodeGlyphTable(font, e, out);
}

font::TableStatus decodeFontTable(std::span<const std::uint8_t> bytes, FontTable table,
                                  font::StrokeFont& font) {
    font::DecodeSettings d;
    d.first = kFirstChar;
    d.last = kLastChar;
    d.entryWidth = indexEntryWidth(table);
    return font::decodeGlyphTable(font, bytes, d);
}

// Every refusal leaves out empty and a reason in error; success does not touch error. The stock
// bytes must not lie in out, which is cleared before they are read.
bool buildModifiedTable(std::span<const std::uint8_t> stock, FontTable table,
                        const std::vector<GlyphLine>& glyphs, std::vector<std::uint8_t>& out,
                        std::string& error) {
    out.clear();
    const std::size_t size = stockTableSize(table);
    if (stock.size() != size) {
        error = "the stock table has " + std::to_string(stock.size()) + " bytes, not " +
                std::to_string(size);
        return false;
    }
    font::StrokeFont font;
    resetToTableFont(font);
    if (decodeFontTable(stock, table, font) != font::TableStatus::Ok) {
        error = "the stock table is not a glyph table of characters 32..132";
        return false;
    }
    applyGlyphLines(glyphs, tableTag(table), font);
    if (encodeFontTable(font, table, out) != font::TableStatus::Ok) {
        out.clear();
        error = "the modified table cannot be encoded";
        return false;
    }
    // A shorter result is accepted and not padded: 1978 bytes pass for a stock table of 2025.
    if (out.size() > size) {
        error = "the modified table has " + std::to_string(out.size()) +
                " bytes, more than the stock table";
        out.clear();
        return false;
    }
    return true;
}

}  // namespace pcad::latka
