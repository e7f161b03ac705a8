/*
 * Compares the images compiled into the library with the executables in the build directory. The
 * table fixes how many images there are, and each row is looked up by name and version and matched
 * byte for byte with its file.
 */
#include "latka/wrappers/images.h"

#include <gtest/gtest.h>

#include "platform/testkit/testkit.h"

namespace pcad::wrappers {
namespace {

TEST(WrapperImages, TheLibraryCarriesTheBuiltImages) {
    const std::string dir = std::string(PCAD_BIN_DIR) + "/wrappers/";
    struct Case {
        const char* name;
        int version;
        const char* file;
    };
    // PCCAPS.EXE and PCCARDS.EXE have a build per version, so PCCAPS.EXE for version 2 must hold
    // PCCAPS2.EXE; a file wrapper is found under either version.
    const Case cases[] = {
        {"PDIFOUT.EXE", 1, "PDIFOUT.EXE"},  {"PDIFIN.EXE", 2, "PDIFIN.EXE"},
        {"DXFOUT.EXE", 1, "DXFOUT.EXE"},    {"DXFIN.EXE", 2, "DXFIN.EXE"},
        {"PCFORM.EXE", 1, "PCFORM.EXE"},    {"PCCAPS.EXE", 1, "PCCAPS1.EXE"},
        {"PCCAPS.EXE", 2, "PCCAPS2.EXE"},   {"PCCARDS.EXE", 1, "PCCARDS1.EXE"},
        {"PCCARDS.EXE", 2, "PCCARDS2.EXE"},
    };
    EXPECT_EQ(wrapperImages().size(), std::size(cases));
    for (const Case& c : cases) {
        const WrapperImage* w = findWrapperImage(c.name, c.version);
        ASSERT_NE(w, nullptr) << c.name;
        const std::string bytes = testkit::readFile(dir + c.file);
        ASSERT_GT(bytes.size(), 4u) << c.file;
        EXPECT_EQ(w->bytes, bytes) << c.file;
        EXPECT_EQ(w->bytes.substr(0, 4),
                  "\x7f"
                  "ELF");
    }
    // Neither lookup can be null here: the assertion in the loop ends the test first.
    EXPECT_NE(findWrapperImage("PCCAPS.EXE", 1)->bytes, findWrapperImage("PCCAPS.EXE", 2)->bytes);
    EXPECT_EQ(findWrapperImage("PCPLOTS.EXE", 1), nullptr);
}

}  // namespace
}  // namespace pcad::wrappers
