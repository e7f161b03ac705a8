/*
 * Converts between long double and the 6-byte real by taking the magnitude apart with frexp,
 * rounding it to a 40-bit integer and packing exponent, fraction and sign into bytes. Comparison
 * and roundToReal48 go through these same conversions, so they see just what the format can hold.
 */
#include "common/real48.h"

#include <cmath>

namespace pcad {

namespace {
constexpr int kBias = 129;
constexpr int kMaxExponentByte = 255;
}  // namespace

Real48 Real48::fromLongDouble(long double v) {
    Real48 r;
    // NaN and both zeros share the all-zero form, so -0 loses its sign.
    if (std::isnan(v) || v == 0.0L) {
        return r;
    }
    const bool negative = std::signbit(v);
    long double a = std::fabs(v);
    std::uint64_t mantissa = 0;  // 40 significant bits, top bit the implicit 1
    int exp2 = 0;
    if (std::isinf(a)) {
        // 127 + 129 = 256, one more than a byte can hold, so infinity takes the saturating branch.
        exp2 = kMaxExponentByte - kBias + 1;  // forces saturation below
        mantissa = (std::uint64_t{1} << 40) - 1;
    } else {
        int e = 0;
        long double frac = std::frexp(a, &e);  // a = frac * 2^e, frac in [0.5, 1)
        // scaled holds 40 bits before the binary point; the rest is rounded off.
        long double scaled = std::ldexp(frac, 40);
        long double whole = std::floor(scaled);
        long double rest = scaled - whole;
        mantissa = static_cast<std::uint64_t>(whole);
        if (rest >= 0.5L) {
            ++mantissa;
        }
        // Rounding up can reach 2^40, which needs 41 bits; halving it and raising the exponent
        // keeps the value.
        if (mantissa == (std::uint64_t{1} << 40)) {
            mantissa >>= 1;
            ++e;
        }
        exp2 = e - 1;  // a = (mantissa / 2^39) * 2^exp2
    }
    int exponentByte = exp2 + kBias;
    if (exponentByte < 1) {
        return r;  // below the smallest magnitude: 0
    }
    if (exponentByte > kMaxExponentByte) {
        exponentByte = kMaxExponentByte;
        mantissa = (std::uint64_t{1} << 40) - 1;
    }
    // Dropping the implicit 1 frees the top bit of byte 5 for the sign.
    std::uint64_t fraction = mantissa & ((std::uint64_t{1} << 39) - 1);
    r.bytes[0] = static_cast<std::uint8_t>(exponentByte);
    for (int i = 0; i < 5; ++i) {
        r.bytes[1 + i] = static_cast<std::uint8_t>(fraction >> (8 * i));
    }
    if (negative) {
        r.bytes[5] |= 0x80;
    }
    return r;
}

Real48 Real48::fromBytes(const std::uint8_t* six) {
    Real48 r;
    for (int i = 0; i < 6; ++i) {
        r.bytes[i] = six[i];
    }
    return r;
}

long double Real48::toLongDouble() const {
    if (bytes[0] == 0) {
        return 0.0L;
    }
    std::uint64_t fraction = 0;
    for (int i = 4; i >= 0; --i) {
        fraction = (fraction << 8) | bytes[1 + i];
    }
    // The sign came in with byte 5 and is masked off before the implicit 1 takes its place.
    fraction &= (std::uint64_t{1} << 39) - 1;
    const std::uint64_t mantissa = fraction | (std::uint64_t{1} << 39);
    // The mantissa is scaled by 2^39: 1.0 has mantissa 2^39 and byte 129, and 129 - 129 - 39
    // undoes the scale.
    long double v = std::ldexp(static_cast<long double>(mantissa), bytes[0] - kBias - 39);
    return (bytes[5] & 0x80) ? -v : v;
}

bool operator==(const Real48& a, const Real48& b) {
    return a.toLongDouble() == b.toLongDouble();
}

std::partial_ordering operator<=>(const Real48& a, const Real48& b) {
    return a.toLongDouble() <=> b.toLongDouble();
}

long double roundToReal48(long double v) {
    return Real48::fromLongDouble(v).toLongDouble();
}

}  // namespace pcad
