/*
 * Pins down the glyph table byte by byte and then checks that decoding restores it. The encoder
 * tests build a font on a small cell, encode it on the same grid so that coordinates pass
 * unchanged, and compare with tables worked out by hand; one test scales on purpose. The decoder
 * tests read encoded or handwritten tables and look at what must survive as well as at what
 * changes: glyphs outside the range, borders, and the whole font after damaged input.
 */
#include "fontlib/glyph_table.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace pcad::font {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The ASSERT macros leave only this helper when they fail; the calling test runs on with an
// incomplete glyph.
void addStroke(Glyph& g, std::initializer_list<StrokePoint> pts) {
    Stroke* s = appendStroke(g);
    ASSERT_NE(s, nullptr);
    for (StrokePoint p : pts) {
        ASSERT_TRUE(appendPoint(*s, p));
    }
}

// A font on an 8 x 8 cell; `first`..`last` tables are taken on the same grid.
StrokeFont smallFont() {
    // Cell and target grid are both 8, so scaling returns each coordinate as it is and the
    // expected bytes can show the points directly.
    StrokeFont f;
    f.cellWidth = 8;
    f.cellHeight = 8;
    for (Glyph& g : f.glyphs) {
        g.rightBorder = 8;
    }
    return f;
}

EncodeSettings on8(std::uint8_t first, std::uint8_t last) {
    EncodeSettings e;
    e.first = first;
    e.last = last;
    e.width = 8;
    e.height = 8;
    return e;
}

// On failure the returned vector is empty, since the encoder clears it.
Bytes encode(const StrokeFont& f, const EncodeSettings& e) {
    Bytes out;
    EXPECT_EQ(encodeGlyphTable(f, e, out), TableStatus::Ok);
    return out;
}

TEST(GlyphTableEncoder, CountedPackingDropsCollinearPointsButKeepsSpikes) {
    StrokeFont f = smallFont();
    addStroke(f.glyphs[65], {{0, 0}, {1, 1}, {2, 2}});
    addStroke(f.glyphs[65], {{0, 0}, {2, 2}, {0, 0}});
    addStroke(f.glyphs[65], {{0, 0}, {1, 1}});
    addStroke(f.glyphs[65], {{3, 3}});
    ASSERT_NE(appendStroke(f.glyphs[65]), nullptr);  // empty: never written
    // (2,2) stays as a corner, because (2,4) is not on the line that began at (0,0); both (1,1)
    // and the (2,4) between (2,2) and (2,6) go.
    addStroke(f.glyphs[65], {{0, 0}, {1, 1}, {1, 1}, {2, 2}, {2, 4}, {2, 6}});
    // clang-format off
    const Bytes expected = {
        0x00, 0x00,                          // index: one relative entry
        0x05,                                // five strokes with points
        0x02, 0, 0, 2, 2,                    // middle point dropped
        0x03, 0, 0, 2, 2, 0, 0,              // spike kept
        0x02, 0, 0, 1, 1,                    // two points stay
        0x01, 3, 3,                          // a dot
        0x03, 0, 0, 2, 2, 2, 6,              // repeats and runs dropped
    };
    // clang-format on
    EXPECT_EQ(encode(f, on8(65, 65)), expected);

    EncodeSettings unpacked = on8(65, 65);
    unpacked.packed = false;
    const Bytes all = encode(f, unpacked);
    // 2 index bytes, 1 stroke count, then 1 + 2 x points for each stroke: 7 for three points, 5
    // for two, 3 for the dot and 13 for six. The empty stroke adds nothing even without packing.
    ASSERT_EQ(all.size(), 2u + 1 + 7 + 7 + 5 + 3 + 13);
    EXPECT_EQ(all[3], 3);
}

