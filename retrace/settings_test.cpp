/*
 * Checks the settings block at byte level and through its accessors, then the slot and unit
 * operations, then reading and writing configuration files. The layout tests compare raw bytes
 * with hand-written strings, so an offset that is wrong in both a getter and its setter still
 * shows. The file tests build small directory trees in a ScratchDir and run the real search
 * through them. That search depends on the current directory and on XDG_CONFIG_HOME, both shared
 * by the whole process, so the helpers that change them also put them back.
 */
#include "retrace/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "platform/testkit/testkit.h"
#include "retrace/plt_builder.h"

namespace pcad::retrace {
namespace {

using test::bytes;
using testkit::ScratchDir;

// index counts from 1 and is not checked: slot 1 starts at byte 340 and slot 10 at 340 + 60 * 9 =
// 880, ending exactly at 940.
std::string slotBytes(const SettingsBlock& b, int index) {
    return std::string(
        reinterpret_cast<const char*>(b.bytes.data()) + kSlotOffset + kSlotSize * (index - 1),
        kSlotSize);
}

// A free default slot: empty name, kind 255, offset -1, characters 256,
// sizes 0 and 50, 10/70/80/10 per cent.
const std::string kDefaultSlot =
    std::string(35, '\0') + bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x01}) +
    std::string(6, '\0') + bytes({0x86, 0, 0, 0, 0, 0x48, 10, 70, 80, 10});

TEST(SettingsBlock, DefaultBytes) {
    const SettingsBlock b = SettingsBlock::defaults();
    for (int c = 0; c < 256; ++c) {
        ASSERT_EQ(b.bytes[c], c);
    }
    // Colours count from 1, so colour 1 is at byte 256 and colour 15 at byte 270, just before the
    // window position at 271.
    for (int c = 1; c <= 15; ++c) {
        ASSERT_EQ(b.bytes[255 + c], c);
    }
    EXPECT_EQ(b.bytes[271], 0);
    EXPECT_EQ(std::string(b.bytes.begin() + 272, b.bytes.begin() + 275), "RRM");
    EXPECT_EQ(std::string(b.bytes.begin() + 275, b.bytes.begin() + 340), std::string(65, '\0'));
    // The expected slot is 35 + 9 + 6 + 10 = 60 bytes. Its 0x86 ... 0x48 is 50 as a 6-byte real:
    // 50 = 1.5625 * 2^5, the exponent is stored as 129 + 5 = 0x86, and 0x48 holds the fraction
    // .5625 without the leading 1.
    ASSERT_EQ(kDefaultSlot.size(), kSlotSize);
    for (int i = 1; i <= kSlotCount; ++i) {
        EXPECT_EQ(slotBytes(b, i), kDefaultSlot) << i;
    }
}

