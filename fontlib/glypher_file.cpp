/*
 * Converts between a stroke font and a six-byte header followed by a table of bordered glyphs.
 * Reading fetches the bytes at the import offset and hands them to the span parser, which decodes
 * the table before it takes over the header values. Writing builds header and table in memory
 * first, so that an encoding error is returned before the disk is touched, and then patches or
 * creates the file.
 */
#include "fontlib/glypher_file.h"

#include <algorithm>
#include <vector>

#include "fontlib/font_files.h"
#include "fontlib/glyph_table.h"
#include "platform/files.h"

namespace pcad::font {

FontStatus parseGlypherFnt(StrokeFont& font, std::span<const std::uint8_t> bytes,
                           std::string_view name, FontSettings& settings) {
    if (bytes.size() < kGlypherHeaderSize) {
        return FontStatus::fail(FontError::CannotRead, name);
    }
    const std::uint8_t width = bytes[2];
    const std::uint8_t height = bytes[3];
    const std::uint8_t first = bytes[4];
    const std::uint8_t last = bytes[5];
    if (width == 0 || height == 0) {
        return FontStatus::fail(FontError::BadFormat, name);
    }
    DecodeSettings d;
    d.first = first;
    d.last = last;
    d.entryWidth = 2;
    d.withBorders = true;
    std::span<const std::uint8_t> table = bytes.subspan(kGlypherHeaderSize);
    // A longer span is cut to the same limit that readGlypherFnt reads, so both entry points
    // decode the same bytes.
    if (table.size() > kGlyphTableBufferSize) {
        table = table.first(kGlyphTableBufferSize);
    }
    TableStatus ts = decodeGlyphTable(font, table, d);
    // OutOfMemory passes this test: the grid, name and metrics below are still taken over, and the
    // shortage is reported at the end.
    if (ts == TableStatus::BadFormat || ts == TableStatus::TooLarge) {
        return FontStatus::fail(FontError::BadFormat, name);
    }
    font.cellWidth = width;
    font.cellHeight = height;
    font.centered = false;
    for (std::size_t c = 0; c < kGlyphCount; ++c) {
        Glyph& g = font.glyphs[c];
        // The limits go in before normalizeBlankBorders, because blank glyphs can take their
        // borders from another glyph. With W 18 a right border of 30 becomes 18.
        g.leftBorder = c < first ? 0 : std::min(g.leftBorder, width);
        g.rightBorder = c > last ? width : std::min(g.rightBorder, width);
    }
    normalizeBlankBorders(font);
    setFontFileName(font, name);
    takeCellSizeForExport(settings, FontKind::GlypherFnt, font.cellWidth, font.cellHeight);
    computeCapMetrics(font, static_cast<std::uint8_t>(percentOf(font.cellHeight, 25)));
    if (ts == TableStatus::OutOfMemory) {
        return FontStatus::fail(FontError::NoMemory, name);
    }
    return FontStatus::success();
}

FontStatus readGlypherFnt(StrokeFont& font, std::string_view name, FontSettings& settings) {
    std::vector<std::uint8_t> bytes;
    FontStatus st = readFontBytes(name, settings.importOf(FontKind::GlypherFnt).offset,
                                  kGlypherHeaderSize + kGlyphTableBufferSize, bytes);
    if (!st.ok()) {
        return st;
    }
    return parseGlypherFnt(font, bytes, name, settings);
}

FontStatus formatGlypherFnt(const StrokeFont& font, const FontSettings& settings, bool packing,
                            std::vector<std::uint8_t>& bytes) {
    const KindSettings& ex = settings.exportOf(FontKind::GlypherFnt);
    std::vector<std::uint8_t> table;
    const FontStatus encoded = encodeBorderedTable(font, ex, packing, false, table);
    if (!encoded.ok()) {
        return encoded;
    }
    // Assigned only after encoding succeeded, replacing old content; on failure the caller's
    // vector stays as it was.
    bytes = {'G', 'L', ex.width, ex.height, ex.first, ex.last};
    bytes.insert(bytes.end(), table.begin(), table.end());
    return FontStatus::success();
}

FontStatus writeGlypherFnt(StrokeFont& font, std::string_view name, const FontSettings& settings,
                           bool packing) {
    std::vector<std::uint8_t> bytes;
    FontStatus st = formatGlypherFnt(font, settings, packing, bytes);
    if (!st.ok()) {
        // The formatter knows no file, so the name is added to its error here.
        st.file = std::string(name);
        return st;
    }
    const std::int32_t offset = settings.exportOf(FontKind::GlypherFnt).offset;
    // Option keys accept negative offsets. They must stop here, since the casts below would turn
    // -1 into 2^64 - 1.
    if (offset < 0) {
        return FontStatus::fail(FontError::CannotWrite, name);
    }
    bool exists = false;
    st = fontFileExists(name, exists);
    if (!st.ok()) {
        return st;
    }
    if (exists) {
        st = patchFontFile(name, static_cast<std::uint64_t>(offset), bytes);
    } else {
        st = writeNewFontFile(name, bytes, static_cast<std::uint64_t>(offset));
    }
    if (st.ok()) {
        font.modified = false;
    }
    return st;
}

}  // namespace pcad::font