TEST(GlyphTableEncoder, SharingNeedsSameStrokesAndBorders) {
    StrokeFont f = smallFont();
    for (int c : {'0', 'O', 'Q'}) {
        addStroke(f.glyphs[c], {{1, 0}, {1, 7}, {5, 7}});
        f.glyphs[c].leftBorder = 1;
    }
    ASSERT_NE(appendStroke(f.glyphs['O']), nullptr);  // empty strokes do not count
    f.glyphs['Q'].leftBorder = 2;                     // differs only in the left border
    ASSERT_NE(appendStroke(f.glyphs['R']), nullptr);  // empty strokes only: not blank
    // '1' .. 'N' and 'P' are blank.
    EncodeSettings e = on8('0', 'R');
    const Bytes noBorders = encode(f, e);
    // '0' is 48 and 'R' is 82, so there are 35 entries and the blocks begin at byte 70.
    const std::size_t n = 'R' - '0' + 1, s = 2 * n;
    auto entry = [](const Bytes& t, std::size_t c) {
        const std::size_t i = 2 * (c - '0');
        return t[i] | (t[i + 1] << 8);
    };
    // '0' block (8 bytes), '1' blank block (1 byte), 'R' block (1 byte).
    EXPECT_EQ(entry(noBorders, '0'), 0);
    EXPECT_EQ(entry(noBorders, 'O'), 0);
    EXPECT_EQ(entry(noBorders, 'Q'), 0);  // left border not written, not compared
    EXPECT_EQ(entry(noBorders, '1'), 8);
    EXPECT_EQ(entry(noBorders, 'P'), 8);
    EXPECT_EQ(entry(noBorders, 'R'), 9);
    // The blocks take 8 + 1 + 1 bytes. 'R' writes the same single 0 as a blank character but does
    // not share its block.
    EXPECT_EQ(noBorders.size(), s + 10);

    e.withBorders = true;
    const Bytes borders = encode(f, e);
    EXPECT_EQ(entry(borders, 'O'), 0);
    EXPECT_EQ(entry(borders, '1'), 10);  // '0' block: 1 0 + 8 bytes
    EXPECT_EQ(entry(borders, 'Q'), 13);  // own block after the blank one
    EXPECT_EQ(entry(borders, 'R'), 23);
    // Borders add 2 bytes to each block, and 'Q' now needs one of its own: 10 + 3 + 10 + 3 = 26.
    EXPECT_EQ(borders.size(), s + 26);
    const Bytes qBlock(borders.begin() + s + 13, borders.begin() + s + 23);
    EXPECT_EQ(qBlock, (Bytes{2, 8, 1, 3, 1, 0, 1, 7, 5, 7}));

    f.glyphs['O'].rightBorder = 7;  // the right border is compared also without borders
    e.withBorders = false;
    // 'O' no longer matches '0', whose block has offset 0.
    EXPECT_NE(entry(encode(f, e), 'O'), 0);
}

TEST(GlyphTableEncoder, UnpackedGivesEveryCharacterItsBlock) {
    StrokeFont f = smallFont();
    addStroke(f.glyphs[2], {{0, 0}, {1, 1}, {2, 2}});
    EncodeSettings e = on8(0, 3);
    // Without packing each blank character writes its own stroke count of 0, so the offsets run 0,
    // 1, 2. Character 2 then takes 8 bytes and moves the last block to 10, which the trailer
    // repeats.
    e.packed = false;
    e.withTrailer = true;
    e.wideIndex = true;
    // clang-format off
    const Bytes expected = {
        0, 0, 0, 0,  1, 0, 0, 0,  2, 0, 0, 0,  10, 0, 0, 0,  // entries of 4 bytes
        10, 0, 0, 0,                                         // trailer: last block
        0x00, 0x00, 0x01, 0x03, 0, 0, 1, 1, 2, 2, 0x00,
    };
    // clang-format on
    EXPECT_EQ(encode(f, e), expected);
}

TEST(GlyphTableEncoder, ScalesToTheTargetGrid) {
    StrokeFont f;  // 24 x 24
    addStroke(f.glyphs[65], {{3, 3}, {21, 12}, {24, 24}});
    f.glyphs[65].leftBorder = 3;
    f.glyphs[65].rightBorder = 21;
    EncodeSettings e;
    e.first = e.last = 65;
    e.width = 8;
    e.height = 16;
    e.withBorders = true;
    e.packed = false;
    // x * 8 / 24 and y * 16 / 24, halves to even: 1, 7, 8 and 2, 8, 16.
    EXPECT_EQ(encode(f, e), (Bytes{0, 0, 1, 7, 1, 3, 1, 2, 7, 8, 8, 16}));
}

