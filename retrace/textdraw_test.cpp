/*
 * Checks how plot texts become line elements, first in parts and then through a whole pass. The
 * slot and aperture tests call the choosing and converting functions directly, on tables in memory
 * or on files in a scratch directory. The drawing tests write a small font and a plot, let
 * processPlotFile replace the texts and compare the result byte for byte. The expected bytes
 * depend on the font grid, the two apertures and the slot settings of drawWithFont together.
 */
#include "retrace/textdraw.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/cp866.h"
#include "fontlib/glypher_file.h"
#include "fontlib/model.h"
#include "platform/testkit/testkit.h"
#include "retrace/pass.h"
#include "retrace/plt_builder.h"

namespace pcad::retrace {
namespace {

using namespace test;
using testkit::ScratchDir;

// Ranges go to slots 1, 2, 3 and so on in list order, with made-up names because chooseSlot passes
// over unnamed slots. Each slot is edited as a copy and takes effect only through setSlot.
SettingsBlock withSlots(std::initializer_list<std::pair<long double, long double>> ranges) {
    SettingsBlock b = SettingsBlock::defaults();
    int i = 1;
    for (auto [lo, hi] : ranges) {
        FontSlot s = b.slot(i);
        s.name = "F" + std::to_string(i);
        s.smallest = Real48::fromLongDouble(lo);
        s.largest = Real48::fromLongDouble(hi);
        b.setSlot(i++, s);
    }
    return b;
}

TEST(TextSlots, ChoiceBySizeWithThreeDecimals) {
    SettingsBlock one = withSlots({{0, 50}});
    const long double f = textSizeFactor(4, true, 'R', 'M');  // 0.01 mm per plot unit
    EXPECT_EQ(chooseSlot(one, 250 * f), 1);
    EXPECT_EQ(chooseSlot(one, 5000 * f), 1);  // 50 mm exactly
    EXPECT_EQ(chooseSlot(one, 5001 * f), 0);
    // The bound is compared as three-decimal text: 50.0004 becomes 50.000, equal to the upper
    // bound, while 50.0006 becomes 50.001 and lies outside.
    EXPECT_EQ(chooseSlot(one, 50.0004L), 1);
    EXPECT_EQ(chooseSlot(one, 50.0006L), 0);
    EXPECT_EQ(chooseSlot(one, 0), 1);
    EXPECT_EQ(chooseSlot(SettingsBlock::defaults(), 1), 0);  // free slots are never chosen
    // The ranges overlap so that slot order shows: 2.5 fits all three and takes the first, 0.5
    // fits slot 3 alone, and 1.0 sits on the lower bound of slot 2.
    SettingsBlock overlap = withSlots({{2, 4}, {1, 10}, {0, 3}});
    EXPECT_EQ(chooseSlot(overlap, 2.5L), 1);
    EXPECT_EQ(chooseSlot(overlap, 0.5L), 3);
    EXPECT_EQ(chooseSlot(overlap, 1.0L), 2);
}

TEST(TextSlots, UnitFactors) {
    const struct {
        int version;
        bool metric;
        char plt, aperture;
        long double factor;
    } apertures[] = {
        {4, false, 'I', 'I', 1},
        {4, false, 'I', 'M', 0.0393700787L},
        {4, false, 'R', 'I', 1.016L},
        {4, false, 'R', 'M', 0.04L},
        {6, false, 'I', 'R', 98.42519685L},
        {6, false, 'R', 'M', 4},
        {4, true, 'I', 'I', 2.54L},
        {4, true, 'R', 'R', 2.5L},
        {6, true, 'R', 'M', 10},
        {6, true, 'I', 'I', 254},
    };
    for (const auto& a : apertures) {
        // The long doubles must match exactly, so even a reordered multiplication or division
        // inside the factor functions can fail this check.
        EXPECT_EQ(apertureFactor(a.version, a.metric, a.plt, a.aperture), a.factor)
            << a.version << a.metric << a.plt << a.aperture;
    }
    EXPECT_EQ(textSizeFactor(4, false, 'I', 'I'), 1.0L);
    EXPECT_EQ(textSizeFactor(4, false, 'R', 'I'), fontUnitFactor('R', 'I'));
    EXPECT_EQ(textSizeFactor(4, false, '?', 'I'), fontUnitFactor('R', 'I'));  // an unrepaired PLT unit
    EXPECT_EQ(textSizeFactor(4, true, 'I', 'M'), 0.01L);
    EXPECT_EQ(textSizeFactor(6, false, 'I', 'M'), 0.0254L / 100);
    EXPECT_EQ(textSizeFactor(6, true, 'I', 'M'), 1.0L / 10000);
}

TEST(TextSlots, NearestAperture) {
    auto sizes = [](std::initializer_list<std::int32_t> list) {
        ApertureSizes a;
        int i = 1;
        for (std::int32_t s : list) {
            a.size[static_cast<std::size_t>(i++)] = s;
        }
        return a;
    };
    ApertureSizes full;
    for (int i = 1; i <= kApertureEntries; ++i) {
        full.size[static_cast<std::size_t>(i)] = 1000 + i;
    }
    // The smallest distance wins. With only 100 and 200 filled, width 20 is 80 away from the
    // nearer of them but 20 away from an unfilled 0. In the tie of 15 and 25, each 5 away, the
    // result is 15, which is both the smaller and the earlier entry.
    const struct {
        ApertureSizes apertures;
        std::uint16_t width;
        std::int32_t chosen;
    } cases[] = {
        {sizes({100, 200}), 20, 0},  // an unfilled entry is nearer
        {[&] {
             ApertureSizes a = full;
             a.size[1] = 10;
             a.size[2] = 25;
             return a;
         }(),
         20, 25},
        {[&] {
             ApertureSizes a = full;
             a.size[1] = 15;
             a.size[2] = 25;
             return a;
         }(),
         20, 15},
        {sizes({30, 20, 20}), 20, 20},
        {full, 1100, 1100},
        {full, 2000, 1247},
        {sizes({-5, 7}), 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearestAperture(c.apertures, c.width), c.chosen) << c.width;
    }
}

TEST(TextSlots, SinglePointSegment) {
    // 1FFh ends in FFh, so X falls to 1FEh, since adding 1 would carry into the next byte. -1 also
    // ends in FFh and falls to -2.
    EXPECT_EQ(singlePointSegment(0x1FF, 0x100), (LineSegment{0x1FF, 0x100, 0x1FE, 0x101}));
    EXPECT_EQ(singlePointSegment(-1, 0x12345678), (LineSegment{-1, 0x12345678, -2, 0x12345679}));
}

TEST(ApertureFile, ReadsSizesOfRoundSquareAndOctagon) {
    ScratchDir dir;
    // Sizes are packed: the type 6, type 3 and one-word lines take no entry, so the type 8 line
    // fills entry 3 and entry 4 stays 0. Tabs separate words too, and one size is enough.
    dir.write("AP.GAP", "6\r\n1 30 30\r\n6 PAD\r\n2 33 10\r\n\t8\t50\r\nlonely\r\n3 70 80\r\n\x1a");
    RetraceRun run;
    run.settings.setApertureFileName(dir.file("AP"));  // ".GAP" is added
    std::vector<std::string> messages;
    MessageSink sink = [&](MessageKind, std::string_view t) {
        messages.push_back(testkit::utf8(t));
    };
    ApertureSizes a;
    ASSERT_TRUE(readApertureFile(run, sink, a));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(a.size[1], 30);
    EXPECT_EQ(a.size[2], 33);
    EXPECT_EQ(a.size[3], 50);
    EXPECT_EQ(a.size[4], 0);

    TextDrawing td;
    run.settings.setApertureUnit('M');
    prepareTextDrawing(td, run.settings, 4, true, a);  // 0.1 plot units per micrometre
    EXPECT_EQ(td.apertures.size[1], 3);
    EXPECT_EQ(td.apertures.size[2], 3);  // 3.3
    EXPECT_EQ(td.apertures.size[3], 5);
    run.settings.setApertureUnit('R');
    // The second conversion starts again from the sizes as read in `a`. Starting from the
    // converted 3 would give 7.5, not the 75 that comes from 30.
    prepareTextDrawing(td, run.settings, 4, true, a);  // 2.5 per Russian mil
    EXPECT_EQ(td.apertures.size[1], 75);
    EXPECT_EQ(td.apertures.size[2], 82);  // 82.5 goes to the even 82

    std::string many;
    for (int i = 0; i < 247; ++i) {
        many += "1 " + std::to_string(i) + " 0\n";
    }
    // Both modes report the bad line once and keep the sizes before it; only the return value
    // differs. Lines are bad here for an unknown type letter, a letter O in 4O, or a size of
    // 65536. The file of 247 lines is reported as well, with its sizes kept.
    const struct {
        std::string text;
        bool batch;
        bool ok;
        std::int32_t second;
    } bad[] = {
        {"1 30\nX 40\n1 50\n", true, false, 0},
        {"1 30\n1 4O\n1 50\n", false, true, 0},
        {"1 30\n1 65536\n", true, false, 0},
        {"1 30\n2 40\nQ 6\n1 7\n", false, true, 40},
        {many, false, true, 1},
    };
    for (const auto& c : bad) {
        dir.write("BAD.GAP", c.text);
        run.settings.setApertureFileName(dir.file("BAD.GAP"));
        run.batch = c.batch;
        messages.clear();
        ApertureSizes b;
        EXPECT_EQ(readApertureFile(run, sink, b), c.ok) << c.text;
        EXPECT_EQ(messages, std::vector<std::string>{"Плохой файл апертур BAD.GAP!"}) << c.text;
        EXPECT_EQ(b.size[1], c.text == many ? 0 : 30);
        EXPECT_EQ(b.size[2], c.second);
    }
    messages.clear();
    // run.batch is false after the last case above, so a file that cannot be opened stops the pass
    // in menu mode too, where a bad one does not.
    run.settings.setApertureFileName(dir.file("NONE.GAP"));
    EXPECT_FALSE(readApertureFile(run, sink, a));
    EXPECT_EQ(messages, std::vector<std::string>{"Не могу прочитать NONE.GAP!"});
}

// A small font on an 8 x 12 grid: "A" is one stroke from (0,2) over (3,10)
// to (6,2) with borders 0 and 6, so its base line is 2 and its capitals 8
// high; "." is a single point at (1,2) with borders 0 and 2.
void writeSmallFont(const std::string& path) {
    font::StrokeFont f;
    f.cellWidth = 8;
    f.cellHeight = 12;
    auto glyph = [&](int code, int left, int right, std::vector<font::StrokePoint> points) {
        font::Glyph& g = f.glyphs[static_cast<std::size_t>(code)];
        g.leftBorder = static_cast<std::uint8_t>(left);
        g.rightBorder = static_cast<std::uint8_t>(right);
        font::Stroke* s = font::appendStroke(g);
        for (auto p : points) {
            font::appendPoint(*s, p);
        }
    };
    glyph('A', 0, 6, {{0, 2}, {3, 10}, {6, 2}});
    glyph('.', 0, 2, {{1, 2}});
    font::FontSettings settings;
    font::KindSettings& ex = settings.exportOf(font::FontKind::GlypherFnt);
    ex.width = 8;
    ex.height = 12;
    ex.widthSet = ex.heightSet = true;
    ASSERT_TRUE(font::writeGlypherFnt(f, path, settings, false).ok());
}

std::string line45(int width, int x1, int y1, int x2, int y2) {
    return bytes({0xA8, 0x80, 0, width}) + le16(x1) + le16(y1) + le16(x2) + le16(y2);
}
// Version 8.5 elements store the highest byte first, with 32-bit coordinates, unlike the 16-bit,
// lowest byte first ones of line45.
std::string line85(int width, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    return bytes({0x80, 0x00, 0x04, 0x18}) + be16(width) + bytes({0, 0}) + be32(x1) + be32(y1) +
           be32(x2) + be32(y2);
}

struct DrawRun {
    PassOutcome outcome;
    std::vector<std::string> messages;
    std::string after;
    RetraceRun run;
};

// Each call rewrites the aperture file and the plot but leaves the font to the caller, who can
// supply a good, damaged or absent one. The size range and thickness stay at the slot's defaults,
// and the expected widths rely on these.
DrawRun drawWithFont(ScratchDir& dir, const std::string& plot, std::uint8_t kind) {
    DrawRun r;
    dir.write("AP.GAP", "2\n1 30 30\n1 33 33\n");
    dir.write("BOARD.PLT", plot);
    r.run.plotName = dir.file("BOARD.PLT");
    r.run.settings.setApertureFileName(dir.file("AP.GAP"));
    FontSlot s = r.run.settings.slot(1);
    // The name is in lower case while the font is saved as SMALL.FNT; loadSlotFont raises the name
    // before it opens the file.
    s.name = dir.file("small.fnt");
    s.kind = kind;
    s.width = 100;
    s.height = 100;
    s.indent = 0;
    r.run.settings.setSlot(1, s);
    r.outcome = processPlotFile(r.run, [&](MessageKind k, std::string_view t) {
        if (k != MessageKind::Progress) {
            r.messages.push_back(testkit::utf8(t));
        }
    });
    r.after = dir.read("BOARD.PLT");
    return r;
}

TEST(TextDrawing, Version45TextsBecomeLineElements) {
    ScratchDir dir;
    writeSmallFont(dir.file("SMALL.FNT"));
    // "A." at (1000, 2000), 8 mm high; the same turned a quarter, centred.
    const std::string plot = header45(true, {}) + text45(1000, 2000, 800, 0, 0x22, "A.") +
                             bytes({0xA9, 0x80, 0, 1}) + text45(5000, 5000, 800, 1, 0x1A, "A");
    // Kind 3 reads the Glypher font directly, while the automatic kind has to recognise the same
    // file first; both must give the same bytes.
    for (std::uint8_t kind : {std::uint8_t{3}, kKindAutomatic}) {
        DrawRun r = drawWithFont(dir, plot, kind);
        ASSERT_EQ(r.outcome.result, PassResult::Replaced)
            << (r.messages.empty() ? "" : r.messages[0]);
        EXPECT_FALSE(r.outcome.textLeftUndrawn);
        // Width: 10 % of 800 is 80; apertures 30 and 33 Russian mils are 75 and 82 plot units.
        // The second text: scale 100, x from the middle (W = 600), then (x, y) -> (-y, x).
        const std::string expected =
            header45(true, {}) + line45(82, 1000, 2000, 1300, 2800) +
            line45(82, 1300, 2800, 1600, 2000) + line45(82, 1700, 2000, 1701, 2001) +
            bytes({0xA9, 0x80, 0, 1}) + line45(82, 5000, 4700, 4200, 5000) +
            line45(82, 4200, 5000, 5000, 5300);
        EXPECT_EQ(r.after, expected) << int(kind);
        EXPECT_EQ(r.messages, std::vector<std::string>{"BOARD.PLT изменен."});
        dir.write("BOARD.PLT", plot);
        if (kind == kKindAutomatic) {
            // The recognised kind's range stays in the slot; the kind stays automatic.
            EXPECT_EQ(r.run.settings.slot(1).firstChar, 0);
            EXPECT_EQ(r.run.settings.slot(1).lastChar, 255);
            EXPECT_EQ(r.run.settings.slot(1).kind, kKindAutomatic);
        }
    }
}

TEST(TextDrawing, Version85TextWithDollarCharacter) {
    ScratchDir dir;
    writeSmallFont(dir.file("SMALL.FNT"));
    DrawRun r =
        drawWithFont(dir, header85(true, {}) + text85(-100000, 200000, 60000, 0x0002, "A$$a"), 3);
    ASSERT_EQ(r.outcome.result, PassResult::Replaced);
    // 6 mm: scale 7500; width 6000 gets 7500 (30 Russian mils) before 8250; 83h is blank.
    EXPECT_EQ(r.after, header85(true, {}) + line85(7500, -100000, 200000, -77500, 260000) +
                           line85(7500, -77500, 260000, -55000, 200000));
}

TEST(TextDrawing, FontThatCannotBeLoadedStopsThePass) {
    ScratchDir dir;
    // These bytes fit no kind, so an automatic slot fails at recognition, while kind 3 below goes
    // straight to its reader and fails on the format.
    dir.write("SMALL.FNT", std::string(400, '\xFF'));
    const std::string plot = header45(true, {}) + text45(1000, 2000, 800, 0, 0x22, "A");
    DrawRun r = drawWithFont(dir, plot, kKindAutomatic);
    EXPECT_EQ(r.outcome.result, PassResult::Failed);
    EXPECT_EQ(r.after, plot);
    EXPECT_EQ(r.messages, std::vector<std::string>{"Не могу распознать шрифт " +
                                                   upperLatin(dir.file("SMALL.FNT"))});
    EXPECT_FALSE(dir.exists("BOARD.TMP"));
    DrawRun bad = drawWithFont(dir, plot, 3);
    EXPECT_EQ(bad.outcome.result, PassResult::Failed);
    EXPECT_EQ(bad.messages, std::vector<std::string>{"Неверный формат шрифта!"});
    ::unlink(dir.file("SMALL.FNT").c_str());
    DrawRun missing = drawWithFont(dir, plot, 3);
    EXPECT_EQ(missing.outcome.result, PassResult::Failed);
    EXPECT_EQ(missing.messages, std::vector<std::string>{"Не могу прочитать SMALL.FNT!"});
    EXPECT_EQ(missing.after, plot);
}

}  // namespace
}  // namespace pcad::retrace
