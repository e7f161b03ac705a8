/*
 * Exercises formatting, parsing and file access for the GLYPHER kind, along with memory shortage.
 * Most tests format a font to bytes or a scratch file and read it back, comparing strokes, grid
 * and borders; hand-written byte rows cover the border limits and bad input. The memory test
 * changes an allocation limit that is not tied to one font, so it has to be set back to -1 after
 * each limited call.
 */
#include "fontlib/glypher_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fontlib/fixtures_for_tests.h"
#include "fontlib/gerber_font.h"
#include "platform/testkit/testkit.h"

namespace pcad::font {
namespace {

using testing::bytesOf;
using testing::smallFont;
using testing::stringOf;
using testkit::ScratchDir;

TEST(GlypherFnt, EmptyFontWithDefaults) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(formatGlypherFnt(StrokeFont(), FontSettings(), true, bytes).ok());
    // Header, 256 entries all naming the one shared blank block (borders 0
    // and 24 scaled to 18, no stroke).
    std::vector<std::uint8_t> expected = {'G', 'L', 18, 24, 0, 255};
    // 256 entries of 2 bytes are 512 bytes. They are all 0 because offsets count from the end of
    // the index, where the shared block begins.
    expected.resize(6 + 512, 0);
    expected.insert(expected.end(), {0, 18, 0});
    EXPECT_TRUE(bytes == expected) << bytes.size();

    // Unpacked, every character has its block.
    ASSERT_TRUE(formatGlypherFnt(StrokeFont(), FontSettings(), false, bytes).ok());
    // Here each blank character has its own 3 bytes, which gives 6 + 512 + 768 = 1286.
    EXPECT_EQ(bytes.size(), 6u + 512u + 256u * 3u);
    // Entries are stored low byte first. The block of character 0 fills table bytes 0 to 2, so the
    // next one starts at 3.
    EXPECT_EQ(bytes[6 + 2], 3);  // entry of character 1
}

TEST(GlypherFnt, RoundTripKeepsGridBordersAndStrokes) {
    StrokeFont source = smallFont();
    source.glyphs['A'].leftBorder = 1;
    source.glyphs['A'].rightBorder = 5;
    // The parser normalizes blank borders too; doing it here puts the source in the state expected
    // after reading.
    normalizeBlankBorders(source);
    FontSettings out;
    // The grid has to equal the cell of the small font. With the default 18 x 24 the export would
    // scale the strokes and they would no longer compare equal.
    out.exportOf(FontKind::GlypherFnt).width = 6;
    out.exportOf(FontKind::GlypherFnt).height = 8;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(formatGlypherFnt(source, out, true, bytes).ok());

    StrokeFont f;
    FontSettings s;
    ASSERT_TRUE(parseGlypherFnt(f, bytes, "x.fnt", s).ok());
    EXPECT_EQ(f.cellWidth, 6);
    EXPECT_EQ(f.cellHeight, 8);
    EXPECT_TRUE(testing::sameStrokes(f, source));
    EXPECT_EQ(f.glyphs['A'].leftBorder, 1);
    EXPECT_EQ(f.glyphs['A'].rightBorder, 5);
    EXPECT_EQ(f.glyphs['Z'].leftBorder, 1);  // blank: the borders of "A"
    EXPECT_EQ(f.glyphs['Z'].rightBorder, 5);
    // The name was passed in lower case and is kept in upper case.
    EXPECT_EQ(f.fileName, "X.FNT");
    // The reader hands its grid to the export, so the font is written back as read.
    EXPECT_EQ(s.exportOf(FontKind::GlypherFnt).width, 6);
    EXPECT_EQ(s.exportOf(FontKind::GlypherFnt).height, 8);
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(formatGlypherFnt(f, s, true, again).ok());
    EXPECT_TRUE(again == bytes);
}

TEST(GlypherFnt, BordersAreLimitedToTheGrid) {
    // W 18, one character 65 whose right border is 30.
    const std::vector<std::uint8_t> bytes = {'G', 'L', 18, 24, 65, 65, 0, 0,
                                             2,   30,  1,  2,  0,  0,  9, 9};
    StrokeFont f;
    FontSettings s;
    ASSERT_TRUE(parseGlypherFnt(f, bytes, "X", s).ok());
    EXPECT_EQ(f.glyphs['A'].leftBorder, 2);
    EXPECT_EQ(f.glyphs['A'].rightBorder, 18);
    EXPECT_EQ((*f.glyphs['A'].strokes)[0].points, (std::vector<StrokePoint>{{0, 0}, {9, 9}}));
}

TEST(GlypherFnt, BadFilesLeaveTheFontAlone) {
    struct Row {
        const char* what;
        std::vector<std::uint8_t> bytes;
        FontError error;
    };
    // The first row is one byte short of a header. In the fourth the only entry points to 9 while
    // the block area has 3 bytes. The last block announces 5 points but holds a single pair.
    const Row rows[] = {
        {"short header", {'G', 'L', 18, 24, 0}, FontError::CannotRead},
        {"grid width 0", {'G', 'L', 0, 24, 65, 65, 0, 0, 0, 18, 0}, FontError::BadFormat},
        {"grid height 0", {'G', 'L', 18, 0, 65, 65, 0, 0, 0, 18, 0}, FontError::BadFormat},
        {"offset past the end", {'G', 'L', 18, 24, 65, 65, 9, 0, 0, 18, 0}, FontError::BadFormat},
        {"points past the end",
         {'G', 'L', 18, 24, 65, 65, 0, 0, 0, 18, 1, 5, 1, 1},
         FontError::BadFormat},
    };
    const StrokeFont before = smallFont();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts from a fresh copy, so a change made by one row cannot affect the next.
        StrokeFont f = before;
        FontSettings s;
        EXPECT_EQ(parseGlypherFnt(f, r.bytes, "X", s).error, r.error);
        EXPECT_EQ(f.glyphs, before.glyphs);
        EXPECT_EQ(f.cellWidth, before.cellWidth);
    }
}

