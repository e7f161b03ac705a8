/*
 * Compares the points that text layout produces with full expected lists, so position, order and
 * point kind are checked together. fixture() builds a three-glyph font and text() a request at the
 * font's own cell height; each test then changes only the fields it is about. layoutText returns a
 * whole list, while beginText with repeated nextPoint calls steps through the points singly to
 * show what follows the last one.
 */
#include "fontlib/layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace pcad::font {

// Stands outside the unnamed namespace so that argument-dependent lookup from gtest's printers can
// find it; a failed comparison then shows readable points.
std::ostream& operator<<(std::ostream& os, const OutputPoint& p) {
    return os << "(" << p.x << "," << p.y << " k" << int(p.kind) << ")";
}

namespace {

using P = std::vector<OutputPoint>;
constexpr PointKind Dot = PointKind::Dot, First = PointKind::First, Second = PointKind::Second,
                    Later = PointKind::Later;

// Returns void because the ASSERT_ macros need that. A failed assertion leaves only this helper,
// not the test that called it.
void addStroke(Glyph& g, std::initializer_list<StrokePoint> pts) {
    Stroke* s = appendStroke(g);
    ASSERT_NE(s, nullptr);
    for (StrokePoint p : pts) {
        ASSERT_TRUE(appendPoint(*s, p));
    }
}

// 6 x 8 cell, cap height 4, base line 2.
StrokeFont fixture() {
    // Cell, cap height and base line all differ, so a mix-up between them changes the expected
    // numbers. "A" fills the cell from corner to corner, "I" is narrower than its borders, and "."
    // has a single point, which comes out as a Dot.
    StrokeFont f;
    f.cellWidth = 6;
    f.cellHeight = 8;
    f.capHeight = 4;
    f.baseline = 2;
    addStroke(f.glyphs['A'], {{0, 0}, {3, 8}, {6, 0}});
    f.glyphs['A'].leftBorder = 1;
    f.glyphs['A'].rightBorder = 5;
    appendStroke(f.glyphs['I']);  // an empty stroke is passed over
    addStroke(f.glyphs['I'], {{2, 2}, {2, 6}});
    f.glyphs['I'].leftBorder = 1;
    f.glyphs['I'].rightBorder = 4;
    addStroke(f.glyphs['.'], {{3, 2}});
    return f;
}

TextRequest text(std::string s) {
    TextRequest r;
    r.text = std::move(s);
    // Equal to the fixture's cell height, so grid units come out unchanged (8 / 8 = 1) until a
    // case changes the height, a stretch or a scale.
    r.height = 8;
    return r;
}

TEST(TextLayout, RequestFields) {
    const StrokeFont f = fixture();
    // One row: `set` alters a fresh request, and `what` names the row when the comparison fails.
    struct Case {
        const char* what;
        std::function<void(TextRequest&)> set;
        std::string text;
        P expected;
    };
    // clang-format off
    const Case cases[] = {
        {"plain", [](TextRequest&) {}, "A", {{0, 0, First}, {3, 8, Second}, {6, 0, Later}}},
        {"downward y stands the glyph upright", [](TextRequest& r) { r.downwardY = true; }, "A",
         {{0, 0, First}, {3, -8, Second}, {6, 0, Later}}},
        {"fixed pitch", [](TextRequest&) {}, "AA",
         {{0, 0, First}, {3, 8, Second}, {6, 0, Later}, {6, 0, First}, {9, 8, Second}, {12, 0, Later}}},
        {"a blank character only advances", [](TextRequest&) {}, " A",
         {{6, 0, First}, {9, 8, Second}, {12, 0, Later}}},
        {"centred on the origin", [](TextRequest& r) { r.horizontalJustify = 2; }, "AA",
         {{-6, 0, First}, {-3, 8, Second}, {0, 0, Later}, {0, 0, First}, {3, 8, Second}, {6, 0, Later}}},
        {"ending at the origin", [](TextRequest& r) { r.horizontalJustify = 1; }, "A",
         {{-6, 0, First}, {-3, 8, Second}, {0, 0, Later}}},
        {"mirrored, ending at the origin",
         [](TextRequest& r) {
             // The shift comes before the mirroring: x = 0 moves to -6 and is then negated to 6.
             r.horizontalJustify = 1;
             r.mirror = true;
         },
         "A", {{6, 0, First}, {3, 8, Second}, {0, 0, Later}}},
        {"mirrored, centred",
         [](TextRequest& r) {
             r.horizontalJustify = 2;
             r.mirror = true;
         },
         "AA",
         {{6, 0, First}, {3, 8, Second}, {0, 0, Later}, {0, 0, First}, {-3, 8, Second}, {-6, 0, Later}}},
        {"quarter turn",
         [](TextRequest& r) {
             // A quarter turn takes (x, y) to (-y, x) before the origin is added: (3, 8) becomes
             // (-8, 3), then (92, 203).
             r.rotation = 1;
             r.originX = 100;
             r.originY = 200;
         },
         "AA",
         {{100, 200, First}, {92, 203, Second}, {100, 206, Later}, {100, 206, First}, {92, 209, Second},
          {100, 212, Later}}},
        {"three quarter turns, mirrored",
         [](TextRequest& r) {
             // Mirroring comes first, then the turn takes (x, y) to (y, -x): (3, 8) becomes (-3,
             // 8), then (8, 3).
             r.rotation = 3;
             r.mirror = true;
         },
         "AA",
         {{0, 0, First}, {8, 3, Second}, {0, 6, Later}, {0, 6, First}, {8, 9, Second}, {0, 12, Later}}},
        {"half turn",
         [](TextRequest& r) { r.rotation = 2; },
         "AA",
         {{0, 0, First}, {-3, -8, Second}, {-6, 0, Later}, {-6, 0, First}, {-9, -8, Second},
          {-12, 0, Later}}},
        {"proportional, base line, capitals",
         [](TextRequest& r) {
             // Capitals of height 4 are to be 8 high, so everything doubles. "A" loses its left
             // border (1 x 2) and the base line (2 x 2), so (0, 0) gives (-2, -4). It advances by
             // its border distance, (5 - 1) x 2 = 8, which puts "I" at 8 + 4 - 2 = 10.
             r.proportional = true;
             r.fromBaseline = true;
             r.capScaling = true;
         },
         "AI",
         {{-2, -4, First}, {4, 12, Second}, {10, -4, Later}, {10, 0, First}, {10, 8, Second}}},
        {"width and height stretch",
         [](TextRequest& r) {
             // The cell becomes 3 wide and 12 high. x = 3 scales to 1.5 and rounds to 2 before the
             // pen position is added, so the second "A" has 3 + 2 = 5.
             r.style.widthPercent = 50;
             r.style.heightPercent = 150;
         },
         "AA",
         {{0, 0, First}, {2, 12, Second}, {3, 0, Later}, {3, 0, First}, {5, 12, Second}, {6, 0, Later}}},
        {"top with indent",
         [](TextRequest& r) {
             // The indent is 25 percent of 8, that is 2. Here it adds to the drop of a full
             // height: 0 - 8 - 2 = -10. In the next case, with the default justification, it
             // raises the text by 2 instead.
             r.verticalJustify = 1;
             r.style.indentPercent = 25;
         },
         "A", {{0, -10, First}, {3, -2, Second}, {6, -10, Later}}},
        {"base with indent", [](TextRequest& r) { r.style.indentPercent = 25; }, "A",
         {{0, 2, First}, {3, 10, Second}, {6, 2, Later}}},
        {"middle ignores the indent",
         [](TextRequest& r) {
             r.verticalJustify = 2;
             r.style.indentPercent = 25;
         },
         "A", {{0, -4, First}, {3, 4, Second}, {6, -4, Later}}},
        {"device scale",
         [](TextRequest& r) {
             // The scale applies to the drop as well as to the glyphs: the top of "A" is 8 x 2 -
             // 16 = 0, and "." lands at x = 12 + 6 = 18.
             r.deviceScale = 2;
             r.verticalJustify = 1;
         },
         "A.", {{0, -16, First}, {6, 0, Second}, {12, -16, Later}, {18, -12, Dot}}},
        {"scale rounds halves to even", [](TextRequest& r) { r.height = 12; }, "A.",
         {{0, 0, First}, {4, 12, Second}, {9, 0, Later}, {13, 3, Dot}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Built anew for each row so that no setting carries over to the next.
        TextRequest r = text(c.text);
        c.set(r);
        EXPECT_EQ(layoutText(f, r), c.expected) << c.what;
    }
}

TEST(TextLayout, StreamEndsAndStaysEnded) {
    const StrokeFont f = fixture();
    TextCursor c = beginText(f, text("."));
    EXPECT_EQ(nextPoint(c), (OutputPoint{3, 2, Dot}));
    // Asked twice on purpose: End must repeat for a caller that goes on reading.
    EXPECT_EQ(nextPoint(c).kind, PointKind::End);
    EXPECT_EQ(nextPoint(c).kind, PointKind::End);
    TextCursor none = beginText(f, text(""));
    EXPECT_EQ(nextPoint(none).kind, PointKind::End);
    EXPECT_EQ(nextPoint(none).kind, PointKind::End);
    TextCursor blank = beginText(f, text("   "));
    EXPECT_EQ(nextPoint(blank).kind, PointKind::End);
    // Of the 300 characters only 255 are laid out, each giving the three points of "A".
    EXPECT_EQ(layoutText(f, text(std::string(300, 'A'))).size(), 255u * 3);
}

TEST(TextLayout, CentredFontsAndDegenerateCaps) {
    StrokeFont f = fixture();
    f.centered = true;
    // "I" spans x 2..2 in a cell of 6: shifted by (6 - 2 - 2) / 2 = 1.
    EXPECT_EQ(layoutText(f, text("I")), (P{{3, 2, First}, {3, 6, Second}}));
    TextRequest mirrored = text("I");
    // The centring shift is applied before the mirroring: 2 + 1 = 3, then -3.
    mirrored.mirror = true;
    EXPECT_EQ(layoutText(f, mirrored), (P{{-3, 2, First}, {-3, 6, Second}}));

    f.centered = false;
    f.capHeight = 0;  // capital scaling falls back to the cell height
    TextRequest caps = text("I");
    caps.capScaling = true;
    EXPECT_EQ(layoutText(f, caps), (P{{2, 2, First}, {2, 6, Second}}));
    // With both heights 0 the points collapse onto the origin, yet both are still delivered with
    // their usual kinds.
    f.cellHeight = 0;
    caps.horizontalJustify = 2;
    EXPECT_EQ(layoutText(f, caps), (P{{0, 0, First}, {0, 0, Second}}));
}

}  // namespace
}  // namespace pcad::font
