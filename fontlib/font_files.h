// File access of the font readers and writers. A file that a writer creates
// or changes is written whole through a temporary file and one rename, so
// that a failure leaves no half-written file and the old file intact; the
// replacement keeps the permission bits of the file it replaces.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fontlib/glyph_table.h"
#include "fontlib/kinds.h"

namespace pcad::font {

// The status of a font file for the status of its glyph table.
FontStatus fontStatusOf(TableStatus ts, std::string_view name);

// Encoding in the export's range and grid.
EncodeSettings encodeSettingsOf(const KindSettings& ex, bool packing);

// The glyph table of an export in the export's range and grid, every block
// beginning with the glyph's borders (the GLYPHER and PCGERBER FNT files);
// `terminated`: terminated blocks and absolute offsets.
FontStatus encodeBorderedTable(const StrokeFont& font, const KindSettings& ex, bool packing,
                               bool terminated, std::vector<std::uint8_t>& table);

// Reads up to `limit` bytes from `offset` (fewer is no error). CannotRead when
// the file cannot be opened, the position cannot be reached or reading fails.
FontStatus readFontBytes(std::string_view name, std::int64_t offset, std::size_t limit,
                         std::vector<std::uint8_t>& out);

// Reads a whole file as text, in pieces. CannotRead, or Interrupted by
// Ctrl-C.
FontStatus readFontText(std::string_view name, std::string& out);

// Whether a file (not a directory) exists; CannotRead when the search failed.
FontStatus fontFileExists(std::string_view name, bool& exists);

// CannotWrite for a name that stands for something other than a plain file
// (a pipe, a device, a directory): a writer never puts a file in its place.
FontStatus refuseUnlessPlainFile(std::string_view name);

// Creates the file (replacing one that exists) holding these bytes from
// `offset` on, zero bytes (a hole) before them.
FontStatus writeNewFontFile(std::string_view name, std::span<const std::uint8_t> bytes,
                            std::uint64_t offset = 0);

// Writes `bytes` at `offset` into an existing file. The rest of the file is
// kept and it is never shortened; an offset past its end extends it with
// zero bytes. The file is copied piece by piece (holes stay holes) into the
// temporary file, patched there and renamed into place, so memory stays
// small for any size. CannotRead when the file cannot be read, CannotWrite
// when the new contents cannot be put in place.
//
// Writers look at Ctrl-C before every 64 KB: then the temporary file is
// removed, the file stays as it was, and the status is Interrupted.
FontStatus patchFontFile(std::string_view name, std::uint64_t offset,
                         std::span<const std::uint8_t> bytes);

}  // namespace pcad::font
