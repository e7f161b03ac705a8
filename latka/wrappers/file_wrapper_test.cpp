/*
 * Checks the file wrappers at two levels. The plan tests call planFileWrap and fileProgramFor
 * in-process, with configurations served from memory, and compare the file names chosen. The
 * remaining tests copy a built wrapper into a scratch directory, put a shell script beside it as
 * the ".BIN", run the wrapper as a child process and then look at its exit code, its messages and
 * the files left behind. The scripts leave their evidence in files such as ARGS and SEEN, so a
 * test that runs a wrapper twice must clear or overwrite these between runs.
 */
#include "latka/wrappers/file_wrapper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "common/cp866.h"
#include "platform/testkit/testkit.h"

namespace pcad::wrappers {
namespace {

using testkit::RunOptions;
using testkit::RunResult;
using testkit::ScratchDir;

// ---- which files a command line concerns

struct PlanCase {
    // The files expected are compared in order, so a case fixes the sequence of the jobs as well
    // as their names.
    FileProgram program;
    std::vector<std::string> params;
    std::vector<std::string> files;
};

// Keeps the names alone; the report kind and the named flag of a job are not compared through it.
std::vector<std::string> filesOf(const WrapPlan& plan) {
    std::vector<std::string> out;
    for (const RecodeJob& j : plan.jobs) {
        out.push_back(j.file);
    }
    return out;
}

TEST(FileWrapperPlan, NamesFromTheCommandLineAndConfigurations) {
    // Keys carry the extension that the planner must have settled on: "-CFG IN" has to ask for
    // IN.CFG, while "-CFG OUT.TXT" keeps its own. The lookup is case-sensitive.
    const std::map<std::string, std::string> configs = {
        {"IN.CFG", "I_InputFile /pcad/X.PDF\r\nO_OutputFile /pcad/Y.PDF\r\n"},
        {"OUT.TXT", "O_OutputFile OUT.PDF\n"},
        {"D.CFG", "O_DXFFile PLOT\nI_DXFFile IN.DXF\n"},
        {"R.CFG", "O_ComponentListReport A.CMP\nO_MaterialsListReport B.MAT\n"},
    };
    using P = FileProgram;
    // Rules worth knowing: the dot in "dir.v2/BOARD" belongs to the directory, so .PDF is still
    // added. A configuration wins over names and report switches: "-CFG R -P" gives A.CMP and
    // B.MAT, with no .PKL. PCFORM without a switch means the .CMP report, and "-M -CM" gives .CMP
    // before .MAT, each once, so neither the order nor the repetition of switches counts.
    const PlanCase cases[] = {
        {P::PdifOut, {"BOARD.PCB"}, {"BOARD.PDF"}},
        {P::PdifOut, {"-x", "dir.v2/BOARD"}, {"dir.v2/BOARD.PDF"}},
        {P::PdifOut, {"BOARD.PCB", "OUT"}, {"OUT.PDF"}},
        {P::PdifOut, {"BOARD.PCB", "OUT.TXT"}, {"OUT.TXT"}},
        {P::PdifOut, {"-CFG", "OUT.TXT"}, {"OUT.PDF"}},
        {P::PdifIn, {"-cfg", "IN", "OTHER.PDF"}, {"/pcad/X.PDF"}},
        {P::PdifIn, {"-x"}, {}},
        {P::DxfOut, {"-a", "PLOT"}, {"PLOT.DXF"}},
        {P::DxfOut, {"-A", "P.X", "-a"}, {"P.X"}},
        {P::DxfOut, {"PLOT"}, {}},
        {P::DxfOut, {"-CFG", "D"}, {"PLOT.DXF"}},
        {P::DxfIn, {"-CFG", "D"}, {"IN.DXF"}},
        {P::PcForm, {"BOARD"}, {"BOARD.CMP"}},
        {P::PcForm, {"BOARD.PCB", "-P"}, {"BOARD.PKL"}},
        {P::PcForm, {"-p", "@LIST", "%X", "BOARD"}, {"BOARD.PKL"}},
        {P::PcForm, {"BOARD", "-M", "-CM"}, {"BOARD.CMP", "BOARD.MAT"}},
        {P::PcForm, {"-C"}, {}},
        {P::PcForm, {"BOARD", "-CFG", "R", "-P"}, {"A.CMP", "B.MAT"}},
    };
    for (const PlanCase& c : cases) {
        std::vector<std::string> asked;
        WrapPlan plan =
            planFileWrap(c.program, c.params, [&](const std::string& name, std::string& text) {
                asked.push_back(name);
                auto it = configs.find(name);
                // A wrongly formed name ends here as an unreadable configuration, which then fails
                // the unreadConfig check below as well as the list of files.
                if (it == configs.end()) {
                    return false;
                }
                text = it->second;
                return true;
            });
        // The cases have no names, so the command line is rebuilt to tell which one failed.
        std::string line = std::string(fileProgramName(c.program));
        for (const auto& p : c.params) {
            line += " " + p;
        }
        EXPECT_EQ(filesOf(plan), c.files) << line;
        EXPECT_TRUE(plan.unreadConfig.empty()) << line;
    }
}

// The flags tell the three reports apart: .CMP is blocked, .MAT is free and .PKL is neither. An
// unreadable configuration yields no jobs even though BOARD on the same command line would have
// named a file.
TEST(FileWrapperPlan, ReportsKnowTheirKindAndAnUnreadConfigurationStopsAll) {
    auto none = [](const std::string&, std::string&) { return false; };
    WrapPlan plan = planFileWrap(FileProgram::PcForm, {"B", "-C", "-P", "-M"}, none);
    // Must be an ASSERT: with fewer jobs the indexing below would run past the end of the vector.
    ASSERT_EQ(plan.jobs.size(), 3u);
    EXPECT_TRUE(plan.jobs[0].report.blocked);
    EXPECT_FALSE(plan.jobs[1].report.blocked || plan.jobs[1].report.free);
    EXPECT_TRUE(plan.jobs[2].report.free);

    plan = planFileWrap(FileProgram::PdifIn, {"BOARD", "-CFG", "MISSING"}, none);
    EXPECT_EQ(plan.unreadConfig, "MISSING.CFG");
    EXPECT_TRUE(plan.jobs.empty());
}

// Either kind of slash ends the directory part, letter case is ignored and the extension may be
// absent. An unknown name gives nullopt instead of a default program.
TEST(FileWrapperPlan, ProgramFromTheWrappersName) {
    EXPECT_EQ(fileProgramFor("/p/pdifout.exe"), FileProgram::PdifOut);
    EXPECT_EQ(fileProgramFor("C:\\PCAD\\PCFORM.EXE"), FileProgram::PcForm);
    EXPECT_EQ(fileProgramFor("DXFIN"), FileProgram::DxfIn);
    EXPECT_EQ(fileProgramFor("/usr/bin/filewrap"), std::nullopt);
}

// ---- the images at work, with stand-ins for the P-CAD programs

std::string image(std::string_view name) {
    return std::string(PCAD_BIN_DIR) + "/wrappers/" + std::string(name);
}

// The mode is set explicitly because a copied wrapper or a fresh script must have its execute bit
// to be started.
void executable(const ScratchDir& d, std::string_view name, std::string_view bytes) {
    d.write(name, bytes);
    ::chmod(d.file(name).c_str(), 0755);
}

// A stand-in P-CAD program: a shell script that keeps its arguments in ARGS.
void standIn(const ScratchDir& d, std::string_view name, const std::string& body) {
    // The shell's printf repeats its format for each argument, so the brackets show where
    // arguments begin and end: "-o x" passed as one gives [-o x], split it would give [-o][x].
    // ARGS is truncated on every run. The exit code is that of the body's last command, or of
    // printf when the body is empty.
    executable(d, name, "#!/bin/sh\nprintf '[%s]' \"$@\" > ARGS\n" + body);
}

// Runs the copy inside the scratch directory, not the built image, since a wrapper looks for its
// ".BIN" beside itself. Any args already set in the options are replaced.
RunResult wrap(const ScratchDir& d, std::string_view exe, std::vector<std::string> args,
               RunOptions o = {}) {
    o.args = std::move(args);
    return testkit::run(d.file(exe), o, d);
}

// Makes a std::string that owns its bytes, which the tests need for joining with + and for
// comparing with file contents.
std::string cp(std::string_view s) {
    return std::string(s);
}

TEST(FileWrappers, PdifOutRecodesTheOutputAndPassesArgumentsAndExitCode) {
    ScratchDir d;
    executable(d, "PDIFOUT.EXE", testkit::readFile(image("PDIFOUT.EXE")));
    // The sample holds a plain string, one with a space, an unquoted x and a last line without a
    // line end. Only quoted text may change: "ab" becomes "БГ", the space becomes the two
    // characters \b, and the CRLFs and "wxyz" stay as they are.
    standIn(d, "PDIFOUT.BIN",
            "printf '{T \"ab\"}\\r\\n{T \"a b\" x}\\r\\nwxyz' > BOARD.PDF\nexit 3\n");
    // The space, the $ and the * would be altered if the wrapper passed its arguments through a
    // shell.
    RunResult r = wrap(d, "PDIFOUT.EXE", {"BOARD.PCB", "-o x", "-$HOME*"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(d.read("ARGS"), "[BOARD.PCB][-o x][-$HOME*]");
    EXPECT_EQ(d.read("BOARD.PDF"), cp("{T \"БГ\"}\r\n{T \"Б\\bГ\" x}\r\nwxyz"_cp866));
    // The full listing also proves that no scratch file is left behind.
    EXPECT_EQ(d.list(),
              (std::vector<std::string>{"ARGS", "BOARD.PDF", "PDIFOUT.BIN", "PDIFOUT.EXE"}));
}

TEST(FileWrappers, PdifInRecodesACopyForTheRunAndPutsTheUsersFileBack) {
    ScratchDir d;
    executable(d, "PDIFIN.EXE", testkit::readFile(image("PDIFIN.EXE")));
    // Copies what lies under the user's file name during the run, which must be the recoded text
    // and not the original.
    standIn(d, "PDIFIN.BIN", "cp sub/X.PDF SEEN\n");
    const std::string original = cp("{T \"Вес щит\"}\n{Pl}\n"_cp866);
    d.write("sub/X.PDF", original);
    ::chmod(d.file("sub/X.PDF").c_str(), 0444);
    // The configuration says x.pdf while the file is X.PDF, so the wrapper has to find it
    // regardless of letter case.
    d.write("IN.CFG", "I_InputFile sub/x.pdf\r\n");
    RunResult r = wrap(d, "PDIFIN.EXE", {"-CFG", "IN"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Small Cyrillic letters are folded to capitals first: "Вес" becomes "BEC" in Latin letters,
    // and "щит" gives the same codes as "ЩИТ" would.
    EXPECT_EQ(d.read("SEEN"), "{T \"BEC\\b\x6F\x66T\"}\n{Pl}\n");
    EXPECT_EQ(d.read("sub/X.PDF"), original);
    struct stat st {};
    ASSERT_EQ(::stat(d.file("sub/X.PDF").c_str(), &st), 0);
    // The mask drops the file type bits; the user's file must come back with its read-only mode
    // too.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(d.list("sub"), std::vector<std::string>{"X.PDF"});

    // A configuration that cannot be read: nothing is run.
    ::unlink(d.file("ARGS").c_str());
    r = wrap(d, "PDIFIN.EXE", {"-CFG", "MISSING"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error of read: MISSING.CFG!\n");
    // ARGS from the first run was removed above, so its absence now shows that the program was not
    // started.
    EXPECT_FALSE(d.exists("ARGS"));
}

// There is no PDIFIN.BIN here, so the start fails after the input has been prepared; the original
// must be back and no scratch file may remain.
TEST(FileWrappers, ImportPutsTheFileBackWhenTheProgramCannotRun) {
    ScratchDir d;
    executable(d, "PDIFIN.EXE", testkit::readFile(image("PDIFIN.EXE")));
    d.write("BOARD.PDF", "{T \"abc\"}\n");
    RunResult r = wrap(d, "PDIFIN.EXE", {"BOARD"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error of execute: " + d.file("PDIFIN.BIN") + "!\n");
    EXPECT_EQ(d.read("BOARD.PDF"), "{T \"abc\"}\n");
    EXPECT_EQ(d.list(), (std::vector<std::string>{"BOARD.PDF", "PDIFIN.EXE"}));
}

TEST(FileWrappers, ImportLeavesWhatTheProgramMadeUnderTheName) {
    ScratchDir d;
    executable(d, "PDIFIN.EXE", testkit::readFile(image("PDIFIN.EXE")));
    standIn(d, "PDIFIN.BIN", "printf 'new board' > OUT.PCB\n");
    d.write("IN.PDF", "{T \"ab\"}\n");
    // The later name is the program's output: absent before, it is not touched.
    RunResult r = wrap(d, "PDIFIN.EXE", {"IN.PDF", "OUT.PCB"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(d.read("OUT.PCB"), "new board");
    EXPECT_EQ(d.read("IN.PDF"), "{T \"ab\"}\n");
    // Present before, the program's new file stays and the old one is kept aside.
    d.write("OUT.PCB", "old board");
    r = wrap(d, "PDIFIN.EXE", {"IN.PDF", "OUT.PCB"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(d.read("OUT.PCB"), "new board");
    // The scratch extension comes from the program, not from the file: OUT.PCB is set aside as
    // OUT.PD$, not OUT.PC$. It holds the old bytes, not a recoded copy.
    EXPECT_EQ(d.read("OUT.PD$"), "old board");
}

TEST(FileWrappers, ImportThatCannotWriteItsCopyLeavesEverythingAsItWas) {
    ScratchDir d;
    executable(d, "PDIFIN.EXE", testkit::readFile(image("PDIFIN.EXE")));
    standIn(d, "PDIFIN.BIN", "echo ran > RAN\n");
    // 4007 bytes in all, so the recoded copy cannot fit under the limit of 1000 set below.
    const std::string big = "{T \"" + std::string(4000, 'a') + "\"}\n";
    d.write("BOARD.PDF", big);
    RunOptions o;
    o.fileSizeLimit = 1000;
    RunResult r = wrap(d, "PDIFIN.EXE", {"BOARD.PCB"}, o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error of write: BOARD.PDF!\n");
    EXPECT_EQ(d.read("BOARD.PDF"), big);
    // Neither RAN nor ARGS is listed: the program must not start on an incomplete copy.
    EXPECT_EQ(d.list(), (std::vector<std::string>{"BOARD.PDF", "PDIFIN.BIN", "PDIFIN.EXE"}));
}

TEST(FileWrappers, ExportFailuresAreReportedAndKeepTheFiles) {
    ScratchDir d;
    executable(d, "PDIFOUT.EXE", testkit::readFile(image("PDIFOUT.EXE")));
    standIn(d, "PDIFOUT.BIN", "");
    // No file written.
    RunResult r = wrap(d, "PDIFOUT.EXE", {"BOARD"});
    // The program itself ended with 0; the missing output alone turns the result into 1.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error of read: BOARD.PDF!\n");
    // A scratch name that is taken is not ours to replace.
    d.write("BOARD.PDF", "{T \"ab\"}\n");
    d.write("BOARD.PD$", "someone's");
    r = wrap(d, "PDIFOUT.EXE", {"BOARD"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error of write: BOARD.PD$!\n");
    EXPECT_EQ(d.read("BOARD.PD$"), "someone's");
    EXPECT_EQ(d.read("BOARD.PDF"), "{T \"ab\"}\n");
    // A recoded file that cannot be written in full leaves the program's file.
    ::unlink(d.file("BOARD.PD$").c_str());
    // Each space grows to the two characters \b, so the 607 bytes fit under the limit of 1000 but
    // the recoded 1207 do not. The write therefore fails partway, and the partial scratch file has
    // to be removed.
    const std::string spaced = "{T \"" + std::string(600, ' ') + "\"}\n";
    d.write("BOARD.PDF", spaced);
    RunOptions o;
    o.fileSizeLimit = 1000;
    r = wrap(d, "PDIFOUT.EXE", {"BOARD"}, o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error of write: BOARD.PD$!\n");
    EXPECT_EQ(d.read("BOARD.PDF"), spaced);
    EXPECT_FALSE(d.exists("BOARD.PD$"));
}

TEST(FileWrappers, DxfOutAndDxfIn) {
    ScratchDir d;
    executable(d, "DXFOUT.EXE", testkit::readFile(image("DXFOUT.EXE")));
    executable(d, "DXFIN.EXE", testkit::readFile(image("DXFIN.EXE")));
    // Ends just after group code 1, so whatever is appended becomes the value of the text on layer
    // ELEC. It goes into a quoted printf format below and so must contain no quote, percent sign
    // or backslash.
    const std::string dxf = "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nTEXT\r\n8\r\nELEC\r\n1\r\n";
    standIn(
        d, "DXFOUT.BIN",
        "printf '" + dxf + "ab\\r\\n0\\r\\nTEXT\\r\\n8\\r\\n0\\r\\n1\\r\\nab\\r\\n' > PLOT.DXF\n");
    RunResult r = wrap(d, "DXFOUT.EXE", {"-a", "PLOT"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Text on layer ELEC is recoded, while the same "ab" on layer 0 stays as it was.
    EXPECT_EQ(d.read("PLOT.DXF"), dxf + cp("БГ"_cp866) + "\r\n0\r\nTEXT\r\n8\r\n0\r\n1\r\nab\r\n");

    standIn(d, "DXFIN.BIN", "cp IN.DXF SEEN\nexit 4\n");
    d.write("IN.DXF", dxf + cp("Щит"_cp866) + "\r\n");
    r = wrap(d, "DXFIN.EXE", {"-A", "IN"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(d.read("SEEN"), dxf + "\x6F\x66T\r\n");
    EXPECT_EQ(d.read("IN.DXF"), dxf + cp("Щит"_cp866) + "\r\n");
    EXPECT_FALSE(d.exists("IN.DX$"));
}

TEST(FileWrappers, PcFormRecodesTheChosenReportAndSpeaksRussian) {
    ScratchDir d;
    executable(d, "PCFORM.EXE", testkit::readFile(image("PCFORM.EXE")));
    // Both reports are written on every run, so the test can see that only the chosen one is
    // recoded and that the next run starts from "ab" again.
    standIn(d, "PCFORM.BIN",
            "printf 'BEGIN\\nR1 [V=ab]\\n' > BOARD.CMP\nprintf 'R1 [V=ab]\\n' > BOARD.PKL\n");
    RunResult r = wrap(d, "PCFORM.EXE", {"BOARD", "-P"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(d.read("BOARD.PKL"), cp("R1 [V=БГ]\n"_cp866));
    EXPECT_EQ(d.read("BOARD.CMP"), "BEGIN\nR1 [V=ab]\n");
    r = wrap(d, "PCFORM.EXE", {"BOARD"});
    EXPECT_EQ(d.read("BOARD.CMP"), cp("BEGIN\nR1 [V=БГ]\n"_cp866));
    EXPECT_FALSE(d.exists("BOARD.$$$"));

    // Reports named by a configuration: one that this run did not make is no error.
    d.write("R.CFG", "O_ComponentListReport A.CMP\nO_MaterialsListReport B.MAT\n");
    // The same text stands before and after BEGIN: in the component list only what follows BEGIN
    // is recoded.
    standIn(d, "PCFORM.BIN", "printf 'R [x=ab]\\nBEGIN\\nR [x=ab]\\n' > A.CMP\n");
    r = wrap(d, "PCFORM.EXE", {"BOARD", "-cfg", "R"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(d.read("A.CMP"), cp("R [x=ab]\nBEGIN\nR [x=БГ]\n"_cp866));
    EXPECT_FALSE(d.exists("B.MAT"));

    standIn(d, "PCFORM.BIN", "");
    // Unlike B.MAT above, this report was asked for by a switch, so its absence is an error.
    r = wrap(d, "PCFORM.EXE", {"OTHER", "-M"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Ошибка чтения: OTHER.MAT!\n");
    ::unlink(d.file("PCFORM.BIN").c_str());
    r = wrap(d, "PCFORM.EXE", {"BOARD"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Ошибка запуска: " + d.file("PCFORM.BIN") + "\n");
}

TEST(FileWrappers, TheGeneralWrapperTakesItsProgramFromItsName) {
    ScratchDir d;
    // The copy's lower-case name must still lead to the upper-case PDIFOUT.BIN.
    executable(d, "pdifout.exe", testkit::readFile(testkit::programPath("filewrap")));
    standIn(d, "PDIFOUT.BIN", "printf '{T \"a\"}' > B.PDF\n");
    RunResult r = wrap(d, "pdifout.exe", {"B"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(d.read("B.PDF"), cp("{T \"Б\"}"_cp866));

    // Under its own name it stands for no program, so it fails with a message that mentions
    // PDIFOUT.EXE.
    r = testkit::run(testkit::programPath("filewrap"), {}, d);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("PDIFOUT.EXE"), std::string::npos);
}

TEST(FileWrappers, StandingForAProgramTheyPassTheEntryWordsOn) {
    ScratchDir d;
    executable(d, "PDIFOUT.EXE", testkit::readFile(image("PDIFOUT.EXE")));
    executable(d, "pdifin.exe", testkit::readFile(testkit::programPath("filewrap")));
    standIn(d, "PDIFOUT.BIN", "exit 0\n");
    standIn(d, "PDIFIN.BIN", "exit 0\n");
    // Covers a dedicated image and the general wrapper under a program's name. The words name no
    // file, so there is nothing to recode and the exit code stays 0 although the scripts write no
    // output.
    for (const char* exe : {"PDIFOUT.EXE", "pdifin.exe"}) {
        for (const char* word : {"-h", "--help", "--version"}) {
            RunResult r = wrap(d, exe, {word});
            EXPECT_EQ(r.exitCode, 0) << exe << " " << word << r.err;
            EXPECT_EQ(d.read("ARGS"), std::string("[") + word + "]") << exe;
            EXPECT_EQ(r.out, "") << exe << " " << word;
        }
    }
    // Under its own name the general wrapper answers them itself.
    RunOptions asked;
    asked.args = {"--help"};
    RunResult help = testkit::run(testkit::programPath("filewrap"), asked, d);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("filewrap: the file wrapper")) << help.out;
}

TEST(FileWrappers, ADosProgramWithoutARunnerNamesTheVariable) {
    ScratchDir d;
    executable(d, "DXFOUT.EXE", testkit::readFile(image("DXFOUT.EXE")));
    executable(d, "PCFORM.EXE", testkit::readFile(image("PCFORM.EXE")));
    // The leading "MZ" marks a DOS executable. The execute bit is set, so it is the content that
    // prevents the start, and this is what brings the extra advice.
    executable(d, "DXFOUT.BIN", "MZ a DOS program");
    executable(d, "PCFORM.BIN", "MZ a DOS program");
    RunResult r = wrap(d, "DXFOUT.EXE", {"-a", "P"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error of execute: " + d.file("DXFOUT.BIN") +
                         "!\nIt is a DOS program: set PCAD_DOS_RUNNER to the command that runs "
                         "one (a DOS emulator).\n");
    r = wrap(d, "PCFORM.EXE", {"B"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Ошибка запуска: " + d.file("PCFORM.BIN") +
                         "\nЭто программа для DOS: задайте в PCAD_DOS_RUNNER команду, которая её "
                         "запустит (эмулятор DOS).\n");
    // A program that is simply missing gets no such line.
    ScratchDir none;
    executable(none, "DXFOUT.EXE", testkit::readFile(image("DXFOUT.EXE")));
    r = wrap(none, "DXFOUT.EXE", {"-a", "P"});
    EXPECT_EQ(r.err, "Error of execute: " + none.file("DXFOUT.BIN") + "!\n");
}

TEST(FileWrappers, ADosProgramGoesThroughTheRunner) {
    ScratchDir d;
    executable(d, "DXFOUT.EXE", testkit::readFile(image("DXFOUT.EXE")));
    // No execute bit is set here: the runner gets the file as an argument and is the one that is
    // started.
    d.write("DXFOUT.BIN", "MZ a DOS program");
    standIn(d, "runner.sh", "printf '0\\nSECTION\\n' > P.DXF\nexit 2\n");
    RunOptions o;
    // The value is split at the space into a command and its first argument; the ".BIN" path and
    // the user's arguments follow, as ARGS shows below.
    o.env["PCAD_DOS_RUNNER"] = d.file("runner.sh") + " -q";
    RunResult r = wrap(d, "DXFOUT.EXE", {"-a", "P"}, o);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(d.read("ARGS"), "[-q][" + d.file("DXFOUT.BIN") + "][-a][P]");
    EXPECT_EQ(d.read("P.DXF"), "0\nSECTION\n");
}

}  // namespace
}  // namespace pcad::wrappers

namespace pcad::wrappers {
namespace {

TEST(FileWrappers, CtrlBreakDuringTheRunStillPutsTheUsersFileBack) {
    ScratchDir d;
    executable(d, "DXFIN.EXE", testkit::readFile(image("DXFIN.EXE")));
    executable(d, "DXFOUT.EXE", testkit::readFile(image("DXFOUT.EXE")));
    // The stand-ins interrupt the wrapper that runs them, as Ctrl-C on the
    // terminal would, and go on to the end.
    standIn(d, "DXFIN.BIN", "kill -INT $PPID\ncp IN.DXF SEEN\n");
    // SIGTERM gives the same 130 as Ctrl-C, not a code of its own.
    standIn(d, "DXFOUT.BIN", "kill -TERM $PPID\nprintf 'ab' > OUT.DXF\n");
    const std::string dxf = "0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\nE\n1\nab\n";
    d.write("IN.DXF", dxf);
    RunResult r = wrap(d, "DXFIN.EXE", {"-a", "IN.DXF"});
    EXPECT_EQ(r.exitCode, 130);
    // The script copies the file after sending the signal, so the wrapper must wait for it to end
    // before restoring the original. Latin "ab" arrives as "AB", since the small letters' codes
    // stand for Cyrillic ones in P-CAD's coding.
    EXPECT_EQ(d.read("SEEN"), "0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\nE\n1\nAB\n");
    EXPECT_EQ(d.read("IN.DXF"), dxf);
    r = wrap(d, "DXFOUT.EXE", {"-a", "OUT"});
    EXPECT_EQ(r.exitCode, 130);
    EXPECT_EQ(d.read("OUT.DXF"), "ab");
    EXPECT_FALSE(d.exists("IN.DX$") || d.exists("OUT.DX$"));
}

}  // namespace
}  // namespace pcad::wrappers
