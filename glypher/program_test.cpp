/*
 * Tests the font converter in two ways: some tests call processArguments or glypherMain directly,
 * others start the built program in a scratch directory and compare exit code, output streams and
 * the files left behind. writePccaps makes the executable font that many of them read, and
 * spawnGlypher starts a run that can be signalled while it works. In the expected output the
 * banner stands once when a run stops at a malformed argument or in the editor, and twice when it
 * ends through endWith.
 */
#include "glypher/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fontlib/exe_font.h"
#include "fontlib/fixtures_for_tests.h"
#include "fontlib/fnt_file.h"
#include "fontlib/glyph_table.h"
#include "fontlib/glypher_file.h"
#include "platform/picture/picture.h"
#include "platform/testkit/testkit.h"
#include "platform/testkit/writer_cases.h"

namespace pcad::glypher {
namespace {

using testkit::RunOptions;
using testkit::RunResult;
using testkit::ScratchDir;

// Written out again instead of taken from usageText(), so that a change of the program's text is
// noticed. It also serves as the expected error output of malformed command lines.
const char kUsage[] =
    "Editing of fonts of the system PCAD 4.5, 8.x.\r\n"
    "Call: (in brackets a default value)\r\n"
    " glypher import[,type] [export][,type] [/settings] [options]\r\n"
    " glypher import[,type] +Sname[.PNG|.SVG] - picture of the font\r\n"
    "Type: 0 - PCAD 4.5 (EXE)  3 - GLYPHER  (FNT)\r\n"
    "      1 - PCAD 8.x (EXE)  4 - STROKY   (GBR)\r\n"
    "      2 - PCAD 8.x (FNT)  5 - PCGERBER (FNT)\r\n"
    " Indication of a type disables auto recognition\r\n"
    "Settings: number - visible line width in % from height (10)\r\n"
    "          P      - export unpacked (def. with pack.)\r\n"
    "Options: -|+value \r\n"
    "         | |___ - Apply to export\r\n"
    "         |_____ - Apply to import\r\n"
    "Value: Onumber - offset in the file  (0)\r\n"
    "       Bnumber - beginning character (0)\r\n"
    "       Enumber - ending character    (255)\r\n"
    "       Wnumber - width of character  (128)\r\n"
    "       Hnumber - height of character (128)\r\n"
    " The significances of keys act only on allowed\r\n"
    "for change parameters of the indicated type of the font\r\n"
    " The name such as  4 type is set without numbers, for example: c.gbr\r\n";

// Runs the program to its end with dir as its scratch directory. Tests that need no file size
// limit leave sizeLimit at -1.
RunResult glypher(const ScratchDir& dir, std::vector<std::string> args, long sizeLimit = -1) {
    RunOptions o;
    o.args = std::move(args);
    o.fileSizeLimit = sizeLimit;
    return testkit::run(testkit::programPath("glypher"), o, dir);
}

// glypherMain writes one more line end after the banner text, which gives the empty line below it.
std::string banner() {
    return std::string(bannerText()) + "\r\n";
}

// A P-CAD 8.x PCCAPS.EXE (second version) holding a small font.
void writePccaps(const ScratchDir& dir) {
    // The font has a single glyph, an "A" drawn as one stroke of three points. The cell of 6 by 8
    // is what later tests look for to see that this font was really read.
    font::StrokeFont f;
    f.cellWidth = 6;
    f.cellHeight = 8;
    font::Stroke* s = font::appendStroke(f.glyphs['A']);
    font::appendPoint(*s, {0, 2});
    font::appendPoint(*s, {3, 8});
    font::appendPoint(*s, {6, 2});
    // The table grid equals the font's cell, and the range 32 to 132 takes in "A", which is 65.
    font::EncodeSettings e{.first = 32, .last = 132, .width = 6, .height = 8, .wideIndex = true};
    std::vector<std::uint8_t> table;
    // A failed ASSERT returns from this helper alone, which is why it has to be void; the calling
    // test still goes on.
    ASSERT_EQ(font::encodeGlyphTable(f, e, table), font::TableStatus::Ok);
    const std::string path = dir.file("PCCAPS.EXE");
    {
        std::ofstream out(path, std::ios::binary);
        out.write("MZ", 2);
        // Seeking past the two bytes written leaves a gap that reads as zeros, so the table starts
        // exactly at 1048552.
        out.seekp(1048552);
        out.write(reinterpret_cast<const char*>(table.data()),
                  static_cast<std::streamsize>(table.size()));
    }
    // The inner block has closed the stream by now, so the table is in the file before its size is
    // set. Resizing while output was still buffered could be undone by the later write.
    std::filesystem::resize_file(path, 1116116);
}

TEST(GlypherProgram, BannerAndUsage) {
    EXPECT_TRUE(bannerText().starts_with("Glypher Ver. 2.80 " + std::string(33, '_') + " "));
    std::string_view usage = usageText();
    EXPECT_EQ(usage, kUsage);
    std::size_t lines = 0;
    // Each step moves on by 2, past the CR LF just found. Line ends are counted, so the last line
    // is included only if it is ended as well.
    for (std::size_t i = usage.find("\r\n"); i != std::string_view::npos;
         i = usage.find("\r\n", i + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 21u);
}

TEST(GlypherProgram, MalformedArgumentsShowTheUsage) {
    ScratchDir dir;
    writePccaps(dir);
    const struct {
        std::vector<std::string> args;
        std::string bad;  // the argument named, as typed
    } cases[] = {
        {{"-B32", "PCCAPS.EXE"}, "-B32"},    // an import key before the import file
        {{"FONT.FNT,7"}, "FONT.FNT,7"},      // kind above 5
        {{"FONT.FNT,"}, "FONT.FNT,"},        // comma last
        {{"PCCAPS.EXE", "OUT,x"}, "OUT,x"},  // not a digit
        {{"PCCAPS.EXE", "-X5"}, "-X5"},      // no such key
        {{"PCCAPS.EXE", "-B"}, "-B"},        // no number
        {{"PCCAPS.EXE", "+W5z"}, "+W5z"},    // not a number
        {{"PCCAPS.EXE", "/wide"}, "/wide"},  // a setting that is not a number
        {{"+W5", "PCCAPS.EXE"}, "+W5"},      // neither kind known
        {{"NONE.FNT,3", "-"}, "-"},          // a lone dash
    };
    // FONT.FNT and NONE.FNT do not exist, yet the rows expect the usage text and not a read error:
    // a bad kind is refused before the file is looked for, and a stated kind skips recognition.
    for (const auto& c : cases) {
        const std::vector<std::string>& args = c.args;
        SCOPED_TRACE(args.front() + " " + args.back());
        RunResult r = glypher(dir, args);
        EXPECT_EQ(r.exitCode, kExitUsage);
        EXPECT_EQ(r.out, banner());
        // The argument is quoted as typed, so "/wide" stays in lower case although settings are
        // matched upper-cased.
        EXPECT_EQ(r.err, "Invalid argument: " + c.bad + "\r\n" + kUsage);
    }
}

TEST(GlypherProgram, ArgumentRules) {
    GlypherRun run;
    // No file is needed here, because ",3" states the kind and recognition is not called.
    ArgsResult r = processArguments({"a.fnt,3", "b.fnt", "/30", "/p", "+w20", "-o7"}, run);
    // The import key after the import file, the export key for the export
    // kind that the import kind gave.
    EXPECT_EQ(r.outcome, ArgsOutcome::Ok);
    EXPECT_EQ(run.importName, "a.fnt");
    EXPECT_EQ(run.exportName, "b.fnt");
    EXPECT_EQ(run.importKind, font::FontKind::GlypherFnt);
    // "b.fnt" carries no kind; "+w20" made the run take over kind 3 from the import side.
    EXPECT_EQ(run.exportKind, font::FontKind::GlypherFnt);
    // "/30" is above the limit and is cut to 25, not refused.
    EXPECT_EQ(run.lineWidthPercent, 25);
    EXPECT_FALSE(run.packing);
    EXPECT_EQ(run.settings.exportOf(font::FontKind::GlypherFnt).width, 20);
    EXPECT_EQ(run.settings.importOf(font::FontKind::GlypherFnt).offset, 7);

    GlypherRun later;
    processArguments({"a.fnt,3", "b,2", "c", "/7"}, later);
    EXPECT_EQ(later.exportName, "c");  // a later plain argument replaces the export name
    // Kind 2 came with "b" and outlives that name, since "c" brings no kind of its own.
    EXPECT_EQ(later.exportKind, font::FontKind::Pcad8Fnt);
    EXPECT_EQ(later.lineWidthPercent, 7);

    // An absolute path is a file, not a setting.
    GlypherRun absolute;
    // The long number would overflow a 32-bit long if it were capped only after the last digit; it
    // must end as 25.
    EXPECT_EQ(
        processArguments({"/fonts/a.fnt,3", "/fonts/b.fnt", "/99999999999"}, absolute).outcome,
        ArgsOutcome::Ok);
    EXPECT_EQ(absolute.importName, "/fonts/a.fnt");
    EXPECT_EQ(absolute.exportName, "/fonts/b.fnt");
    EXPECT_EQ(absolute.lineWidthPercent, 25);
}

TEST(GlypherProgram, ConvertsAnExecutableFont) {
    ScratchDir dir;
    writePccaps(dir);
    // The file was created as PCCAPS.EXE, so the lower-case name also checks that lookup does not
    // depend on case. No kind is given, so recognition has to find it.
    RunResult r = glypher(dir, {"pccaps.exe", "font.fnt,3"});
    EXPECT_EQ(r.exitCode, kExitOk);
    EXPECT_EQ(r.out, banner() + banner() + "FONT.FNT is written\r\n");
    EXPECT_EQ(r.err, "");
    const std::string written = dir.read("font.fnt");
    ASSERT_GT(written.size(), 6u);
    // The length 6 must be passed, because the literal holds a zero byte at which a plain string
    // constructor would stop.
    EXPECT_EQ(written.substr(0, 6), std::string("GL\x12\x18\x00\xFF", 6));

    // The export kind comes from the import kind; the export name gets its
    // extension.
    r = glypher(dir, {"FONT.FNT,3", "out"});
    EXPECT_EQ(r.exitCode, kExitOk);
    EXPECT_EQ(r.out, banner() + banner() + "OUT.FNT is written\r\n");
    // Kind 3 read and written again as kind 3 must give identical bytes. Comparing inside
    // EXPECT_TRUE keeps a mismatch from printing the binary contents.
    EXPECT_TRUE(dir.read("out.FNT") == written);

    // And back into the executable: patched in place, same size.
    r = glypher(dir, {"out.fnt", "PCCAPS.EXE,1"});
    EXPECT_EQ(r.exitCode, kExitOk) << r.err;
    EXPECT_EQ(std::filesystem::file_size(dir.file("PCCAPS.EXE")), 1116116u);
}

TEST(GlypherProgram, RoundTripThroughEveryKind) {
    ScratchDir dir;
    font::StrokeFont source = font::testing::smallFont();
    // Borders of 1 and 5 differ from 0 and 6, the values that come back from kinds that do not
    // store them, so a loss can be seen.
    source.glyphs['A'].leftBorder = 1;
    source.glyphs['A'].rightBorder = 5;
    font::FontSettings grid;
    // The source file is on a 6 by 8 grid, and +W6 and +H8 put BACK.FNT on the same grid. The
    // strokes can then be compared point for point, whatever grid the middle file used.
    grid.exportOf(font::FontKind::GlypherFnt).width = 6;
    grid.exportOf(font::FontKind::GlypherFnt).height = 8;
    ASSERT_TRUE(font::writeGlypherFnt(source, dir.file("SRC.FNT"), grid, true).ok());

    // One trip from SRC.FNT to a middle file and on to BACK.FNT. kind labels the trace and decides
    // the expected borders, and keepsDots tells whether the "." glyph survives.
    struct Row {
        int kind;
        std::vector<std::string> out, in;  // the two runs
        bool keepsDots;
    };
    // Both runs must agree on where the font lies: row 3 writes with +O10 and so reads with -O10.
    // Rows 2, 4 and 5 read the middle file without a kind, which tests recognition as well.
    const Row rows[] = {
        {0, {"SRC.FNT", "MID.EXE,0"}, {"MID.EXE,0", "-O0"}, true},
        {1, {"SRC.FNT", "MID.EXE,1"}, {"MID.EXE,1", "-O0"}, true},
        {2, {"SRC.FNT", "MID.FNT,2"}, {"MID.FNT"}, true},
        {3, {"SRC.FNT", "MID.FNT,3", "+O10"}, {"MID.FNT,3", "-O10"}, true},
        {4, {"SRC.FNT", "MID.GBR,4"}, {"MID.GBR"}, false},
        {5, {"SRC.FNT", "MID.FNT,5"}, {"MID.FNT"}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        RunResult a = glypher(dir, r.out);
        ASSERT_EQ(a.exitCode, kExitOk) << a.err;
        std::vector<std::string> back = r.in;
        // Added behind the import arguments, so that BACK.FNT is the second plain argument and
        // becomes the export file. The width and height keys follow it and therefore act on kind
        // 3.
        back.insert(back.end(), {"BACK.FNT,3", "+W6", "+H8"});
        RunResult b = glypher(dir, back);
        ASSERT_EQ(b.exitCode, kExitOk) << b.err;

        font::StrokeFont f;
        font::FontSettings s;
        ASSERT_TRUE(font::readGlypherFnt(f, dir.file("BACK.FNT"), s).ok());
        EXPECT_EQ(f.cellWidth, 6);
        EXPECT_EQ(f.cellHeight, 8);
        for (int c : {'A', 'B', '-'}) {
            EXPECT_EQ(f.glyphs[c].strokes, source.glyphs[c].strokes) << c;
        }
        // Kinds 4 and 5 are expected to bring the "." glyph back blank, the others with its
        // strokes.
        EXPECT_EQ(isBlank(f.glyphs['.']), !r.keepsDots);
        // Only the GLYPHER file and the Gerber kinds keep the borders.
        const bool keepsBorders = r.kind >= 3;
        EXPECT_EQ(f.glyphs['A'].leftBorder, keepsBorders ? 1 : 0);
        // Without stored borders the glyph takes the full cell, from 0 to the width of 6.
        EXPECT_EQ(f.glyphs['A'].rightBorder, keepsBorders ? 5 : 6);
        // Rows share names such as MID.EXE and MID.FNT. Removing all but the source keeps a row
        // from reading, or exporting into, what the row before it left.
        for (const std::string& name : dir.list()) {
            if (name != "SRC.FNT") {
                std::filesystem::remove(dir.file(name));
            }
        }
    }
}

TEST(GlypherProgram, UnknownImportKind) {
    ScratchDir dir;
    // These bytes match no font kind, yet recognition does not report a failure: the kind just
    // stays unknown.
    dir.write("ODD.DAT", std::string(320, '\xFF'));
    RunResult r = glypher(dir, {"ODD.DAT", "OUT"});
    EXPECT_EQ(r.exitCode, kExitFailed);
    EXPECT_EQ(r.out, banner() + banner());
    // Neither side has a kind, and the export kind is checked first, so this message comes and not
    // the one about the format.
    EXPECT_EQ(r.err, "Type of the font of export is not indicated!\r\n");

    // With an export kind nothing is written either: the font was not read,
    // and the empty font would replace what the target holds.
    dir.write("KEEP.FNT", "kept");
    // The first target does not exist and must not be created; the others name an existing file
    // under three kinds and must leave its contents alone.
    for (const char* target : {"OUT,3", "KEEP.FNT,3", "KEEP.FNT,1", "KEEP.FNT,2"}) {
        SCOPED_TRACE(target);
        r = glypher(dir, {"ODD.DAT", target});
        EXPECT_EQ(r.exitCode, kExitFailed);
        EXPECT_EQ(r.out, banner() + banner());
        EXPECT_EQ(r.err, "The incorrect format of the font!\r\n");
        EXPECT_EQ(dir.read("KEEP.FNT"), "kept");
        // Comparing the whole listing also catches a work file left behind.
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"KEEP.FNT", "ODD.DAT"}));
    }
}

TEST(GlypherProgram, AKindTwoFileItWritesReadsBack) {
    // A glyph with a stroke of 30 points and one of 255: kind 3 to kind 2 and
    // kind 2 to kind 2 give the same glyphs, and kind 2 reads into kind 3.
    ScratchDir dir;
    font::StrokeFont source;
    source.cellWidth = 250;
    source.cellHeight = 250;
    // 255 is the largest count that fits in one byte, so the longer stroke sits at that limit.
    for (int n : {30, 255}) {
        font::Stroke* s = font::appendStroke(source.glyphs['A']);
        // x runs from 100 to 196 and starts over at k = 97, while y alternates between 90 and 10.
        // Neighbouring points therefore never coincide, and none can be dropped as a repeat
        // without being noticed.
        for (int k = 0; k < n; ++k) {
            // Three digits for x and for the flipped y.
            font::appendPoint(*s, {static_cast<std::uint8_t>(100 + k % 97),
                                   static_cast<std::uint8_t>(k % 2 ? 10 : 90)});
        }
    }
    font::FontSettings own;  // the file on the font's own grid
    own.exportOf(font::FontKind::GlypherFnt).width = 250;
    own.exportOf(font::FontKind::GlypherFnt).height = 250;
    ASSERT_TRUE(font::writeGlypherFnt(source, dir.file("IN.FNT"), own, false).ok());
    // A chain in which each run reads what the one before it wrote, so the order of the rows
    // matters.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"IN.FNT,3", "MID.FNT,2"}, {"MID.FNT,2", "OUT.FNT,2"}, {"OUT.FNT,2", "B.FNT,3"}}) {
        SCOPED_TRACE(args.front());
        RunResult r = glypher(dir, args);
        EXPECT_EQ(r.exitCode, kExitOk);
        EXPECT_EQ(r.err, "");
    }
    // substr throws if a file is shorter than 100 bytes, so both files have to be at least that
    // long for the comparison to work.
    EXPECT_EQ(dir.read("MID.FNT").substr(100), dir.read("OUT.FNT").substr(100));
    font::StrokeFont back;
    font::FontSettings s;
    ASSERT_TRUE(font::readPcadFnt(back, dir.file("OUT.FNT"), s).ok());
    // The comparison covers the division into strokes as well as the points, so a long stroke
    // split on the way would fail here.
    EXPECT_EQ(back.glyphs['A'].strokes, source.glyphs['A'].strokes);
}

