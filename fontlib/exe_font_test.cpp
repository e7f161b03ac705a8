#include "fontlib/exe_font.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/cp866.h"
#include "fontlib/fixtures_for_tests.h"
#include "fontlib/glyph_table.h"
#include "platform/testkit/testkit.h"

namespace pcad::font {
namespace {

using testing::bytesOf;
using testing::smallFont;
using testing::writeStandIn;
using testkit::ScratchDir;

// The table of the small font as a P-CAD executable holds it.
std::vector<std::uint8_t> tableOf(const StrokeFont& f, std::uint8_t first, std::uint8_t last,
                                  bool wide) {
    // The grid is the 6 x 8 cell of smallFont. The status is checked with EXPECT because the
    // ASSERT macros return without a value, which a function with a result does not allow.
    EncodeSettings e;
    e.first = first;
    e.last = last;
    e.width = 6;
    e.height = 8;
    e.wideIndex = wide;
    std::vector<std::uint8_t> t;
    EXPECT_EQ(encodeGlyphTable(f, e, t), TableStatus::Ok);
    return t;
}

// file_size throws when the file is missing, so the test fails then instead of comparing a wrong
// number.
std::uint64_t sizeOf(const std::string& p) {
    return std::filesystem::file_size(p);
}

TEST(ExeFont, LocatesByNameAndSize) {
    ScratchDir dir;
    FontSettings s;
    struct Row {
        std::string_view file;
        std::uint64_t size;
        int table;
        std::int64_t position;
    };
    // Name and size must both match: the two WINPLOT.EXE rows for table 0 differ only in size and
    // give 267436 and 222306.
    const Row rows[] = {
        {"PCCAPS.EXE", 386352, 0, 374568},
        {"PCCARDS.BIN", 438112, 0, 426634},
        {"PCPLOTS.EXE", 480546, 1, 468368},
        {"PCCAPS.BIN", 1116116, 1, kExeNotFound},  // second version: not in table 1
        {"PCCAPS.BIN", 1116116, 2, 1048552},
        {"MYPCPRINT.EXE", 480466, 2, 468288},      // the entry's name occurs in the file's
        {"PCPRINT.COM", 480466, 2, kExeNotFound},  // neither .EXE nor .BIN
        {"PCCAPS.EXE", 386353, 0, kExeNotFound},   // one byte too many
        {"WINPLOT.EXE", 306688, 0, 267436},
        {"WINPLOT.EXE", 258048, 0, 222306},
        {"WINPLOT.EXE", 258048, 1, kExeNotFound},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.file) + " " + std::to_string(r.table));
        writeStandIn(dir.file(r.file), r.size, 0, {});
        EXPECT_EQ(locateExeFont(dir.file(r.file), r.table, true, s).position, r.position);
        // The directory is shared by all rows, and the checks after the loop need PCCAPS.EXE to be
        // absent.
        std::filesystem::remove(dir.file(r.file));
    }
    // A file that is not there matches nothing, or is a failure when it must exist.
    EXPECT_EQ(locateExeFont(dir.file("PCCAPS.EXE"), 0, false, s).position, kExeNotFound);
    ExeLocation loc = locateExeFont(dir.file("PCCAPS.EXE"), 0, true, s);
    EXPECT_EQ(loc.position, kExeError);
    EXPECT_EQ(loc.status.error, FontError::CannotRead);
}

