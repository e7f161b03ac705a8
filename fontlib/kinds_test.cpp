/*
 * Exercises the font-kind API with Google Test, from fixed tables and text parsing to recognition
 * of real files. The early tests compare pure functions with tables of expected rows, while header
 * builds byte buffers for classifyHeader. The recognition tests write files into a ScratchDir and
 * follow a name through recognizeKind, checking how it is completed and which kind comes back.
 * Settings, scratch files and names carry over between the steps inside a test, so the order of
 * those steps matters.
 */
#include "fontlib/kinds.h"

#include <gtest/gtest.h>

#include "fontlib/exe_font.h"
#include "fontlib/fixtures_for_tests.h"
#include "platform/testkit/testkit.h"

namespace pcad::font {
namespace {

using testkit::ScratchDir;

// One row per kind holds the labels, extension and defaults expected of it. Values are kept as
// int, so a failing comparison prints numbers instead of characters.
TEST(FontKinds, LabelsExtensionsAndDefaults) {
    struct Row {
        FontKind kind;
        std::string_view menu, usage, ext;
        int first, last, width, height;
        bool wide;
    };
    const Row rows[] = {
        {FontKind::Pcad4Exe, "PCAD4-EXE", "PCAD 4.5 (EXE)", ".EXE", 32, 129, 6, 8, false},
        {FontKind::Pcad8Exe, "PCAD8-EXE", "PCAD 8.x (EXE)", ".EXE", 32, 132, 6, 8, true},
        {FontKind::Pcad8Fnt, "PCAD8-FNT", "PCAD 8.x (FNT)", ".FNT", 1, 254, 8, 8, false},
        {FontKind::GlypherFnt, "GLYPHER-FNT", "GLYPHER  (FNT)", ".FNT", 0, 255, 18, 24, false},
        {FontKind::StrokyGbr, "STROKY-GBR", "STROKY   (GBR)", ".GBR", 0, 127, 128, 128, false},
        {FontKind::PcgerberFnt, "PCGERBER-FNT", "PCGERBER (FNT)", ".FNT", 0, 127, 128, 128, false},
    };
    FontSettings settings;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.menu);
        EXPECT_EQ(menuLabel(r.kind), r.menu);
        EXPECT_EQ(usageLabel(r.kind), r.usage);
        EXPECT_EQ(kindExtension(r.kind), r.ext);
        KindSettings d = defaultSettings(r.kind);
        EXPECT_EQ(d.first, r.first);
        EXPECT_EQ(d.last, r.last);
        EXPECT_EQ(d.width, r.width);
        EXPECT_EQ(d.height, r.height);
        EXPECT_EQ(d.wideIndex, r.wide);
        EXPECT_EQ(d.offset, 0);
        // Defaults must leave the set flags clear, because a set flag marks a value chosen by the
        // user, which takeCellSizeForExport must not replace.
        EXPECT_FALSE(d.offsetSet || d.firstSet || d.lastSet || d.widthSet || d.heightSet);
        // The defaulted equality compares all fields, flags included, so a fresh FontSettings must
        // start both directions from exactly these defaults.
        EXPECT_EQ(settings.importOf(r.kind), d);
        EXPECT_EQ(settings.exportOf(r.kind), d);
    }
    EXPECT_EQ(kindExtension(FontKind::Unknown), "");
}

// The strings are indexed by kind number and hold the letters that may be set; an empty string
// means none. For k = 3 import accepts just O, while export accepts all five. Letters missing from
// a string are checked to be refused as well.
TEST(FontKinds, AllowedKeysPerKindAndDirection) {
    const std::string_view importKeys[] = {"OBE", "OBE", "", "O", "BE", ""};
    const std::string_view exportKeys[] = {"OBE", "OBE", "BEWH", "OBEWH", "BE", ""};
    for (int k = 0; k < kKindCount; ++k) {
        for (char key : std::string_view("OBEWH")) {
            EXPECT_EQ(keyAllowed(kindFromIndex(k), Direction::Import, key),
                      importKeys[k].find(key) != std::string_view::npos)
                << k << key;
            EXPECT_EQ(keyAllowed(kindFromIndex(k), Direction::Export, key),
                      exportKeys[k].find(key) != std::string_view::npos)
                << k << key;
        }
    }
}

