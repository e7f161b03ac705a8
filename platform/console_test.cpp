/*
 * Switches LC_ALL and runs initConsole again to check conversion both ways under UTF-8 and raw
 * bytes under C.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <clocale>

#include "common/cp866.h"

namespace pcad::platform {
namespace {

TEST(Console, Utf8LocaleShowsUnicodeAndPcGlyphs) {
    ASSERT_NE(setenv("LC_ALL", "C.UTF-8", 1), -1);
    initConsole();
    ASSERT_TRUE(consoleIsUtf8());
    EXPECT_EQ(toConsole("Файл \x04°\r\n"_cp866), "Файл ♦°\r\n");
    EXPECT_EQ(fromConsole("плата.gbr"), std::string("плата.gbr"_cp866));
}

TEST(Console, OtherLocalesGetTheRawBytes) {
    ASSERT_NE(setenv("LC_ALL", "C", 1), -1);
    initConsole();
    EXPECT_FALSE(consoleIsUtf8());
    std::string raw = std::string("Файл"_cp866) + "\x04";
    EXPECT_EQ(toConsole(raw), raw);
    // The locale belongs to the whole process, so UTF-8 is set again for tests that run later.
    setenv("LC_ALL", "C.UTF-8", 1);
    initConsole();
}

}  // namespace
}  // namespace pcad::platform