TEST(ExeFont, ReadsPcad8FromTheSecondTable) {
    ScratchDir dir;
    const StrokeFont source = smallFont();
    // The rows of the first test show this name and size in table 2 but not in table 1, so a read
    // that stopped at table 1 would fail here.
    writeStandIn(dir.file("PCCAPS.BIN"), 1116116, 1048552, tableOf(source, 32, 132, true));
    FontSettings s;
    StrokeFont f;
    ASSERT_TRUE(readExeFont(f, FontKind::Pcad8Exe, dir.file("PCCAPS.BIN"), s).ok());
    EXPECT_TRUE(testing::sameStrokes(f, source, 32, 132));
    EXPECT_EQ(f.cellWidth, 6);
    EXPECT_EQ(f.cellHeight, 8);
    EXPECT_EQ(f.glyphs['A'].rightBorder, 6);
    EXPECT_EQ(f.baseline, 2);  // lowest y of "A"
    // "A" reaches from y = 2 to y = 8, which gives 8 - 2 = 6.
    EXPECT_EQ(f.capHeight, 6);
    EXPECT_EQ(f.fileName, upperLatin(dir.file("PCCAPS.BIN")));
    EXPECT_FALSE(f.modified);
}

TEST(ExeFont, WinplotCovers32To132) {
    ScratchDir dir;
    StrokeFont source = smallFont();
    // smallFont leaves 132 blank. Without this stroke the comparison below could not tell a table
    // read up to 132 from one cut off earlier.
    testing::addStroke(source.glyphs[132], {{0, 0}, {6, 8}});
    writeStandIn(dir.file("WINPLOT.EXE"), 306688, 267436, tableOf(source, 32, 132, false));
    FontSettings s;
    StrokeFont f;
    ASSERT_TRUE(readExeFont(f, FontKind::Pcad4Exe, dir.file("WINPLOT.EXE"), s).ok());
    // Nothing in the test sets this value; the read itself stores the wider range in the settings.
    EXPECT_EQ(s.importOf(FontKind::Pcad4Exe).last, 132);
    EXPECT_TRUE(testing::sameStrokes(f, source, 32, 132));

    // Written back without E: characters 32..132, allowed up to 1823 bytes.
    ASSERT_TRUE(writeExeFont(f, FontKind::Pcad4Exe, dir.file("WINPLOT.EXE"), s, true).ok());
    EXPECT_EQ(s.exportOf(FontKind::Pcad4Exe).last, 132);
    EXPECT_EQ(sizeOf(dir.file("WINPLOT.EXE")), 306688u);
}

TEST(ExeFont, KnownExecutableResetsImportKeysButOffsetHolds) {
    ScratchDir dir;
    const StrokeFont source = smallFont();
    writeStandIn(dir.file("PCCAPS.EXE"), 386352, 374568, tableOf(source, 32, 129, false));
    StrokeFont f;
    FontSettings s;
    // B40 asks for 40 as the first character. The table in the file starts at 32, so the strokes
    // match only if the key is dropped for this known executable.
    ASSERT_TRUE(applyOptionKey("B40", Direction::Import, FontKind::Pcad4Exe, s));
    ASSERT_TRUE(readExeFont(f, FontKind::Pcad4Exe, dir.file("PCCAPS.EXE"), s).ok());
    EXPECT_EQ(s.importOf(FontKind::Pcad4Exe), defaultSettings(FontKind::Pcad4Exe));
    EXPECT_TRUE(testing::sameStrokes(f, source, 32, 129));

    // With O the lookup is bypassed and B holds.
    StrokeFont from40 = source;
    // "!" is character 33 and the table written next starts at 40, so this stroke never gets into
    // the file and must not appear in the font.
    testing::addStroke(from40.glyphs['!'], {{3, 2}, {3, 8}});
    // This size belongs to a PCCARDS entry with position 426634. The table lies at 1000 instead,
    // so the read succeeds only if O1000 wins over the lookup.
    writeStandIn(dir.file("PCCARDS.EXE"), 438112, 1000, tableOf(from40, 40, 129, false));
    FontSettings s2;
    ASSERT_TRUE(applyOptionKey("O1000", Direction::Import, FontKind::Pcad4Exe, s2));
    ASSERT_TRUE(applyOptionKey("B40", Direction::Import, FontKind::Pcad4Exe, s2));
    ASSERT_TRUE(readExeFont(f, FontKind::Pcad4Exe, dir.file("PCCARDS.EXE"), s2).ok());
    EXPECT_EQ(s2.importOf(FontKind::Pcad4Exe).first, 40);
    EXPECT_TRUE(isBlank(f.glyphs['!']));
    EXPECT_TRUE(testing::sameStrokes(f, source, 40, 129));
}

