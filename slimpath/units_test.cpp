// Rules of slimpath that are easiest to pin down from inside.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "common/cp866.h"
#include "common/real48.h"
#include "common/rounding.h"
#include "platform/files.h"
#include "platform/testkit/testkit.h"
#include "slimpath/apertures.h"
#include "slimpath/cmdline.h"
#include "slimpath/config.h"
#include "slimpath/element_store.h"
#include "slimpath/progress.h"
#include "slimpath/report.h"
#include "slimpath/stats.h"
#include "slimpath/textout.h"
#include "slimpath/transforms.h"

namespace pcad::slimpath {
namespace {

// Turns the program's CP866 text into UTF-8, so that the Cyrillic literals in this source can be
// compared with it directly.
std::string u(const std::string& cp866) {
    return cp866ToConsoleUtf8(cp866);
}

// The digit count is a least width for the whole text and the minus sign takes one place of it: -5
// in 6 gives "-00005", six characters. A number that is already wider is kept whole, as 123 in 2
// shows, and with 0 digits zero still prints as "0".
TEST(SlimpathText, CoordinateNumbers) {
    // The smallest value is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int. It needs its own row: its magnitude has no positive 32-bit counterpart.
    const struct {
        std::int32_t v;
        unsigned digits;
        const char* text;
    } cases[] = {
        {5, 6, "000005"},
        {-5, 6, "-00005"},
        {123, 0, "123"},
        {123, 2, "123"},
        {0, 0, "0"},
        {0, 3, "000"},
        {-2147483647 - 1, 0, "-2147483648"},
        // every change of length
        {9, 0, "9"},
        {10, 0, "10"},
        {99, 0, "99"},
        {100, 0, "100"},
        {9999, 0, "9999"},
        {10000, 0, "10000"},
        {99999, 0, "99999"},
        {100000, 0, "100000"},
        {9999999, 0, "9999999"},
        {10000000, 0, "10000000"},
        {999999999, 0, "999999999"},
        {1000000000, 0, "1000000000"},
        {2147483647, 0, "2147483647"},
        {-100000, 8, "-0100000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatCoordinate(c.v, c.digits), c.text) << c.v << " " << c.digits;
    }
}

TEST(SlimpathText, ThousandsTimesAndRatios) {
    EXPECT_EQ(withThousands(1234567), "1,234,567");
    EXPECT_EQ(withThousands(999), "999");
    EXPECT_EQ(withThousands(1000), "1,000");
    EXPECT_EQ(withThousands(0), "0");
    // Once there are hours the seconds are dropped: 3725 is 1 hour, 2 minutes and 5 seconds, and
    // the 5 does not appear.
    EXPECT_EQ(u(timeText(3725)), "1 час. 2 мин.");
    EXPECT_EQ(u(timeText(125)), "2 мин. 5 сек.");
    // A smaller unit that is zero is left out, but the space before it stays, so the expected text
    // ends in a blank. Zero seconds are shown when there is nothing else to show.
    EXPECT_EQ(u(timeText(120)), "2 мин. ");
    EXPECT_EQ(u(timeText(7)), "7 сек.");
    EXPECT_EQ(u(timeText(3600)), "1 час. ");
    EXPECT_EQ(u(timeText(0)), "0 сек.");
    // The last argument is the width of the value already printed, and the padding brings value
    // and ratio together to 30 characters: 1 + 24 + 5 here, 3 + 21 + 6 below. A value of 40 leaves
    // no room and gets no padding. The source count of 0 has to give 0% and not a division by
    // zero.
    EXPECT_EQ(ratioText(0, 5, 1), std::string(24, ' ') + " (0%)");
    EXPECT_EQ(ratioText(200, 101, 3), std::string(21, ' ') + " (50%)");  // 50.5 -> 50
    EXPECT_EQ(ratioText(200, 103, 3), std::string(21, ' ') + " (52%)");  // 51.5 -> 52
    EXPECT_EQ(ratioText(3, 3, 40), " (100%)");
    EXPECT_EQ(summaryNumber(0.25L), "0.25");
    EXPECT_EQ(summaryNumber(13.0L), "13");
    // The 6-byte real nearest to 0.2 is not exactly 0.2, and the digits that differ must not reach
    // the text.
    EXPECT_EQ(summaryNumber(roundToReal48(0.2L)), "0.2");
    // The end lies earlier in the day than the start, so this run crosses midnight and must come
    // out as a short positive time.
    EXPECT_EQ(runSeconds(secondsOfDay(23, 59, 59, 60), secondsOfDay(0, 0, 1, 0)), 1);
    // Trailing zeros do not count as decimals: "2.250" has two and "2.0" has none.
    EXPECT_EQ(countDecimals("2.250"), 2);
    EXPECT_EQ(countDecimals("0.5"), 1);
    EXPECT_EQ(countDecimals("2.0"), 0);
    EXPECT_EQ(countDecimals("3"), 0);
    EXPECT_EQ(fixedText(0.5L, 2), "0.50");
    EXPECT_EQ(fixedText(3.0L, 0), "3");
}

TEST(SlimpathOptions, ValuesTheParserStores) {
    OptionSet o;
    // -s2 sets both scales and the later -SY3 replaces the one for Y, so the order of the words
    // matters. Upper and lower case are mixed on purpose among the option letters.
    ASSERT_TRUE(parseOptions(
        "B.GBR -s2 -SY3 -OX12.6 -oy12.5 -FG4+CL -SA -MI -MV -R2 -RI -WM -DD -Q0.5", o, true, true));
    EXPECT_EQ(o.scaleX, 2.0L);
    EXPECT_EQ(o.scaleY, 3.0L);
    EXPECT_EQ(o.offsetX, 13.0L);
    EXPECT_EQ(o.offsetY, 12.0L);  // halves to even
    EXPECT_TRUE(o.formatGiven);
    EXPECT_EQ(o.format, (FormatSpec{true, 4, true, true, true}));
    EXPECT_EQ(o.apertureScale, -1.0L);
    EXPECT_FALSE(o.absoluteMode);
    EXPECT_EQ(o.mirroring, MirrorVertical);
    // The letter R serves several options, told apart by what follows it: -R2 is a rotation, -RI
    // the unit to read, and -RN further down switches off the removal of covered elements.
    EXPECT_EQ(o.rotation, 2);
    EXPECT_EQ(o.readUnits, LengthUnit::InchMil);
    EXPECT_EQ(o.writeUnits, LengthUnit::Micrometre);
    EXPECT_EQ(o.dcodeSort, SortDescending);
    EXPECT_EQ(o.captureCoefficient, roundToReal48(0.5L));

    FormatSpec f;
    ASSERT_TRUE(parseFormat("L", f));
    EXPECT_EQ(f, (FormatSpec{false, 0, false, false, true}));
    // The parts of a format have a fixed order, the one in G4+CL above: L before C or + before G
    // is refused, and so is an empty text.
    EXPECT_FALSE(parseFormat("LC", f));
    EXPECT_FALSE(parseFormat("+G", f));
    EXPECT_FALSE(parseFormat("", f));

    // A configuration line skips its keyword and a second word without "-".
    OptionSet c;
    // LN directly after the keyword is the skipped word, so joinLines keeps its default of true.
    // PN comes after an option and does count without a dash, which is why optimisePath ends up
    // false.
    ASSERT_TRUE(parseOptions("OPTIONS LN -RN PN", c, false, false));
    EXPECT_TRUE(c.joinLines);
    EXPECT_FALSE(c.removeCovered);
    EXPECT_FALSE(c.optimisePath);

    // -P2 is the thorough tour; -P and -PN after it take it back.
    const struct {
        const char* words;
        bool path, thorough;
    } paths[] = {{"-P2", true, true},
                 {"-PN -p2", true, true},
                 {"-P2 -P", true, false},
                 {"-P2 -PN", false, false},
                 {"-P", true, false}};
    // Each row gets a fresh OptionSet, so no row sees what an earlier one set. The loop's c hides
    // the OptionSet c above.
    for (const auto& c : paths) {
        OptionSet p;
        ASSERT_TRUE(parseOptions(std::string("B.GBR ") + c.words, p, true, true)) << c.words;
        EXPECT_EQ(p.optimisePath, c.path) << c.words;
        EXPECT_EQ(p.thoroughPath, c.thorough) << c.words;
    }
    OptionSet fromFile;
    ASSERT_TRUE(parseOptions("OPTIONS -L -P2", fromFile, false, false));
    EXPECT_TRUE(fromFile.thoroughPath);
    // The 2 must be the whole argument of -P: another digit, or anything after the 2, makes the
    // parse fail.
    for (const char* bad : {"-P3", "-P2N", "-P22"}) {
        OptionSet p;
        EXPECT_FALSE(parseOptions(std::string("B.GBR ") + bad, p, true, true)) << bad;
    }

    // File names keep their spelling; letters and other arguments do not count case.
    OptionSet n;
    ASSERT_TRUE(parseOptions("-amy.gap -cDir/My.cfg -ln", n, true, false));
    EXPECT_EQ(n.apertureFile, "my.gap");
    EXPECT_EQ(n.configFile, "Dir/My.cfg");
    EXPECT_FALSE(n.joinLines);

    // A number needs a digit in its mantissa and, after an e, in its exponent. The decimal sign is
    // a point, so "1,5" is refused, while a point may stand first or last as in ".5" and "-2.".
    for (const char* bad : {"1,5", "-", "", "1e", "e5", "1.2.3", "+"}) {
        EXPECT_FALSE(parseReal(bad).has_value()) << bad;
    }
    EXPECT_EQ(*parseReal("1e3"), 1000.0L);
    EXPECT_EQ(*parseReal(".5"), 0.5L);
    EXPECT_EQ(*parseReal("-2."), -2.0L);
}

// The factors follow from 25.4 micrometres to the inch mil and 25 to the Russian one: 25.4 / 25 =
// 1.016. Most are compared with a tolerance because rounding to a 6-byte real moves the last
// digits. Equal units return 1 before any rounding, and inch mil to micrometre is a single rounded
// constant, so those two are compared exactly.
TEST(SlimpathTransforms, UnitFactorsAndCoordinates) {
    const auto I = LengthUnit::InchMil, R = LengthUnit::RussianMil, M = LengthUnit::Micrometre;
    EXPECT_EQ(unitFactor(R, R), 1.0L);
    EXPECT_NEAR(static_cast<double>(unitFactor(I, R)), 1.016, 1e-9);
    EXPECT_NEAR(static_cast<double>(unitFactor(R, I)), 0.9842519685, 1e-9);
    EXPECT_NEAR(static_cast<double>(unitFactor(R, M)), 25.0, 1e-8);
    EXPECT_NEAR(static_cast<double>(unitFactor(M, R)), 0.04, 1e-10);
    EXPECT_NEAR(static_cast<double>(unitFactor(M, I)), 0.0393700787, 1e-10);
    EXPECT_EQ(unitFactor(I, M), roundToReal48(25.4L));

    // The first row fixes the order, offset before scale: (5 + 10) * 2 = 30. The two steps round
    // differently: after the offset the fraction is cut, -3 + 0.5 = -2.5 giving -2, while after
    // the scale halves go to even, 2.5 giving 2 and 3.5 giving 4. The last row wraps: 3221225470.5
    // rounds to 3221225470, and less 2^32 that is -1073741826.
    const struct {
        long double offset, scale;
        std::int32_t in, out;
    } cases[] = {
        {10, 2, 5, 30},
        {0, 0.5L, 5, 2},
        {0, 0.5L, 7, 4},
        {-10, 1, 5, -5},
        {0, unitFactor(I, M), 100, 2540},
        {0, unitFactor(I, M), 1, 25},
        {0, unitFactor(R, I), 1000, 984},
        {0, 0.5L, -5, -2},
        {0, 0.5L, -7, -4},
        {0.5L, 1, 2, 2},
        {0.5L, 1, -3, -2},
        {-0.5L, 1, 0, 0},
        {0, 1.5L, 2147483647, -1073741826},
    };
    // No row has both offset 0 and scale 1, so each of them passes the identity shortcut of
    // apply() and runs applySlow().
    for (const auto& c : cases) {
        EXPECT_EQ((AxisTransform{c.offset, c.scale}).apply(c.in), c.out) << c.in;
    }
}

TEST(SlimpathApertures, LineOrderAndRemapping) {
    // The lines of an aperture file do not follow the D-codes in order: 70 to 73 are slotted in
    // after 19 and after 29. The checks sit at the ends of the runs, where an index would slip by
    // one, and a line past D255 gives 0.
    EXPECT_EQ(dcodeOfApertureLine(1), 10);
    EXPECT_EQ(dcodeOfApertureLine(10), 19);
    EXPECT_EQ(dcodeOfApertureLine(11), 70);
    EXPECT_EQ(dcodeOfApertureLine(12), 71);
    EXPECT_EQ(dcodeOfApertureLine(13), 20);
    EXPECT_EQ(dcodeOfApertureLine(22), 29);
    EXPECT_EQ(dcodeOfApertureLine(23), 72);
    EXPECT_EQ(dcodeOfApertureLine(24), 73);
    EXPECT_EQ(dcodeOfApertureLine(25), 30);
    EXPECT_EQ(dcodeOfApertureLine(64), 69);
    EXPECT_EQ(dcodeOfApertureLine(65), 74);
    EXPECT_EQ(dcodeOfApertureLine(246), 255);
    EXPECT_EQ(dcodeOfApertureLine(247), 0);

    ApertureTable t;
    t.clear();
    t.fileRead = true;
    // remapAperture searches no further than highestDcode, so it has to cover the entries filled
    // in below.
    t.highestDcode = 12;
    for (int d = 10; d <= 12; ++d) {
        t[d].type = 1;
        t[d].size = 10 << (d - 10);  // 10, 20, 40
    }
    // The scaled size picks the aperture: 10 * 2 = 20 is exactly D11. For D12 the target is 80,
    // and the distances 70, 60 and 40 leave D12 itself as the nearest.
    EXPECT_EQ(remapAperture(t, 10, 2.0L), 11);
    EXPECT_EQ(remapAperture(t, 11, 2.0L), 12);
    EXPECT_EQ(remapAperture(t, 12, 2.0L), 12);
    // Undefined D-codes: the nearest to size 0 that no other undefined took.
    EXPECT_EQ(remapAperture(t, 50, 2.0L), 10);
    // The calls depend on their order. D50 has already claimed D10 through remappedFrom, so D51
    // must pass over it and takes size 20 rather than 40. Asking for D50 again finds its own mark
    // and returns D10 at once.
    EXPECT_EQ(remapAperture(t, 51, 2.0L), 11);
    EXPECT_EQ(remapAperture(t, 50, 2.0L), 10);
    EXPECT_EQ(t[10].remappedFrom, 50);
    EXPECT_EQ(t[11].remappedFrom, 51);
}

TEST(SlimpathStats, FastRoundingAgreesWithTheSixByteReal) {
    // The fixed seed makes every run draw the same values, so a failure can be repeated.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200000; ++i) {
        // The shift varies the magnitude, so that short distances are tried as well as long ones:
        // a coordinate lies from -2^shift to 2^shift - 1. One round in three has y1 equal to y2, a
        // purely horizontal step.
        const int shift = static_cast<int>(rng() % 31);
        const auto x1 = static_cast<std::int32_t>(
            static_cast<std::int64_t>(rng() % (2ULL << shift)) - (1LL << shift));
        const auto y1 = static_cast<std::int32_t>(
            static_cast<std::int64_t>(rng() % (2ULL << shift)) - (1LL << shift));
        const auto x2 = static_cast<std::int32_t>(rng());
        const auto y2 =
            i % 3 == 0 ? y1
                       : static_cast<std::int32_t>(
                             static_cast<std::int64_t>(rng() % (2ULL << shift)) - (1LL << shift));
        // The difference is taken in 64 bits, since two 32-bit coordinates can lie further apart
        // than 32 bits hold.
        const long double dx = static_cast<long double>(static_cast<std::int64_t>(x2) - x1);
        const long double dy = static_cast<long double>(static_cast<std::int64_t>(y2) - y1);
        const long double want = roundToReal48(std::sqrt(dx * dx + dy * dy));
        ASSERT_EQ(static_cast<long double>(distance40(x1, y1, x2, y2)), want)
            << x1 << " " << y1 << " " << x2 << " " << y2;
        // Both summands are rounded to 6-byte reals first. Their 40-bit mantissas fit a double, so
        // the casts passed to sum40 lose nothing.
        const long double a = roundToReal48(static_cast<long double>(rng() % 100000000) * 1.37L);
        ASSERT_EQ(
            static_cast<long double>(sum40(static_cast<double>(a), static_cast<double>(want))),
            roundToReal48(a + want));
        const long double v = static_cast<long double>(static_cast<std::int64_t>(rng())) / 7.0L;
        ASSERT_EQ(round48(v), roundToReal48(v)) << static_cast<double>(v);
    }
    // Offsets and scales against the plain extended computation.
    for (int i = 0; i < 100000; ++i) {
        const auto v = static_cast<std::int32_t>(rng());
        const long double scale = roundToReal48(static_cast<long double>(rng() % 100000) / 997.0L);
        const long double offset =
            static_cast<long double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000);
        const AxisTransform t{offset, scale};
        // The offset step is computed even when the offset is 0, where applySlow() skips it. The
        // results agree because a 32-bit integer fits the 40-bit mantissa and passes the rounding
        // unchanged.
        std::int32_t want =
            truncToInt32Wrapped(roundToReal48(static_cast<long double>(v) + offset));
        want = scale == 1.0L
                   ? want
                   : roundToInt32Wrapped(roundToReal48(static_cast<long double>(want) * scale));
        ASSERT_EQ(t.apply(v), want)
            << v << " " << static_cast<double>(scale) << " " << static_cast<double>(offset);
    }
    // Whole-number scales, taken as an integer product, against the same.
    const long double wholeScales[] = {2.0L, -3.0L, 1.0L, 10.0L, 1048575.0L, -999999.0L};
    for (int i = 0; i < 60000; ++i) {
        const long double scale = wholeScales[i % 6];
        const AxisTransform t{0.0L, scale};
        ASSERT_EQ(static_cast<long double>(t.wholeScale()), scale);
        const int shift = static_cast<int>(rng() % 32);
        const auto v = static_cast<std::int32_t>(
            static_cast<std::int64_t>(rng() % (2ULL << shift)) - (1LL << shift));
        const std::int32_t want =
            roundToInt32Wrapped(roundToReal48(static_cast<long double>(v) * scale));
        // Both ways through applyWhole() are reached. With scale 1048575 the value 524288 gives a
        // product just under 2^39, which is taken as an integer, while 524289 goes above it and
        // falls back to apply(), where rounding to 40 bits can change the result.
        ASSERT_EQ(t.applyWhole(t.wholeScale(), v), want) << v << " " << static_cast<double>(scale);
    }
    // Each of these must refuse the integer product for its own reason: a fraction in the scale,
    // an offset, and a scale just past 2^20.
    EXPECT_EQ((AxisTransform{0.0L, 2.5L}).wholeScale(), 0);
    EXPECT_EQ((AxisTransform{1.0L, 2.0L}).wholeScale(), 0);
    EXPECT_EQ((AxisTransform{0.0L, 1048577.0L}).wholeScale(), 0);
    // A total summed a batch at a time is the total summed step by step.
    PathTotal now, later;
    for (int i = 0; i < 5000; ++i) {
        // Every 97th point may be billions of units away, so that very long steps get mixed into
        // the short ones. The spread of 2000000000 still keeps each coordinate within 32 bits.
        const int spread = i % 97 == 0 ? 2000000000 : 100000;
        const auto x =
            static_cast<std::int32_t>(static_cast<std::int64_t>(rng() % (2ULL * spread)) - spread);
        const auto y =
            static_cast<std::int32_t>(static_cast<std::int64_t>(rng() % (2ULL * spread)) - spread);
        now.add(x, y);
        later.addLater(x, y);
    }
    // The totals are compared after storeInto(), by which time the points given to addLater() must
    // all be counted. The check for more than 0 keeps two empty totals from passing as equal.
    FileStats a, b;
    now.storeInto(a);
    later.storeInto(b);
    EXPECT_EQ(a.pathLength, b.pathLength);
    EXPECT_GT(a.pathLength, 0.0L);
    // Exact halves go away from zero.
    const long double half = 1.0L + std::ldexp(1.0L, -40);
    // The value lies midway between 1 and 1 + 2^-39, the next number with a 40-bit mantissa.
    // Halves to even would give 1, so this tells the two rules apart, and the negative value
    // checks the mirrored case.
    EXPECT_EQ(round48(half), roundToReal48(half));
    EXPECT_EQ(round48(-half), roundToReal48(-half));
}

TEST(SlimpathProgress, StagesCoverTheBar) {
    // Each stage must start in the column where the one before it ended, and the last must end at
    // 54. The 44 columns do not divide evenly by 3 or 5, so the widths have to absorb the
    // remainder without a gap.
    for (int n = 1; n <= 5; ++n) {
        int column = 10;
        for (int k = 1; k <= n; ++k) {
            const StageSpan s = stageSpan(n, k);
            EXPECT_EQ(s.column, column) << n << " " << k;
            column += s.width;
        }
        EXPECT_EQ(column, 54) << n;
    }
}

TEST(SlimpathSummary, TwoColumnsAndTheClosingLineEnd) {
    OptionSet o;
    o.informationOnly = true;
    Settings st;
    // The input holds pointers to the options and settings, so both must outlive it.
    SummaryInput in{&o, &st, ""};
    const std::string head =
        "\r\n______________________________ Ключи _________________________________\r\n";
    EXPECT_EQ(u(optionsSummary(in)),
              head + "Абсолютный режим                  \n" + std::string(70, '_') + "\n");
    in.apertureName = "BOARD.GAP";
    EXPECT_EQ(u(optionsSummary(in)), head +
                                         "Абсолютный режим                  Апертуры: BOARD.GAP\n" +
                                         std::string(70, '_') + "\n");
    OptionSet full;
    full.rotation = 1;
    // Apart from the rotation these are the default options, so the text also pins the defaults.
    // Entries fill two columns row by row, the left one padded to 34 characters. Seven entries
    // leave the last row half empty, with its padding kept.
    const std::string s = u(optionsSummary(SummaryInput{&full, &st, ""}));
    EXPECT_EQ(s, head +
                     "Абсолютный режим                  Коэффициэнт захвата: 0.25\n"
                     "90° поворот                       Склейка линий\n"
                     "Удаление перекрытых элементов     Сортировка D-кодов по возрастанию\n"
                     "Оптимизация пути                  \n" +
                     std::string(70, '_') + "\n");
    // The thorough tour changes the wording of the path entry and does not add another one.
    full.thoroughPath = true;
    EXPECT_NE(u(optionsSummary(SummaryInput{&full, &st, ""}))
                  .find("Удаление перекрытых элементов     Сортировка D-кодов по возрастанию\n"
                        "Тщательная оптимизация пути       \n"),
              std::string::npos);
    OptionSet units;
    units.noOptimisation = true;
    units.joinLines = units.removeCovered = units.optimisePath = false;
    units.dcodeSort = SortNone;
    units.readUnits = LengthUnit::InchMil;
    units.writeUnits = LengthUnit::Micrometre;
    // The scale equals the factor between the two units set above, and the summary is expected to
    // name the conversion instead of printing a number. The plain scale of 2 for X is printed as
    // it is.
    units.apertureScale = unitFactor(LengthUnit::InchMil, LengthUnit::Micrometre);
    units.scaleX = 2;
    const std::string t = u(optionsSummary(SummaryInput{&units, &st, ""}));
    EXPECT_EQ(t, head +
                     "Абсолютный режим                  Масшт. апертур: м.дюй. в микр.\n"
                     "Масштаб. по X:  2                 \n" +
                     std::string(70, '_') + "\n");
}

// A report row: the changed value starts at column 41.
std::string row(const std::string& labelAndSource, const std::string& changed) {
    std::string out = labelAndSource;
    std::size_t chars = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte
    // Cyrillic letter takes one column.
    for (unsigned char c : labelAndSource) {
        chars += (c & 0xC0) != 0x80;
    }
    // The subtraction is unsigned: a label of more than 40 characters would wrap to a huge count.
    out.append(40 - chars, ' ');
    return out + changed + "\n";
}

TEST(SlimpathReport, ColumnsAndRatios) {
    OptionSet o;
    FileStats src, chg;
    ReportInput in{ModeFull, &o, false, &src, &chg};
    const std::string r = u(fileReport(in));
    EXPECT_NE(r.find(row("Размер         : 0x0 р. м.дюй.", "0x0 р. м.дюй.")), std::string::npos)
        << r;
    EXPECT_NE(r.find(row("Число элементов: 0", "0" + std::string(24, ' ') + " (0%)")),
              std::string::npos)
        << r;
    src.pathLength = 1234567;
    chg.pathLength = 617284;
    // The fractions show that times are cut to whole seconds before the ratio is taken: 62 / 125
    // is 49.6%, shown as 50%, whereas 62.2 / 125.9 would give 49%.
    src.plottingTime = 125.9L;
    chg.plottingTime = 62.2L;
    in.timePossible = true;
    const std::string t = u(fileReport(in));
    EXPECT_NE(t.find(row("Длина пути     : 1,234,567 р. м.дюй.", "617,284 р. м.дюй.        (50%)")),
              std::string::npos)
        << t;
    EXPECT_NE(t.find(row("Время вывода   : 2 мин. 5 сек.", "1 мин. 2 сек.            (50%)")),
              std::string::npos)
        << t;
    in.mode = ModeReport;
    EXPECT_EQ(u(fileReport(in)).find("ИСХОДНЫЙ"), std::string::npos);
}

// Gives each test an element store whose work files lie in a scratch directory of its own. SetUp()
// allocates the store before any channel is used, and writeRecords() numbers the records through
// x1, so a test can tell which one it read. As dir is declared before store, the store is
// destroyed first, while the directory object still exists.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store.allocate();
        store.files.elementFile = dir.file("SLIMPATH.TMP");
        store.files.spareFile = dir.file("SLIMPATH._MP");
    }
    void writeRecords(int n) {
        store.files.elementMarked = true;
        store.append->open(store.files.elementFile);
        for (int i = 1; i <= n; ++i) {
            ElementRecord r;
            r.dcode = 10;
            r.x1 = i;
            r.y2 = -i;
            store.append->appendRecord(r);
        }
        store.append->close();
    }
    testkit::ScratchDir dir;
    ElementStore store;
};

