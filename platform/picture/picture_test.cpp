/*
 * Draws a scene of known shapes, finishes it to bytes and decodes the PNG, so that single pixels
 * can be checked. The same scene drawn on two canvases shows that the bytes repeat in both
 * formats. The other tests cover the format chosen from a file name and the writing of the bytes
 * to disk.
 */
#include "platform/picture/picture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/cp866.h"
#include "platform/files.h"
#include "platform/testkit/testkit.h"

namespace pcad::platform::picture {
namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{200, 0, 0};
constexpr Rgb kBlue{0, 0, 200};

// The shapes lie apart, so that a pixel tells which one was drawn: the disc spans y 12 to 28, the
// stroke y 47 to 53, and the text stands on y 75.
void drawSample(Canvas& c) {
    c.disc({20, 20}, 16, kRed);
    c.line({40, 50}, {90, 50}, 6, kBlue);
    c.arc({60, 20}, 10, 0, M_PI, 3, kBlue);
    c.text(5, 75, 12, "Ёж 0x1F"_cp866, kBlue);
}

TEST(Picture, DrawsWhereAsked) {
    Canvas c(Format::Png, 100, 80, kWhite);
    drawSample(c);
    const auto r = decodePng(c.finish());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->width, 100);
    EXPECT_EQ(r->height, 80);
    EXPECT_EQ(r->at(20, 20), kRed);    // disc centre
    EXPECT_EQ(r->at(65, 50), kBlue);   // stroke midpoint
    EXPECT_EQ(r->at(95, 5), kWhite);   // empty corner
    EXPECT_EQ(r->at(60, 10), kBlue);   // top of the arc (counter-clockwise from 0 to pi)
    EXPECT_EQ(r->at(60, 30), kWhite);  // its lower half is not drawn
    int textPixels = 0;
    for (int x = 0; x < 100; ++x) {
        // Rows 62 to 79 lie below the stroke, which ends at y 53, so only the text can colour
        // them.
        for (int y = 62; y < 80; ++y) {
            textPixels += r->at(x, y) != kWhite;
        }
    }
    EXPECT_GT(textPixels, 20);
}

TEST(Picture, SameCallsSameBytes) {
    for (const Format f : {Format::Png, Format::Svg}) {
        Canvas a(f, 100, 80, kWhite);
        Canvas b(f, 100, 80, kWhite);
        drawSample(a);
        drawSample(b);
        const std::string ba = a.finish();
        // Two empty results would compare equal as well.
        EXPECT_FALSE(ba.empty());
        EXPECT_EQ(ba, b.finish());
    }
    Canvas svg(Format::Svg, 10, 10, kWhite);
    EXPECT_NE(svg.finish().find("<svg"), std::string::npos);
}

TEST(Picture, FormatFromTheName) {
    EXPECT_EQ(formatOf("a.svg"), Format::Svg);
    EXPECT_EQ(formatOf("DIR/A.SVG"), Format::Svg);
    EXPECT_EQ(formatOf("a.png"), Format::Png);
    EXPECT_EQ(formatOf("a.svgz"), Format::Png);
    EXPECT_EQ(formatOf("svg"), Format::Png);
}

TEST(Picture, WritesOrSaysItCannot) {
    testkit::ScratchDir dir;
    const std::string name = dir.path() + "/p.png";
    Canvas c(Format::Png, 4, 4, kWhite);
    const std::string bytes = c.finish();
    ASSERT_TRUE(writePicture(name, bytes));
    std::string back;
    ASSERT_TRUE(readWholeFile(name, back));
    EXPECT_EQ(back, bytes);
    // The parent folder is missing, and writePicture is expected to fail, not to create it.
    EXPECT_FALSE(writePicture(dir.path() + "/missing/p.png", bytes));
    EXPECT_FALSE(decodePng("not a png").has_value());
}

}  // namespace
}  // namespace pcad::platform::picture