// The values make byte order and sign visible: -2 must become FE FF FF FF and 0x0120 must become
// 20 01. The real -2.0 has exponent byte 0x82 and its sign in the top bit of the last byte.
TEST(SettingsBlock, SlotFieldsAtTheirOffsets) {
    SettingsBlock b = SettingsBlock::defaults();
    FontSlot s;
    s.name = "ROMAN.FNT";
    s.kind = 3;
    s.offset = -2;
    s.firstChar = 0x0120;
    s.lastChar = 126;
    s.smallest = Real48::fromLongDouble(1.0L);
    s.largest = Real48::fromLongDouble(-2.0L);
    s.thickness = 12;
    s.width = 60;
    s.height = 80;
    s.indent = 5;
    b.setSlot(10, s);
    // The length byte, 9 characters and 25 zeros fill the 35-byte name field, so the kind lands at
    // offset 35.
    const std::string expected =
        std::string("\x09ROMAN.FNT") + std::string(25, '\0') +
        bytes({3, 0xFE, 0xFF, 0xFF, 0xFF, 0x20, 0x01, 126,  0,  0x81, 0,  0, 0,
               0, 0,    0x82, 0,    0,    0,    0,    0x80, 12, 60,   80, 5});
    EXPECT_EQ(slotBytes(b, 10), expected);
    EXPECT_EQ(b.bytes.size(), kSettingsSize);  // slot 10 ends the block
    const FontSlot back = b.slot(10);
    EXPECT_EQ(back.name, "ROMAN.FNT");
    EXPECT_EQ(back.offset, -2);
    EXPECT_EQ(back.firstChar, 0x120);
    EXPECT_EQ(back.largest.toLongDouble(), -2.0L);
    // The neighbouring slot must be untouched, which a wrong slot start would break.
    EXPECT_EQ(slotBytes(b, 9), kDefaultSlot);

    b.setApertureFileName("BOARD.GAP");
    // The length byte is a separate literal because B is a hexadecimal digit: written together,
    // the compiler would take it into the \x escape.
    EXPECT_EQ(std::string(b.bytes.begin() + 275, b.bytes.begin() + 285),
              "\x09"
              "BOARD.GAP");
    b.setColourMap(15, 2);
    EXPECT_EQ(b.bytes[270], 2);
    // Colours 0 and 16 have no table entry. Indexed directly, 0 would read the last character
    // entry at byte 255 and 16 the window position at byte 271.
    EXPECT_EQ(b.colourMap(0), 0);
    EXPECT_EQ(b.colourMap(16), 16);
}

// Names the slots A to J and stores the slot number as kind and first character, so a moved slot
// still tells where it came from. Thickness 1 differs from the default 10, which makes a reset
// slot recognisable.
SettingsBlock withNamedSlots(char fontUnit) {
    SettingsBlock b = SettingsBlock::defaults();
    b.setFontUnit(fontUnit);
    for (int i = 1; i <= kSlotCount; ++i) {
        FontSlot s = b.slot(i);
        s.name = std::string(1, static_cast<char>('A' + i - 1));
        s.kind = static_cast<std::uint8_t>(i);
        s.firstChar = static_cast<std::uint16_t>(i);
        s.thickness = 1;
        b.setSlot(i, s);
    }
    return b;
}

// Gives one character per slot, a dot for a free one, as long as the names are single letters. The
// position in the string is then the slot number less one.
std::string names(const SettingsBlock& b) {
    std::string out;
    for (int i = 1; i <= kSlotCount; ++i) {
        std::string n = b.slot(i).name;
        out += n.empty() ? "." : n;
    }
    return out;
}

TEST(FontSlots, InsertAndDelete) {
    // 50 mm in each font unit, rounded to a whole number: 50 / 0.0254 = 1968.5 gives 1969 English
    // mils, and 50 / 0.025 gives 2000 Russian mils.
    const struct {
        char unit;
        long double fifty;
    } units[] = {{'M', 50}, {'I', 1969}, {'R', 2000}};
    for (const auto& u : units) {
        SettingsBlock b = withNamedSlots(u.unit);
        insertSlot(b, 3);
        EXPECT_EQ(names(b), "AB.CDEFGHI");
        const FontSlot fresh = b.slot(3);
        EXPECT_EQ(fresh.kind, 3);  // kind and character codes stay with the place
        EXPECT_EQ(fresh.firstChar, 3);
        EXPECT_EQ(fresh.thickness, 10);
        EXPECT_EQ(fresh.offset, -1);
        EXPECT_EQ(fresh.largest.toLongDouble(), u.fifty);
        EXPECT_EQ(b.slot(4).kind, 3);  // C moved down with its fields
        insertSlot(b, 10);
        EXPECT_EQ(names(b), "AB.CDEFGH.");

        // The free slot 10 moves up to 9 and a second free slot is made behind it, hence two dots
        // at the end.
        deleteSlot(b, 1);
        EXPECT_EQ(names(b), "B.CDEFGH..");
        EXPECT_EQ(b.slot(10).kind, 9);  // the reset last slot keeps what slot 10 held (I's kind)
        EXPECT_EQ(b.slot(10).largest.toLongDouble(), u.fifty);
    }
    SettingsBlock b = withNamedSlots('M');
    deleteSlot(b, 10);
    EXPECT_EQ(names(b), "ABCDEFGHI.");
}

