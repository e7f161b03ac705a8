// The byte layout of PLT files of versions 4.5 and 8.5: headers, text
// elements and the line elements written in place of a drawn text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "retrace/pass.h"
#include "retrace/settings.h"
#include "retrace/textdraw.h"

namespace pcad::retrace {

// Input and output of the pass each go through a buffer of this size.
constexpr std::size_t kWorkBufferSize = 32000;

// Code and header bytes in front of the string of a text element.
constexpr std::size_t kText45Header = 12;
constexpr std::size_t kText85Header = 24;
// Characters of a text that are drawn; a longer text is still copied whole.
constexpr std::size_t kMaxDrawnText = 254;

constexpr std::size_t kLine45Size = 12;
constexpr std::size_t kLine85Size = 24;

enum class HeaderKind { Unknown, Version45, Version85 };

// From the first 20 bytes: 4E 80 04 is version 4.5, 80 00 is version 8.5
// (whose version byte 7 must then be 6).
HeaderKind recogniseHeader(const std::uint8_t* first20);
// Version, unit flag, size and entry count of a recognised header (20 bytes
// for 4.5, 40 for 8.5).
PlotHeaderInfo headerInfo(const std::uint8_t* header, HeaderKind kind);

// Position, size, orientation and alignment of a text element held in the
// element buffer (code first); the text itself is filled in by the caller.
// Alignment patterns that the format does not list give code 0.
void decodeText45Header(const std::uint8_t* element, DecodedText& out);
void decodeText85Header(const std::uint8_t* element, DecodedText& out);

// Offset, from the start of the string, of the character j of a version 8.5
// string in reading order (each group of 4 bytes holds its characters in
// reverse order).
constexpr std::size_t readingOrderOffset(std::size_t j) {
    return (j & ~std::size_t{3}) + (3 - (j & 3));
}

// Recodes the characters of a version 8.5 string (in reading order, without
// its zero) through the character table, leaving a "$" that is followed by
// "$" or whose next-but-one character is p, a or d unchanged together with
// the two characters after it.
void recodeText85(const SettingsBlock& settings, std::uint8_t* chars, std::size_t len);
// "$$a" -> 83h, then "$$d" -> 82h, then "$$p" -> 81h.
std::string replaceDollarSequences(std::string_view s);

// One line element: version 4.5, 12 bytes (A8 80, 0, width low 8 bits,
// X1 Y1 X2 Y2 16-bit LE); version 8.5, 24 bytes (80 00 04 18, width 16-bit
// BE, 0 0, X1 Y1 X2 Y2 32-bit BE).
void encodeLine(int version, const LineSegment& s, std::int32_t width, std::uint8_t* out);

// NAME.TMP beside the plot file (NAME.$MP when the plot file is a .TMP).
std::string temporaryNameFor(std::string_view plotName);

}  // namespace pcad::retrace