TEST(GlypherProgram, SpecimenIsDrawnAndNoFontWritten) {
    ScratchDir dir;
    writePccaps(dir);
    // Unlike the other "+" arguments, +S needs no font kind, so it may stand before the import
    // file.
    RunResult r = glypher(dir, {"+Sspec", "pccaps.exe"});
    EXPECT_EQ(r.exitCode, kExitOk) << r.err;
    EXPECT_EQ(r.out, banner() + banner() + "SPEC.PNG is written\r\n");
    // The listing shows the typed spelling kept in "spec", with the added extension in upper case.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"PCCAPS.EXE", "spec.PNG"}));
    const auto got = platform::picture::decodePng(dir.read("spec.PNG"));
    const auto ref = platform::picture::decodePng(
        testkit::readFile(std::string(PCAD_SOURCE_DIR) + "/glypher/fixtures/specimen.png"));
    ASSERT_TRUE(got && ref);
    // The loop below indexes both pictures by the pixel count of the first, so equal dimensions
    // have to be certain before it starts.
    ASSERT_EQ(got->width, ref->width);
    ASSERT_EQ(got->height, ref->height);
    int differ = 0;
    for (std::size_t i = 0; i < got->pixels.size(); ++i) {
        const std::uint32_t a = got->pixels[i], b = ref->pixels[i];
        for (int shift : {0, 8, 16}) {
            // A channel may be off by up to 48: 0xFF against 0xD0 differs by 47 and passes,
            // against 0xCE by 49 and counts. The bits above the low 24 are not compared.
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                         static_cast<int>((b >> shift) & 0xFF)) > 48) {
                ++differ;
                // One channel is enough to count the pixel, and stopping here keeps it from being
                // counted up to three times.
                break;
            }
        }
    }
    EXPECT_LE(differ, 8);

    // SVG: the same bytes every run; an export name beside +S writes nothing.
    r = glypher(dir, {"pccaps.exe", "out.fnt,3", "+SSPEC.SVG"});
    EXPECT_EQ(r.exitCode, kExitOk) << r.err;
    // Read into memory now, because the next run writes the same file again.
    const std::string svg = dir.read("SPEC.SVG");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_FALSE(dir.exists("out.fnt"));
    r = glypher(dir, {"pccaps.exe", "+SSPEC.SVG"});
    EXPECT_EQ(dir.read("SPEC.SVG"), svg);

    // The directory does not exist, so the font is read and drawn but the picture cannot be
    // written. The message shows the whole path in upper case.
    r = glypher(dir, {"pccaps.exe", "+Snowhere/spec.png"});
    EXPECT_EQ(r.exitCode, kExitFailed);
    EXPECT_EQ(r.err, "Can't write NOWHERE/SPEC.PNG!\r\n");
    r = glypher(dir, {"pccaps.exe", "+S"});
    EXPECT_EQ(r.exitCode, kExitUsage);
}