TEST(ExeFont, ImportFailuresLeaveTheFontAlone) {
    ScratchDir dir;
    writeStandIn(dir.file("OTHER.EXE"), 1000, 0, {});
    // A table that points past the end of the file.
    writeStandIn(dir.file("PCCAPS.EXE"), 386352, 374568, {});
    // Cuts the file three bytes behind the table position, so an index entry is there but no glyph
    // data can follow it.
    std::filesystem::resize_file(dir.file("PCCAPS.EXE"), 374568 + 3);
    {
        std::FILE* fp = std::fopen(dir.file("PCCAPS.EXE").c_str(), "r+b");
        std::fseek(fp, 374568, SEEK_SET);
        // fputs writes the three bytes without a terminating zero, so the file stays 374571 bytes
        // long. The stream is closed before the read, or the bytes could still sit in its buffer.
        std::fputs("\xF0\x7F\x01", fp);
        std::fclose(fp);
    }
    const StrokeFont before = smallFont();
    StrokeFont f = before;
    FontSettings s;
    EXPECT_EQ(readExeFont(f, FontKind::Pcad4Exe, dir.file("OTHER.EXE"), s).error,
              FontError::TableNotFound);
    EXPECT_EQ(readExeFont(f, FontKind::Pcad8Exe, dir.file("MISSING.EXE"), s).error,
              FontError::CannotRead);
    // The size no longer matches: give the position.
    ASSERT_TRUE(applyOptionKey("O374568", Direction::Import, FontKind::Pcad4Exe, s));
    EXPECT_EQ(readExeFont(f, FontKind::Pcad4Exe, dir.file("PCCAPS.EXE"), s).error,
              FontError::BadFormat);
    // A grid of 0 (set in the editor's dialog) is a format error, not a division.
    FontSettings s3;
    s3.importOf(FontKind::Pcad4Exe).width = 0;
    EXPECT_EQ(decodeExeTable(f, FontKind::Pcad4Exe, std::vector<std::uint8_t>(400, 0), "X",
                             s3.importOf(FontKind::Pcad4Exe))
                  .error,
              FontError::BadFormat);
    // The same font went through all the failed calls above, so one comparison at the end covers
    // them together.
    EXPECT_EQ(f.glyphs, before.glyphs);
    EXPECT_EQ(f.cellWidth, 6);
}

TEST(ExeFont, PatchesInPlaceKeepingSizeBytesAndAttributes) {
    ScratchDir dir;
    const std::string path = dir.file("PCCAPS.EXE");
    // The filler is longer than the new table, so a write running past the end of the table would
    // change an 0xAA byte.
    writeStandIn(path, 1067796, 1001564, std::vector<std::uint8_t>(3000, 0xAA));
    ::chmod(path.c_str(), 0444);
    StrokeFont f = smallFont();
    f.modified = true;
    FontSettings s;
    ASSERT_TRUE(writeExeFont(f, FontKind::Pcad8Exe, path, s, true).ok());
    EXPECT_FALSE(f.modified);
    EXPECT_EQ(sizeOf(path), 1067796u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);

    const std::string bytes = testkit::readFile(path);
    const std::vector<std::uint8_t> table = tableOf(f, 32, 132, true);
    EXPECT_EQ(bytes.substr(0, 2), "MZ");
    EXPECT_EQ(bytes.substr(1001564, table.size()), testing::stringOf(table));
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[1001564 + table.size()]), 0xAA);
    EXPECT_EQ(dir.list().size(), 1u);  // no work file left behind

    StrokeFont back;
    FontSettings s2;
    // Reading back with new settings goes through the lookup again, which works only because the
    // patch kept the file size.
    ASSERT_TRUE(readExeFont(back, FontKind::Pcad8Exe, path, s2).ok());
    EXPECT_TRUE(testing::sameStrokes(back, f, 32, 132));
}

