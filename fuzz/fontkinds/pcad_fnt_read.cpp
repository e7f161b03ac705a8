// Bytes -> the P-CAD 8.x FNT text reader. A font that reads is written again
// and must read back to the same glyphs over the range the kind exports
// (1..254 unless set; codes outside it are not written, so not lost).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fontlib/fnt_file.h"

using namespace pcad::font;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    StrokeFont font;
    const StrokeFont before = font;
    FontSettings settings;
    const FontStatus st = parsePcadFnt(font, text, "F.FNT", settings);
    if (st.error == FontError::BadFormat && font.glyphs != before.glyphs) {
        std::abort();  // a bad file leaves the font as it was
    }
    if (!st.ok()) {
        return 0;
    }
    if (font.cellWidth == 0 || font.cellHeight == 0) {
        std::abort();
    }
    std::string again;
    if (!formatPcadFnt(font, "F.FNT", settings, again).ok()) {
        return 0;  // the table would pass the buffer
    }
    StrokeFont back;
    FontSettings s2;
    if (!parsePcadFnt(back, again, "F.FNT", s2).ok() || back.cellWidth != font.cellWidth ||
        back.cellHeight != font.cellHeight) {
        std::abort();
    }
    const KindSettings& ex = settings.exportOf(FontKind::Pcad8Fnt);
    for (int c = ex.first; c <= ex.last; ++c) {
        if (back.glyphs[static_cast<std::size_t>(c)] != font.glyphs[static_cast<std::size_t>(c)]) {
            std::abort();
        }
    }
    return 0;
}
