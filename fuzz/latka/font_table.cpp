// A stock font table of any content: the first byte chooses the 8.x or the
// WINPLOT layout, the rest is the table. Building the modified table either
// succeeds with a table that fits in the stock table's place and decodes, or
// refuses with a message.
#include "latka/font_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "latka/glyph_text.h"

namespace {

const std::vector<pcad::latka::GlyphLine>& glyphs() {
    static const std::vector<pcad::latka::GlyphLine> lines = [] {
        std::vector<pcad::latka::GlyphLine> l;
        std::string error;
        pcad::latka::parseGlyphText(
            "68 D: 0,2 0,8 2,8 4,6 4,4 2,2 0,2\n"
            "100 Ж: 0,2 0,3 4,7 4,8 | 2,8 2,2 | 4,2 4,3 0,7 | 0,8 0,7\n"
            "103 Й: 0,8 0,2 | 0,3 4,7 | 4,8 4,2 | 1,10 3,10\n"
            "120 X: 0,8 0,7 4,3 4,2 | 0,2 0,3 4,7 4,8\n",
            l, error);
        return l;
    }();
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    using pcad::latka::FontTable;
    const FontTable table = (data[0] & 1) ? FontTable::Winplot : FontTable::Pcad8x;
    std::vector<std::uint8_t> stock(data + 1, data + size);
    // Short inputs are padded to the table's length so that the decoder is
    // reached; longer ones are refused by length.
    if (stock.size() < pcad::latka::stockTableSize(table)) {
        stock.resize(pcad::latka::stockTableSize(table), 0);
    }
    std::vector<std::uint8_t> out;
    std::string error;
    if (pcad::latka::buildModifiedTable(stock, table, glyphs(), out, error)) {
        if (out.empty() || out.size() > stock.size() || !error.empty()) {
            std::abort();
        }
        pcad::font::StrokeFont font;
        if (pcad::latka::decodeFontTable(out, table, font) != pcad::font::TableStatus::Ok) {
            std::abort();
        }
    } else if (!out.empty() || error.empty()) {
        std::abort();
    }
    return 0;
}
