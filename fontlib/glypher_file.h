// The GLYPHER font file (kind 3), the only kind that keeps proportional
// spacing. At the position `offset` (0 unless the O key gives one):
//   "GL", grid width W, grid height H, first F, last L,
//   glyph table: counted layout, relative offsets, 2-byte entries, index of
//   L - F + 1 entries, no trailer, every block beginning with its borders.
// The header may sit anywhere in a file, so a font can be kept inside another
// file; writing never shortens the file.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "fontlib/kinds.h"
#include "fontlib/model.h"

namespace pcad::font {

inline constexpr std::size_t kGlypherHeaderSize = 6;

// Import of kind 3 from the import offset of kind 3. CannotRead when the file
// cannot be opened or gives fewer than 6 header bytes; BadFormat for a grid of
// 0 or a table that leads past the bytes read (font unchanged); NoMemory (the
// glyphs end blank, the header values are taken). On success the export
// width and height of kind 3 take the cell size unless they were set.
FontStatus readGlypherFnt(StrokeFont& font, std::string_view name, FontSettings& settings);

// The same on the bytes from the header on (header and up to 32000 table
// bytes); for the reader and the fuzz targets.
FontStatus parseGlypherFnt(StrokeFont& font, std::span<const std::uint8_t> bytes,
                           std::string_view name, FontSettings& settings);

// Header and table as written for the export settings of kind 3.
FontStatus formatGlypherFnt(const StrokeFont& font, const FontSettings& settings, bool packing,
                            std::vector<std::uint8_t>& bytes);

// Export of kind 3 at the export offset of kind 3: an existing file is
// patched there and keeps the bytes after the font, a new file is created.
// Clears font.modified on success.
FontStatus writeGlypherFnt(StrokeFont& font, std::string_view name, const FontSettings& settings,
                           bool packing);

}  // namespace pcad::font