// The offsets include the 6 index bytes. The blank block takes 4 bytes, so character 1 starts at
// 10; its 14 bytes (mark, two strokes of 4 and two end marks) put character 2 at 24.
TEST(GlyphTableEncoder, TerminatedLayout) {
    StrokeFont f = smallFont();
    addStroke(f.glyphs[1], {{0, 0}, {5, 5}});
    addStroke(f.glyphs[1], {{3, 3}});  // a dot is left out
    addStroke(f.glyphs[1], {{1, 1}, {2, 2}});
    addStroke(f.glyphs[2], {{4, 4}});
    f.glyphs[2].leftBorder = 1;
    f.glyphs[2].rightBorder = 6;
    EncodeSettings e = on8(0, 2);
    e.terminated = true;
    // clang-format off
    const Bytes expected = {
        6, 0, 10, 0, 24, 0,                  // absolute offsets
        0x00, 0x01, 0xFF, 0xFF,              // blank
        0x00, 0x01, 0, 0, 5, 5, 0xFF, 0xFE,  // two strokes, the dot left out
        1, 1, 2, 2, 0xFF, 0xFF,
        0x00, 0x01, 0xFF, 0xFF,              // dot only
    };
    // clang-format on
    EXPECT_EQ(encode(f, e), expected);
    e.withBorders = true;
    const Bytes b = encode(f, e);
    // Even with nothing to draw, the borders stand between the mark and the closing FF FF.
    EXPECT_EQ(Bytes(b.end() - 6, b.end()), (Bytes{0x00, 0x01, 1, 6, 0xFF, 0xFF}));
}

TEST(GlyphTableEncoder, LongStrokesAreSplitSoEveryCountFitsItsByte) {
    StrokeFont f;
    // The cell matches the 255 target grid, so the points survive unchanged and can be compared
    // after decoding.
    f.cellWidth = f.cellHeight = 255;
    Stroke* s = appendStroke(f.glyphs[0]);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 300; ++i) {  // a zigzag: no point lies on a line
        ASSERT_TRUE(appendPoint(
            *s, {static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>((i % 2) * 9)}));
    }
    EncodeSettings e;
    e.first = e.last = 0;
    e.width = e.height = 255;
    const Bytes t = encode(f, e);
    // Index, stroke count, then a piece of 255 points (1 + 510 bytes) and one of 46 (1 + 92). 255
    // + 46 is 301, one more than the 300 points, because the joint is stored twice.
    ASSERT_EQ(t.size(), 2u + 1 + 1 + 510 + 1 + 92);
    EXPECT_EQ(t[2], 2);
    EXPECT_EQ(t[3], 255);
    EXPECT_EQ(t[4 + 510], 46);
    // The second piece starts where the first ended.
    EXPECT_EQ(t[4 + 508], t[4 + 511]);
    EXPECT_EQ(t[4 + 509], t[4 + 512]);

    StrokeFont back;
    DecodeSettings d;
    d.first = d.last = 0;
    ASSERT_EQ(decodeGlyphTable(back, t, d), TableStatus::Ok);
    std::vector<StrokePoint> joined = (*back.glyphs[0].strokes)[0].points;
    const auto& second = (*back.glyphs[0].strokes)[1].points;
    // The first point of the second piece repeats the last of the first, so it is skipped when the
    // pieces are joined.
    joined.insert(joined.end(), second.begin() + 1, second.end());
    EXPECT_EQ(joined, s->points);
}

// Each glyph is a horizontal line at its own height, so no two can share a block and only the
// dropping of points brings the table under the limit.
TEST(GlyphTableEncoder, OverTheBufferIsASizeError) {
    StrokeFont f;
    for (int c = 0; c < 256; ++c) {
        Stroke* s = appendStroke(f.glyphs[c]);
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < 70; ++i) {
            ASSERT_TRUE(
                appendPoint(*s, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(c)}));
        }
    }
    EncodeSettings e;  // 256 x (1 + 1 + 140) + 512 = 36864 bytes unpacked
    e.packed = false;
    // The old contents show that a failed call empties the vector and does not merely leave it
    // alone.
    Bytes out = {1, 2, 3};
    EXPECT_EQ(encodeGlyphTable(f, e, out), TableStatus::TooLarge);
    EXPECT_TRUE(out.empty());
    e.packed = true;  // collinear points dropped: 256 x 6 + 512
    EXPECT_EQ(encodeGlyphTable(f, e, out), TableStatus::Ok);
    // Two end points remain per line: 256 x (1 + 1 + 4) = 1536, plus 512 for the index. A capacity
    // of 2047 is then one byte short.
    EXPECT_EQ(out.size(), 2048u);
    e.capacity = 2047;
    EXPECT_EQ(encodeGlyphTable(f, e, out), TableStatus::TooLarge);
}

