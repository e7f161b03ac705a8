// Glyph text of any content: parsed, and when it parses, put into a font.
#include "latka/glyph_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "latka/font_table.h"

// Parses the input as glyph lines, applies them to a freshly reset font and encodes that as a
// WINPLOT table. The encoder's result is not looked at, so on this path only crashes and sanitizer
// reports count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<pcad::latka::GlyphLine> lines;
    std::string error;
    if (pcad::latka::parseGlyphText(text, lines, error)) {
        pcad::font::StrokeFont font;
        pcad::latka::resetToTableFont(font);
        pcad::latka::applyGlyphLines(lines, "winplot", font);
        std::vector<std::uint8_t> out;
        pcad::latka::encodeFontTable(font, pcad::latka::FontTable::Winplot, out);
    } else if (error.empty()) {
        // A refusal must come with a message.
        std::abort();
    }
    return 0;
}
