// Bytes -> the font table of a P-CAD executable (kinds 0 and 1). Byte 0
// chooses the kind and the range; the rest is what the file holds from the
// table's position on.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fontlib/exe_font.h"

using namespace pcad::font;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const FontKind kind = (data[0] & 1) ? FontKind::Pcad8Exe : FontKind::Pcad4Exe;
    KindSettings s = defaultSettings(kind);
    if (data[0] & 2) {
        s.first = data[1];
        s.last = data[2];
    }
    StrokeFont font;
    const StrokeFont before = font;
    const FontStatus st = decodeExeTable(font, kind, std::span(data + 3, size - 3), "F.EXE", s);
    if (st.error == FontError::BadFormat && font.glyphs != before.glyphs) {
        std::abort();  // a bad table leaves the font as it was
    }
    if (st.ok() && (font.cellWidth != s.width || font.cellHeight != s.height)) {
        std::abort();
    }
    return 0;
}
