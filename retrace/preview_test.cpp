/*
 * Builds one small drawing in both plot encodings and checks that reading and drawing give the
 * same result for each. The two builders return raw file bytes, which readPlotPicture turns into a
 * list of items. The pixel test then takes that list through plotLayout and drawPlotPicture,
 * decodes the PNG and looks up plot coordinates through the same layout. Because the expectations
 * are shared by both encodings, a change to one builder has to be matched in the other.
 */
#include "retrace/preview.h"

#include <gtest/gtest.h>

#include "retrace/plt_builder.h"

namespace pcad::retrace {
namespace {

using platform::picture::decodePng;
using platform::picture::Format;
using platform::picture::pcColour;
using platform::picture::Raster;
using platform::picture::Rgb;
using namespace test;

// The same drawing in both versions: pen 12, a line from (100,100) to
// (900,100), width 20; pen 10, a flash at (900,800), a filled triangle; pen
// 14, a half circle (arc) around (300,600) of radius 150, a text.
std::string plot45() {
    std::string f = header45(false, {3});
    // A pen element draws nothing itself; it sets the colour of the elements after it until the
    // next pen element.
    f += bytes({0xA9, 0x80, 0, 12});
    // The last byte of the element's head is the width, 20, and the coordinates follow as 16-bit
    // numbers, low byte first.
    f += bytes({0xA8, 0x80, 0, 20}) + le16(100) + le16(100) + le16(900) + le16(100);
    f += bytes({0xA9, 0x80, 0, 10});
    f += bytes({0x95, 0x80, 0, 60}) + le16(900) + le16(800);
    // Three corners, then 80 80 00 00 closes the polygon. The closing element is not a corner: the
    // reader must return three points.
    f += bytes({0xA3, 0x80, 0, 2}) + le16(500) + le16(300) + le16(700) + le16(300) + le16(600) +
         le16(500) + bytes({0x80, 0x80, 0, 0});
    f += bytes({0xA9, 0x80, 0, 14});
    // Centre (300,600), start (450,600), end (150,600). Going counter-clockwise, the arc passes
    // over the top at (300,750).
    f += bytes({0xA5, 0x80, 0, 4}) + le16(300) + le16(600) + le16(450) + le16(600) + le16(150) +
         le16(600);
    f += text45(100, 850, 60, 0, 0x22, "AB");
    return f;
}

// The same elements in the newer encoding: a four-byte code opens each one, numbers have their
// high byte first, coordinates take 32 bits, and the polygon has no closing element.
std::string plot85() {
    auto code = [](int a, int b) { return bytes({0x80, 0x00, a, b}); };
    std::string f = header85(false, {3});
    f += code(0x04, 0x19) + bytes({0, 12, 0, 0});
    f +=
        code(0x04, 0x18) + be16(20) + bytes({0, 0}) + be32(100) + be32(100) + be32(900) + be32(100);
    f += code(0x04, 0x19) + bytes({0, 10, 0, 0});
    f += code(0x04, 0x05) + be16(60) + bytes({0, 0}) + be32(900) + be32(800);
    f += code(0x04, 0xDD) + be16(2) + bytes({0, 4}) + be32(500) + be32(300) + be32(700) +
         be32(300) + be32(600) + be32(500);
    f += code(0x04, 0x19) + bytes({0, 14, 0, 0});
    f += code(0x04, 0x15) + be16(4) + bytes({0, 0}) + be32(300) + be32(600) + be32(450) +
         be32(600) + be32(150) + be32(600);
    f += text85(100, 850, 60, 0x2002, "AB");
    return f;
}

TEST(PlotPreview, ReadsEveryDrawnElementOfBothVersions) {
    for (const auto& [bytesOfFile, version] : {std::pair{plot45(), 4}, std::pair{plot85(), 6}}) {
        SCOPED_TRACE(version);
        const PlotPicture p = readPlotPicture(bytesOfFile);
        EXPECT_EQ(p.version, version);
        EXPECT_FALSE(p.cutShort);
        // Five items, since the three pen elements add none. The check is fatal because the lines
        // below index the list.
        ASSERT_EQ(p.items.size(), 5u);
        EXPECT_EQ(p.items[0].shape, PlotShape::Line);
        EXPECT_EQ(p.items[0].pen, 12);
        EXPECT_EQ(p.items[0].width, 20);
        EXPECT_EQ(p.items[0].points[1].x1, 900);
        EXPECT_EQ(p.items[1].shape, PlotShape::Dot);
        EXPECT_EQ(p.items[1].pen, 10);
        EXPECT_EQ(p.items[2].shape, PlotShape::Polygon);
        EXPECT_EQ(p.items[2].points.size(), 3u);
        EXPECT_EQ(p.items[2].points[2].y1, 500);
        EXPECT_EQ(p.items[3].shape, PlotShape::Arc);
        EXPECT_EQ(p.items[3].pen, 14);
        EXPECT_EQ(p.items[4].shape, PlotShape::Text);
        EXPECT_EQ(p.items[4].text.text, "AB");
        EXPECT_EQ(p.items[4].text.size, 60u);
    }
    // A cut-off element ends the walk; what came before it stays.
    const std::string cut = plot45().substr(0, plot45().size() - 3);
    // The three missing bytes belong to the text, the last element, so four of the five items
    // remain.
    const PlotPicture p = readPlotPicture(cut);
    EXPECT_TRUE(p.cutShort);
    EXPECT_EQ(p.items.size(), 4u);
    EXPECT_EQ(readPlotPicture("not a plot file at all").version, 0);
}

TEST(PlotPreview, PixelsInThePensColours) {
    for (const std::string& file : {plot45(), plot85()}) {
        const PlotPicture p = readPlotPicture(file);
        const PlotLayout l = plotLayout(p);
        const auto r = decodePng(drawPlotPicture(p, "T", Format::Png));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(std::max(r->width, r->height), kPlotLongSide);
        // Maps plot coordinates to a pixel with the layout the drawing is expected to use. Plot y
        // grows upwards and picture y downwards, which `at` of the layout turns round.
        auto at = [&](double x, double y) {
            const auto q = l.at(x, y);
            return r->at(static_cast<int>(q.x), static_cast<int>(q.y));
        };
        EXPECT_EQ(at(500, 100), pcColour(12));     // the line's middle
        // A width of 20 reaches 10 to either side of y = 100, so 108 still lies on the line.
        EXPECT_EQ(at(500, 108), pcColour(12));     // within its width
        EXPECT_EQ(at(900, 800), pcColour(10));     // the flash's centre
        // At y = 350 the triangle spans x from 525 to 675.
        EXPECT_EQ(at(600, 350), pcColour(10));     // inside the triangle
        EXPECT_EQ(at(300, 750), pcColour(14));     // the top of the arc
        EXPECT_EQ(at(300, 450), kPlotBackground);  // its other half is not drawn
        EXPECT_EQ(at(800, 500), kPlotBackground);  // nothing there
        // Glyph strokes fall at no fixed point, so the area of the text is sampled instead: 60 by
        // 30 points starting at its origin, of which more than 10 must have the exact pen colour.
        int textPixels = 0;
        for (double x = 100; x < 220; x += 2) {
            for (double y = 850; y < 910; y += 2) {
                textPixels += at(x, y) == pcColour(14);
            }
        }
        EXPECT_GT(textPixels, 10);
    }
}

TEST(PlotPreview, SvgIsTheSameBytesEachTime) {
    const PlotPicture p = readPlotPicture(plot85());
    const std::string a = drawPlotPicture(p, "T", Format::Svg);
    EXPECT_NE(a.find("<svg"), std::string::npos);
    EXPECT_EQ(a, drawPlotPicture(p, "T", Format::Svg));
}

}  // namespace
}  // namespace pcad::retrace