TEST(GlypherProgram, FailuresEndTheRunWithTheirMessage) {
    ScratchDir dir;
    writePccaps(dir);
    // An executable by its first two bytes, but with no font inside: it serves as a failing import
    // and as a failing export target.
    dir.write("OTHER.EXE", "MZ" + std::string(400, '\0'));
    dir.write("BAD.FNT", "8,\r\n6\r\n");
    dir.write("ODD.DAT", std::string(320, '\xFF'));
    {
        // A font with no strokes still makes a readable file, so the run that uses it gets past
        // the import and fails in the export.
        font::StrokeFont empty;  // no "A"
        ASSERT_TRUE(
            font::writeGlypherFnt(empty, dir.file("EMPTY.FNT"), font::FontSettings(), true).ok());
    }
    struct Row {
        std::vector<std::string> args;
        std::string message;
    };
    // The same file can fail at two stages: OTHER.EXE without a kind stops in recognition, while
    // OTHER.EXE,1 skips that and fails in the import. With PCCAPS.EXE as import, the target
    // OTHER.EXE takes over the executable kind and then has no known place for the font.
    const Row rows[] = {
        {{"none.fnt", "OUT,3"}, "Can't read NONE.FNT!"},
        {{"NONE", "OUT,3"}, "Can't read NONE!"},
        {{"OTHER.EXE", "OUT,3"}, "Unknown font (try to change of set-up of import)!"},
        {{"OTHER.EXE,1", "OUT,3"}, "The incorrect format of the font!"},
        {{"BAD.FNT", "OUT,3"}, "The incorrect format of the font!"},
        {{"PCCAPS.EXE", "OTHER.EXE"},
         "Unknown position of the font in the file OTHER.EXE (give it with +O)!"},
        {{"EMPTY.FNT", "P.FNT,5"},
         "The font should contain the nonblank character with the code 65 (\"A\")!"},
        {{"PCCAPS.EXE", "sub/OUT.FNT,3"}, "Can't write SUB/OUT.FNT!"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args.front() + " " + r.args.back());
        RunResult res = glypher(dir, r.args);
        EXPECT_EQ(res.exitCode, kExitFailed);
        // Standard output holds just the two banners, as the messages go to the error stream.
        EXPECT_EQ(res.out, banner() + banner());
        EXPECT_EQ(res.err, r.message + "\r\n");
    }
    // OTHER.EXE was also an export target above, so its old contents are checked after all the
    // rows have run.
    EXPECT_EQ(dir.read("OTHER.EXE"), "MZ" + std::string(400, '\0'));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"BAD.FNT", "EMPTY.FNT", "ODD.DAT", "OTHER.EXE",
                                                    "PCCAPS.EXE"}));
}