// The same settings object runs through the whole test, so a step that expects an unchanged record
// must use one that no earlier step has written.
TEST(FontKinds, OptionKeys) {
    FontSettings s;
    EXPECT_TRUE(applyOptionKey("W20", Direction::Export, FontKind::Pcad8Fnt, s));
    EXPECT_EQ(s.exportOf(FontKind::Pcad8Fnt).width, 20);
    EXPECT_TRUE(s.exportOf(FontKind::Pcad8Fnt).widthSet);

    // A fresh object serves as the reference for ignored keys: W is not allowed for exporting kind
    // 0, nor B for importing kind 2. The call still returns true, since the text is well formed,
    // but neither the value nor its flag may change.
    FontSettings untouched;
    EXPECT_TRUE(applyOptionKey("W20", Direction::Export, FontKind::Pcad4Exe, s));
    EXPECT_EQ(s.exportOf(FontKind::Pcad4Exe), untouched.exportOf(FontKind::Pcad4Exe));
    EXPECT_TRUE(applyOptionKey("B40", Direction::Import, FontKind::Pcad8Fnt, s));
    EXPECT_EQ(s.importOf(FontKind::Pcad8Fnt), untouched.importOf(FontKind::Pcad8Fnt));

    EXPECT_TRUE(applyOptionKey("O100", Direction::Import, FontKind::GlypherFnt, s));
    EXPECT_EQ(s.importOf(FontKind::GlypherFnt).offset, 100);
    EXPECT_TRUE(s.importOf(FontKind::GlypherFnt).offsetSet);
    // Import and export records are separate, so setting the import offset must not mark the
    // export offset as set.
    EXPECT_FALSE(s.exportOf(FontKind::GlypherFnt).offsetSet);

    // O keeps 32 bits, the others their low 8 bits.
    EXPECT_TRUE(applyOptionKey("O1048552", Direction::Export, FontKind::Pcad8Exe, s));
    EXPECT_EQ(s.exportOf(FontKind::Pcad8Exe).offset, 1048552);
    EXPECT_TRUE(applyOptionKey("E300", Direction::Export, FontKind::Pcad8Exe, s));
    // 300 is 12Ch, so the stored code is 2Ch, which is 44. Out-of-range numbers are cut down, not
    // rejected.
    EXPECT_EQ(s.exportOf(FontKind::Pcad8Exe).last, 300 & 0xFF);
    EXPECT_TRUE(applyOptionKey("O-5", Direction::Export, FontKind::GlypherFnt, s));
    EXPECT_EQ(s.exportOf(FontKind::GlypherFnt).offset, -5);

    // Exporting kind 3 allows all five letters, so these failures come from the text alone: too
    // short, an unknown letter, trailing or inner characters that are not digits, a number beyond
    // 32 bits, and no number at all.
    for (std::string_view bad : {"", "W", "X20", "W2x", "W 2", "O99999999999", "Bx"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(applyOptionKey(bad, Direction::Export, FontKind::GlypherFnt, s));
    }
    // Malformed is malformed also where the key would be ignored.
    EXPECT_FALSE(applyOptionKey("Wz", Direction::Export, FontKind::PcgerberFnt, s));
}

TEST(FontKinds, SplitKind) {
    struct Row {
        std::string_view arg;
        bool ok;
        std::string_view name;
        FontKind kind;
    };
    // "C.GBR,4xyz" shows that text after the kind digit is dropped, and "A,5,1" that the first
    // comma splits, giving kind 5 and not 1.
    const Row rows[] = {
        {"FONT.FNT,3", true, "FONT.FNT", FontKind::GlypherFnt},
        {"PCCAPS.EXE,0", true, "PCCAPS.EXE", FontKind::Pcad4Exe},
        {"C.GBR,4xyz", true, "C.GBR", FontKind::StrokyGbr},
        {"A,5,1", true, "A", FontKind::PcgerberFnt},
        {"FONT.FNT", true, "FONT.FNT", FontKind::Unknown},
        {"FONT.FNT,7", false, "", FontKind::Unknown},
        {"FONT.FNT,", false, "", FontKind::Unknown},
        {"FONT.FNT,x", false, "", FontKind::Unknown},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.arg);
        std::string name(r.arg);
        // Starting from a kind that no row expects proves that splitKind writes its result, also
        // for a name without a comma, where it must store Unknown.
        FontKind kind = FontKind::Pcad8Fnt;
        EXPECT_EQ(splitKind(name, kind), r.ok);
        // After a failure the name and kind are left unchecked, so callers get no promise about
        // their contents.
        if (r.ok) {
            EXPECT_EQ(name, r.name);
            EXPECT_EQ(kind, r.kind);
        }
    }
}