TEST(FontUnits, FactorsAndSlotConversion) {
    // Conversions between R and M go through the inch, so their expected factors are products of
    // two rounded constants.
    const struct {
        char from, to;
        long double factor;
    } cases[] = {
        {'M', 'M', 1},
        {'I', 'M', 0.0254L},
        {'M', 'I', 39.37007874L},
        {'R', 'M', 0.0254L * 0.9842519685L},
        {'M', 'R', 39.37007874L * 1.016L},
        {'I', 'R', 1.016L},
        {'R', 'I', 0.9842519685L},
        {'R', 'R', 1},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(static_cast<double>(fontUnitFactor(c.from, c.to)),
                    static_cast<double>(c.factor), 1e-12)
            << c.from << c.to;
    }
    // The product is not exactly 0.025, since 0.9842519685 is 1 / 1.016 cut to ten decimals; the
    // tolerance allows for that.
    EXPECT_NEAR(static_cast<double>(fontUnitFactor('R', 'M')), 0.025, 1e-10);
    SettingsBlock b = SettingsBlock::defaults();
    convertSlotSizes(b, 'M', 'I');
    // Conversion keeps the fraction, unlike a newly inserted slot, which gets the rounded 1969.
    EXPECT_NEAR(static_cast<double>(b.slot(7).largest.toLongDouble()), 1968.503937, 1e-6);
    EXPECT_TRUE(b.slot(7).smallest.isZero());
    convertSlotSizes(b, 'I', 'M');
    // 1968.503937 * 0.0254 falls about 2e-10 short of 50, so a round trip is compared with a
    // tolerance and not for equality.
    EXPECT_NEAR(static_cast<double>(b.slot(7).largest.toLongDouble()), 50.0, 1e-9);
}

TEST(Configuration, Repairs) {
    SettingsBlock b = SettingsBlock::defaults();
    // 242 is the first position out of range; 241, tried below, is the last one kept.
    b.bytes[271] = 242;
    b.bytes[272] = 'X';
    b.bytes[273] = 'M';
    b.bytes[274] = 0;
    repairSettings(b);
    EXPECT_EQ(b.windowFirst(), 0);
    EXPECT_EQ(b.pltUnit(), 'X');  // the PLT unit is not repaired
    EXPECT_EQ(b.apertureUnit(), 'M');
    EXPECT_EQ(b.fontUnit(), 'M');
    b.bytes[271] = 241;
    // The fallbacks differ: a bad aperture unit becomes R, while the bad font unit above became M.
    b.bytes[273] = 'Q';
    b.bytes[274] = 'I';
    repairSettings(b);
    EXPECT_EQ(b.windowFirst(), 241);
    EXPECT_EQ(b.apertureUnit(), 'R');
    EXPECT_EQ(b.fontUnit(), 'I');
}

// Runs readConfiguration with the current directory in `cwd`.
struct ConfigRun {
    bool ok = false;
    std::vector<std::string> messages;
    RetraceRun run;
};

// Runs one read from cwd and collects its result, messages and state. programDir is used after the
// change of directory, so a relative one would be resolved against cwd.
ConfigRun readIn(const std::string& cwd, const std::string& programDir, const std::string& name) {
    ConfigRun r;
    r.run.configName = name;
    r.run.programDirectory = programDir;
    // Set beforehand so that a successful read can be seen to clear it.
    r.run.settingsChanged = true;
    char old[4096];
    // EXPECT is used because the ASSERT macros return without a value and compile only in
    // functions returning void.
    EXPECT_NE(::getcwd(old, sizeof old), nullptr);
    EXPECT_EQ(::chdir(cwd.c_str()), 0);
    // The sink receives CP866; the text is converted so that it can be compared with the UTF-8
    // literals of this source.
    r.ok = readConfiguration(
        r.run, [&](MessageKind, std::string_view t) { r.messages.push_back(testkit::utf8(t)); });
    EXPECT_EQ(::chdir(old), 0);
    return r;
}

