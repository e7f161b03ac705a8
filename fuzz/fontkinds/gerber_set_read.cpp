// Bytes -> one character file of a Gerber character set; the glyph is
// written again and read back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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
    // Strokes of two points and more survive; single points are dropped.
    std::size_t kept = 0;
    if (g.strokes) {
        for (const Stroke& s : *g.strokes) {
            kept += s.points.size() >= 2 ? 1 : 0;
        }
    }
    if ((back.strokes ? back.strokes->size() : 0) != kept) {
        std::abort();
    }
    return 0;
}
