// Length-prefixed text: one length byte, then up to 255 characters (CP866).
// Files keep strings in this form where their layout says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pcad {

constexpr std::size_t kMaxPascalText = 255;

// Encodes text into a field of `fieldSize` bytes (length byte included): the
// text is cut to fieldSize - 1 characters (and to 255), the rest of the field
// is zero.
inline void writePascalText(std::uint8_t* field, std::size_t fieldSize, std::string_view text) {
    if (fieldSize == 0) {
        return;
    }
    std::size_t room = fieldSize - 1;
    if (room > kMaxPascalText) {
        room = kMaxPascalText;
    }
    std::size_t n = text.size() < room ? text.size() : room;
    field[0] = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        field[1 + i] = static_cast<std::uint8_t>(text[i]);
    }
    for (std::size_t i = 1 + n; i < fieldSize; ++i) {
        field[i] = 0;
    }
}

// Decodes a field of `fieldSize` bytes; a length byte larger than the room of
// the field is cut to the room (a damaged file never reads past the field).
inline std::string readPascalText(const std::uint8_t* field, std::size_t fieldSize) {
    if (fieldSize == 0) {
        return {};
    }
    std::size_t n = field[0];
    if (n > fieldSize - 1) {
        n = fieldSize - 1;
    }
    return std::string(reinterpret_cast<const char*>(field + 1), n);
}

}  // namespace pcad
