/*
 * Checks the FNT text format in both directions, mostly on strings in memory; only the last test
 * goes through files. kSmallAB is the common reference: it is the exact output expected for "A"
 * and "B" of smallFont, the input that the loosely written file must equal, and the text from
 * which the damaged files are made. Round trips also format the font again after reading it, which
 * shows that the settings taken over by the import lead to the same text.
 */
#include "fontlib/fnt_file.h"

#include <gtest/gtest.h>

#include "fontlib/fixtures_for_tests.h"
#include "platform/testkit/testkit.h"

namespace pcad::font {
namespace {

using testing::smallFont;

// Sets only the range; width and height stay unset, so the box follows the cell of the font.
FontSettings range(int first, int last) {
    FontSettings s;
    s.exportOf(FontKind::Pcad8Fnt).first = static_cast<std::uint8_t>(first);
    s.exportOf(FontKind::Pcad8Fnt).last = static_cast<std::uint8_t>(last);
    return s;
}

// y is counted from the top: the foot of "A" at y = 2 in a cell 8 high appears as 6. "A" takes 13
// bytes and "B" 1 + 1 + 6 = 8, so "B" starts at 13, and with the two trailer bytes there are 23
// elements.
const char kSmallAB[] =
    "/*\r\n"
    " **\r\n"
    " ** OUT.FNT\r\n"
    " **\r\n"
    " */\r\n"
    "8       /* character box height */\r\n"
    "6       /* character box width */\r\n"
    "65      /* starting font */\r\n"
    "66      /* ending font */\r\n"
    "                 0,     /* 'A' ASCII 0x41 */\r\n"
    "                13,     /* 'B' ASCII 0x42 */\r\n"
    "                23,     /* Number of elements in table */\r\n"
    "/* 'A' ASCII 0x41 */\r\n"
    "               2,\r\n"
    "               3, 0,6, 3,0, 6,6,\r\n"
    "               2, 1,4, 5,4,\r\n"
    "/* 'B' ASCII 0x42 */\r\n"
    "               1,\r\n"
    "               3, 0,6, 0,0, 4,0,\r\n";

TEST(PcadFnt, WritesTheExactLayout) {
    std::string text;
    // The name has a directory and small letters, while the title expects OUT.FNT.
    ASSERT_TRUE(formatPcadFnt(smallFont(), "dir/out.fnt", range(65, 66), text).ok());
    EXPECT_EQ(text, kSmallAB);
}

TEST(PcadFnt, ScalesToTheBoxOnce) {
    FontSettings s = range(65, 65);
    ASSERT_TRUE(applyOptionKey("W12", Direction::Export, FontKind::Pcad8Fnt, s));
    ASSERT_TRUE(applyOptionKey("H16", Direction::Export, FontKind::Pcad8Fnt, s));
    std::string text;
    ASSERT_TRUE(formatPcadFnt(smallFont(), "OUT.FNT", s, text).ok());
    EXPECT_NE(text.find("16      /* character box height */\r\n12      /* character box width */"),
              std::string::npos);
    // Offsets and counts stay those of the font's own table.
    EXPECT_NE(text.find("               3, 0,12, 6,0, 12,12,\r\n               2, 2,8, 10,8,\r\n"),
              std::string::npos);
}

TEST(PcadFnt, RoundTripKeepsBoxRangeAndPoints) {
    StrokeFont source = smallFont();
    testing::addStroke(source.glyphs[200], {{0, 0}, {6, 8}, {0, 8}});
    // Set to something other than the cell width, so that the 6 found after reading must come from
    // the import and not from the file.
    source.glyphs[200].rightBorder = 3;
    std::string text;
    ASSERT_TRUE(formatPcadFnt(source, "OUT.FNT", FontSettings(), text).ok());

    StrokeFont f;
    FontSettings s;
    ASSERT_TRUE(parsePcadFnt(f, text, "out.fnt", s).ok());
    EXPECT_EQ(f.cellWidth, 6);
    EXPECT_EQ(f.cellHeight, 8);
    EXPECT_TRUE(testing::sameStrokes(f, source));
    EXPECT_EQ(f.glyphs[200].rightBorder, 6);  // borders are not kept by this kind
    EXPECT_EQ(f.fileName, "OUT.FNT");
    EXPECT_EQ(f.baseline, 2);
    EXPECT_EQ(s.exportOf(FontKind::Pcad8Fnt).width, 6);
    EXPECT_EQ(s.exportOf(FontKind::Pcad8Fnt).height, 8);

    // Written back without keys: the same file.
    std::string again;
    ASSERT_TRUE(formatPcadFnt(f, "OUT.FNT", s, again).ok());
    EXPECT_TRUE(again == text);
}

TEST(PcadFnt, LongStrokesWrapAndReadBack) {
    // Strokes whose points would pass the reader's 255-character lines, on a
    // grid of three-digit coordinates; y below 0 once flipped.
    StrokeFont source;
    source.cellWidth = 250;
    source.cellHeight = 200;
    // The strokes of 30 and 31 points just need a second line: 27 points bring the first to 247
    // characters, and the next, with 9 more, would pass 255.
    for (int n : {30, 31, 255}) {
        Stroke* st = appendStroke(source.glyphs[static_cast<std::size_t>(n == 255 ? 200 : n)]);
        for (int k = 0; k < n; ++k) {
            // Every second y is 255, above the cell of 200. It is written as 200 - 255 = -55 and
            // must come back as 200 + 55 = 255.
            appendPoint(*st, {static_cast<std::uint8_t>(100 + (k * 7) % 150),
                              static_cast<std::uint8_t>(k % 2 ? 255 : 100 + k % 100)});
        }
    }
    std::string text;
    ASSERT_TRUE(formatPcadFnt(source, "OUT.FNT", FontSettings(), text).ok());
    std::size_t lines = 0;
    std::size_t continued = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string_view line(text.data() + at, end - at);
        EXPECT_LE(line.size(), 255u) << lines;
        // A continued line starts with 17 blanks of indent and the blank before its point. Offset
        // lines have at most 17 blanks before a digit, so they are not counted.
        continued += line.starts_with(std::string(17, ' ') + " ") ? 1 : 0;
        ++lines;
        at = end + 2;
    }
    EXPECT_GE(continued, 10u);  // the 255 points alone need several lines

