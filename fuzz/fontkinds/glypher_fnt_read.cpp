// Bytes -> the GLYPHER font file reader (header and table). A font that
// reads is written again on its own grid over the range the kind exports and
// must read back the same: unpacked exactly, packed to the same strokes less
// the points that packing drops.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fontlib/glypher_file.h"
#include "round_trip.h"

using namespace pcad::font;

namespace {

bool writtenAndRead(const StrokeFont& font, const FontSettings& settings, bool packing,
                    StrokeFont& back) {
    std::vector<std::uint8_t> bytes;
    if (!formatGlypherFnt(font, settings, packing, bytes).ok()) {
        return false;  // the table would pass the buffer
    }
    FontSettings s2;
    if (!parseGlypherFnt(back, bytes, "F.FNT", s2).ok()) {
        std::abort();
    }
    return true;
}

}  // namespace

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
    const KindSettings& ex = settings.exportOf(FontKind::GlypherFnt);
    StrokeFont back;
    if (writtenAndRead(font, settings, false, back)) {
        fuzzing::requireSameGlyphs(back, font, ex.first, ex.last);
    }
    StrokeFont packed;
    if (writtenAndRead(font, settings, true, packed)) {
        fuzzing::requirePackedFrom(packed, font, ex.first, ex.last, true);
    }
    return 0;
}
