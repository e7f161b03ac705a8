#include "glypher/specimen.h"

#include <gtest/gtest.h>

#include "common/cp866.h"
#include "fontlib/fixtures_for_tests.h"
#include "platform/picture/picture.h"

namespace pcad::glypher {
namespace {

using platform::picture::decodePng;
using platform::picture::Format;
using platform::picture::Raster;
using platform::picture::Rgb;

Raster specimenOf(const font::StrokeFont& f) {
    auto r = decodePng(drawSpecimen(f, 10, Format::Png));
    EXPECT_TRUE(r.has_value());
    return r.value_or(Raster{});
}

Rgb at(const Raster& r, const SpecimenLayout& l, int code, double x, double y) {
    const auto p = l.at(code, x, y);
    return r.at(static_cast<int>(p.x), static_cast<int>(p.y));
}

TEST(Specimen, GlyphsBordersAndEmptyCells) {
    const font::StrokeFont f = font::testing::smallFont();
    const SpecimenLayout l = specimenLayout(f);
    const Raster r = specimenOf(f);
    ASSERT_EQ(r.width, l.width);
    ASSERT_EQ(r.height, l.height);
    EXPECT_EQ(at(r, l, 'A', 3, 4), kSpecimenInk);              // the middle of A's bar
    EXPECT_EQ(at(r, l, 'A', 1.5, 5), kSpecimenInk);            // on its roof
    EXPECT_EQ(at(r, l, 'B', 2, 8), kSpecimenInk);              // B's top
    EXPECT_EQ(at(r, l, '-', 3, 5), kSpecimenInk);              // the bar
    EXPECT_EQ(at(r, l, '.', 3, 2), kSpecimenInk);              // the dot
    EXPECT_EQ(at(r, l, 'A', 3, 3), kSpecimenPaper);            // under the bar, inside the roof
    EXPECT_EQ(at(r, l, 'A', 0, 7), kSpecimenBorder);           // the left border, clear of strokes
    EXPECT_EQ(at(r, l, 'A', 6, 7), kSpecimenBorder);           // the right one
    EXPECT_NE(at(r, l, 'C', 3, 4), kSpecimenInk);              // a blank character: no strokes
    EXPECT_NE(at(r, l, 'C', 3, 4), kSpecimenPaper);            // and shown as one
    EXPECT_NE(at(r, l, 'A', 3, 4), at(r, l, 'A' + 16, 3, 4));  // the next row is another cell
}

// Ink in the band of the sample text.
int sampleInk(const Raster& r, const SpecimenLayout& l) {
    int n = 0;
    for (int y = static_cast<int>(l.sampleTop); y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            n += r.at(x, y) == kSpecimenInk;
        }
    }
    return n;
}

TEST(Specimen, SampleUsesTheFontsOwnCharacters) {
    font::StrokeFont f = font::testing::smallFont();
    EXPECT_EQ(sampleInk(specimenOf(f), specimenLayout(f)), 0);  // none of its characters
    font::testing::addStroke(f.glyphs['T'], {{0, 8}, {6, 8}});
    font::testing::addStroke(f.glyphs['T'], {{3, 8}, {3, 2}});
    font::testing::addStroke(f.glyphs[static_cast<unsigned char>("ё"_cp866[0])], {{1, 2}, {5, 6}});
    const int withT = sampleInk(specimenOf(f), specimenLayout(f));
    EXPECT_GT(withT, 0);
    f.glyphs['T'] = font::Glyph{};
    EXPECT_GT(sampleInk(specimenOf(f), specimenLayout(f)), 0);  // ё of the second line
    EXPECT_NE(specimenSample(1).find("ё"_cp866), std::string_view::npos);
}

TEST(Specimen, SvgIsTheSameBytesEachTime) {
    const font::StrokeFont f = font::testing::smallFont();
    const std::string a = drawSpecimen(f, 10, Format::Svg);
    EXPECT_NE(a.find("<svg"), std::string::npos);
    EXPECT_EQ(a, drawSpecimen(f, 10, Format::Svg));
}

}  // namespace
}  // namespace pcad::glypher
