// The aperture table: one entry for each D-code 10..255.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pcad::slimpath {

constexpr int kFirstDcode = 10;
constexpr int kLastDcode = 255;

struct ApertureEntry {
    long double size = 0.0L;  // size 2 for type 3, size 1 otherwise; 0 undefined
    std::uint8_t type = 0;    // 0 undefined, 1..8 as in the aperture file, 6 shape file
    std::int16_t size1 = 0;
    std::int16_t size2 = 0;
    std::string name;               // type 6: shape file name (up to 8 characters, upper-cased)
    std::uint8_t remappedFrom = 0;  // undefined D-code that scaling assigned here, 0 none
    std::int32_t liveCount = 0;     // elements using this D-code (optimisation stage)
    std::int32_t ordered = 0;       // 1 once the size order has handed it out
};

struct ApertureTable {
    // Indexed by D-code; entries 0..9 are never used.
    std::array<ApertureEntry, 256> entries{};
    int highestDcode = kLastDcode;  // 255 when no aperture file was read
    bool fileRead = false;          // an aperture file was read

    void clear() {
        entries.fill(ApertureEntry{});
        highestDcode = kLastDcode;
        fileRead = false;
    }
    ApertureEntry& operator[](int dcode) { return entries[static_cast<std::size_t>(dcode & 0xFF)]; }
    const ApertureEntry& operator[](int dcode) const {
        return entries[static_cast<std::size_t>(dcode & 0xFF)];
    }
    bool isDefined(int dcode) const { return (*this)[dcode].type != 0; }
    long double sizeOf(int dcode) const { return (*this)[dcode].size; }
    std::uint8_t typeOf(int dcode) const { return (*this)[dcode].type; }
};

// The D-code of aperture line k (1-based) of an aperture file, 0 beyond 246.
int dcodeOfApertureLine(int k);

}  // namespace pcad::slimpath
