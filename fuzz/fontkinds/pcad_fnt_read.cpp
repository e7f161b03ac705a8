// Bytes -> the P-CAD 8.x FNT text reader. A file that reads is written
// again and must read back to the same glyphs.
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
        std::abort();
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
    const FontStatus st2 = parsePcadFnt(back, again, "F.FNT", s2);
    if (st2.error == FontError::BadFormat || (st2.ok() && back.glyphs != font.glyphs)) {
        std::abort();
    }
    return 0;
}
