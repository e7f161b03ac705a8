/*
 * Checks the length-prefixed field in both directions, including text and length bytes too big for
 * it.
 */
#include "common/pascal_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pcad {
namespace {

TEST(PascalText, FieldIsLengthThenTextThenZeros) {
    std::uint8_t field[6];
    writePascalText(field, sizeof field, "AB");
    const std::uint8_t expected[6] = {2, 'A', 'B', 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(field, expected, 6));
    EXPECT_EQ(readPascalText(field, sizeof field), "AB");
}

TEST(PascalText, TooLongTextIsCutAndDamagedLengthNeverReadsPastTheField) {
    std::uint8_t field[4];
    writePascalText(field, sizeof field, "ABCDEF");
    EXPECT_EQ(field[0], 3);
    EXPECT_EQ(readPascalText(field, sizeof field), "ABC");
    // Four bytes leave room for three characters, so a length of 200 is read as 3.
    field[0] = 200;
    EXPECT_EQ(readPascalText(field, sizeof field), "ABC");
}

}  // namespace
}  // namespace pcad