TEST(GlyphTableDecoder, RoundTripWithBordersAndWideIndex) {
    StrokeFont f = smallFont();
    addStroke(f.glyphs[33], {{0, 0}, {7, 7}});
    addStroke(f.glyphs[33], {{4, 1}});
    f.glyphs[33].leftBorder = 1;
    f.glyphs[33].rightBorder = 7;
    addStroke(f.glyphs[35], {{2, 2}, {3, 5}, {6, 2}});
    // 36 has the same strokes and borders as 35, so both entries lead to one block; decoding must
    // still give each character its own full glyph.
    addStroke(f.glyphs[36], {{2, 2}, {3, 5}, {6, 2}});
    EncodeSettings e = on8(32, 40);
    e.withBorders = true;
    e.wideIndex = true;
    const Bytes t = encode(f, e);

    StrokeFont back;
    addStroke(back.glyphs[200], {{9, 9}});  // anything outside the range ends blank
    back.glyphs[200].leftBorder = 5;
    DecodeSettings d;
    d.first = 32;
    d.last = 40;
    d.entryWidth = 4;
    d.withBorders = true;
    // The decoder settings must repeat those of the encoder; the table does not record its range,
    // entry width or borders.
    ASSERT_EQ(decodeGlyphTable(back, t, d), TableStatus::Ok);
    for (int c = 32; c <= 40; ++c) {
        EXPECT_EQ(back.glyphs[c], f.glyphs[c]) << c;
    }
    EXPECT_TRUE(isBlank(back.glyphs[200]));
    // The strokes outside the range are dropped, but the borders are carried over.
    EXPECT_EQ(back.glyphs[200].leftBorder, 5);
}

TEST(GlyphTableDecoder, AbsoluteCountedSkipsDotsAndMissingCharacters) {
    // Index of 3 entries at absolute offsets; 'no glyph' for the second.
    const Bytes t = {6, 0, 0x9D, 0xFF, 6, 0,  //
                     2, 1, 4,    4,    2, 1, 1, 3, 3};
    StrokeFont f;
    DecodeSettings d;
    d.first = 10;
    d.last = 12;
    d.absolute = true;
    ASSERT_EQ(decodeGlyphTable(f, t, d), TableStatus::Ok);
    EXPECT_TRUE(isBlank(f.glyphs[11]));
    ASSERT_FALSE(isBlank(f.glyphs[10]));
    EXPECT_EQ(*f.glyphs[10].strokes, (std::vector<Stroke>{{{{1, 1}, {3, 3}}}}));
    EXPECT_EQ(f.glyphs[12], f.glyphs[10]);

    d.absolute = false;  // relative: the offsets lead past the bytes
    // Offset 6 now means 6 + 6 = 12, where the bytes 1 3 promise a stroke of three points but only
    // one byte is left.
    EXPECT_EQ(decodeGlyphTable(f, t, d), TableStatus::BadFormat);
}

TEST(GlyphTableDecoder, TerminatedRoundTrip) {
    StrokeFont f;
    f.cellWidth = f.cellHeight = 128;
    addStroke(f.glyphs['A'], {{0, 0}, {64, 120}, {128, 0}});
    addStroke(f.glyphs['A'], {{30, 50}, {98, 50}});
    f.glyphs['A'].rightBorder = 128;
    addStroke(f.glyphs['B'], {{7, 7}});
    f.glyphs['B'].leftBorder = 3;
    EncodeSettings e;
    e.first = 0;
    e.last = 127;
    e.width = e.height = 128;
    e.terminated = true;
    e.withBorders = true;
    const Bytes t = encode(f, e);

    StrokeFont back;
    DecodeSettings d;
    d.first = 0;
    d.last = 127;
    d.terminated = true;
    d.withBorders = true;
    ASSERT_EQ(decodeGlyphTable(back, t, d), TableStatus::Ok);
    // No inner point lies on a line and the grid equals the cell, so neither packing nor scaling
    // changes "A".
    EXPECT_EQ(back.glyphs['A'], f.glyphs['A']);
    EXPECT_TRUE(isBlank(back.glyphs['B']));  // the dot is lost
    // The border is stored in the block itself, so it survives although the only stroke does not.
    EXPECT_EQ(back.glyphs['B'].leftBorder, 3);
    EXPECT_TRUE(isBlank(back.glyphs['C']));

    Bytes b = {1, 2, 3, 4, 5};
    // Starting at 1 swaps the pairs 2 3 and 4 5.
    swapWordBytes(b, 1);
    EXPECT_EQ(b, (Bytes{1, 3, 2, 5, 4}));
}

