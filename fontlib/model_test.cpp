/*
 * Exercises the font model directly: the empty font, counts and bounds, rounding, borders, cap
 * metrics, the segment test, memory shortage and file names. Tests build their glyphs with
 * addStroke or bare appendStroke calls, the latter to get strokes without points. The allocation
 * limit is process-wide state, so the test that sets it also lifts it.
 */
#include "fontlib/model.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace pcad::font {
namespace {

// The stroke pointer is used up before another stroke is appended, so it cannot be left pointing
// at moved storage.
void addStroke(Glyph& g, std::initializer_list<StrokePoint> pts) {
    Stroke* s = appendStroke(g);
    ASSERT_NE(s, nullptr);
    for (StrokePoint p : pts) {
        ASSERT_TRUE(appendPoint(*s, p));
    }
}

TEST(FontModel, EmptyFont) {
    StrokeFont f;
    // Some fields are disturbed first, so that the checks below show the reset at work and not
    // just the constructor's defaults.
    f.glyphs[10].leftBorder = 3;
    addStroke(f.glyphs[10], {{1, 1}});
    f.modified = true;
    f.cellWidth = 8;
    resetToEmptyFont(f);
    EXPECT_EQ(f.fileName, "NEW");
    EXPECT_EQ(f.cellWidth, 24);
    EXPECT_EQ(f.cellHeight, 24);
    EXPECT_EQ(f.capHeight, 14);
    EXPECT_EQ(f.baseline, 5);
    EXPECT_FALSE(f.centered);
    EXPECT_FALSE(f.modified);
    for (const Glyph& g : f.glyphs) {
        EXPECT_TRUE(isBlank(g));
        EXPECT_EQ(g.leftBorder, 0);
        EXPECT_EQ(g.rightBorder, 24);
    }
}

TEST(FontModel, CountsAndBoundsSkipEmptyStrokes) {
    Glyph g;
    EXPECT_EQ(strokeCount(g), 0);
    EXPECT_EQ(glyphBounds(g), (GlyphBounds{0, 0, 0, 0}));
    ASSERT_NE(appendStroke(g), nullptr);
    EXPECT_FALSE(isBlank(g));  // a sequence of empty strokes is not blank
    EXPECT_EQ(strokeCount(g), 0);
    EXPECT_FALSE(hasPoints(g));
    EXPECT_EQ(glyphBounds(g), (GlyphBounds{0, 0, 0, 0}));
    addStroke(g, {{7, 9}, {3, 12}});
    // Another empty stroke between the two filled ones: the glyph now holds four strokes, of which
    // two count.
    ASSERT_NE(appendStroke(g), nullptr);
    addStroke(g, {{5, 4}});
    EXPECT_EQ(strokeCount(g), 2);
    // Index 1, because the empty stroke appended first still occupies index 0.
    EXPECT_EQ(pointCount((*g.strokes)[1]), 2);
    // No single point supplies all the extremes: (3, 12) gives the left and top, (7, 9) the right
    // and (5, 4) the bottom.
    EXPECT_EQ(glyphBounds(g), (GlyphBounds{3, 4, 7, 12}));
    g.leftBorder = 2;
    clearGlyph(g);
    EXPECT_TRUE(isBlank(g));
    EXPECT_EQ(g.leftBorder, 2);
}

TEST(FontModel, ScalingRoundsHalvesToEven) {
    StrokeFont f;
    f.cellWidth = 6;
    // An exact result, 3 x 8 / 6 = 4, before the halves that follow.
    EXPECT_EQ(scaleX(f, 3, 8), 4);
    f.cellWidth = 16;
    EXPECT_EQ(scaleX(f, 9, 8), 4);   // 4.5
    EXPECT_EQ(scaleX(f, 15, 8), 8);  // 7.5
    f.cellHeight = 24;
    EXPECT_EQ(scaleY(f, 7, 128), 37);  // 37.33
    EXPECT_EQ(scaleY(f, 3, 4), 0);     // 0.5
    EXPECT_EQ(percentOf(24, 25), 6);
    // Together with the next line this tells the rule from plain rounding up: 2.5 goes down to 2,
    // 3.5 goes up to 4, both even.
    EXPECT_EQ(percentOf(10, 25), 2);  // 2.5
    EXPECT_EQ(percentOf(14, 25), 4);  // 3.5
    EXPECT_EQ(percentOf(-10, 25), -2);
    f.cellWidth = 0;
    // A zero cell width returns the value as it is instead of dividing.
    EXPECT_EQ(scaleX(f, 9, 8), 9);
}

TEST(FontModel, BlankBordersFollowFirstGlyphFromA) {
    StrokeFont f;
    f.cellWidth = 10;
    f.modified = true;
    // Only a glyph below 65 and one with empty strokes at 70.
    addStroke(f.glyphs[40], {{1, 1}});
    f.glyphs[40].rightBorder = 9;
    // A sequence without points is enough to make glyph 70 the source of the borders.
    ASSERT_NE(appendStroke(f.glyphs[70]), nullptr);
    f.glyphs[70].leftBorder = 2;
    f.glyphs[70].rightBorder = 7;
    // Glyph 90 is blank, so this border is overwritten with 2.
    f.glyphs[90].leftBorder = 1;
    normalizeBlankBorders(f);
    EXPECT_FALSE(f.modified);
    EXPECT_EQ(f.glyphs[40].rightBorder, 9);  // has strokes: kept
    EXPECT_EQ(f.glyphs[70].leftBorder, 2);
    // One code below the search range, its first code, one after the source glyph and the last
    // code of all.
    for (int c : {0, 65, 90, 255}) {
        EXPECT_EQ(f.glyphs[c].leftBorder, 2) << c;
        EXPECT_EQ(f.glyphs[c].rightBorder, 7) << c;
    }

    StrokeFont none;
    none.cellWidth = 10;
    // Code 64 lies just below the search range, so its borders are kept but not handed on; the
    // blank glyphs fall back to 0 and the cell width.
    addStroke(none.glyphs[64], {{1, 1}});
    none.glyphs[64].rightBorder = 3;
    none.glyphs[65].leftBorder = 5;
    normalizeBlankBorders(none);
    EXPECT_EQ(none.glyphs[65].leftBorder, 0);
    EXPECT_EQ(none.glyphs[65].rightBorder, 10);
    EXPECT_EQ(none.glyphs[64].rightBorder, 3);
}

TEST(FontModel, CapMetricsPassOverGlyphsOnTheCellBottom) {
    StrokeFont f;
    addStroke(f.glyphs['A'], {{0, 0}, {3, 8}});       // lowest point at 0
    ASSERT_NE(appendStroke(f.glyphs['B']), nullptr);  // no points
    addStroke(f.glyphs['C'], {{1, 3}, {4, 11}});
    // A second stroke lowers the bottom of "C" from 3 to 2. Its height is then 11 - 2 = 9,
    // measured over both strokes.
    addStroke(f.glyphs['C'], {{2, 2}});
    computeCapMetrics(f, 6);
    EXPECT_EQ(f.baseline, 2);
    EXPECT_EQ(f.capHeight, 9);

    StrokeFont g;
    g.capHeight = 33;
    // This glyph would qualify by its points, but the search starts at 65, so the default base
    // line and the old cap height remain.
    addStroke(g.glyphs[64], {{1, 3}, {4, 11}});
    computeCapMetrics(g, 6);
    EXPECT_EQ(g.baseline, 6);
    EXPECT_EQ(g.capHeight, 33);
}

TEST(FontModel, OnSegment) {
    struct Case {
        StrokePoint p, r, q;
        long double tolerance;
        bool expected;
    };
    // With tolerance 0 near misses count as misses: for (200, 100) on (0, 0)-(255, 128) the cross
    // product is 255 x 100 - 128 x 200 = -100, not 0. Other tolerances are halved: (13, 0) is 3
    // from the end (10, 0), more than 4 / 2.
    const Case cases[] = {
        {{1, 1}, {0, 0}, {2, 2}, 0, true},
        {{3, 3}, {0, 0}, {2, 2}, 0, false},  // beyond Q
        {{1, 1}, {1, 1}, {1, 1}, 0, true},
        {{0, 1}, {1, 1}, {1, 1}, 0, false},
        {{0, 1}, {1, 1}, {1, 1}, 10, false},  // R = Q ignores the tolerance
        {{0, 0}, {0, 0}, {4, 2}, 0, true},    // P at an end
        {{2, 1}, {0, 0}, {4, 2}, 0, true},
        {{2, 2}, {0, 0}, {4, 2}, 0, false},
        {{200, 100}, {0, 0}, {255, 128}, 0, false},
        {{5, 3}, {0, 0}, {10, 0}, 7, true},  // 3 from the line, r = 3.5
        {{5, 3}, {0, 0}, {10, 0}, 5, false},
        {{12, 0}, {0, 0}, {10, 0}, 4, true},   // within r of Q
        {{13, 0}, {0, 0}, {10, 0}, 4, false},  // beyond Q
        {{1, 1}, {0, 0}, {10, 0}, 3, true},    // within r of R
    };
    for (const Case& c : cases) {
        // The coordinates are cast because a stream prints a uint8_t as a character.
        EXPECT_EQ(onSegment(c.p, c.r, c.q, c.tolerance), c.expected)
            << int(c.p.x) << "," << int(c.p.y) << " on " << int(c.r.x) << "," << int(c.r.y) << "-"
            << int(c.q.x) << "," << int(c.q.y) << " tol " << double(c.tolerance);
    }
}

TEST(FontModel, AllocationShortageIsAValue) {
    Glyph g;
    // The stroke takes the first unit and point (1, 2) the second, so the next calls fail.
    setAllocationLimit(2);
    Stroke* s = appendStroke(g);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(appendPoint(*s, {1, 2}));
    EXPECT_FALSE(appendPoint(*s, {3, 4}));
    // The limit is checked before the glyph is touched, so this failed call moves no strokes and
    // `s` stays usable below.
    EXPECT_EQ(appendStroke(g), nullptr);
    Glyph blank;
    EXPECT_EQ(appendStroke(blank), nullptr);
    EXPECT_TRUE(isBlank(blank));
    setAllocationLimit(-1);
    EXPECT_TRUE(appendPoint(*s, {3, 4}));
    // Two points, not three: the refused append left nothing behind.
    EXPECT_EQ(pointCount(*s), 2);
}

TEST(FontModel, FileNameUpperCasedAndCut) {
    StrokeFont f;
    setFontFileName(f, "dir/font.fnt");
    EXPECT_EQ(f.fileName, "DIR/FONT.FNT");
    // 60 letters are cut to the 44 that a font keeps.
    setFontFileName(f, std::string(60, 'a'));
    EXPECT_EQ(f.fileName, std::string(44, 'A'));
}

}  // namespace
}  // namespace pcad::font
