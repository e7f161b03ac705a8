// Gerber-format fonts.
//
// Kind 4, the character set: one small Gerber file per character. For a set
// named DIR/NAME.EXT the file of code k is DIR/NAMEk.EXT (k in decimal).
// Each stroke is a pen move (D02) followed by draws (D01); the borders are two
// flashes (D03) at y 0:
//   G54D10*  X0Y0D02*  X10Y0D01*  X10Y20D01*  X0Y0D03*  X14Y0D03*  M02*
//
// Kind 5, the PCGERBER font file: 320 zero bytes, the table length N and the
// height of "A" plus 1 (16 bits each, little-endian), then a terminated glyph
// table of codes 0..127 on a 128 x 128 grid with borders, whose glyph data
// (from offset 256 of the table) is stored with the two bytes of every word
// exchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fontlib/kinds.h"
#include "fontlib/model.h"

namespace pcad::font {

// The file of code k of a set: "C.GBR", 32 -> "C32.GBR".
std::string gerberSetFileName(std::string_view setName, int code);

// Interprets one character file of a set into the glyph (which the caller
// has cleared). False when memory ran short.
bool parseGerberGlyph(Glyph& glyph, std::string_view text);

// Import of kind 4 for the import range of kind 4. A missing character file
// leaves that character blank; CannotRead when no file of the range exists
// (a set that is not there never gives a silently empty font) or one cannot
// be read. BadFormat for an import grid of 0; NoMemory (glyphs blank, header
// values taken). Sets the export width and height of kind 4 unless set.
FontStatus readGerberSet(StrokeFont& font, std::string_view setName, FontSettings& settings);

// The text of the file of one character, as written for the export settings.
std::string formatGerberGlyph(const StrokeFont& font, const Glyph& glyph,
                              const KindSettings& exportSettings);

// Export of kind 4: every code of the export range gets its file (created or
// replaced). A file that cannot be created is a failure; with
// `createFailures` given, such failures are collected there and the export
// goes on with the next character instead. Clears font.modified when the
// file of the last code was written.
FontStatus writeGerberSet(StrokeFont& font, std::string_view setName, const FontSettings& settings,
                          std::vector<FontStatus>* createFailures = nullptr);

inline constexpr std::size_t kPcgerberHeaderSize = 324;
inline constexpr std::size_t kPcgerberPrefixSize = 320;
inline constexpr std::uint8_t kPcgerberGrid = 128;
inline constexpr std::uint8_t kPcgerberLast = 127;

// Import of kind 5. CannotRead, BadFormat (an entry or block that leads past
// the bytes read; font unchanged), NoMemory.
FontStatus readPcgerberFnt(StrokeFont& font, std::string_view name);

// The same on the bytes from offset 324 of the file on (at most 32000).
FontStatus parsePcgerberFnt(StrokeFont& font, std::span<const std::uint8_t> bytes,
                            std::string_view name);

// The whole file as written. NoCapitalA when glyph 65 holds no point above
// y 0; TooLarge when the table passes the buffer.
FontStatus formatPcgerberFnt(const StrokeFont& font, const FontSettings& settings, bool packing,
                             std::vector<std::uint8_t>& bytes);

// Export of kind 5; clears font.modified on success.
FontStatus writePcgerberFnt(StrokeFont& font, std::string_view name, const FontSettings& settings,
                            bool packing);

}  // namespace pcad::font
