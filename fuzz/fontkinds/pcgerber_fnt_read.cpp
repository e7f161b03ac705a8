// Bytes -> the PCGERBER font reader (what the file holds from offset 324
// on).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fontlib/gerber_font.h"

using namespace pcad::font;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StrokeFont font;
    const StrokeFont before = font;
    const FontStatus st = parsePcgerberFnt(font, std::span(data, size), "F.FNT");
    if (st.error == FontError::BadFormat && font.glyphs != before.glyphs) {
        std::abort();
    }
    if (!st.ok()) {
        return 0;
    }
    std::vector<std::uint8_t> again;
    if (!formatPcgerberFnt(font, FontSettings(), true, again).ok()) {
        return 0;  // no usable "A", or too large
    }
    StrokeFont back;
    if (!parsePcgerberFnt(back, std::span(again).subspan(kPcgerberHeaderSize), "F.FNT").ok()) {
        std::abort();
    }
    return 0;
}