TEST(ExeFont, ExportToUnknownOrNewFiles) {
    ScratchDir dir;
    StrokeFont f = smallFont();

    // A file that is not there: created with the bare table at position 0.
    FontSettings s;
    ASSERT_TRUE(writeExeFont(f, FontKind::Pcad4Exe, dir.file("NEW.EXE"), s, true).ok());
    EXPECT_EQ(s.exportOf(FontKind::Pcad4Exe).last, 129);
    // The new file holds the table alone, without an "MZ" in front.
    EXPECT_EQ(testkit::readFile(dir.file("NEW.EXE")),
              testing::stringOf(tableOf(f, 32, 129, false)));

    // An existing file whose table position is not known is never replaced.
    const std::string other = dir.file("OTHER.EXE");
    writeStandIn(other, 5000, 0, {});
    const std::string before = testkit::readFile(other);
    EXPECT_EQ(writeExeFont(f, FontKind::Pcad8Exe, other, s, true).error,
              FontError::PositionUnknown);
    EXPECT_TRUE(testkit::readFile(other) == before);

    // With +O0 it is patched at 0 and keeps its length.
    ASSERT_TRUE(applyOptionKey("O0", Direction::Export, FontKind::Pcad8Exe, s));
    ASSERT_TRUE(writeExeFont(f, FontKind::Pcad8Exe, other, s, true).ok());
    EXPECT_EQ(sizeOf(other), 5000u);
    const std::vector<std::uint8_t> table = tableOf(f, 32, 132, true);
    EXPECT_EQ(testkit::readFile(other).substr(0, table.size()), testing::stringOf(table));
}

// A font whose table passes every size limit of the executables.
StrokeFont bigFont() {
    // Adds five strokes of two points to each of the 109 characters 32..140. The coordinates
    // contain the character code, so no two characters get the same strokes: for 65 and k = 0 the
    // stroke runs from (0, 65) to (65, 1).
    StrokeFont f = smallFont();
    for (int c = 32; c <= 140; ++c) {
        for (int k = 0; k < 5; ++k) {
            testing::addStroke(f.glyphs[static_cast<std::size_t>(c)],
                               {{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(c)},
                                {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(k + 1)}});
        }
    }
    return f;
}

TEST(ExeFont, SizeLimits) {
    ScratchDir dir;
    const std::string path = dir.file("PCCARDS.EXE");
    // Name and size are those of a known executable, so the refusal below comes from the size of
    // the table and not from a missing position.
    writeStandIn(path, 1569700, 1479160, {});
    const std::string before = testkit::readFile(path);
    StrokeFont f = bigFont();
    FontSettings s;
    EXPECT_EQ(writeExeFont(f, FontKind::Pcad8Exe, path, s, true).error, FontError::TooLarge);
    EXPECT_TRUE(testkit::readFile(path) == before);

    // With E given there is no size check.
    ASSERT_TRUE(applyOptionKey("E140", Direction::Export, FontKind::Pcad8Exe, s));
    ASSERT_TRUE(writeExeFont(f, FontKind::Pcad8Exe, path, s, true).ok());
    // Shows that the export just made really was over the limit, so it passed because of the E
    // key.
    EXPECT_GT(tableOf(f, 32, 140, true).size(), kPcad8TableLimit);
    EXPECT_EQ(sizeOf(path), 1569700u);

    // P-CAD 4.5: 1764 bytes; WINPLOT.EXE 1823.
    FontSettings s4;
    EXPECT_EQ(writeExeFont(f, FontKind::Pcad4Exe, dir.file("PCCAPS.EXE"), s4, true).error,
              FontError::TooLarge);
    // The limit also holds for a file that does not exist yet, and the refusal must not leave one
    // behind.
    EXPECT_FALSE(dir.exists("PCCAPS.EXE"));
}

}  // namespace
}  // namespace pcad::font