TEST_F(StoreTest, RecordLayoutIsThirtyEightLittleEndianBytes) {
    ElementRecord r;
    r.kind = KindVertical;
    r.dcode = 0xAB;
    r.x1 = 0x01020304;
    r.y1 = -2;
    r.link = LinkNone;
    r.boxMaxY = 0x7F000001;
    // The offsets matter beyond the codec: walkElements in writer.cpp reads the kind at byte 0 and
    // the link at byte 18 straight from the window. The four different bytes of x1 would reveal a
    // wrong byte order, and -2 must appear as FE FF FF FF.
    std::uint8_t raw[kRecordSize];
    encodeRecord(r, raw);
    EXPECT_EQ(raw[0], 8);
    EXPECT_EQ(raw[1], 0xAB);
    EXPECT_EQ(raw[2], 0x04);
    EXPECT_EQ(raw[5], 0x01);
    EXPECT_EQ(raw[6], 0xFE);
    EXPECT_EQ(raw[9], 0xFF);
    EXPECT_EQ(raw[18], 0xFF);
    EXPECT_EQ(raw[34], 0x01);
    EXPECT_EQ(raw[37], 0x7F);
    EXPECT_EQ(decodeRecord(raw), r);
}

TEST_F(StoreTest, WindowSeeksInsideAndAcrossBlocks) {
    writeRecords(1685);  // one full block and one record more
    EXPECT_EQ(testkit::readFile(store.files.elementFile).size(), 1685 * kRecordSize);
    WindowChannel& w = *store.window;
    w.open(store.files.elementFile);
    EXPECT_EQ(w.readRecord(1).x1, 1);
    EXPECT_EQ(w.fill(), kBufferSize);
    // Just after the last byte of the window: only the cursor moves.
    EXPECT_FALSE(w.seek(kBufferSize));
    ElementRecord r;
    ASSERT_TRUE(w.recordAtCursor(r));
    EXPECT_EQ(r.x1, 1685);
    // seek() reports whether the position lay outside the window. Reading record 1685 has moved
    // the window to the second block, so going back to record 3 returns true.
    EXPECT_TRUE(w.seek(recordPosition(3)));
    // Changes written back and read again after leaving the window.
    ElementRecord changed = w.readRecord(1684);
    changed.link = 77;
    w.writeRecord(1684, changed);
    w.writeRecord(2, changed);
    // Reading record 1685 drives the window off the first block, so the next two reads show that
    // the changes were written back. Record 3 then proves that the neighbour of a changed record
    // was left alone.
    EXPECT_EQ(w.readRecord(1685).x1, 1685);
    EXPECT_EQ(w.readRecord(1684).link, 77);
    EXPECT_EQ(w.readRecord(2).link, 77);
    EXPECT_EQ(w.readRecord(3).link, LinkNone);
    // Record 1686 would begin exactly at the end of the file. The walk in writer.cpp relies on
    // both answers here to turn back to the first record.
    w.seek(recordPosition(1686));
    EXPECT_FALSE(w.recordAtCursor(r));
    EXPECT_TRUE(w.atEnd());
    w.close();
    // Opening the file again shows that close() left the changes in the file itself.
    w.open(store.files.elementFile);
    EXPECT_EQ(w.readRecord(1684).link, 77);
    EXPECT_EQ(w.readRecord(2).x1, 1684);
    w.close();
}

TEST_F(StoreTest, SwapMakesTheSpareTheElementFile) {
    writeRecords(3);
    store.openElements();
    store.openSpare();
    // The record is read from the element file while the spare is open for appending. After the
    // swap the one record copied is number 1 of the new element file, still with x1 = 3.
    ElementRecord r = store.window->readRecord(3);
    store.append->appendRecord(r);
    store.swapWorkFiles();
    EXPECT_FALSE(dir.exists("SLIMPATH._MP"));
    EXPECT_EQ(store.window->recordCount(), 1);
    EXPECT_EQ(store.window->readRecord(1).x1, 3);
    EXPECT_TRUE(store.files.elementMarked);
    EXPECT_FALSE(store.files.spareMarked);
    store.cleanUp();
    EXPECT_FALSE(dir.exists("SLIMPATH.TMP"));
}

}  // namespace
}  // namespace pcad::slimpath
