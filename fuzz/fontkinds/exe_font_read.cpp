// Bytes -> the font table of a P-CAD executable (kinds 0 and 1). Byte 0
// chooses the kind and the range; the rest is what the file holds from the
// table's position on. A font that reads is encoded again as the export
// writes it and must decode to the same glyphs: unpacked exactly, packed to the
// same strokes less the points that packing drops.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fontlib/exe_font.h"
#include "fontlib/font_files.h"
#include "fontlib/glyph_table.h"
#include "round_trip.h"

using namespace pcad::font;

namespace {

// The table the export writes, read back as the import reads it.
bool writtenAndRead(const StrokeFont& font, FontKind kind, const KindSettings& ex, bool packing,
                    StrokeFont& back) {
    EncodeSettings e = encodeSettingsOf(ex, packing);
    e.wideIndex = ex.wideIndex;
    std::vector<std::uint8_t> table;
    if (encodeGlyphTable(font, e, table) != TableStatus::Ok) {
        return false;  // the table would pass the buffer
    }
    if (!decodeExeTable(back, kind, table, "F.EXE", ex).ok()) {
        std::abort();
    }
    return true;
}

}  // namespace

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
    if (!st.ok() || s.first > s.last) {
        return 0;
    }
    // The export covers the range that was read, on the same grid.
    StrokeFont back;
    if (writtenAndRead(font, kind, s, false, back)) {
        fuzzing::requireSameGlyphs(back, font, s.first, s.last);
    }
    StrokeFont packed;
    if (writtenAndRead(font, kind, s, true, packed)) {
        fuzzing::requirePackedFrom(packed, font, s.first, s.last, true);
    }
    return 0;
}