TEST(Configuration, FindingAndReading) {
    ScratchDir dir;
    SettingsBlock full = SettingsBlock::defaults();
    full.setCharMap('A', 'Q');
    full.bytes[273] = 'Z';  // repaired to R on reading
    const std::string fullBytes(reinterpret_cast<const char*>(full.bytes.data()), kSettingsSize);
    dir.write("prog/OTHER.CFG", fullBytes);
    // The name is in lower case on purpose: asking for RETRACE.CFG below must still find it.
    dir.write("work/retrace.cfg", std::string(100, '\x07'));
    dir.write("prog2/RETRACE.CFG", std::string(100, '\x07'));
    // Written just so that the directory exists and can be entered.
    dir.write("empty/.keep", "");
    const std::string work = dir.file("work");
    // The trailing slash lets the expected path be formed by plain joining.
    const std::string prog = dir.file("prog/");

    // A full file found in the program's directory.
    ConfigRun a = readIn(work, prog, "OTHER.CFG");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.run.settings.charMap('A'), 'Q');
    EXPECT_EQ(a.run.settings.apertureUnit(), 'R');
    EXPECT_FALSE(a.run.settingsChanged);
    // The name becomes the path found, so a later write goes to the same file.
    EXPECT_EQ(a.run.configName, prog + "OTHER.CFG");

    // A short RETRACE.CFG in the current directory replaces the start of the block.
    ConfigRun b = readIn(work, prog, "RETRACE.CFG");
    EXPECT_TRUE(b.ok);
    EXPECT_TRUE(b.messages.empty());
    // The file's 100 bytes cover entries 0 to 99; entry 100 is the first to keep its default.
    EXPECT_EQ(b.run.settings.charMap(99), 7);
    EXPECT_EQ(b.run.settings.charMap(100), 100);

    // The same file in the program's directory is a read error.
    ConfigRun c = readIn(dir.file("empty"), dir.file("prog2/"), "RETRACE.CFG");
    // Once found elsewhere, the name is a path and no longer exactly RETRACE.CFG, so the allowance
    // for short files does not apply.
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.messages, std::vector<std::string>{"Не могу прочитать RETRACE.CFG!"});
    // A failed read must not leave the bytes it did get in the settings.
    EXPECT_EQ(c.run.settings, SettingsBlock::defaults());

    // Missing: RETRACE.CFG silently keeps the defaults, any other name is reported.
    ConfigRun d = readIn(dir.file("empty"), prog, "RETRACE.CFG");
    EXPECT_TRUE(d.ok);
    EXPECT_TRUE(d.messages.empty());
    ConfigRun e = readIn(dir.file("empty"), prog, "MISSING.CFG");
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.messages, std::vector<std::string>{"Не могу прочитать MISSING.CFG!"});
    // A short file under another name.
    dir.write("work/SHORT.CFG", "abc");
    EXPECT_FALSE(readIn(work, prog, "SHORT.CFG").ok);
    // No configuration at all.
    ConfigRun f = readIn(work, prog, "");
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.run.settings, SettingsBlock::defaults());
}

