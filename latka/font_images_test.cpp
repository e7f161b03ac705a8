/*
 * Checks the font images built into latka, and the two steps behind them, parseGlyphText and
 * buildModifiedTable. Stock and modified tables are decoded by the same helper and compared glyph
 * by glyph, with the Cyrillic glyph file telling where they may differ. The tests of building and
 * parsing also feed in faulty input and look at the error text as well as the result.
 */
#include "latka/font_images.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "latka/font_table.h"
#include "latka/glyph_text.h"
#include "platform/testkit/testkit.h"

namespace pcad::latka {
namespace {

// A fatal ASSERT needs a function that returns void, so a parse failure is only recorded here; the
// callers that depend on the count check it themselves.
std::vector<GlyphLine> cyrillicGlyphs() {
    std::vector<GlyphLine> lines;
    std::string error;
    EXPECT_TRUE(parseGlyphText(
        testkit::readFile(std::string(PCAD_SOURCE_DIR) + "/latka/images/cyrillic_glyphs.txt"),
        lines, error))
        << error;
    return lines;
}

// Each table is decoded into a freshly reset font, so a difference between two results comes from
// the table bytes and not from leftover state.
font::StrokeFont decoded(std::string_view bytes, FontTable table) {
    font::StrokeFont f;
    resetToTableFont(f);
    std::vector<std::uint8_t> v(bytes.begin(), bytes.end());
    EXPECT_EQ(decodeFontTable(v, table, f), font::TableStatus::Ok);
    return f;
}

TEST(FontImages, StockImagesAreTheProjectFilesAndModifiedOnesHaveTheirLengths) {
    const FontImages& images = fontImages();
    const std::string dir = std::string(PCAD_SOURCE_DIR) + "/latka/images/";
    EXPECT_EQ(images.stock8x, testkit::readFile(dir + "stock8x.tab"));
    EXPECT_EQ(images.stockWinplot, testkit::readFile(dir + "stockwinplot.tab"));
    // The modified tables are 47 and 46 bytes shorter than the stock ones, within the limit that
    // buildModifiedTable sets.
    EXPECT_EQ(images.stock8x.size(), 2025u);
    EXPECT_EQ(images.modified8x.size(), 1978u);
    EXPECT_EQ(images.stockWinplot.size(), 1822u);
    EXPECT_EQ(images.modifiedWinplot.size(), 1776u);
    // The check tells the two apart by the first bytes of the modified one.
    EXPECT_NE(images.stock8x.substr(0, 1978), images.modified8x);
    // The stock table is cut to the modified one's length; otherwise the sizes alone would make
    // the two unequal and the test would prove nothing.
    EXPECT_NE(images.stockWinplot.substr(0, 1776), images.modifiedWinplot);
}

TEST(FontImages, ModifiedImagesDifferFromStockOnlyInTheCyrillicGlyphs) {
    const std::vector<GlyphLine> glyphs = cyrillicGlyphs();
    ASSERT_EQ(glyphs.size(), 27u);  // D and 97..122
    std::set<int> changed;
    for (const GlyphLine& g : glyphs) {
        changed.insert(g.code);
    }
    for (FontTable table : {FontTable::Pcad8x, FontTable::Winplot}) {
        SCOPED_TRACE(tableTag(table));
        const font::StrokeFont stock = decoded(fontImages().stock(table), table);
        const font::StrokeFont modified = decoded(fontImages().modified(table), table);
        for (int c = kFirstChar; c <= kLastChar; ++c) {
            if (changed.count(c) == 0) {
                EXPECT_EQ(modified.glyphs[c], stock.glyphs[c]) << "character " << c;
            }
        }
        // Each line is expected in both tables, whatever its tag. The last check makes sure that
        // it really replaces the stock glyph, which the loop above cannot show because it skips
        // these codes.
        for (const GlyphLine& g : glyphs) {
            ASSERT_TRUE(modified.glyphs[g.code].strokes.has_value()) << g.code;
            EXPECT_EQ(*modified.glyphs[g.code].strokes, g.strokes) << "character " << g.code;
            EXPECT_NE(modified.glyphs[g.code], stock.glyphs[g.code]) << "character " << g.code;
        }
        // 4-byte entries of the 8.x table have their upper bytes 0.
        if (table == FontTable::Pcad8x) {
            const std::string_view m = fontImages().modified8x;
            // The index has one entry for each of the characters 32..132. That of D (68) is i = 36
            // and starts at byte 144, so bytes 146 and 147 must be 0. Offsets within 1978 bytes
            // fit the lower two bytes.
            for (int i = 0; i <= kLastChar - kFirstChar; ++i) {
                EXPECT_EQ(m[4 * i + 2], 0);
                EXPECT_EQ(m[4 * i + 3], 0);
            }
        }
    }
}

TEST(FontImages, BuildingRefusesStockTablesThatCannotBeRight) {
    const std::vector<GlyphLine> glyphs = cyrillicGlyphs();
    std::vector<std::uint8_t> out;
    std::string error;
    const std::string_view s = fontImages().stock8x;
    std::vector<std::uint8_t> stock(s.begin(), s.end());

    ASSERT_TRUE(buildModifiedTable(stock, FontTable::Pcad8x, glyphs, out, error)) << error;
    EXPECT_EQ(std::string(out.begin(), out.end()), fontImages().modified8x);

    // The 8.x table is not a WINPLOT table: the length is wrong.
    EXPECT_FALSE(buildModifiedTable(stock, FontTable::Winplot, glyphs, out, error));
    // The successful build above had filled out, so this shows that a refusal clears it and does
    // not merely leave it alone.
    EXPECT_TRUE(out.empty());
    // An index entry that points past the table.
    std::vector<std::uint8_t> broken = stock;
    // The low two bytes now read 65535, far beyond the 2025 bytes of the table. The length is
    // unchanged, so the size check passes and decoding has to refuse it.
    broken[0] = 0xFF;
    broken[1] = 0xFF;
    EXPECT_FALSE(buildModifiedTable(broken, FontTable::Pcad8x, glyphs, out, error));
    EXPECT_NE(error.find("not a glyph table"), std::string::npos);
    // A table (padded to its length) whose Cyrillic places are blank while
    // every other character is a zigzag of seven points: the Cyrillic glyphs
    // do not fit in its place.
    font::StrokeFont f;
    resetToTableFont(f);
    // The first character stays blank as well, which leaves 100 - 27 = 73 zigzags. Using c as the
    // x of the odd points makes each one different: character 33 runs (0,0), (33,1), (0,2) and so
    // on.
    for (int c = kFirstChar + 1; c <= kLastChar; ++c) {
        if (c == 68 || (c >= 97 && c <= 122)) {
            continue;
        }
        font::Stroke zigzag;
        for (std::uint8_t y = 0; y < 7; ++y) {
            zigzag.points.push_back({static_cast<std::uint8_t>(y % 2 ? c : 0), y});
        }
        f.glyphs[c].strokes = std::vector<font::Stroke>{zigzag};
    }
    std::vector<std::uint8_t> crowded;
    ASSERT_EQ(encodeFontTable(f, FontTable::Pcad8x, crowded), font::TableStatus::Ok);
    ASSERT_LT(crowded.size(), 2025u);
    // Padding gets the table past the length check, so that the refusal comes from the size of the
    // result. The ASSERT_LT before it ensures that resize adds bytes and cuts none.
    crowded.resize(2025, 0);
    EXPECT_FALSE(buildModifiedTable(crowded, FontTable::Pcad8x, glyphs, out, error));
    EXPECT_NE(error.find("more than the stock table"), std::string::npos) << error;
    EXPECT_TRUE(out.empty());
}

TEST(GlyphText, ReadsCodesLabelsStrokesTagsAndRefusesFaults) {
    std::vector<GlyphLine> lines;
    std::string error;
    // Five glyph-file lines give four entries, as the comment is skipped. They also cover a CR LF
    // ending, a label that is itself a colon, and a character without strokes.
    ASSERT_TRUE(
        parseGlyphText("# comment\n"
                       "35 #:  1,2 1,8 | 3,8 3,2\r\n"
                       "58 ::  2,6\n"
                       "32 space:\n"
                       "winplot 110 n: 0,6 0,2 0,5 1,10\n",
                       lines, error))
        << error;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].code, 35);
    ASSERT_EQ(lines[0].strokes.size(), 2u);
    EXPECT_EQ(lines[0].strokes[1].points, (std::vector<font::StrokePoint>{{3, 8}, {3, 2}}));
    EXPECT_EQ(lines[1].strokes[0].points, (std::vector<font::StrokePoint>{{2, 6}}));
    EXPECT_TRUE(lines[2].strokes.empty());
    EXPECT_EQ(lines[3].tag, "winplot");
    EXPECT_EQ(lines[3].strokes[0].points.back(), (font::StrokePoint{1, 10}));

