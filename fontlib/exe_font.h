// Fonts inside P-CAD executables (kinds 0 and 1): the tables of the known
// executables with the position of their font table, reading the table and
// writing it back into the file.
//
// The stored table is the counted glyph table with relative offsets, no
// borders and no trailer; its index entries are 2 bytes for P-CAD 4.5 and 4
// bytes for P-CAD 8.x. Nothing in the file marks the table: only its position
// identifies it, found by the executable's name and exact size.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "fontlib/kinds.h"
#include "fontlib/model.h"

namespace pcad::font {

struct ExeEntry {
    std::string_view name;   // with extension
    std::uint32_t size;      // exact file size in bytes
    std::uint32_t position;  // byte position of the font table
};

// Table 0: P-CAD 4.5; tables 1 and 2: the two versions of P-CAD 8.x.
extern const std::array<std::array<ExeEntry, 5>, 3> kExeTables;
// WINPLOT.EXE (P-CAD 4.5 only); its table covers characters 32..132.
extern const std::array<ExeEntry, 2> kWinplotEntries;

inline constexpr std::uint8_t kWinplotLast = 132;
inline constexpr std::size_t kPcad4TableLimit = 1764;
inline constexpr std::size_t kWinplotTableLimit = 1823;
inline constexpr std::size_t kPcad8TableLimit = 2025;
inline constexpr std::uint8_t kExeDefaultBaseline = 2;

inline constexpr std::int64_t kExeNotFound = -1;
inline constexpr std::int64_t kExeError = -2;

struct ExeLocation {
    std::int64_t position = kExeNotFound;  // or kExeNotFound, or kExeError
    FontStatus status;                     // the failure of kExeError
};

// Finds the table position of an executable by its name and size in one of
// the three tables (WINPLOT.EXE is looked at with table 0). On a match the
// import settings of the kind the table serves are reset to that kind's
// defaults (for WINPLOT.EXE with last 132). A file that does not exist
// matches nothing unless `mustExist`, which makes it a failure (CannotRead).
ExeLocation locateExeFont(std::string_view name, int table, bool mustExist, FontSettings& settings);

// Import of kind 0 or 1. Position: the import O key, else the tables
// (8.x: the first table, then the second). TableNotFound when the file is in
// no table; CannotRead, BadFormat (a table that leads past the bytes read, a
// grid of 0), NoMemory (the glyphs end blank, the header values are taken).
FontStatus readExeFont(StrokeFont& font, FontKind kind, std::string_view name,
                       FontSettings& settings);

// Decodes a table read from position `position` (the bytes that the file
// gave from there, at most 32000) as kind 0 or 1 and sets up the font as the
// import does. Used by readExeFont and by the fuzz targets.
FontStatus decodeExeTable(StrokeFont& font, FontKind kind, std::span<const std::uint8_t> bytes,
                          std::string_view name, const KindSettings& importSettings);

// Export of kind 0 or 1. An existing file is patched at its known or given
// position and never shortened; a file that does not exist is created with
// the table at the position (0 unless given). An existing file whose position
// is neither known nor given is refused (PositionUnknown) and left alone.
// TooLarge when the table passes the allowed size (checked only without the O,
// B and E keys) or the 32000-byte buffer; nothing is written then. Clears
// font.modified on success.
FontStatus writeExeFont(StrokeFont& font, FontKind kind, std::string_view name,
                        FontSettings& settings, bool packing);

}  // namespace pcad::font
