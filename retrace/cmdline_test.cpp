/*
 * Tests the command line mostly through parse(), which sends one RetraceRun through both passes
 * and then completes the names. Where it matters which pass does something, the tests call the
 * parser directly with a single pass. Expected values that the parameters do not mention are the
 * defaults of a fresh run, so these tests also fail when a default changes.
 */
#include "retrace/cmdline.h"

#include <gtest/gtest.h>

#include "platform/testkit/testkit.h"

namespace pcad::retrace {
namespace {

struct Parsed {
    bool ok = false;
    bool usageAsked = false;
    RetraceRun run;
};

// Both passes as the program runs them (the configuration between them is
// left out).
Parsed parse(const std::vector<std::string>& args) {
    Parsed p;
    // The second pass runs only when the first succeeded, on the same run, so what the first
    // stored is still there. After a failure the names are left without extensions.
    p.ok = parseCommandLine(args, 1, p.run, p.usageAsked) &&
           parseCommandLine(args, 2, p.run, p.usageAsked);
    if (p.ok) {
        completeNames(p.run);
    }
    return p;
}

TEST(CommandLine, UnitForms) {
    // Rows that must fail carry zeros for the units; these are not compared.
    const struct {
        const char* arg;
        bool ok;
        char plt, font, aperture;
    } cases[] = {
        {"-UI", true, 'I', 'M', 'R'},      {"-UM", false, 0, 0, 0},
        {"-UI:I", true, 'I', 'I', 'R'},    {"-U::M", true, 'R', 'M', 'M'},
        {"-U:I", true, 'R', 'I', 'R'},     {"-UR:R:I", true, 'R', 'R', 'I'},
        {"-UX", false, 0, 0, 0},           {"-U:X", false, 0, 0, 0},
        {"-U::Q", false, 0, 0, 0},         {"-U::", false, 0, 0, 0},
        {"-U", true, 'R', 'M', 'R'},       {"-ui:m:m", true, 'I', 'M', 'M'},
        {"-UI:I:IX", true, 'I', 'I', 'I'},
    };
    for (const auto& c : cases) {
        Parsed p = parse({"BOARD", c.arg});
        EXPECT_EQ(p.ok, c.ok) << c.arg;
        // The units are compared only when the parse succeeded as expected, so a wrong result
        // gives one failure and not four.
        if (p.ok && c.ok) {
            EXPECT_EQ(p.run.settings.pltUnit(), c.plt) << c.arg;
            EXPECT_EQ(p.run.settings.fontUnit(), c.font) << c.arg;
            EXPECT_EQ(p.run.settings.apertureUnit(), c.aperture) << c.arg;
        }
    }
    // Called directly because parse() runs both passes and could not show that only the first one
    // records the font unit.
    RetraceRun run;
    ASSERT_TRUE(parseUnits(":I", run, true));
    EXPECT_EQ(run.commandLineFontUnit, 'I');
    RetraceRun second;
    ASSERT_TRUE(parseUnits(":I", second, false));
    EXPECT_EQ(second.commandLineFontUnit, 0);
}

TEST(CommandLine, FontDescriptions) {
    // The colons cut this into "A,0,1000,32,126", sizes "0,2", thickness "12" and the cell
    // "60,80,5", so every field of the slot is given.
    Parsed full = parse({"BOARD", "-FA,0,1000,32,126:0,2:12:60,80,5"});
    ASSERT_TRUE(full.ok);
    FontSlot s = full.run.settings.slot(1);
    EXPECT_EQ(s.name, "A");
    EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(s.offset, 1000);
    EXPECT_EQ(s.firstChar, 32);
    EXPECT_EQ(s.lastChar, 126);
    EXPECT_EQ(s.smallest.toLongDouble(), 0.0L);
    EXPECT_EQ(s.largest.toLongDouble(), 2.0L);
    EXPECT_EQ(s.thickness, 12);
    EXPECT_EQ(s.width, 60);
    EXPECT_EQ(s.height, 80);
    EXPECT_EQ(s.indent, 5);

    Parsed small = parse({"BOARD", "-fa:1.5"});
    ASSERT_TRUE(small.ok);
    EXPECT_EQ(small.run.settings.slot(1).name, "A");
    EXPECT_EQ(small.run.settings.slot(1).smallest, Real48::fromLongDouble(1.5L));
    // A single size sets the smallest only; the largest keeps its default of 50, and the kind
    // stays 255 because none was given.
    EXPECT_EQ(small.run.settings.slot(1).largest.toLongDouble(), 50.0L);
    EXPECT_EQ(small.run.settings.slot(1).kind, 255);

    Parsed two = parse({"BOARD", "-FA", "-FB,3"});
    ASSERT_TRUE(two.ok);
    // Each description is inserted at the current slot, so the later B stands before A.
    EXPECT_EQ(two.run.settings.slot(1).name, "B");
    EXPECT_EQ(two.run.settings.slot(2).name, "A");
    EXPECT_EQ(two.run.settings.slot(3).name, "");

    // An empty ":" part ends the description; empty numbers keep defaults.
    Parsed ended = parse({"BOARD", "-FA,,-5::12:1,2,3"});
    ASSERT_TRUE(ended.ok);
    EXPECT_EQ(ended.run.settings.slot(1).offset, -5);
    EXPECT_EQ(ended.run.settings.slot(1).kind, 255);
    EXPECT_EQ(ended.run.settings.slot(1).thickness, 10);
    EXPECT_EQ(ended.run.settings.slot(1).width, 70);
    // The empty number before the comma leaves the smallest size alone.
    Parsed sizes = parse({"BOARD", "-FA:,7.25:3"});
    ASSERT_TRUE(sizes.ok);
    EXPECT_EQ(sizes.run.settings.slot(1).largest.toLongDouble(), 7.25L);
    EXPECT_EQ(sizes.run.settings.slot(1).thickness, 3);

    // A description without a name is accepted but adds no slot.
    for (const char* none : {"-F", "-F:A,1"}) {
        Parsed p = parse({"BOARD", none});
        ASSERT_TRUE(p.ok) << none;
        EXPECT_FALSE(p.run.settings.anySlotNamed()) << none;
    }
    // Among the rules broken here: a kind outside 0 to 5, a sixth value in the first part, numbers
    // too large for their field, a third size, a fifth part, and a name of 35 characters.
    for (const char* bad :
         {"-FA,7", "-FA,-1", "-FA,X", "-FA,0,1,2,3,4", "-FA,0,99999999999", "-FA,0,0,65536",
          "-FA:1.5.5", "-FA:1,2,3", "-FA:1:256", "-FA:1:2:3,4,5,6", "-FA:1:2:3:4",
          "-F12345678901234567890123456789012345"}) {
        EXPECT_FALSE(parse({"BOARD", bad}).ok) << bad;
    }
}

TEST(CommandLine, NamesFlagsAndErrors) {
    Parsed lower = parse({"board"});
    ASSERT_TRUE(lower.ok);
    EXPECT_EQ(lower.run.plotName, "BOARD.PLT");
    EXPECT_EQ(lower.run.configName, "RETRACE.CFG");
    EXPECT_EQ(parse({"board.plt"}).run.plotName, "BOARD.PLT");
    EXPECT_EQ(parse({"BOARD.TXT"}).run.plotName, "BOARD.TXT");
    // The dot in the directory is not taken for an extension, and the directory is upper-cased
    // along with the name.
    EXPECT_EQ(parse({"./dir.v2/board"}).run.plotName, "./DIR.V2/BOARD.PLT");

    Parsed named = parse({"B", "-Cother", "-Aap", "X.PLT"});
    ASSERT_TRUE(named.ok);
    EXPECT_TRUE(named.usageAsked);  // "B" is one character
    EXPECT_EQ(named.run.plotName, "X.PLT");
    EXPECT_EQ(named.run.configName, "OTHER.CFG");
    EXPECT_EQ(named.run.settings.apertureFileName(), "AP.GAP");
    // "X" is a single character and so asks for the usage text; the plot name stays empty. Bare -C
    // and -A clear their names, and completeNames adds no extension to an empty one.
    Parsed none = parse({"X", "-C", "-A"});
    EXPECT_EQ(none.run.configName, "");
    EXPECT_EQ(none.run.settings.apertureFileName(), "");
    EXPECT_EQ(none.run.plotName, "");

    // -C counts in the first pass only.
    RetraceRun run;
    bool asked = false;
    // Only the second pass is run, so the default configuration name has to survive.
    ASSERT_TRUE(parseCommandLine({"-CLATE"}, 2, run, asked));
    EXPECT_EQ(run.configName, "RETRACE.CFG");

    Parsed v = parse({"BOARD", "-v"});
    EXPECT_TRUE(v.ok && v.run.reportVersion && !v.run.reportUnits);
    Parsed s = parse({"BOARD", "-S"});
    EXPECT_TRUE(s.ok && s.run.reportUnits);
    // Covers -V together with -S, an unknown key, text after a key that takes none, and names of
    // 65 characters, both as plot file and as configuration.
    for (std::vector<std::string> bad :
         std::vector<std::vector<std::string>>{{"BOARD", "-V", "-S"},
                                               {"BOARD", "-X"},
                                               {"BOARD", "-VX"},
                                               {std::string(65, 'A')},
                                               {"BOARD", "-C" + std::string(65, 'A')}}) {
        EXPECT_FALSE(parse(bad).ok) << bad.back();
    }
}

TEST(CommandLine, UsageText) {
    const std::string text = usageText();
    // Starts at 1 because the last line has no break: 24 breaks make 25 lines.
    int lines = 1;
    for (char c : text) {
        lines += c == '\n';
    }
    EXPECT_EQ(lines, 25);
    EXPECT_NE(text.back(), '\n');
    // The usage text is CP866 and the literals here are UTF-8, so one side has to be converted
    // before they can be compared.
    EXPECT_EQ(testkit::utf8(text.substr(0, text.find('\n'))),
              "Корректировка PLT-файла PCAD 4.5 и 8.5.");
    EXPECT_TRUE(text.ends_with(
        testkit::cp866("\n         M - микроны для апертур или миллиметры для шрифта")));
}

}  // namespace
}  // namespace pcad::retrace
