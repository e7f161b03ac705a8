// Bytes -> glyph table decoder in every layout. Byte 0 and 1 give the
// character range, the rest is the table. A table that decodes in the
// counted relative layout must come back unchanged through the encoder.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fontlib/glyph_table.h"

using namespace pcad::font;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t first = data[0];
    const std::uint8_t last = data[1];
    const std::span<const std::uint8_t> table(data + 2, size - 2);

    for (int variant = 0; variant < 12; ++variant) {
        DecodeSettings d;
        d.first = first;
        d.last = last;
        d.entryWidth = (variant & 1) ? 4 : 2;
        d.withBorders = (variant & 2) != 0;
        d.absolute = (variant & 4) != 0;
        d.terminated = variant >= 8;
        StrokeFont font;
        const TableStatus s = decodeGlyphTable(font, table, d);
        if (s != TableStatus::Ok || d.absolute || d.terminated) {
            continue;
        }
        // Counted, relative: encode on the same grid without packing and
        // decode again.
        font.cellWidth = font.cellHeight = 255;
        EncodeSettings e;
        e.first = first;
        e.last = last;
        e.width = e.height = 255;
        e.wideIndex = d.entryWidth == 4;
        e.withBorders = d.withBorders;
        e.packed = false;
        e.capacity = 1 << 20;
        std::vector<std::uint8_t> encoded;
        if (encodeGlyphTable(font, e, encoded) != TableStatus::Ok) {
            std::abort();
        }
        StrokeFont again;
        again.cellWidth = again.cellHeight = 255;
        if (decodeGlyphTable(again, encoded, d) != TableStatus::Ok || again.glyphs != font.glyphs) {
            std::abort();
        }
    }
    return 0;
}
