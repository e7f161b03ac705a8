#include "slimpath/picture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/testkit/testkit.h"

namespace pcad::slimpath {
namespace {

using platform::picture::decodePng;
using platform::picture::Format;
using platform::picture::Raster;
using platform::picture::Rgb;

// A line of D10 from (0,0) to (100,0), a pen-up move up to (100,100), then a
// flash of D11 at (500,500) reached by a second move.
const char kBoard[] =
    "G54D10*\r\nX0Y0D02*\r\nX100D01*\r\nY100D02*\r\nG54D11*\r\nX500Y500D03*\r\nM02*\r\n";

TEST(PathTrace, ElementsMovesAndLengths) {
    struct Case {
        const char* text;
        bool absolute;
    };
    // The same path in absolute and in incremental coordinates.
    for (const Case& c : {Case{kBoard, true},
                          Case{"G54D10*X0Y0D02*X100D01*Y100D02*G54D11*X400Y400D03*M02*", false}}) {
        SCOPED_TRACE(c.text);
        const PathTrace t = tracePath(c.text, c.absolute);
        ASSERT_EQ(t.elements.size(), 2u);
        const PathElement& line = t.elements[0];
        EXPECT_EQ(line.dcode, 10);
        EXPECT_FALSE(line.flash);
        EXPECT_EQ(line.x1, 0);
        EXPECT_EQ(line.x2, 100);
        EXPECT_EQ(line.y2, 0);
        const PathElement& flash = t.elements[1];
        EXPECT_EQ(flash.dcode, 11);
        EXPECT_TRUE(flash.flash);
        EXPECT_EQ(flash.x1, 500);
        EXPECT_EQ(flash.y2, 500);
        ASSERT_EQ(t.travel.size(), 2u);
        EXPECT_EQ(t.travel[0].y2, 100);
        EXPECT_EQ(t.travel[1].x1, 100);
        EXPECT_EQ(t.travel[1].x2, 500);
        // The moves know the elements they leave and reach.
        EXPECT_EQ(t.travel[0].fromDcode, 10);
        EXPECT_EQ(t.travel[0].toDcode, 0);
        EXPECT_EQ(t.travel[1].fromDcode, 0);
        EXPECT_EQ(t.travel[1].toDcode, 11);
        EXPECT_TRUE(t.started);
        EXPECT_EQ(t.startX, 0);
        EXPECT_DOUBLE_EQ(t.drawn, 100.0);
        EXPECT_DOUBLE_EQ(t.travelled, 100.0 + std::hypot(400.0, 400.0));
    }
    // A flash straight after a flash: the pen travels between them.
    const PathTrace f = tracePath("D10*X0Y0D03*X30Y40D03*", true);
    EXPECT_EQ(f.elements.size(), 2u);
    ASSERT_EQ(f.travel.size(), 1u);
    EXPECT_EQ(f.travel[0].fromDcode, 10);
    EXPECT_EQ(f.travel[0].toDcode, 10);
    EXPECT_DOUBLE_EQ(f.travelled, 50.0);
    EXPECT_DOUBLE_EQ(f.drawn, 0.0);
}

TEST(PathTrace, AFileReadInPiecesGivesWhatItsWholeTextGives) {
    // Long enough for several pieces, blocks of varying length, lines
    // ending CR LF.
    std::string text = "G54D10*\r\n";
    for (int i = 0; i < 30000; ++i) {
        text += "X" + std::to_string(i * 7 % 5000) + "Y" + std::to_string(i * 13 % 3000) +
                (i % 3 == 0   ? "D02*\r\n"
                 : i % 3 == 1 ? "D01*\r\n"
                              : "D03*\r\n");
        if (i % 1000 == 0) {
            text += "G54D11*\r\n";
        }
    }
    testkit::ScratchDir dir;
    dir.write("BIG.GBR", text);
    PathTrace piecewise;
    ASSERT_TRUE(tracePathFile(dir.file("BIG.GBR"), true, piecewise));
    const PathTrace whole = tracePath(text, true);
    EXPECT_GT(text.size(), 4u * 65536u);
    EXPECT_EQ(piecewise.elements.size(), 20000u);
    EXPECT_EQ(piecewise.elements.size(), whole.elements.size());
    EXPECT_EQ(piecewise.travel.size(), whole.travel.size());
    EXPECT_EQ(piecewise.drawn, whole.drawn);
    EXPECT_EQ(piecewise.travelled, whole.travelled);
    EXPECT_EQ(piecewise.elements.back().x2, whole.elements.back().x2);
    EXPECT_FALSE(tracePathFile(dir.file("NONE.GBR"), true, piecewise));
}

struct Drawn {
    PathTrace before, after;
    ApertureTable apertures;
    PathPicture picture;
    PathLayout layout;
    Raster raster;
};

Drawn drawBoard(bool twoHalves) {
    Drawn d;
    d.apertures[10].type = 1;
    d.apertures[10].size = 20;
    d.apertures[11].type = 1;
    d.apertures[11].size = 60;
    d.before = tracePath(kBoard, true);
    // The file written: the flash first, then the line.
    d.after = tracePath("G54D11*X500Y500D03*G54D10*X100Y0D02*X0D01*M02*", true);
    d.picture.apertures = &d.apertures;
    d.picture.halves.push_back({&d.before, "A", 2, 0.0L, LengthUnit::RussianMil, 1.0});
    if (twoHalves) {
        d.picture.halves.push_back({&d.after, "B", 2, 0.0L, LengthUnit::RussianMil, 1.0});
    }
    d.layout = pathLayout(d.picture);
    auto r = decodePng(drawPathPicture(d.picture));
    EXPECT_TRUE(r.has_value());
    if (r) {
        d.raster = *r;
    }
    return d;
}

Rgb pixelAt(const Drawn& d, int half, double x, double y) {
    const auto p = d.layout.halves[half].at(x, y);
    return d.raster.at(static_cast<int>(p.x), static_cast<int>(p.y));
}

// Whether a travel pixel lies within one pixel of a point (the pen-up lines
// are one pixel wide and not anti-aliased).
bool travelNear(const Drawn& d, int half, double x, double y) {
    const auto p = d.layout.halves[half].at(x, y);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (d.raster.at(static_cast<int>(p.x) + dx, static_cast<int>(p.y) + dy) ==
                kTravelColour) {
                return true;
            }
        }
    }
    return false;
}

