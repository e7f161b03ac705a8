// Bytes -> the PCGERBER font reader (what the file holds from offset 324
// on). A font that reads is written again and must read back the same over
// the codes the kind exports (0..127): unpacked exactly but for dots, which
// its layout does not keep; packed to the same strokes less the points that
// packing drops.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fontlib/gerber_font.h"
#include "round_trip.h"

using namespace pcad::font;

namespace {

bool writtenAndRead(const StrokeFont& font, bool packing, StrokeFont& back) {
    std::vector<std::uint8_t> again;
    if (!formatPcgerberFnt(font, FontSettings(), packing, again).ok()) {
        return false;  // no usable "A", or too large
    }
    if (!parsePcgerberFnt(back, std::span(again).subspan(kPcgerberHeaderSize), "F.FNT").ok()) {
        std::abort();
    }
    return true;
}

}  // namespace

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
    StrokeFont back;
    if (writtenAndRead(font, false, back)) {
        fuzzing::requireSameLines(back, font, 0, kPcgerberLast);
    }
    StrokeFont packed;
    if (writtenAndRead(font, true, packed)) {
        fuzzing::requirePackedFrom(packed, font, 0, kPcgerberLast, false);
    }
    return 0;
}
