/*
 * Pins down the CP866 conversions byte by byte: literals, round trips through UTF-8, console text,
 * Latin upper-casing and comparison without regard to case. The literal tests compare hex dumps,
 * so a failure shows the bytes themselves whatever the terminal's encoding.
 */
#include "common/cp866.h"

#include <gtest/gtest.h>

namespace pcad {
namespace {

std::string hex(std::string_view s) {
    std::string out;
    char buf[4];
    // Taking the characters as unsigned keeps 0x94 from being sign-extended to FFFFFF94; buf holds
    // two digits, a blank and the terminator.
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

TEST(Cp866, LiteralsConvertAtCompileTime) {
    constexpr std::string_view file = "Файл"_cp866;
    static_assert(file.size() == 4);
    EXPECT_EQ(hex(file), "94 A0 A9 AB");
    EXPECT_EQ(hex("°"_cp866), "F8");
    EXPECT_EQ(hex("Ёё№"_cp866), "F0 F1 FC");
    EXPECT_EQ(hex("█░▒▓"_cp866), "DB B0 B1 B2");
    // Control codes may be written as themselves or as their PC glyphs.
    EXPECT_EQ(hex("\x04♦→\a"_cp866), "04 04 1A 07");
    EXPECT_EQ(hex("Мало памяти!"_cp866), "8C A0 AB AE 20 AF A0 AC EF E2 A8 21");
}

TEST(Cp866, EveryByteRoundTripsThroughUnicode) {
    std::string all;
    // Byte 0 is left out; a match for the other 255 also proves that no two of them share a
    // Unicode form.
    for (int i = 1; i < 256; ++i) {
        all.push_back(static_cast<char>(i));
    }
    EXPECT_EQ(utf8ToCp866(cp866ToUtf8(all)), all);
}

TEST(Cp866, ConsoleTextShowsPcGlyphsButKeepsLineControl) {
    EXPECT_EQ(cp866ToConsoleUtf8("\x04\x1A\x18\xF8"), "♦→↑°");
    EXPECT_EQ(cp866ToConsoleUtf8("a\r\nb\b\a"), "a\r\nb\b\a");
    EXPECT_EQ(cp866ToConsoleUtf8("\x7F\x01"), "⌂☺");
}

TEST(Cp866, UpperCasingChangesLatinLettersOnly) {
    EXPECT_EQ(upperLatin(std::string("board.gbr ") + std::string("дд"_cp866)),
              std::string("BOARD.GBR ") + std::string("дд"_cp866));
    EXPECT_EQ(upperLatin("abc\xA0\xE0"), "ABC\xA0\xE0");
}

TEST(Cp866, NameComparisonIgnoresLatinAndCyrillicCase) {
    EXPECT_TRUE(equalIgnoringCaseCp866("board.GBR", "BOARD.gbr"));
    // CP866 case pairs have no single distance: а/А is A0/80, т/Т is E2/92 and ё/Ё is F1/F0. This
    // word and the next reach all three.
    EXPECT_TRUE(equalIgnoringCaseCp866("плата"_cp866, "ПЛАТА"_cp866));
    EXPECT_TRUE(equalIgnoringCaseCp866("ёж"_cp866, "ЁЖ"_cp866));
    EXPECT_FALSE(equalIgnoringCaseCp866("board", "boards"));
    EXPECT_TRUE(equalIgnoringCaseUtf8("плата.gbr", "ПЛАТА.GBR"));
    EXPECT_TRUE(equalIgnoringCaseUtf8("ёлка", "ЁЛКА"));
    EXPECT_FALSE(equalIgnoringCaseUtf8("плата", "платы"));
}

}  // namespace
}  // namespace pcad
