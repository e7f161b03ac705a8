// The P-CAD 8.x FNT font file (kind 2): the font source text from which
// P-CAD 8.x builds its stroke font. Decimal numbers with C comments: box
// height, box width, first and last character, an offset table, a count
// line, then per character its stroke count and for every stroke its point
// count and the points, y counted downward from the top of the box. Lines end
// with CR LF.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "fontlib/kinds.h"
#include "fontlib/model.h"

namespace pcad::font {

// Import of kind 2. The offsets and the count line of the file are not
// trusted: the glyph blocks are rebuilt from the data. BadFormat for a token
// that is not a 16-bit decimal number, a header value followed by a comma, a
// grid of 0, a range whose last character lies below its first, counts that
// do not fit a byte or data that end inside a glyph; the font is then
// unchanged. NoMemory when the rebuilt table passes the 32000-byte buffer
// (font unchanged) or a point cannot be allocated (the glyphs end blank, the
// header values are taken). On success the export width and height of kind 2
// take the cell size unless they were set.
FontStatus readPcadFnt(StrokeFont& font, std::string_view name, FontSettings& settings);

// The same on the file's bytes (for the reader and the fuzz targets).
FontStatus parsePcadFnt(StrokeFont& font, std::string_view text, std::string_view name,
                        FontSettings& settings);

// The text of a kind-2 file for the export settings of kind 2, as written.
// `name` is the export file; its name and extension go into the title.
FontStatus formatPcadFnt(const StrokeFont& font, std::string_view name,
                         const FontSettings& settings, std::string& text);

// Export of kind 2; clears font.modified on success.
FontStatus writePcadFnt(StrokeFont& font, std::string_view name, const FontSettings& settings);

// The description of a character in the comments: "'A'", "Down Arrow  ",
// "UNPRINTABLE ".
std::string characterDescription(std::uint8_t code);

}  // namespace pcad::font
