// slimpath -V end to end: the path picture written beside the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/picture/picture.h"
#include "platform/testkit/testkit.h"

namespace {

using pcad::platform::picture::decodePng;
using pcad::platform::picture::Raster;
using pcad::testkit::RunOptions;
using pcad::testkit::RunResult;
using pcad::testkit::ScratchDir;

// Two pads, a stroke and travel the path pass shortens.
const std::string kBoard =
    "G54D10*\r\nX0Y0D02*\r\nX400D01*\r\nG54D11*\r\nX1000Y600D03*\r\nX0Y600D03*\r\n"
    "X1000Y0D03*\r\nM02*\r\n";
// Both pictures that are compared with each other must come from the same aperture data, so the
// tests share this text as they share the board.
const std::string kApertures = "2\r\n1 20 20\r\n1 80 80\r\n";

// TMP points into the test's own directory, so a work file left behind there would show up in
// dir.list().
RunResult slimpath(const ScratchDir& dir, std::vector<std::string> args) {
    RunOptions o;
    o.args = std::move(args);
    o.env["TMP"] = dir.path();
    return pcad::testkit::run(pcad::testkit::programPath("slimpath"), o, dir);
}

// A run without -I rewrites BOARD.GBR in place, so each scratch directory needs its own fresh copy
// before the program starts.
void writeBoard(const ScratchDir& dir) {
    dir.write("BOARD.GBR", kBoard);
    dir.write("BOARD.GAP", kApertures);
}

// An undecodable picture is recorded as a non-fatal failure and an empty Raster is returned, so
// the caller's size checks still run instead of reading an empty optional.
Raster picture(const ScratchDir& dir, const char* name) {
    auto r = decodePng(dir.read(name));
    EXPECT_TRUE(r.has_value()) << name;
    return r.value_or(Raster{});
}

TEST(SlimpathPicture, BothHalvesOrTheInputAlone) {
    ScratchDir dir;
    writeBoard(dir);
    // The name is given without an extension, and the picture is then expected as path.PNG.
    RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-ABOARD.GAP", "-Vpath"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Raster both = picture(dir, "path.PNG");
    EXPECT_EQ(std::max(both.width, both.height), 2000);

    ScratchDir info;
    writeBoard(info);
    // With -I the board must stay byte for byte as it was, and the picture then has the input's
    // half alone.
    r = slimpath(info, {"BOARD.GBR", "-C", "-I", "-ABOARD.GAP", "-Vpath.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(info.read("BOARD.GBR"), kBoard);
    const Raster one = picture(info, "path.png");
    EXPECT_EQ(std::max(one.width, one.height), 2000);
    // One half of the same board drawn alone is larger: the two halves share
    // the long side.
    EXPECT_LT(static_cast<double>(both.height) / both.width,
              static_cast<double>(one.height) / one.width);
}

// Compares against a stored picture with two tolerances, one for the colour of a pixel and one for
// the number of pixels, so small differences in edge rendering do not fail the test.
TEST(SlimpathPicture, MatchesTheReferenceWithinAFewPixels) {
    ScratchDir dir;
    writeBoard(dir);
    RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-ABOARD.GAP", "-VPATH.PNG"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Raster got = picture(dir, "PATH.PNG");
    auto ref = decodePng(
        pcad::testkit::readFile(std::string(PCAD_SOURCE_DIR) + "/slimpath/fixtures/path.png"));
    ASSERT_TRUE(ref.has_value());
    // The sizes must match before the loop, which uses one index for both pixel arrays.
    ASSERT_EQ(got.width, ref->width);
    ASSERT_EQ(got.height, ref->height);
    int differ = 0;
    for (std::size_t i = 0; i < got.pixels.size(); ++i) {
        const std::uint32_t a = got.pixels[i], b = ref->pixels[i];
        for (int shift : {0, 8, 16}) {
            // The channels become int before the subtraction, as an unsigned difference would
            // wrap. 255 against 208 differs by 47 and passes; 255 against 206 differs by 49 and
            // counts.
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                         static_cast<int>((b >> shift) & 0xFF)) > 48) {
                ++differ;
                // A pixel counts once, however many of its channels differ.
                break;
            }
        }
    }
    EXPECT_LE(differ, 8);
}

// Each run gets a new directory, so a path or any other run-dependent value written into the SVG
// would break the equality.
TEST(SlimpathPicture, SvgIsTheSameBytesEachRun) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
        ScratchDir dir;
        writeBoard(dir);
        RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-ABOARD.GAP", "-VPATH.SVG"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string svg = dir.read("PATH.SVG");
        EXPECT_NE(svg.find("<svg"), std::string::npos);
        if (run == 0) {
            first = svg;
        } else {
            EXPECT_EQ(svg, first);
        }
    }
}

// The run in plain, without -V, supplies the expected Gerber text. The failed picture must change
// only the exit code and the message, which names the file without its directory.
TEST(SlimpathPicture, UnwritablePictureKeepsTheGerberOutput) {
    ScratchDir plain;
    writeBoard(plain);
    ASSERT_EQ(slimpath(plain, {"BOARD.GBR", "-C", "-ABOARD.GAP"}).exitCode, 0);
    ScratchDir dir;
    writeBoard(dir);
    RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-ABOARD.GAP", "-Vnowhere/PATH.PNG"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Не могу записать PATH.PNG!\n");
    EXPECT_EQ(dir.read("BOARD.GBR"), plain.read("BOARD.GBR"));
    EXPECT_NE(dir.read("BOARD.GBR"), kBoard);
    // Neither a partial picture nor a work file may remain.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"BOARD.GAP", "BOARD.GBR"}));
}

TEST(SlimpathPicture, UsageLineAndAMissingName) {
    ScratchDir dir;
    writeBoard(dir);
    RunResult r = slimpath(dir, {});
    EXPECT_NE(r.out.find(" -BN ..не создавать страховую копию (умолч.)\n"
                         " -Vимя[.PNG] ........картинка пути (PNG/SVG)\n"),
              std::string::npos);
    // An empty -V is refused before the board is rewritten.
    r = slimpath(dir, {"BOARD.GBR", "-C", "-V"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(dir.read("BOARD.GBR"), kBoard);
}

}  // namespace
