/*
 * Checks the rounding helpers on halves, signs and the edges of the 32-bit range; the integer
 * division is tested against the floating-point rounding of the same quotient.
 */
#include "common/rounding.h"

#include <gtest/gtest.h>

namespace pcad {
namespace {

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    const std::pair<long double, long double> cases[] = {
        {2.5L, 2.0L},  {3.5L, 4.0L},  {-2.5L, -2.0L}, {-3.5L, -4.0L}, {0.5L, 0.0L},
        {2.4L, 2.0L},  {2.6L, 3.0L},  {-2.6L, -3.0L}, {7.0L, 7.0L},   {-0.4L, 0.0L},
    };
    for (auto [in, out] : cases) {
        SCOPED_TRACE(static_cast<double>(in));
        EXPECT_EQ(roundHalfEven(in), out);
    }
}

TEST(Rounding, IntegerDivisionRoundsLikeTheRealQuotient) {
    for (std::int64_t n = -1000; n <= 1000; ++n) {
        for (std::int64_t d : {1, 2, 3, 4, 10, 100}) {
            SCOPED_TRACE(testing::Message() << n << " / " << d);
            EXPECT_EQ(divRoundHalfEven(n, d),
                      static_cast<std::int64_t>(roundHalfEven(static_cast<long double>(n) / d)));
        }
    }
    // 250 / 100 leaves 2 rest 50, an exact half, and 2 is even, so it stays; 350 / 100 leaves the
    // odd 3 and moves to 4.
    EXPECT_EQ(divRoundHalfEven(250, 100), 2);
    EXPECT_EQ(divRoundHalfEven(-250, 100), -2);
    EXPECT_EQ(divRoundHalfEven(350, 100), 4);
}

TEST(Rounding, TruncateGoesTowardZero) {
    EXPECT_EQ(truncateTowardZero(2.9L), 2.0L);
    EXPECT_EQ(truncateTowardZero(-2.9L), -2.0L);
}

TEST(Rounding, ThirtyTwoBitResultsWrapOrClampAsAsked) {
    EXPECT_EQ(roundToInt32Wrapped(2147483648.0L), INT32_MIN);
    EXPECT_EQ(roundToInt32Wrapped(4294967297.0L), 1);
    // Truncation gives -2^31 - 1, whose low 32 bits are 0x7FFFFFFF.
    EXPECT_EQ(truncToInt32Wrapped(-2147483649.7L), INT32_MAX);
    EXPECT_EQ(roundToInt32Clamped(3e9L), INT32_MAX);
    EXPECT_EQ(roundToInt32Clamped(-3e9L), INT32_MIN);
    // 10^10 - 2 * 2^32 = 1410065408; the cast comes first because the product overflows a 32-bit
    // int.
    EXPECT_EQ(wrap32(static_cast<std::int64_t>(100000) * 100000), 1410065408);
}

}  // namespace
}  // namespace pcad
