/*
 * Checks two ways of storing a stroke font: a set of Gerber text files with one file per
 * character, and a single PCGERBER binary file with a header, an index and byte-swapped glyph
 * words. The tests build small fonts in memory, write or format them, compare the output with text
 * or bytes worked out by hand, and read it back. Differences after a round trip come from scaling
 * the cell to the export grid and from single-point strokes, which both writers leave out.
 */
#include "fontlib/gerber_font.h"

#include <gtest/gtest.h>

#include "common/cp866.h"
#include "fontlib/fixtures_for_tests.h"
#include "platform/testkit/testkit.h"

namespace pcad::font {
namespace {

using testing::addStroke;
using testing::stringOf;
using testkit::ScratchDir;

std::vector<StrokePoint> pointsOf(const Glyph& g, std::size_t stroke) {
    return (*g.strokes).at(stroke).points;
}

TEST(GerberSet, ReadsStrokesAndBorders) {
    struct Row {
        const char* what;
        std::string_view text;
        std::vector<std::vector<StrokePoint>> strokes;
        // -1 stands for a border the text does not set; the check then expects the 99 stored
        // before parsing.
        int left, right;
    };
    // Borders follow the position of the D03 flashes, not their order: 14 before 0 still gives
    // left 0 and right 14. In the last row 300 - 256 = 44, and 4294967297 is 2^32 + 1, so its low
    // 8 bits are 1.
    const Row rows[] = {
        {"the written form",
         "G54D10*\r\nX0Y0D02*\r\nX10Y0D01*\r\nX10Y20D01*\r\nX0Y0D03*\r\nX14Y0D03*\r\nM02*\r\n",
         {{{0, 0}, {10, 0}, {10, 20}}},
         0,
         14},
        {"a block without D continues the last",
         "X0Y0D02*X5Y5D01*X9Y5*M02*",
         {{{0, 0}, {5, 5}, {9, 5}}},
         -1,
         -1},
        {"flashes right to left", "X14Y0D03*\nX0Y0D03*\nM02*", {}, 0, 14},
        {"a move starts a new stroke",
         "X1Y1D02*X2Y2D01*X7Y7D02*X8Y1D01*X9Y1*",
         {{{1, 1}, {2, 2}}, {{7, 7}, {8, 1}, {9, 1}}},
         -1,
         -1},
        {"G and M stop the drawing",
         "X1Y1D02*X2Y2D01*G04*X5Y5*M00*X6Y6*",
         {{{1, 1}, {2, 2}}},
         -1,
         -1},
        {"coordinates keep their low 8 bits",
         "X300Y2D02*X4294967297Y3D01*",
         {{{44, 2}, {1, 3}}},
         -1,
         -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Glyph g;
        // No row yields 99, so a border the parser leaves alone can be told from one it sets to 0.
        g.leftBorder = 99;
        g.rightBorder = 99;
        ASSERT_TRUE(parseGerberGlyph(g, r.text));
        if (r.strokes.empty()) {
            EXPECT_TRUE(isBlank(g));
        } else {
            ASSERT_TRUE(g.strokes.has_value());
            ASSERT_EQ(g.strokes->size(), r.strokes.size());
            for (std::size_t i = 0; i < r.strokes.size(); ++i) {
                EXPECT_EQ(pointsOf(g, i), r.strokes[i]);
            }
        }
        EXPECT_EQ(g.leftBorder, r.left < 0 ? 99 : r.left);
        EXPECT_EQ(g.rightBorder, r.right < 0 ? 99 : r.right);
    }
}

// "A" has a line, a dot and its own borders, while "." is nothing but a dot, so a writer that
// drops dots has nothing left to draw for it.
StrokeFont font24() {
    StrokeFont f;  // the empty font: 24 x 24
    addStroke(f.glyphs['A'], {{0, 0}, {12, 24}, {24, 0}});
    addStroke(f.glyphs['A'], {{6, 12}});
    f.glyphs['A'].leftBorder = 3;
    f.glyphs['A'].rightBorder = 21;
    addStroke(f.glyphs['.'], {{3, 3}});
    return f;
}

TEST(GerberSet, WritesOneFilePerCharacter) {
    StrokeFont f = font24();
    KindSettings ex = defaultSettings(FontKind::StrokyGbr);
    // The width doubles and the height stays: (12, 24) becomes (24, 24), and the borders 3 and 21
    // become flashes at x 6 and 42.
    ex.width = 48;
    ex.height = 24;
    EXPECT_EQ(
        formatGerberGlyph(f, f.glyphs['A'], ex),
        "G54D10*\r\nX0Y0D02*\r\nX24Y24D01*\r\nX48Y0D01*\r\nX6Y0D03*\r\nX42Y0D03*\r\nM02*\r\n");
    // A dot is lost; a blank glyph's file holds only M02*.
    EXPECT_EQ(formatGerberGlyph(f, f.glyphs['.'], ex), "G54D10*\r\nM02*\r\n");
    EXPECT_EQ(formatGerberGlyph(f, f.glyphs[' '], ex), "M02*\r\n");
    // The character code goes in front of the extension, and the dot in the directory name is not
    // taken for one; without an extension the code ends the name.
    EXPECT_EQ(gerberSetFileName("dir.x/C.GBR", 32), "dir.x/C32.GBR");
    EXPECT_EQ(gerberSetFileName("C", 0), "C0");
}

TEST(GerberSet, RoundTripThroughFiles) {
    ScratchDir dir;
    StrokeFont f = font24();
    f.modified = true;
    FontSettings s;
    // The keys limit the set to codes 32 to 65 in both directions, hence 65 - 32 + 1 = 34 files
    // below.
    for (std::string_view key : {"B32", "E65"}) {
        ASSERT_TRUE(applyOptionKey(key, Direction::Export, FontKind::StrokyGbr, s));
        ASSERT_TRUE(applyOptionKey(key, Direction::Import, FontKind::StrokyGbr, s));
    }
    ASSERT_TRUE(writeGerberSet(f, dir.file("c.gbr"), s).ok());
    EXPECT_FALSE(f.modified);
    EXPECT_EQ(dir.list().size(), 34u);
    EXPECT_EQ(dir.read("c32.gbr"), "M02*\r\n");

    StrokeFont back;
    // The set is read under a name in the other letter case, and the font keeps the upper-case
    // form.
    ASSERT_TRUE(readGerberSet(back, dir.file("C.GBR"), s).ok());
    EXPECT_EQ(back.cellWidth, 128);
    EXPECT_EQ(back.fileName, upperLatin(dir.file("C.GBR")));
    // Coordinates were scaled from 24 to 128 and are read as they stand.
    ASSERT_EQ(back.glyphs['A'].strokes->size(), 1u);
    EXPECT_EQ(pointsOf(back.glyphs['A'], 0),
              (std::vector<StrokePoint>{{0, 0}, {64, 128}, {128, 0}}));
    // 3 x 128 / 24 = 16 and 21 x 128 / 24 = 112.
    EXPECT_EQ(back.glyphs['A'].leftBorder, 16);
    EXPECT_EQ(back.glyphs['A'].rightBorder, 112);
    EXPECT_TRUE(isBlank(back.glyphs['.']));
    EXPECT_EQ(back.baseline, 32);  // "A" lies on y 0: the default
    EXPECT_EQ(s.exportOf(FontKind::StrokyGbr).width, 128);
}

TEST(GerberSet, MissingFiles) {
    ScratchDir dir;
    FontSettings s;
    StrokeFont f = font24();
    // A set of which no file exists is not an empty font.
    FontStatus st = readGerberSet(f, dir.file("C.GBR"), s);
    // The default range starts at code 0, so the error names the first file looked for, not the
    // set name passed in.
    EXPECT_EQ(st.error, FontError::CannotRead);
    EXPECT_EQ(st.file, dir.file("C0.GBR"));
    EXPECT_EQ(f.glyphs, font24().glyphs);
    // One file of the set is enough; the others are blank.
    dir.write("C66.GBR", "G54D10*X1Y1D02*X2Y2D01*M02*");
    ASSERT_TRUE(readGerberSet(f, dir.file("C.GBR"), s).ok());
    // The "A" that came from font24() is gone: a character without a file becomes blank once the
    // read succeeds.
    EXPECT_TRUE(isBlank(f.glyphs['A']));
    EXPECT_FALSE(isBlank(f.glyphs['B']));
    // A write that fails names the file and stops.
    EXPECT_EQ(writeGerberSet(f, dir.file("no/dir/C.GBR"), s).error, FontError::CannotWrite);
}

TEST(Pcgerber, ExactFile) {
    StrokeFont f;
    f.cellWidth = 128;
    f.cellHeight = 128;
    // Equal borders let all the blank characters share one block, which keeps the expected bytes
    // short.
    for (Glyph& g : f.glyphs) {
        g.rightBorder = 128;
    }
    addStroke(f.glyphs['A'], {{0, 0}, {50, 100}});
    addStroke(f.glyphs['A'], {{10, 40}, {90, 40}});
    addStroke(f.glyphs['A'], {{7, 7}});  // left out of the terminated layout
    f.glyphs['A'].rightBorder = 100;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(formatPcgerberFnt(f, FontSettings(), true, bytes).ok());

    std::vector<std::uint8_t> expected(320, 0);
    // 101 is the height of "A", 100, plus 1, stored low byte first.
    expected.insert(expected.end(), {0x16, 0x01, 101, 0});
    // Offsets count from the start of the index. Its 128 entries of 2 bytes put the shared blank
    // block at 256 (00 01), and the 6 bytes of that block put "A" at 262 (06 01). The index is not
    // byte-swapped.
    for (int c = 0; c < 128; ++c) {
        expected.insert(expected.end(), {static_cast<std::uint8_t>(c == 'A' ? 6 : 0), 1});
    }
    // The blank block shared by every other character, then "A", each word
    // high byte first.
    expected.insert(expected.end(), {0x01, 0x00, 0x80, 0x00, 0xFF, 0xFF});
    // The point (50, 100) is 32 64 in the table and 64 32 after the swap; likewise the stroke end
    // FF FE appears as FE FF.
    expected.insert(expected.end(), {0x01, 0x00, 0x64, 0x00, 0x00, 0x00, 0x64, 0x32, 0xFE, 0xFF,
                                     0x28, 0x0A, 0x28, 0x5A, 0xFF, 0xFF});
    // EXPECT_TRUE keeps a failure short: it reports the length instead of listing both vectors.
    EXPECT_TRUE(bytes == expected) << bytes.size();

    StrokeFont back;
    // The parser expects its bytes to begin at the index, so the header is cut off first.
    ASSERT_TRUE(
        parsePcgerberFnt(back, std::span(bytes).subspan(kPcgerberHeaderSize), "P.FNT").ok());
    ASSERT_EQ(back.glyphs['A'].strokes->size(), 2u);
    EXPECT_EQ(pointsOf(back.glyphs['A'], 0), (std::vector<StrokePoint>{{0, 0}, {50, 100}}));
    EXPECT_EQ(pointsOf(back.glyphs['A'], 1), (std::vector<StrokePoint>{{10, 40}, {90, 40}}));
    EXPECT_EQ(back.glyphs['A'].rightBorder, 100);
    EXPECT_EQ(back.cellWidth, 128);
    EXPECT_EQ(back.baseline, 32);
}

TEST(Pcgerber, ScaledExportAndRoundTrip) {
    ScratchDir dir;
    StrokeFont f = font24();
    addStroke(f.glyphs['B'], {{0, 2}, {0, 22}});
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(writePcgerberFnt(f, dir.file("P.FNT"), FontSettings(), true).ok());
    const std::string file = dir.read("P.FNT");
    ASSERT_GT(file.size(), kPcgerberHeaderSize);
    EXPECT_EQ(static_cast<std::uint8_t>(file[322]), 25);  // height of "A" in its own grid, plus 1
    EXPECT_EQ(file[323], 0);

    StrokeFont back;
    ASSERT_TRUE(readPcgerberFnt(back, dir.file("P.FNT")).ok());
    EXPECT_EQ(pointsOf(back.glyphs['A'], 0),
              (std::vector<StrokePoint>{{0, 0}, {64, 128}, {128, 0}}));
    EXPECT_EQ(back.glyphs['A'].strokes->size(), 1u);  // the dot is lost
    // 2 x 128 / 24 = 10.67 rounds to 11, and 22 x 128 / 24 = 117.33 rounds to 117. The lower value
    // is also the baseline checked below.
    EXPECT_EQ(pointsOf(back.glyphs['B'], 0), (std::vector<StrokePoint>{{0, 11}, {0, 117}}));
    EXPECT_TRUE(isBlank(back.glyphs['.']));
    EXPECT_EQ(back.glyphs['A'].leftBorder, 16);
    EXPECT_EQ(back.baseline, 11);  // "B"
}

TEST(Pcgerber, Failures) {
    ScratchDir dir;
    StrokeFont f = font24();
    clearGlyph(f.glyphs['A']);
    addStroke(f.glyphs['A'], {{0, 0}, {20, 0}});  // nothing above y 0
    EXPECT_EQ(writePcgerberFnt(f, dir.file("P.FNT"), FontSettings(), true).error,
              FontError::NoCapitalA);
    // The height of "A" must be rejected before a file is created.
    EXPECT_FALSE(dir.exists("P.FNT"));

    const StrokeFont before = font24();
    struct Row {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // 256 index bytes and 6 more make 262, so an offset of 512 lies outside.
    std::vector<std::uint8_t> pastEnd(256 + 6, 0);
    pastEnd[0] = 0x00;
    pastEnd[1] = 0x02;  // block at 512
    // Every entry leads to 256, where 6 zero bytes hold the mark, the borders and one point; the
    // data then stops before any end mark.
    std::vector<std::uint8_t> unterminated(256 + 6, 0);
    for (int c = 0; c < 128; ++c) {
        unterminated[static_cast<std::size_t>(c * 2 + 1)] = 1;
    }
    const Row rows[] = {
        {"no index", {}}, {"block past the end", pastEnd}, {"stroke without end", unterminated}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        StrokeFont g = before;
        EXPECT_EQ(parsePcgerberFnt(g, r.bytes, "P").error, FontError::BadFormat);
        EXPECT_EQ(g.glyphs, before.glyphs);
    }
}

}  // namespace
}  // namespace pcad::font