    StrokeFont back;
    FontSettings s;
    ASSERT_TRUE(parsePcadFnt(back, text, "OUT.FNT", s).ok());
    EXPECT_TRUE(testing::sameStrokes(back, source, 1, 254));
    std::string again;
    ASSERT_TRUE(formatPcadFnt(back, "OUT.FNT", s, again).ok());
    EXPECT_TRUE(again == text);
}

TEST(PcadFnt, TolerantReader) {
    // Empty lines, comments across lines, values on shared lines and wrong
    // offsets read like the written form.
    const std::string loose =
        "/* a font\r\n   over lines */ 8 /* h */\n\n 6\r\n65\r\n  66  \r\n"
        "999, 5, 7,\r\n"
        "/* A */ 2, 3, 0,6, 3,0, 6,6, /* second\n stroke */ 2, 1,4,\r\n5,4,\r\n"
        "1,\t3, 0,6, 0,0, 4,0\r\n";
    StrokeFont a;
    StrokeFont b;
    FontSettings s;
    ASSERT_TRUE(parsePcadFnt(a, loose, "A", s).ok());
    ASSERT_TRUE(parsePcadFnt(b, kSmallAB, "B", s).ok());
    EXPECT_TRUE(testing::sameStrokes(a, b));
    EXPECT_TRUE(testing::sameStrokes(a, smallFont(), 65, 66));
}

TEST(PcadFnt, BadFilesLeaveTheFontAlone) {
    const std::string good(kSmallAB);
    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string t = good;
        // Replaces the first match. If the reference text changed and the pattern were gone,
        // replace would throw instead of testing an undamaged file.
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Row {
        const char* what;
        std::string text;
        FontError error;
    };
    // Cutting 10 characters leaves "3, 0,6, 0" at the end, so the second point of "B" has an x but
    // no y.
    const Row rows[] = {
        {"header value with a comma", replaced("8       /*", "8,      /*"), FontError::BadFormat},
        {"not a number", replaced("3, 0,6, 0,0", "3, 0,6, x,0"), FontError::BadFormat},
        {"over 16 bits", replaced("3, 0,6, 0,0", "3, 0,6, 40000,0"), FontError::BadFormat},
        {"grid of 0", replaced("6       /* character box width", "0       /*"),
         FontError::BadFormat},
        {"last below first", replaced("66      /* ending", "64      /*"), FontError::BadFormat},
        {"data end inside a glyph", good.substr(0, good.size() - 10), FontError::BadFormat},
        {"nothing but a comment", "/* empty */\r\n", FontError::BadFormat},
    };
    const StrokeFont before = smallFont();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        StrokeFont f = before;
        FontSettings s;
        EXPECT_EQ(parsePcadFnt(f, r.text, "X", s).error, r.error);
        EXPECT_EQ(f.glyphs, before.glyphs);
        EXPECT_EQ(f.cellWidth, 6);
        // The export size must not be taken from a refused file either.
        EXPECT_EQ(s.exportOf(FontKind::Pcad8Fnt), defaultSettings(FontKind::Pcad8Fnt));
    }
}