TEST(GlypherFnt, InsideAnotherFileAtAnOffset) {
    ScratchDir dir;
    const std::string path = dir.file("HOST.DAT");
    std::string host(5000, 'h');
    dir.write("HOST.DAT", host);
    StrokeFont f = smallFont();
    FontSettings s;
    // W6 and H8 keep the export at the cell size, so the strokes can be compared unscaled after
    // reading back.
    for (std::string_view key : {"O1000", "W6", "H8"}) {
        ASSERT_TRUE(applyOptionKey(key, Direction::Export, FontKind::GlypherFnt, s));
    }
    ASSERT_TRUE(writeGlypherFnt(f, path, s, true).ok());
    std::vector<std::uint8_t> font;
    ASSERT_TRUE(formatGlypherFnt(f, s, true, font).ok());

    const std::string now = dir.read("HOST.DAT");
    // The size stays 5000 because the font ends inside the host; the three checks below cover the
    // bytes before, within and after it.
    ASSERT_EQ(now.size(), 5000u);
    EXPECT_TRUE(now.substr(0, 1000) == host.substr(0, 1000));
    EXPECT_TRUE(now.substr(1000, font.size()) == stringOf(font));
    EXPECT_TRUE(now.substr(1000 + font.size()) == host.substr(1000 + font.size()));

    StrokeFont back;
    FontSettings in;
    // Import and export offsets are separate settings. Without this key the reader would start at
    // byte 0 and take the filler letters for a header.
    ASSERT_TRUE(applyOptionKey("O1000", Direction::Import, FontKind::GlypherFnt, in));
    ASSERT_TRUE(readGlypherFnt(back, path, in).ok());
    EXPECT_TRUE(testing::sameStrokes(back, f));
    EXPECT_EQ(back.cellWidth, 6);
}

TEST(GlypherFnt, NeverShortensAFile) {
    ScratchDir dir;
    const std::string path = dir.file("F.FNT");
    StrokeFont big = smallFont();
    // Giving every character a stroke makes this file longer than the export of an empty font.
    for (int c = 0; c < 256; ++c) {
        testing::addStroke(big.glyphs[static_cast<std::size_t>(c)],
                           {{0, 0}, {static_cast<std::uint8_t>(c), 1}});
    }
    FontSettings s;
    ASSERT_TRUE(writeGlypherFnt(big, path, s, true).ok());
    const auto bigSize = std::filesystem::file_size(path);
    StrokeFont empty;
    // The file exists now, so this write patches its start and the tail of the larger font stays
    // behind.
    ASSERT_TRUE(writeGlypherFnt(empty, path, s, true).ok());
    EXPECT_EQ(std::filesystem::file_size(path), bigSize);
    StrokeFont back;
    // Reading still works, since the new index refers only to the new blocks and the old tail is
    // not reached.
    ASSERT_TRUE(readGlypherFnt(back, path, s).ok());
    EXPECT_TRUE(testing::sameStrokes(back, empty));
    // No helper file may remain in the directory after the two writes.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"F.FNT"});
}

}  // namespace
}  // namespace pcad::font

namespace pcad::font {
namespace {

TEST(FontMemory, ShortageLeavesBlankGlyphsAndTheNewHeader) {
    StrokeFont source = testing::smallFont();
    FontSettings out;
    out.exportOf(FontKind::GlypherFnt).width = 6;
    out.exportOf(FontKind::GlypherFnt).height = 8;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(formatGlypherFnt(source, out, true, bytes).ok());

    StrokeFont f;  // 24 x 24
    FontSettings s;
    // The limit covers only the parse and is lifted before the checks, so that the rest of the
    // test can allocate freely.
    setAllocationLimit(3);
    const FontStatus st = parseGlypherFnt(f, bytes, "X.FNT", s);
    setAllocationLimit(-1);
    EXPECT_EQ(st.error, FontError::NoMemory);
    for (const Glyph& g : f.glyphs) {
        EXPECT_TRUE(isBlank(g));
    }
    EXPECT_EQ(f.cellWidth, 6);
    EXPECT_EQ(f.cellHeight, 8);
    EXPECT_EQ(f.fileName, "X.FNT");

    // The Gerber set reader the same way.
    testkit::ScratchDir dir;
    // The number in the file name is the character code: 65 is "A" and 66 is "B".
    dir.write("C65.GBR", "X0Y0D02*X1Y1D01*X2Y2D01*X3Y3D01*M02*");
    dir.write("C66.GBR", "X0Y0D02*X1Y1D01*M02*");
    StrokeFont g;
    setAllocationLimit(4);
    const FontStatus st2 = readGerberSet(g, dir.file("C.GBR"), s);
    setAllocationLimit(-1);
    EXPECT_EQ(st2.error, FontError::NoMemory);
    EXPECT_TRUE(isBlank(g.glyphs['A']));
    EXPECT_TRUE(isBlank(g.glyphs['B']));
    // As with the GLYPHER header, the cell size is taken even though the glyphs could not be kept.
    EXPECT_EQ(g.cellWidth, 128);
}

}  // namespace
}  // namespace pcad::font
