/*
 * Checks the 6-byte real against hand-computed bytes, then its rounding, its range limits and its
 * comparison. Expected bytes are spelled out because a round trip alone would not notice a mistake
 * made alike in both directions.
 */
#include "common/real48.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pcad {
namespace {

using Bytes = std::array<std::uint8_t, 6>;

TEST(Real48, ByteLayoutOfKnownValues) {
    struct Case {
        long double value;
        Bytes bytes;
    };
    // 50 = 1.5625 * 2^5, so byte 0 is 5 + 129 = 0x86, and the fraction 0.5625 = 1/2 + 1/16 sets
    // bits 0x40 and 0x08 of byte 5. For -3 the sign 0x80 joins 0x40 to give 0xC0.
    const Case cases[] = {
        {0.0L, {0, 0, 0, 0, 0, 0}},
        {1.0L, {0x81, 0, 0, 0, 0, 0}},
        {-1.0L, {0x81, 0, 0, 0, 0, 0x80}},
        {0.25L, {0x7F, 0, 0, 0, 0, 0}},
        {2.0L, {0x82, 0, 0, 0, 0, 0}},
        {1.5L, {0x81, 0, 0, 0, 0, 0x40}},
        {-3.0L, {0x82, 0, 0, 0, 0, 0xC0}},
        {50.0L, {0x86, 0, 0, 0, 0, 0x48}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        Real48 r = Real48::fromLongDouble(c.value);
        EXPECT_EQ(r.bytes, c.bytes);
        EXPECT_EQ(Real48::fromBytes(c.bytes.data()).toLongDouble(), c.value);
    }
}

TEST(Real48, RoundTripsKeepFortySignificantBits) {
    // 1.7e38 is just under the largest magnitude, about 2^127, and 1e-38 has exponent byte 2,
    // close to the bottom.
    const long double values[] = {2.8L, -2.8L, 1.7e38L, -1.7e38L, 1e-38L, 0.1L, 25.4L, 0.0393700787L};
    for (long double v : values) {
        SCOPED_TRACE(static_cast<double>(v));
        long double back = Real48::fromLongDouble(v).toLongDouble();
        EXPECT_NE(back, 0.0L);
        // Stored values lie 2^-39 apart relative to the power of two at or below v, so rounding to
        // nearest errs by half that at most.
        EXPECT_LE(std::fabs(back - v), std::fabs(v) * std::ldexp(1.0L, -40));
        // A value already in the format survives a second trip unchanged.
        EXPECT_EQ(Real48::fromLongDouble(back).toLongDouble(), back);
    }
}

TEST(Real48, TwoPointEightRoundsToItsNearestFortyBitValue) {
    // 2.8 = 1.4 * 2; the 40-bit mantissa of 1.4 rounded to nearest.
    Real48 r = Real48::fromLongDouble(2.8L);
    EXPECT_EQ(r.bytes[0], 0x82);
    // 0.4 * 2^39 = 219902325555.2 -> 219902325555 = 0x3333333333
    EXPECT_EQ(r.bytes, (Bytes{0x82, 0x33, 0x33, 0x33, 0x33, 0x33}));
}

TEST(Real48, HalfWayAtBitFortyRoundsAwayFromZero) {
    // 1 + 2^-40 lies exactly between 1 and 1 + 2^-39.
    long double half = 1.0L + std::ldexp(1.0L, -40);
    EXPECT_EQ(Real48::fromLongDouble(half).bytes, (Bytes{0x81, 1, 0, 0, 0, 0}));
    EXPECT_EQ(Real48::fromLongDouble(-half).bytes, (Bytes{0x81, 1, 0, 0, 0, 0x80}));
    // Just below the half way point goes down.
    long double below = 1.0L + std::ldexp(1.0L, -40) - std::ldexp(1.0L, -60);
    // Telling this from the exact half takes 61 significant bits, which extended precision has and
    // a 53-bit double lacks.
    EXPECT_EQ(Real48::fromLongDouble(below).bytes, (Bytes{0x81, 0, 0, 0, 0, 0}));
    // Rounding up that overflows the mantissa carries into the exponent.
    long double allOnes = 2.0L - std::ldexp(1.0L, -41);
    // Scaled to 40 bits this is 2^40 - 0.25, which rounds up to 2^40 and so becomes 1 * 2^1.
    EXPECT_EQ(Real48::fromLongDouble(allOnes).bytes, (Bytes{0x82, 0, 0, 0, 0, 0}));
}

TEST(Real48, TinyAndHugeValuesAtTheEdgesOfTheRange) {
    // Smallest exponent byte 1: 2^-128.
    long double smallest = std::ldexp(1.0L, -128);
    EXPECT_EQ(Real48::fromLongDouble(smallest).bytes[0], 1);
    EXPECT_TRUE(Real48::fromLongDouble(std::ldexp(1.0L, -140)).isZero());
    // 1e60 is about 2^199, which would need exponent byte 328.
    Real48 huge = Real48::fromLongDouble(1e60L);
    EXPECT_EQ(huge.bytes[0], 255);
    EXPECT_TRUE(Real48::fromLongDouble(std::nanl("")).isZero());
}

TEST(Real48, EqualityAndOrderAreOnTheRoundedValues) {
    long double a = 0.1L;
    long double b = 0.1L + std::ldexp(1.0L, -50);  // differs below bit 40
    EXPECT_NE(a, b);
    EXPECT_TRUE(Real48::fromLongDouble(a) == Real48::fromLongDouble(b));
    EXPECT_EQ(roundToReal48(a), roundToReal48(b));
    EXPECT_TRUE(Real48::fromLongDouble(-1.0L) < Real48::fromLongDouble(0.0L));
    EXPECT_TRUE(Real48::fromLongDouble(2.0L) > Real48::fromLongDouble(1.5L));
}

}  // namespace
}  // namespace pcad
