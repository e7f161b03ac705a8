// The 8 x 16 character set of the graphics screen, in code page 866,
// taken at run time from a Linux console font (PSF 1 or 2, optionally
// gzip-compressed). A font with a Unicode table is mapped through it, so a
// font in any glyph order serves; a font without one is taken as CP866
// order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pcad::platform::gfx {

class ConsoleFont {
  public:
    using Glyph = std::array<std::uint8_t, 16>;  // one byte a row, bit 7 the left pixel

    const Glyph& glyph(std::uint8_t cp866) const { return glyphs_[cp866]; }
    Glyph& glyph(std::uint8_t cp866) { return glyphs_[cp866]; }
    // The CP866 codes that the font had no glyph for (drawn blank).
    const std::vector<std::uint8_t>& missing() const { return missing_; }
    std::vector<std::uint8_t>& missing() { return missing_; }

  private:
    std::array<Glyph, 256> glyphs_{};
    std::vector<std::uint8_t> missing_;
};

// Reads a font from the bytes of a PSF file (already decompressed). Only
// fonts 8 pixels wide and 16 high are taken. On failure `error` says why.
std::optional<ConsoleFont> parsePsf(std::string_view bytes, std::string& error);

// Reads a PSF file, gzip-compressed or plain.
std::optional<ConsoleFont> loadConsoleFont(const std::string& path, std::string& error);

// The font of the graphics screen: the file named by PCAD_CONSOLE_FONT when
// set, else the first of the Cyrillic VGA fonts of the system's console font
// directory that reads.
std::optional<ConsoleFont> loadDefaultConsoleFont(std::string& error);

}  // namespace pcad::platform::gfx