TEST(GlyphTableDecoder, AnythingPastTheBytesIsAFormatErrorAndChangesNothing) {
    struct Case {
        const char* what;
        DecodeSettings settings;
        Bytes bytes;
    };
    DecodeSettings counted;
    counted.first = 0;
    counted.last = 1;
    DecodeSettings bordered = counted;
    bordered.withBorders = true;
    DecodeSettings wide = counted;
    wide.entryWidth = 4;
    DecodeSettings term = counted;
    term.terminated = true;
    // The font has two characters, so narrow blocks start at 4. In "points cut" two points need 4
    // bytes and 3 are there; in "stroke count past the end" the first character is read as blank
    // and the second starts exactly at the end. In "no end mark" FF FE closes a stroke, but the
    // glyph still needs FF FF.
    const Case cases[] = {
        {"index cut", counted, {0, 0, 1}},
        {"wide index cut", wide, {0, 0, 0, 0, 1, 0}},
        {"offset past the end", counted, {0, 0, 9, 0, 0}},
        {"stroke count past the end", counted, {0, 0, 1, 0, 0}},
        {"point count missing", counted, {0, 0, 0, 0, 1}},
        {"points cut", counted, {0, 0, 0, 0, 1, 2, 1, 1, 2}},
        {"borders cut", bordered, {0, 0, 0, 0, 1}},
        {"offset at the very end", counted, {4, 0, 4, 0}},
        {"no end mark", term, {4, 0, 4, 0, 0, 1, 1, 1, 2, 2, 0xFF, 0xFE}},
        {"mark cut", term, {4, 0, 4, 0, 0}},
        {"empty", counted, {}},
    };
    for (const Case& c : cases) {
        StrokeFont f;
        // Character 0 is inside the decoded range, so a decoder that stored glyphs as it went
        // would change it before the error appears.
        addStroke(f.glyphs[0], {{1, 2}, {3, 4}});
        f.glyphs[0].leftBorder = 7;
        const StrokeFont before = f;
        EXPECT_EQ(decodeGlyphTable(f, c.bytes, c.settings), TableStatus::BadFormat) << c.what;
        EXPECT_EQ(f.glyphs, before.glyphs) << c.what;
    }
}

TEST(GlyphTableDecoder, MemoryShortageLeavesEveryGlyphBlank) {
    StrokeFont f = smallFont();
    addStroke(f.glyphs[1], {{0, 0}, {7, 7}});
    addStroke(f.glyphs[2], {{1, 0}, {5, 7}});
    // The table is made before the limit is set, so that only the decoder runs short.
    const Bytes t = encode(f, on8(0, 3));
    StrokeFont back;
    addStroke(back.glyphs[100], {{1, 1}});
    back.glyphs[1].leftBorder = 4;
    setAllocationLimit(4);  // the second glyph's last point fails
    const TableStatus s = decodeGlyphTable(back, t, DecodeSettings{.first = 0, .last = 3});
    // The limit outlives the call, so it is reset before the checks, which would otherwise run
    // under it.
    setAllocationLimit(-1);
    EXPECT_EQ(s, TableStatus::OutOfMemory);
    for (const Glyph& g : back.glyphs) {
        // This covers character 1, which lies before the failure, and character 100, which the
        // table does not contain.
        EXPECT_TRUE(isBlank(g));
    }
    EXPECT_EQ(back.glyphs[1].leftBorder, 4);
}

}  // namespace
}  // namespace pcad::font
