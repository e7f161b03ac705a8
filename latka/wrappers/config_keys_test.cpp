/*
 * Runs a table of small configuration texts through findConfigValue, with one key and the value
 * expected from each.
 */
#include "latka/wrappers/config_keys.h"

#include <gtest/gtest.h>

namespace pcad::wrappers {
namespace {

TEST(ConfigKeys, TheLineWithTheKeyAndABlankNamesTheFile) {
    struct Case {
        const char* text;
        std::optional<std::string> value;
    };
    // The fourth text gives nothing in three ways: no blank after the key, the bare key, and only
    // blanks after it. In the last text the key is found inside a longer word, and the second key
    // is part of the value.
    const Case cases[] = {
        {"O_OutputFile X.PDF\r\nI_InputFile Y.PDF\r\n", "X.PDF"},
        {"I_InputFile Y.PDF\nO_OutputFile   C:\\PCAD\\X.PDF  \n", "C:\\PCAD\\X.PDF"},
        {"  O_OutputFile A.PDF\nO_OutputFile B.PDF", "B.PDF"},  // the last line counts
        {"O_OutputFileX.PDF\nO_OutputFile\nO_OutputFile   \n", std::nullopt},
        {"O_OutputFile= X.PDF\n", std::nullopt},
        {"", std::nullopt},
        {"XO_OutputFile O_OutputFile Z.PDF", "O_OutputFile Z.PDF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findConfigValue(c.text, "O_OutputFile"), c.value) << c.text;
    }
}

}  // namespace
}  // namespace pcad::wrappers