TEST(FontKinds, DefaultExtension) {
    EXPECT_EQ(defaultExtension("out", FontKind::GlypherFnt), "out.FNT");
    EXPECT_EQ(defaultExtension("C", FontKind::StrokyGbr), "C.GBR");
    EXPECT_EQ(defaultExtension("PCCAPS", FontKind::Pcad8Exe), "PCCAPS.EXE");
    EXPECT_EQ(defaultExtension("out.x", FontKind::GlypherFnt), "out.x");
    // The dot in "dir.v2" belongs to a directory, so the last component still counts as having no
    // extension.
    EXPECT_EQ(defaultExtension("dir.v2/out", FontKind::Pcad8Fnt), "dir.v2/out.FNT");
    EXPECT_EQ(defaultExtension("", FontKind::Pcad8Fnt), "");
}

// Builds a buffer of exactly size bytes that begins with start, cut off if it is longer, and has
// fill in the rest. The default fill is a printable letter, so it adds neither zeros nor line ends
// that could influence the classification.
std::vector<std::uint8_t> header(std::string_view start, std::size_t size = 320,
                                 std::uint8_t fill = 'x') {
    std::vector<std::uint8_t> b(size, fill);
    for (std::size_t i = 0; i < start.size() && i < size; ++i) {
        b[i] = static_cast<std::uint8_t>(start[i]);
    }
    return b;
}

TEST(FontKinds, ClassifyHeader) {
    EXPECT_TRUE(classifyHeader(header("MZ")).executable);
    EXPECT_EQ(classifyHeader(header("GL")).kind, FontKind::GlypherFnt);

    // The buffer is longer than the 320 recognition bytes and starts with neither "MZ" nor "GL",
    // so kind 5 has to be recognized without either of those signatures.
    std::vector<std::uint8_t> pcgerber(400, 0);
    pcgerber[0] = 'Q';
    EXPECT_EQ(classifyHeader(pcgerber).kind, FontKind::PcgerberFnt);
    // A short file: bytes 316..319 count as FFh, so a file of zeros is not
    // taken for kind 5; without a line end it is unknown.
    EXPECT_EQ(classifyHeader(std::vector<std::uint8_t>(300, 0)).kind, FontKind::Unknown);
    // An empty span is padded to 320 bytes of FFh, so it must give the same answer as the explicit
    // FFh buffer on the next line.
    EXPECT_EQ(classifyHeader({}).kind, FontKind::Unknown);
    EXPECT_EQ(classifyHeader(std::vector<std::uint8_t>(320, 0xFF)).kind, FontKind::Unknown);

    struct Row {
        std::string_view text;
        FontKind kind;
    };
    const Row rows[] = {
        {"/*\r\n **\r\n", FontKind::Pcad8Fnt},
        {"G54D10*\r\nX0Y0D02*\r\n", FontKind::StrokyGbr},  // decided at the "D"
        {"M02*\r\n", FontKind::StrokyGbr},
        {"8       /* box */\r\n", FontKind::Pcad8Fnt},
        {"123456789012345678901234\r\n", FontKind::Pcad8Fnt},  // 21 bytes without a decision
        {"12\t3\r\n", FontKind::Unknown},                       // a control byte first
        {"12345678", FontKind::Unknown},                         // no line end in 256 bytes
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // Passing the text's own length keeps the 'x' fill out, so the bytes after the text count
        // as FFh, as they would for a real short file.
        EXPECT_EQ(classifyHeader(header(r.text, r.text.size())).kind, r.kind);
    }
}