    font::StrokeFont f;
    // Lines without a tag apply to every table, so 35 is set by this first call, while 110 has to
    // wait for the call with its own tag.
    applyGlyphLines(lines, "pcad8x", f);
    EXPECT_FALSE(f.glyphs[110].strokes.has_value());  // tagged for WINPLOT only
    EXPECT_TRUE(f.glyphs[35].strokes.has_value());
    applyGlyphLines(lines, "winplot", f);
    EXPECT_TRUE(f.glyphs[110].strokes.has_value());

    const char* bad[] = {
        "x: 1,2\n",                // no code
        "300 x: 1,2\n",            // code out of range
        "65 A 0,2 0,8\n",          // no label ending with ":"
        "65 A: 0,2 0,\n",          // half a point
        "65 A: 0,2 | | 4,2\n",     // empty stroke
        "65 A: 0,256\n",           // coordinate out of range
        "65 A: 0,2\n65 B: 1,1\n",  // the same character twice
    };
    for (const char* text : bad) {
        // Both are emptied for each text, or an earlier message could satisfy the check that the
        // error begins with "line ".
        lines.clear();
        error.clear();
        EXPECT_FALSE(parseGlyphText(text, lines, error)) << text;
        EXPECT_EQ(error.rfind("line ", 0), 0u) << text;
    }
}

}  // namespace
}  // namespace pcad::latka
