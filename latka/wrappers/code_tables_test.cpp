/*
 * Checks the import, export and keyboard tables against literal strings and against the letter
 * assignment they are built from. Literals are needed because a wrong entry in the assignment
 * would pass a check that only compares the tables with it.
 */
#include "latka/wrappers/code_tables.h"

#include <gtest/gtest.h>

#include "common/cp866.h"

namespace pcad::wrappers {
namespace {

// Takes int because a code such as 0xF0 in a braced list of char would be a narrowing error where
// char is signed.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) {
        s.push_back(static_cast<char>(b));
    }
    return s;
}

TEST(CodeTables, WordsGoInAndOutAsTheLetterAssignmentSays) {
    struct Case {
        std::string_view text;  // CP866
        std::string imported;   // P-CAD coding
        std::string exported;   // the imported bytes brought back
    };
    // The second case shows what the way in and out loses: т becomes 54h, a Latin T, and stays
    // Latin on the way back, while и comes back as the capital И.
    const Case cases[] = {
        {"Вес"_cp866, "BEC", "BEC"},
        {"Щит"_cp866, bytes({0x6F, 0x66, 0x54}), std::string("ЩИT"_cp866)},
        {"box", "BOX", "BOX"},
        {"Ёё"_cp866, bytes({0x76, 0x76}), bytes({0xF0, 0xF0})},
    };
    for (const Case& c : cases) {
        std::string in = recodeBytes(kImportTable, c.text);
        EXPECT_EQ(in, c.imported) << c.text;
        EXPECT_EQ(recodeBytes(kExportTable, in), c.exported) << c.text;
    }
    // P-CAD's b, o, x are Г, Щ and a Latin X.
    EXPECT_EQ(recodeBytes(kExportTable, "box"), std::string("ГЩX"_cp866));
}

TEST(CodeTables, ImportTableReadAsAString) {
    std::string high;
    for (int c = 0x80; c <= 0xFF; ++c) {
        high.push_back(static_cast<char>(kImportTable[static_cast<std::size_t>(c)]));
    }
    // The character at position i belongs to code 80h + i: 32 capitals, 16 small letters, 48
    // spaces for B0h..DFh, 16 small letters, Ё and ё, then 14 spaces.
    EXPECT_EQ(high,
              "AaBbcEdefgKhMHOiPCTjkXlmnopqrstu"
              "AaBbcEdefgKhMHOi" +
                  std::string(48, ' ') + "PCTjkXlmnopqrstuvv" + std::string(14, ' '));
    for (int c = 0; c < 0x80; ++c) {
        int expect = (c >= 'a' && c <= 'z') ? c - 0x20 : c;
        EXPECT_EQ(kImportTable[static_cast<std::size_t>(c)], expect) << c;
    }
}

TEST(CodeTables, ExportBringsBackTheLettersWithoutLookAlikes) {
    for (const LetterCode& l : kLetterAssignment) {
        const std::uint8_t back = kExportTable[l.pcad];
        if (l.pcad >= 0x61) {
            EXPECT_EQ(back, l.upper) << int(l.upper);
        } else {
            EXPECT_EQ(back, l.pcad) << int(l.upper);  // a look-alike stays Latin
        }
    }
    EXPECT_EQ(recodeBytes(kExportTable, "wxyz"), "WXYZ");
    // Codes from 80h up pass through the export table unchanged.
    for (int c = 0x80; c <= 0xFF; ++c) {
        EXPECT_EQ(kExportTable[static_cast<std::size_t>(c)], c);
    }
}

TEST(CodeTables, KeyboardTableDiffersFromImportOnlyAtWToZAndPseudographics) {
    EXPECT_EQ(kKeyboardTable[0xAA], 'K');  // к
    EXPECT_EQ(kKeyboardTable[0x8A], 'K');  // К
    EXPECT_EQ(kKeyboardTable['w'], 'w');
    EXPECT_EQ(kKeyboardTable['a'], 'A');
    int differences = 0;
    for (int c = 0; c < 256; ++c) {
        const auto i = static_cast<std::size_t>(c);
        if (kKeyboardTable[i] == kImportTable[i]) {
            continue;
        }
        // The count catches a difference that is missing, which the checks inside the loop would
        // pass over.
        ++differences;
        if (c >= 'w' && c <= 'z') {
            EXPECT_EQ(kKeyboardTable[i], c);
        } else {
            EXPECT_TRUE((c >= 0xB0 && c <= 0xDF) || c >= 0xF2) << c;
            EXPECT_EQ(kKeyboardTable[i], 0xFF) << c;
        }
    }
    // w..z, then B0h..DFh, then F2h..FFh.
    EXPECT_EQ(differences, 4 + 48 + 14);
}

}  // namespace
}  // namespace pcad::wrappers
