// Rounding as the whole suite uses the words: to round is to go to the
// nearest integer, halves to the even neighbour; to truncate is to go toward
// zero. Results that must fit 32 bits say how they wrap.
#pragma once

#include <cmath>
#include <cstdint>

namespace pcad {

// Nearest integer, halves to even, as a long double (no range limit).
inline long double roundHalfEven(long double v) {
    if (!std::isfinite(v)) {
        return v;
    }
    long double r = std::floor(v);
    const long double d = v - r;  // exact: v and its floor share the exponent range
    if (d > 0.5L) {
        r += 1.0L;
    } else if (d == 0.5L && std::fmod(r, 2.0L) != 0.0L) {
        r += 1.0L;  // a half goes to the even neighbour
    }
    return r;
}

// n / d rounded to the nearest integer, halves to even (d > 0), computed
// exactly in integers.
inline std::int64_t divRoundHalfEven(std::int64_t n, std::int64_t d) {
    const std::int64_t q = n / d;  // toward zero
    const std::int64_t r = n % d;  // same sign as n
    const std::int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > d || (twice == d && (q & 1) != 0)) {
        return r < 0 ? q - 1 : q + 1;  // away from zero, to the nearer or even one
    }
    return q;
}

inline long double truncateTowardZero(long double v) { return std::trunc(v); }

// Converts an integral long double to 64 bits, saturating outside the range
// (NaN gives 0).
inline std::int64_t toInt64Saturated(long double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 9223372036854775807.0L) {
        return INT64_MAX;
    }
    if (v <= -9223372036854775808.0L) {
        return INT64_MIN;
    }
    return static_cast<std::int64_t>(v);
}

// The low 32 bits of a 64-bit value as a signed 32-bit number: the wrap-around
// of a 32-bit register.
inline std::int32_t wrap32(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// Round, then keep the low 32 bits (the 32-bit integer a DOS program got).
inline std::int32_t roundToInt32Wrapped(long double v) {
    return wrap32(toInt64Saturated(roundHalfEven(v)));
}
inline std::int32_t truncToInt32Wrapped(long double v) {
    return wrap32(toInt64Saturated(truncateTowardZero(v)));
}

// Round, then clamp into the signed 32-bit range (for values that must not wrap).
inline std::int32_t roundToInt32Clamped(long double v) {
    std::int64_t i = toInt64Saturated(roundHalfEven(v));
    if (i > INT32_MAX) {
        return INT32_MAX;
    }
    if (i < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(i);
}

}  // namespace pcad