TEST(PathPicture, PadsStrokesTravelAndEmptySpots) {
    const Drawn d = drawBoard(true);
    ASSERT_EQ(d.raster.width, d.layout.width);
    EXPECT_EQ(std::max(d.raster.width, d.raster.height), kLongSide);
    EXPECT_NE(apertureColour(10), apertureColour(11));
    for (int half : {0, 1}) {
        SCOPED_TRACE(half);
        EXPECT_EQ(pixelAt(d, half, 500, 500), apertureColour(11));  // the pad's centre
        EXPECT_EQ(pixelAt(d, half, 50, 0), apertureColour(10));     // the stroke's middle
        EXPECT_EQ(pixelAt(d, half, 50, 8), apertureColour(10));     // inside its width
        EXPECT_EQ(pixelAt(d, half, 50, 25), kBackground);           // beyond it
        EXPECT_EQ(pixelAt(d, half, 400, 100), kBackground);         // nothing there
    }
    // Before: up from the line's end, then to the pad. After: back from the
    // pad to the line's far end.
    EXPECT_TRUE(travelNear(d, 0, 300, 300));
    EXPECT_TRUE(travelNear(d, 0, 100, 50));
    EXPECT_FALSE(travelNear(d, 1, 100, 50));
    EXPECT_TRUE(travelNear(d, 1, 300, 250));
    // The start ring around each half's first point.
    const auto s0 = d.layout.halves[0].at(0, 0);
    EXPECT_EQ(d.raster.at(static_cast<int>(s0.x), static_cast<int>(s0.y) - 12), kStartColour);
    const auto s1 = d.layout.halves[1].at(500, 500);
    EXPECT_EQ(d.raster.at(static_cast<int>(s1.x), static_cast<int>(s1.y) - 12), kStartColour);
    // Both halves at one scale, side by side.
    EXPECT_EQ(d.layout.halves[0].scale, d.layout.halves[1].scale);
    EXPECT_GT(d.layout.halves[1].x0, d.layout.halves[0].x0 + d.layout.boardWidth);
}

TEST(PathPicture, OneHalfAndTheSvgForm) {
    const Drawn d = drawBoard(false);
    ASSERT_EQ(d.layout.halves.size(), 1u);
    EXPECT_EQ(pixelAt(d, 0, 500, 500), apertureColour(11));
    EXPECT_EQ(std::max(d.raster.width, d.raster.height), kLongSide);
    Drawn e = drawBoard(true);
    e.picture.format = Format::Svg;
    const std::string svg = drawPathPicture(e.picture);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_EQ(svg, drawPathPicture(e.picture));
}

}  // namespace
}  // namespace pcad::slimpath
