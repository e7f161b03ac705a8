#include "glypher/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fontlib/exe_font.h"
#include "fontlib/fixtures_for_tests.h"
#include "fontlib/glyph_table.h"
#include "fontlib/glypher_file.h"
#include "platform/testkit/testkit.h"
#include "platform/testkit/writer_cases.h"

namespace pcad::glypher {
namespace {

using testkit::RunOptions;
using testkit::RunResult;
using testkit::ScratchDir;

const char kUsage[] =
    "Editing of fonts of the system PCAD 4.5, 8.x.\r\n"
    "Call: (in brackets a default value)\r\n"
    " glypher import[,type] [export][,type] [/settings] [options]\r\n"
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

RunResult glypher(const ScratchDir& dir, std::vector<std::string> args, long sizeLimit = -1) {
    RunOptions o;
    o.args = std::move(args);
    o.fileSizeLimit = sizeLimit;
    return testkit::run(testkit::programPath("glypher"), o, dir);
}

std::string banner() {
    return std::string(bannerText()) + "\r\n";
}

// A P-CAD 8.x PCCAPS.EXE (second version) holding a small font.
void writePccaps(const ScratchDir& dir) {
    font::StrokeFont f;
    f.cellWidth = 6;
    f.cellHeight = 8;
    font::Stroke* s = font::appendStroke(f.glyphs['A']);
    font::appendPoint(*s, {0, 2});
    font::appendPoint(*s, {3, 8});
    font::appendPoint(*s, {6, 2});
    font::EncodeSettings e{.first = 32, .last = 132, .width = 6, .height = 8, .wideIndex = true};
    std::vector<std::uint8_t> table;
    ASSERT_EQ(font::encodeGlyphTable(f, e, table), font::TableStatus::Ok);
    const std::string path = dir.file("PCCAPS.EXE");
    {
        std::ofstream out(path, std::ios::binary);
        out.write("MZ", 2);
        out.seekp(1048552);
        out.write(reinterpret_cast<const char*>(table.data()),
                  static_cast<std::streamsize>(table.size()));
    }
    std::filesystem::resize_file(path, 1116116);
}

TEST(GlypherProgram, BannerAndUsage) {
    EXPECT_TRUE(bannerText().starts_with("Glypher Ver. 2.80 " + std::string(33, '_') + " "));
    std::string_view usage = usageText();
    EXPECT_EQ(usage, kUsage);
    std::size_t lines = 0;
    for (std::size_t i = usage.find("\r\n"); i != std::string_view::npos;
         i = usage.find("\r\n", i + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 20u);
}

TEST(GlypherProgram, MalformedArgumentsShowTheUsage) {
    ScratchDir dir;
    writePccaps(dir);
    const std::vector<std::vector<std::string>> cases = {
        {"-B32", "PCCAPS.EXE"},   // an import key before the import file
        {"FONT.FNT,7"},           // kind above 5
        {"FONT.FNT,"},            // comma last
        {"PCCAPS.EXE", "OUT,x"},  // not a digit
        {"PCCAPS.EXE", "-X5"},    // no such key
        {"PCCAPS.EXE", "-B"},     // no number
        {"PCCAPS.EXE", "+W5z"},   // not a number
        {"PCCAPS.EXE", "/wide"},  // a setting that is not a number
        {"+W5", "PCCAPS.EXE"},    // neither kind known
        {"NONE.FNT,3", "-"},      // a lone dash
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front() + " " + args.back());
        RunResult r = glypher(dir, args);
        EXPECT_EQ(r.exitCode, kExitUsage);
        EXPECT_EQ(r.out, banner() + kUsage);
        EXPECT_EQ(r.err, "");
    }
}

TEST(GlypherProgram, ArgumentRules) {
    GlypherRun run;
    ArgsResult r = processArguments({"a.fnt,3", "b.fnt", "/30", "/p", "+w20", "-o7"}, run);
    // The import key after the import file, the export key for the export
    // kind that the import kind gave.
    EXPECT_EQ(r.outcome, ArgsOutcome::Ok);
    EXPECT_EQ(run.importName, "a.fnt");
    EXPECT_EQ(run.exportName, "b.fnt");
    EXPECT_EQ(run.importKind, font::FontKind::GlypherFnt);
    EXPECT_EQ(run.exportKind, font::FontKind::GlypherFnt);
    EXPECT_EQ(run.lineWidthPercent, 25);
    EXPECT_FALSE(run.packing);
    EXPECT_EQ(run.settings.exportOf(font::FontKind::GlypherFnt).width, 20);
    EXPECT_EQ(run.settings.importOf(font::FontKind::GlypherFnt).offset, 7);

    GlypherRun later;
    processArguments({"a.fnt,3", "b,2", "c", "/7"}, later);
    EXPECT_EQ(later.exportName, "c");  // a later plain argument replaces the export name
    EXPECT_EQ(later.exportKind, font::FontKind::Pcad8Fnt);
    EXPECT_EQ(later.lineWidthPercent, 7);

    // An absolute path is a file, not a setting.
    GlypherRun absolute;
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
    RunResult r = glypher(dir, {"pccaps.exe", "font.fnt,3"});
    EXPECT_EQ(r.exitCode, kExitOk);
    EXPECT_EQ(r.out, banner() + banner() + "FONT.FNT is written\r\n");
    EXPECT_EQ(r.err, "");
    const std::string written = dir.read("font.fnt");
    ASSERT_GT(written.size(), 6u);
    EXPECT_EQ(written.substr(0, 6), std::string("GL\x12\x18\x00\xFF", 6));

    // The export kind comes from the import kind; the export name gets its
    // extension.
    r = glypher(dir, {"FONT.FNT,3", "out"});
    EXPECT_EQ(r.exitCode, kExitOk);
    EXPECT_EQ(r.out, banner() + banner() + "OUT.FNT is written\r\n");
    EXPECT_TRUE(dir.read("out.FNT") == written);

    // And back into the executable: patched in place, same size.
    r = glypher(dir, {"out.fnt", "PCCAPS.EXE,1"});
    EXPECT_EQ(r.exitCode, kExitOk) << r.err;
    EXPECT_EQ(std::filesystem::file_size(dir.file("PCCAPS.EXE")), 1116116u);
}

TEST(GlypherProgram, RoundTripThroughEveryKind) {
    ScratchDir dir;
    font::StrokeFont source = font::testing::smallFont();
    source.glyphs['A'].leftBorder = 1;
    source.glyphs['A'].rightBorder = 5;
    font::FontSettings grid;
    grid.exportOf(font::FontKind::GlypherFnt).width = 6;
    grid.exportOf(font::FontKind::GlypherFnt).height = 8;
    ASSERT_TRUE(font::writeGlypherFnt(source, dir.file("SRC.FNT"), grid, true).ok());

    struct Row {
        int kind;
        std::vector<std::string> out, in;  // the two runs
        bool keepsDots;
    };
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
        EXPECT_EQ(isBlank(f.glyphs['.']), !r.keepsDots);
        // Only the GLYPHER file and the Gerber kinds keep the borders.
        const bool keepsBorders = r.kind >= 3;
        EXPECT_EQ(f.glyphs['A'].leftBorder, keepsBorders ? 1 : 0);
        EXPECT_EQ(f.glyphs['A'].rightBorder, keepsBorders ? 5 : 6);
        for (const std::string& name : dir.list()) {
            if (name != "SRC.FNT") {
                std::filesystem::remove(dir.file(name));
            }
        }
    }
}

TEST(GlypherProgram, UnknownImportKind) {
    ScratchDir dir;
    dir.write("ODD.DAT", std::string(320, '\xFF'));
    RunResult r = glypher(dir, {"ODD.DAT", "OUT"});
    EXPECT_EQ(r.exitCode, kExitFailed);
    EXPECT_EQ(r.out, banner() + banner());
    EXPECT_EQ(r.err, "Type of the font of export is not indicated!\r\n");

    // With an export kind the empty font is written.
    r = glypher(dir, {"ODD.DAT", "OUT,3"});
    EXPECT_EQ(r.exitCode, kExitOk);
    EXPECT_EQ(r.out, banner() + banner() + "OUT.FNT is written\r\n");
    EXPECT_EQ(dir.read("OUT.FNT").size(), 6u + 512u + 3u);
}

TEST(GlypherProgram, FailuresEndTheRunWithTheirMessage) {
    ScratchDir dir;
    writePccaps(dir);
    dir.write("OTHER.EXE", "MZ" + std::string(400, '\0'));
    dir.write("BAD.FNT", "8,\r\n6\r\n");
    dir.write("ODD.DAT", std::string(320, '\xFF'));
    struct Row {
        std::vector<std::string> args;
        std::string message;
    };
    const Row rows[] = {
        {{"none.fnt", "OUT,3"}, "Can't read NONE.FNT!"},
        {{"NONE", "OUT,3"}, "Can't read NONE!"},
        {{"OTHER.EXE", "OUT,3"}, "Unknown font (try to change of set-up of import)!"},
        {{"OTHER.EXE,1", "OUT,3"}, "The incorrect format of the font!"},
        {{"BAD.FNT", "OUT,3"}, "The incorrect format of the font!"},
        {{"PCCAPS.EXE", "OTHER.EXE"},
         "Unknown position of the font in the file OTHER.EXE (give it with +O)!"},
        {{"ODD.DAT", "P.FNT,5"},
         "The font should contain the nonblank character with the code 65 (\"A\")!"},
        {{"PCCAPS.EXE", "sub/OUT.FNT,3"}, "Can't write SUB/OUT.FNT!"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args.front() + " " + r.args.back());
        RunResult res = glypher(dir, r.args);
        EXPECT_EQ(res.exitCode, kExitFailed);
        EXPECT_EQ(res.out, banner() + banner());
        EXPECT_EQ(res.err, r.message + "\r\n");
    }
    EXPECT_EQ(dir.read("OTHER.EXE"), "MZ" + std::string(400, '\0'));
    EXPECT_EQ(dir.list(),
              (std::vector<std::string>{"BAD.FNT", "ODD.DAT", "OTHER.EXE", "PCCAPS.EXE"}));
}

TEST(GlypherProgram, AFailedWriteLeavesNothingBehind) {
    ScratchDir dir;
    writePccaps(dir);
    // The file system refuses files over 100 bytes.
    RunResult r = glypher(dir, {"PCCAPS.EXE", "OUT.FNT,3", "/P"}, 100);
    EXPECT_EQ(r.exitCode, kExitFailed);
    EXPECT_EQ(r.err, "Can't write OUT.FNT!\r\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"PCCAPS.EXE"});
}

struct EditorSeen {
    int calls = 0;
    bool conversion = true;
    std::uint8_t cellWidth = 0;
    font::FontKind importKind = font::FontKind::Unknown;
};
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
        return 7;
    };
    EXPECT_EQ(glypherMain({dir.file("PCCAPS.EXE")}, editor), 7);
    EXPECT_EQ(gEditorSeen.calls, 1);
    EXPECT_FALSE(gEditorSeen.conversion);
    EXPECT_EQ(gEditorSeen.cellWidth, 6);
    EXPECT_EQ(gEditorSeen.importKind, font::FontKind::Pcad8Exe);
    // A failed import ends the run before the editor.
    EXPECT_EQ(glypherMain({dir.file("NONE.FNT,3")}, editor), kExitFailed);
    EXPECT_EQ(gEditorSeen.calls, 1);
}

