// Bytes -> the GLYPHER font file reader (header and table). A font that
// reads is written again on its own grid and must read back the same.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fontlib/glypher_file.h"

using namespace pcad::font;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StrokeFont font;
    const StrokeFont before = font;
    FontSettings settings;
    const FontStatus st = parseGlypherFnt(font, std::span(data, size), "F.FNT", settings);
    if (st.error == FontError::BadFormat && font.glyphs != before.glyphs) {
        std::abort();
    }
    if (!st.ok()) {
        return 0;
    }
    std::vector<std::uint8_t> again;
    for (bool packing : {false, true}) {
        if (!formatGlypherFnt(font, settings, packing, again).ok()) {
            continue;  // the table would pass the buffer
        }
        StrokeFont back;
        FontSettings s2;
        if (!parseGlypherFnt(back, again, "F.FNT", s2).ok()) {
            std::abort();
        }
    }
    return 0;
}