// XDG_CONFIG_HOME for one test, put back afterwards.
struct ConfigHomeFor {
    std::string old;
    // Tells a variable that was unset from one set to an empty string, which must be restored
    // differently.
    bool had = false;
    explicit ConfigHomeFor(const std::string& path) {
        if (const char* v = std::getenv("XDG_CONFIG_HOME")) {
            had = true;
            // Copied, because the pointer from getenv may become invalid once setenv runs.
            old = v;
        }
        ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    // Two of these in one scope are destroyed in reverse order, so the inner one restores the
    // outer one's value before the outer one restores the original.
    ~ConfigHomeFor() {
        if (had) {
            ::setenv("XDG_CONFIG_HOME", old.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
};

TEST(Configuration, TheSettingsFolderComesBetweenHereAndTheProgram) {
    ScratchDir dir;
    // Each copy maps 'A' to its own letter, so the letter read back names the directory that was
    // used.
    auto block = [](std::uint8_t mapped) {
        SettingsBlock b = SettingsBlock::defaults();
        b.setCharMap('A', mapped);
        return std::string(reinterpret_cast<const char*>(b.bytes.data()), kSettingsSize);
    };
    dir.write("prog/RETRACE.CFG", block('P'));
    dir.write("home/pcad-suite/RETRACE.CFG", block('H'));
    dir.write("here/RETRACE.CFG", block('C'));
    dir.write("empty/.keep", "");
    dir.write("home2/pcad-suite/RETRACE.CFG", std::string(100, '\x07'));
    const std::string prog = dir.file("prog/");
    ConfigHomeFor home(dir.file("home"));

    ConfigRun folder = readIn(dir.file("empty"), prog, "RETRACE.CFG");
    ASSERT_TRUE(folder.ok);
    EXPECT_EQ(folder.run.settings.charMap('A'), 'H');
    EXPECT_EQ(folder.run.configName, dir.file("home/pcad-suite/RETRACE.CFG"));
    // The same settings folder is still in force, so C shows that the current directory wins over
    // it.
    ConfigRun here = readIn(dir.file("here"), prog, "RETRACE.CFG");
    ASSERT_TRUE(here.ok);
    EXPECT_EQ(here.run.settings.charMap('A'), 'C');

    // A save goes back where the file was found.
    folder.run.settings.setCharMap('A', 'S');
    ASSERT_TRUE(writeConfiguration(folder.run, [](MessageKind, std::string_view) {}));
    EXPECT_EQ(dir.read("home/pcad-suite/RETRACE.CFG"), block('S'));
    // The program's own copy must stay as it was.
    EXPECT_EQ(dir.read("prog/RETRACE.CFG"), block('P'));

    // A short file there is a read error, as beside the program.
    ConfigHomeFor other(dir.file("home2"));
    ConfigRun shortFile = readIn(dir.file("empty"), prog, "RETRACE.CFG");
    EXPECT_FALSE(shortFile.ok);
    EXPECT_EQ(shortFile.messages, std::vector<std::string>{"Не могу прочитать RETRACE.CFG!"});
}

TEST(Configuration, WriteThenRead) {
    ScratchDir dir;
    RetraceRun run;
    run.configName = dir.file("SAVED.CFG");
    run.settings.setFontUnit('I');
    run.settings.setApertureFileName("X.GAP");
    run.settingsChanged = true;
    std::vector<std::string> messages;
    // One list serves all three operations, so the single message expected at the end also proves
    // that the successful write and read reported nothing.
    MessageSink sink = [&](MessageKind, std::string_view t) {
        messages.push_back(testkit::utf8(t));
    };
    ASSERT_TRUE(writeConfiguration(run, sink));
    EXPECT_FALSE(run.settingsChanged);
    EXPECT_EQ(dir.read("SAVED.CFG"),
              std::string(reinterpret_cast<const char*>(run.settings.bytes.data()), kSettingsSize));
    RetraceRun again;
    again.configName = run.configName;
    ASSERT_TRUE(readConfiguration(again, sink));
    EXPECT_EQ(again.settings, run.settings);

    // The directory does not exist, so the write must fail; the message gives the file name
    // without its path.
    run.configName = dir.file("NO/SUCH/DIR.CFG");
    EXPECT_FALSE(writeConfiguration(run, sink));
    EXPECT_EQ(messages, std::vector<std::string>{"Не могу записать DIR.CFG!"});
}

}  // namespace
}  // namespace pcad::retrace