TEST(PcadFnt, TableBeyondTheBufferIsAMemoryShortage) {
    // 256 glyphs of one 63-point stroke: 256 x 128 = 32768 table bytes.
    std::string text = "8\r\n6\r\n0\r\n255\r\n";
    // 256 offsets and the count line, which the reader skips.
    for (int i = 0; i < 257; ++i) {
        text += "0,\r\n";
    }
    for (int c = 0; c < 256; ++c) {
        // Each line has 321 characters, so the reader cuts it after 255, between a 1 and its
        // comma. The lone comma left on the next line is dropped and the number of values stays
        // right.
        text += "1, 63,";
        for (int p = 0; p < 63; ++p) {
            text += " 1,1,";
        }
        text += "\r\n";
    }
    StrokeFont f = smallFont();
    FontSettings s;
    // With 512 index bytes, 246 glyphs fill exactly 32000 bytes and the 247th passes the limit.
    EXPECT_EQ(parsePcadFnt(f, text, "X", s).error, FontError::NoMemory);
    EXPECT_EQ(f.glyphs, smallFont().glyphs);
}

TEST(PcadFnt, Descriptions) {
    EXPECT_EQ(characterDescription(65), "'A'");
    EXPECT_EQ(characterDescription(32), "' '");
    EXPECT_EQ(characterDescription(129), "Up Arrow    ");
    EXPECT_EQ(characterDescription(130), "Down Arrow  ");
    EXPECT_EQ(characterDescription(135), "Horiz Cursor");
    // Includes 127, 128 and 136, the codes right beside the described ranges.
    for (int c : {0, 31, 127, 128, 136, 200, 255}) {
        EXPECT_EQ(characterDescription(static_cast<std::uint8_t>(c)), "UNPRINTABLE ") << c;
    }
}

TEST(PcadFnt, FileWriteAndRead) {
    testkit::ScratchDir dir;
    StrokeFont f = smallFont();
    f.modified = true;
    ASSERT_TRUE(writePcadFnt(f, dir.file("out.fnt"), range(65, 66)).ok());
    EXPECT_FALSE(f.modified);
    // The title names the file upper-cased, without its directory.
    EXPECT_EQ(dir.read("out.fnt"), kSmallAB);
    StrokeFont back;
    FontSettings s;
    // The file was written as out.fnt, so it must be found whatever the case of the name.
    ASSERT_TRUE(readPcadFnt(back, dir.file("OUT.FNT"), s).ok());
    EXPECT_TRUE(testing::sameStrokes(back, f, 65, 66));
    // "-" lies outside 65..66 and was never written.
    EXPECT_TRUE(isBlank(back.glyphs['-']));
    EXPECT_EQ(readPcadFnt(back, dir.file("none.fnt"), s).error, FontError::CannotRead);
    EXPECT_EQ(writePcadFnt(f, dir.file("no/such/dir.fnt"), s).error, FontError::CannotWrite);
    // The failed write left nothing behind, and the file keeps its name in small letters.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"out.fnt"});
}

}  // namespace
}  // namespace pcad::font
