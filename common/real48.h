// The 6-byte real of the settings files and of the optimiser's stored values.
//
// Byte 0 is the exponent biased by 129 (0 means the value 0); bytes 1..5 hold
// the 39-bit fraction, least significant byte first, with the sign in the top
// bit of byte 5 and an implicit leading 1:
//     value = +-(1 + fraction / 2^39) * 2^(exponent - 129).
// Arithmetic is done in long double (x86-64 extended precision); storing into
// a Real48 rounds to 40 significant bits, halves away from zero.
#pragma once

#include <array>
#include <compare>
#include <cstdint>

namespace pcad {

struct Real48 {
    std::array<std::uint8_t, 6> bytes{};  // all zero: the value 0

    // Rounds to 40 significant bits, halves away from zero. Values too large
    // for the format saturate to the largest magnitude; values too small
    // become 0. NaN becomes 0.
    static Real48 fromLongDouble(long double v);
    static Real48 fromBytes(const std::uint8_t* six);

    long double toLongDouble() const;
    bool isZero() const { return bytes[0] == 0; }

    // Equality and order are those of the represented values.
    friend bool operator==(const Real48& a, const Real48& b);
    friend std::partial_ordering operator<=>(const Real48& a, const Real48& b);
};

// The value v as it reads back after being stored into a 6-byte real. The
// rules that say "rounded to a 6-byte real" compute with this.
long double roundToReal48(long double v);

}  // namespace pcad
