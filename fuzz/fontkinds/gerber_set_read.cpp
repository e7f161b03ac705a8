// Bytes -> one character file of a Gerber character set; the glyph is
// written again and read back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fontlib/gerber_font.h"

using namespace pcad::font;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    StrokeFont font;
    font.cellWidth = 128;
    font.cellHeight = 128;
    Glyph& g = font.glyphs['A'];
    if (!parseGerberGlyph(g, text)) {
        return 0;
    }
    const std::string again = formatGerberGlyph(font, g, defaultSettings(FontKind::StrokyGbr));
    Glyph back;
    if (!parseGerberGlyph(back, again)) {
        std::abort();
    }
    // Strokes of two points and more survive as they were; single points are
    // dropped.
    std::vector<Stroke> kept;
    if (g.strokes) {
        for (const Stroke& s : *g.strokes) {
            if (s.points.size() >= 2) {
                kept.push_back(s);
            }
        }
    }
    if ((back.strokes ? *back.strokes : std::vector<Stroke>{}) != kept) {
        std::abort();
    }
    return 0;
}