TEST(FontKinds, RecognitionCompletesNames) {
    ScratchDir dir;
    // The file is lower case and the requested name upper case: the lookup must ignore case, yet
    // the result is the caller's spelling plus ".FNT", not the name on disk.
    dir.write("font.fnt", "/* a font */\r\n");
    std::string name = dir.file("FONT");
    FontKind kind = FontKind::Unknown;
    FontSettings s;
    ASSERT_TRUE(recognizeKind(name, kind, s).ok());
    EXPECT_EQ(name, dir.file("FONT.FNT"));
    EXPECT_EQ(kind, FontKind::Pcad8Fnt);

    // FONT.EXE comes before FONT.FNT.
    dir.write("FONT.EXE", "GL\x06\x08");
    name = dir.file("FONT");
    ASSERT_TRUE(recognizeKind(name, kind, s).ok());
    EXPECT_EQ(name, dir.file("FONT.EXE"));
    EXPECT_EQ(kind, FontKind::GlypherFnt);

    // A Gerber set: the lowest number that exists is examined, the set's
    // name is handed on.
    dir.write("C32.GBR", "G54D10*\r\nM02*\r\n");
    dir.write("C40.GBR", "G54D10*\r\nM02*\r\n");
    // No file C.GBR exists. Both "C.GBR" and plain "C" must lead to the numbered files and come
    // back as the set's name, from which the reader builds the numbered names again.
    name = dir.file("C.GBR");
    ASSERT_TRUE(recognizeKind(name, kind, s).ok());
    EXPECT_EQ(kind, FontKind::StrokyGbr);
    EXPECT_EQ(name, dir.file("C.GBR"));
    name = dir.file("C");
    ASSERT_TRUE(recognizeKind(name, kind, s).ok());
    EXPECT_EQ(kind, FontKind::StrokyGbr);
    EXPECT_EQ(name, dir.file("C.GBR"));

    // A numbered file that turns out to be FNT text stays the import name.
    dir.write("T7.GBR", "/* text */\r\n");
    name = dir.file("T");
    ASSERT_TRUE(recognizeKind(name, kind, s).ok());
    EXPECT_EQ(kind, FontKind::Pcad8Fnt);
    EXPECT_EQ(name, dir.file("T7.GBR"));

    // Nothing found: the name stays and cannot be read.
    name = dir.file("NONE");
    FontStatus st = recognizeKind(name, kind, s);
    EXPECT_EQ(st.error, FontError::CannotRead);
    EXPECT_EQ(st.file, dir.file("NONE"));
}

TEST(FontKinds, RecognitionOfExecutables) {
    ScratchDir dir;
    FontSettings s;
    // OTHER.EXE is written with the same arguments as PCPRINT.EXE, so the different results below
    // depend on the file name. PCCAPS.BIN shows that an executable is also recognized without the
    // .EXE extension.
    testing::writeStandIn(dir.file("PCCAPS.BIN"), 1116116, 1048552, {0});
    testing::writeStandIn(dir.file("PCPRINT.EXE"), 266352, 201396, {0});
    testing::writeStandIn(dir.file("OTHER.EXE"), 266352, 201396, {0});
    struct Row {
        std::string_view file;
        FontKind kind;
        FontError error;
    };
    const Row rows[] = {
        {"PCCAPS.BIN", FontKind::Pcad8Exe, FontError::None},
        {"pcprint.exe", FontKind::Pcad4Exe, FontError::None},
        {"OTHER.EXE", FontKind::Unknown, FontError::UnknownExecutable},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        std::string name = dir.file(r.file);
        // The starting kind appears in no row, so the OTHER.EXE case proves that kind is set to
        // Unknown even when recognizeKind returns an error.
        FontKind kind = FontKind::GlypherFnt;
        FontStatus st = recognizeKind(name, kind, s);
        EXPECT_EQ(st.error, r.error);
        EXPECT_EQ(kind, r.kind);
    }
}

}  // namespace
}  // namespace pcad::font
