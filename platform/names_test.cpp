/*
 * Pins down how names are split and joined, with both kinds of separator and with dots in
 * directory names.
 */
#include "platform/names.h"

#include <gtest/gtest.h>

namespace pcad::platform {
namespace {

TEST(Names, ExtensionIsDecidedOnTheLastComponent) {
    EXPECT_FALSE(hasExtension("./dir.v2/board"));
    EXPECT_TRUE(hasExtension("dir/board.gbr"));
    // The dot belongs to the directory PCAD.8X, so BOARD has no extension.
    EXPECT_FALSE(hasExtension("C:\\PCAD.8X\\BOARD"));
    EXPECT_EQ(extensionOf("dir.v2/board.gbr"), ".gbr");
    EXPECT_EQ(extensionOf("dir.v2/board"), "");
    EXPECT_EQ(replaceExtension("dir.v2/board", ".OGB"), "dir.v2/board.OGB");
    EXPECT_EQ(replaceExtension("dir/board.gbr", ".OGB"), "dir/board.OGB");
    // Only the last extension goes.
    EXPECT_EQ(withoutExtension("a.b.c"), "a.b");
}

TEST(Names, ComponentsAndSeparators) {
    EXPECT_EQ(lastComponent("C:\\PCAD\\PCCAPS.EXE"), "PCCAPS.EXE");
    EXPECT_EQ(directoryPart("C:\\PCAD\\PCCAPS.EXE"), "C:\\PCAD\\");
    EXPECT_EQ(lastComponent("plain"), "plain");
    EXPECT_EQ(joinPath("C:\\PCAD", "PCCAPS.BIN"), "C:\\PCAD\\PCCAPS.BIN");
    // The directory already ends in a separator, so none is added; in the next case '/' is the
    // default.
    EXPECT_EQ(joinPath("/tmp/x/", "A"), "/tmp/x/A");
    EXPECT_EQ(joinPath("dir", "A"), "dir/A");
    EXPECT_EQ(joinPath("", "A"), "A");
    EXPECT_EQ(shownName("/tmp/dir/board.gbr"), "BOARD.GBR");
}

}  // namespace
}  // namespace pcad::platform