TEST(GlypherProgram, WithoutExportNameTheEditorRuns) {
#ifndef GLYPHER_EDITOR_BUILT
    ScratchDir dir;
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
    const std::string exe = source.read("PCCAPS.EXE");
    ASSERT_EQ(glypher(source, {"PCCAPS.EXE", "FONT.FNT,3"}).exitCode, kExitOk);
    const std::string fnt = source.read("FONT.FNT");
    std::string thinner = fnt;  // the same font, one byte of it changed
    thinner.back() = static_cast<char>(thinner.back() ^ 1);
    {
        testkit::RewriteRun w;
        w.program = "glypher";
        w.args = {"FONT.FNT,3", "PCCAPS.EXE,1"};
        w.target = "PCCAPS.EXE";
        w.inputs["FONT.FNT"] = fnt;
        std::string blank = exe;  // the executable without its font
        std::fill(blank.begin() + 1048552, blank.end(), '\0');
        w.original = blank;
        w.refusesReadOnly = false;  // read-only again afterwards
        w.sizeLimit = 65536;
        w.sizeLimitError = "Can't write PCCAPS.EXE!";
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
        w.sizeLimit = 100;
        w.sizeLimitError = "Can't write OUT.FNT!";
        testkit::checkRewrites(w);
    }
}

}  // namespace
}  // namespace pcad::glypher
