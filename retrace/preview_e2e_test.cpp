// retrace -P run as a program: the preview of the file as it is, or as the
// pass left it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/picture/picture.h"
#include "platform/testkit/testkit.h"
#include "retrace/plt_builder.h"
#include "retrace/preview.h"
#include "retrace/settings.h"

namespace pcad::retrace {
namespace {

using namespace test;
using platform::picture::decodePng;
using platform::picture::pcColour;
using platform::picture::Raster;
using testkit::RunOptions;
using testkit::ScratchDir;

// Runs the real program with the scratch directory as its working place, so the tests see the exit
// code, both output streams and the files left behind.
testkit::RunResult retrace(const ScratchDir& dir, std::vector<std::string> args) {
    RunOptions o;
    o.args = std::move(args);
    return testkit::run(testkit::programPath("retrace"), o, dir);
}

// Pen 3, a line from (100,100) to (900,500), a text, a triangle.
const std::string kPlot = header45(false, {3}) + bytes({0xA9, 0x80, 0, 3}) +
                          bytes({0xA8, 0x80, 0, 16}) + le16(100) + le16(100) + le16(900) +
                          le16(500) + text45(100, 600, 80, 0, 0x22, "P1") +
                          bytes({0xA3, 0x80, 0, 2}) + le16(600) + le16(100) + le16(900) +
                          le16(100) + le16(900) + le16(300) + bytes({0x80, 0x80, 0, 0});

// A decoding failure is recorded without ending the test, because a helper that returns a value
// cannot use the ASSERT macros. The caller then gets an empty raster.
Raster picture(const ScratchDir& dir, const char* name) {
    auto r = decodePng(dir.read(name));
    EXPECT_TRUE(r.has_value()) << name;
    return r.value_or(Raster{});
}

// Recomputes the layout from the plot bytes, so `plot` must be the same bytes the program drew.
// The line runs from (100,100) to (900,500), which puts its middle at ((100+900)/2, (100+500)/2) =
// (500,300).
platform::picture::Rgb lineMiddle(const Raster& r, const std::string& plot) {
    const PlotLayout l = plotLayout(readPlotPicture(plot));
    const auto p = l.at(500, 300);
    return r.at(static_cast<int>(p.x), static_cast<int>(p.y));
}

TEST(RetracePreview, AloneChangesNothingWithKeysShowsTheCorrection) {
    ScratchDir dir;
    SettingsBlock b = SettingsBlock::defaults();
    // Pen 3 is the pen of the line in kPlot, so this mapping shows up as colour 9 once the pass
    // has run.
    b.setColourMap(3, 9);
    dir.write("OTHER.CFG",
              std::string(reinterpret_cast<const char*>(b.bytes.data()), kSettingsSize));
    dir.write("board.plt", kPlot);

    // With -P alone the plot file must stay byte for byte the same. The name has no extension
    // here, and the picture arrives as before.PNG.
    auto r = retrace(dir, {"board", "-Pbefore"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dir.read("board.plt"), kPlot);
    EXPECT_EQ(lineMiddle(picture(dir, "before.PNG"), kPlot), pcColour(3));

    r = retrace(dir, {"board", "-COTHER", "-Pafter.png"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The file is read back because the second preview was drawn from the corrected plot, and the
    // layout has to come from those same bytes.
    const std::string corrected = dir.read("board.plt");
    EXPECT_NE(corrected, kPlot);
    EXPECT_EQ(lineMiddle(picture(dir, "after.png"), corrected), pcColour(9));
    // The exact listing also proves that no work file stays behind.
    EXPECT_EQ(dir.list(),
              (std::vector<std::string>{"OTHER.CFG", "after.png", "before.PNG", "board.plt"}));
}

TEST(RetracePreview, MatchesTheReferenceWithinAFewPixels) {
    ScratchDir dir;
    dir.write("BOARD.PLT", kPlot);
    ASSERT_EQ(retrace(dir, {"BOARD", "-PP.PNG"}).exitCode, 0);
    const Raster got = picture(dir, "P.PNG");
    auto ref = decodePng(
        testkit::readFile(std::string(PCAD_SOURCE_DIR) + "/retrace/fixtures/preview.png"));
    ASSERT_TRUE(ref.has_value());
    // Both sizes must agree before the loop, which uses one index for the two pixel arrays.
    ASSERT_EQ(got.width, ref->width);
    ASSERT_EQ(got.height, ref->height);
    int differ = 0;
    for (std::size_t i = 0; i < got.pixels.size(); ++i) {
        const std::uint32_t a = got.pixels[i], c = ref->pixels[i];
        // Compares the three colour channels one at a time. A difference of 48 still passes and 49
        // does not; the break counts a pixel once even if several channels differ.
        for (int shift : {0, 8, 16}) {
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                         static_cast<int>((c >> shift) & 0xFF)) > 48) {
                ++differ;
                break;
            }
        }
    }
    EXPECT_LE(differ, 8);
    // SVG: the same bytes every run.
    ASSERT_EQ(retrace(dir, {"BOARD", "-PP.SVG"}).exitCode, 0);
    const std::string svg = dir.read("P.SVG");
    ASSERT_EQ(retrace(dir, {"BOARD", "-PP.SVG"}).exitCode, 0);
    EXPECT_EQ(dir.read("P.SVG"), svg);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
}

TEST(RetracePreview, FailuresAndBadCommandLines) {
    ScratchDir dir;
    dir.write("BOARD.PLT", kPlot);
    // The pass runs before the preview is written, so the plot is already changed when the picture
    // fails. The message names P.PNG without its directory.
    auto r = retrace(dir, {"BOARD", "-C", "-Pnowhere/P.PNG"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Не могу записать P.PNG!\n");
    EXPECT_TRUE(r.out.find("BOARD.PLT изменен.") != std::string::npos);  // the pass went through
    r = retrace(dir, {"NONE", "-PP.PNG"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Не могу прочитать NONE.PLT!\n");
    // An empty picture name, a preview combined with -V, and a preview without a plot name are all
    // usage errors, with exit code 2 instead of 1.
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
             {"BOARD", "-P"}, {"BOARD", "-PP.PNG", "-V"}, {"-PP.PNG"}}) {
        r = retrace(dir, bad);
        EXPECT_EQ(r.exitCode, 2) << bad.back();
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{"BOARD.PLT"});
}

}  // namespace
}  // namespace pcad::retrace