TEST(GlypherProgram, AFailedWriteLeavesNothingBehind) {
    ScratchDir dir;
    writePccaps(dir);
    // The file system refuses files over 100 bytes.
    RunResult r = glypher(dir, {"PCCAPS.EXE", "OUT.FNT,3", "/P"}, 100);
    EXPECT_EQ(r.exitCode, kExitFailed);
    EXPECT_EQ(r.err, "Can't write OUT.FNT!\r\n");
    // Neither a shortened OUT.FNT nor a work file may remain after the write was cut off.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"PCCAPS.EXE"});
}

// glypher started in the directory with its output in files; the pid.
pid_t spawnGlypher(const ScratchDir& dir, std::vector<std::string> words) {
    const std::string program = testkit::programPath("glypher");
    // Inserted before the pointers below are taken, because growing the vector can move its
    // strings.
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    // The child gets this one variable and nothing else from the test's environment, so the locale
    // of the machine has no influence.
    std::string lc = "LC_ALL=C.UTF-8";
    std::vector<char*> envp = {lc.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // The child inherits the working directory, so the test process itself moves there and back.
    // The change holds for the whole process, and nothing else may rely on relative paths
    // meanwhile.
    const std::string oldCwd = std::filesystem::current_path().string();
    pid_t pid = -1;
    if (::chdir(dir.path().c_str()) == 0) {
        if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) {
            // posix_spawn returns an error number and does not promise a value in pid on failure;
            // callers look for a positive pid.
            pid = -1;
        }
        // Reached whether or not the spawn worked, since later tests need the old directory. An
        // ASSERT could not be used in a function that returns a value.
        EXPECT_EQ(::chdir(oldCwd.c_str()), 0);
    }
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

TEST(GlypherProgram, CtrlCDuringALongReadOrWriteChangesNothing) {
    // The long file is a pipe that the test feeds and then leaves open: the
    // run is in the middle of it when the signal comes, reading a kind-2
    // file. (An executable that is a pipe is refused before it is read.)
    struct Row {
        std::vector<std::string> args;
        const char* pipe;
        const char* workFile;  // to wait for, or nullptr
        int signal;
    };
    // Both signals must lead to the same clean end with the same exit code.
    const Row rows[] = {
        {{"BIG.FNT,2", "OUT.FNT,3"}, "BIG.FNT", nullptr, SIGINT},
        {{"BIG.FNT,2", "OUT.FNT,3"}, "BIG.FNT", nullptr, SIGTERM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.front() + " " + std::to_string(row.signal));
        ScratchDir dir;
        font::StrokeFont f;
        ASSERT_TRUE(font::writeGlypherFnt(f, dir.file("SRC.FNT"), font::FontSettings(), true).ok());
        ASSERT_EQ(::mkfifo(dir.file(row.pipe).c_str(), 0600), 0);
        // Taken after the pipe is made and before the program starts, so the listing includes the
        // pipe and must be the same at the end.
        const std::vector<std::string> before = dir.list();
        const pid_t pid = spawnGlypher(dir, row.args);
        ASSERT_GT(pid, 0);
        // Opening a pipe for writing blocks until a reader has opened it, so from here on the
        // program is known to have reached the file.
        const int w = ::open(dir.file(row.pipe).c_str(), O_WRONLY);
        ASSERT_GE(w, 0);
        const std::string piece(300000, ' ');  // blanks: a kind-2 file that has not ended
        // By default a Linux pipe holds 65536 bytes, less than this piece. The blocking write
        // therefore returns only after the program has read a good part of it.
        ASSERT_EQ(::write(w, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        // Waits at most 500 times 10 ms, or 5 seconds, for the work file. A row without one does
        // not enter the loop.
        for (int i = 0; i < 500 && row.workFile != nullptr && !dir.exists(row.workFile); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (row.workFile != nullptr) {
            EXPECT_TRUE(dir.exists(row.workFile));
        }
        // Gives the program time to use up the rest of the data and block waiting for more.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(pid, row.signal);
        // The pipe stays open a little longer, so the run has to end because of the signal and not
        // because the file ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::close(w);  // a run that missed the signal ends the file and goes on
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The program must catch the signal and exit by itself; being killed by it would fail
        // here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 130);
        EXPECT_EQ(dir.list(), before);
        struct stat st {};
        // lstat looks at the entry itself and shows that the pipe was not replaced by an ordinary
        // file.
        ASSERT_EQ(::lstat(dir.file(row.pipe).c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

// conversion starts as true, the opposite of what the editor should see, so a false can only have
// come from the run.
struct EditorSeen {
    int calls = 0;
    bool conversion = true;
    std::uint8_t cellWidth = 0;
    font::FontKind importKind = font::FontKind::Unknown;
};
// A global, because EditorEntry is a plain function pointer and a lambda with captures does not
// convert to one.
EditorSeen gEditorSeen;

TEST(GlypherProgram, WithoutExportNameTheEditorGetsTheRun) {
    ScratchDir dir;
    writePccaps(dir);
    gEditorSeen = {};
    auto editor = [](GlypherRun& run) {
        ++gEditorSeen.calls;
        gEditorSeen.conversion = run.conversion;
        gEditorSeen.cellWidth = run.font.cellWidth;
        gEditorSeen.importKind = run.importKind;
        // None of the program's own exit codes is 7, so getting it back shows that the editor's
        // result is passed through.
        return 7;
    };
    // glypherMain runs inside the test process here, so files are named through dir.file and not
    // relative to the scratch directory.
    EXPECT_EQ(glypherMain({dir.file("PCCAPS.EXE")}, editor), 7);
    EXPECT_EQ(gEditorSeen.calls, 1);
    EXPECT_FALSE(gEditorSeen.conversion);
    EXPECT_EQ(gEditorSeen.cellWidth, 6);
    EXPECT_EQ(gEditorSeen.importKind, font::FontKind::Pcad8Exe);
    // A failed import ends the run before the editor.
    EXPECT_EQ(glypherMain({dir.file("NONE.FNT,3")}, editor), kExitFailed);
    // The count is not reset between the calls, so a 1 here means that the editor was not entered
    // a second time.
    EXPECT_EQ(gEditorSeen.calls, 1);
    // A file of no known kind: the editor starts with the empty font.
    dir.write("ODD.DAT", std::string(320, '\xFF'));
    EXPECT_EQ(glypherMain({dir.file("ODD.DAT")}, editor), 7);
    EXPECT_EQ(gEditorSeen.calls, 2);
    // 24 is the cell width a new run starts with; the 6 of the first font would mean that state
    // was carried over.
    EXPECT_EQ(gEditorSeen.cellWidth, 24);
    EXPECT_EQ(gEditorSeen.importKind, font::FontKind::Unknown);
}

TEST(GlypherProgram, WithoutExportNameTheEditorRuns) {
#ifndef GLYPHER_EDITOR_BUILT
    ScratchDir dir;
    // No arguments means no import, no specimen and no export name, so the run goes straight to
    // the editor.
    RunResult r = glypher(dir, {});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, banner());
    EXPECT_EQ(r.err, "The graphic editor is not built in this program!\r\n");
#else
    GTEST_SKIP() << "the editor's own tests cover it";
#endif
}

TEST(GlypherProgram, ReadOnlyLinksOwnerAndSizeLimit) {
    // Into an executable (patched) and into a font file (written anew).
    ScratchDir source;
    writePccaps(source);
    // The files are kept as strings, so that both rewrite cases below can lay them out as inputs
    // again.
    const std::string exe = source.read("PCCAPS.EXE");
    ASSERT_EQ(glypher(source, {"PCCAPS.EXE", "FONT.FNT,3"}).exitCode, kExitOk);
    const std::string fnt = source.read("FONT.FNT");
    std::string thinner = fnt;  // the same font, one byte of it changed
    // Flipping the lowest bit always changes the byte. The old target thus differs from what the
    // run writes, and a file left untouched cannot pass for a rewritten one.
    thinner.back() = static_cast<char>(thinner.back() ^ 1);
    {
        testkit::RewriteRun w;
        w.program = "glypher";
        w.args = {"FONT.FNT,3", "PCCAPS.EXE,1"};
        w.target = "PCCAPS.EXE";
        w.inputs["FONT.FNT"] = fnt;
        std::string blank = exe;  // the executable without its font
        // Cleared from the table's start to the end, with the size kept, so the export has to put
        // the font back to give the full executable.
        std::fill(blank.begin() + 1048552, blank.end(), '\0');
        w.original = blank;
        w.refusesReadOnly = false;  // read-only again afterwards
        // Far below the 1116116 bytes of the executable, so writing it anew must hit the limit.
        w.sizeLimit = 65536;
        w.sizeLimitError = "Can't write PCCAPS.EXE!";
        w.workFile = "PCCAPS.EXE.~new";
        w.notPlainError = "Can't write PCCAPS.EXE!";
        testkit::checkRewrites(w);
    }
    {
        testkit::RewriteRun w;
        w.program = "glypher";
        w.args = {"PCCAPS.EXE", "OUT.FNT,3"};
        w.target = "OUT.FNT";
        w.inputs["PCCAPS.EXE"] = exe;
        w.original = thinner;
        w.refusesReadOnly = false;
        // The font file is much smaller than the executable, so this case needs a much lower limit
        // to fail in the middle of writing.
        w.sizeLimit = 100;
        w.sizeLimitError = "Can't write OUT.FNT!";
        w.workFile = "OUT.FNT.~new";
        w.notPlainError = "Can't write OUT.FNT!";
        testkit::checkRewrites(w);
    }
}

}  // namespace
}  // namespace pcad::glypher
