// What every program answers before its own work: -h/--help, --version and a
// named bad argument; and its manual page, which must render cleanly and
// document every option its usage shows.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testkit/testkit.h"

namespace {

using pcad::testkit::RunOptions;
using pcad::testkit::RunResult;
using pcad::testkit::ScratchDir;

// A row of the table that drives the tests: the name finds both the built program and its manual
// page, and is also the first word of its version line. The help and version tests compare what
// the running program prints with the row. The manual tests take the option names from that same
// live usage through usageOptions and look for them with documents in the text groff renders, so a
// key added to a usage fails here until its page names it too.
struct Program {
    std::string name;
    // When this is empty the version line goes straight from the name to the suite version, as in
    // "filewrap (pcad-suite ...)".
    std::string ownVersion;  // "" for the wrappers
    std::string usageLine;   // a line of its usage, as shown (UTF-8)
};

// A program added here comes under the help, rendering and option tests at once, so it needs a
// page man/<name>.1 with all the sections and variables checked below.
const std::vector<Program> kPrograms = {
    {"slimpath", "2.80", "Вызов: slimpath имя_файла [ключи]"},
    {"glypher", "2.80", " glypher import[,type] [export][,type] [/settings] [options]"},
    {"retrace", "2.80", "Вызов: retrace имя_файла[.PLT] [ключи]"},
    {"latka", "2.81", "Вызов: latka [выбор]"},
    {"filewrap", "", "Usage: PROGRAM.EXE [arguments]"},
    {"kbdwrap", "", "Usage: PCCAPS.EXE [arguments], PCCARDS.EXE [arguments]"},
};

// TMP points into the caller's scratch directory, so a work file left there shows up in
// dir.list().
RunResult runProgram(const ScratchDir& dir, const std::string& name,
                     std::vector<std::string> args) {
    RunOptions o;
    o.args = std::move(args);
    o.env["TMP"] = dir.path();
    // The programs run in a UTF-8 locale: what they print is UTF-8 already.
    return pcad::testkit::run(pcad::testkit::programPath(name), o, dir);
}

bool contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

std::string manPage(const std::string& name) {
    // The page is read from the source tree, so an installed copy of the manual plays no part.
    return std::string(PCAD_SOURCE_DIR) + "/man/" + name + ".1";
}

bool haveGroff() {
    const std::string g = PCAD_GROFF;
    // CMake's find_program leaves a value ending in NOTFOUND when it finds nothing; that and an
    // empty path both count as no groff, and the manual tests are then skipped.
    return !g.empty() && g.find("NOTFOUND") == std::string::npos;
}

// The page as plain text on one long line per paragraph line.
std::string renderedPage(const std::string& name) {
    ScratchDir dir;
    RunOptions o;
    // The wide line and the hyphenation turned off keep an option or a variable name from being
    // split, and the -P flags keep escape sequences and overstriking out of the output. Either
    // would break the plain substring search in documents.
    o.args = {"-k", "-Tutf8", "-man", "-rLL=250n", "-rHY=0", "-P-cbou", manPage(name)};
    RunResult r = pcad::testkit::run(PCAD_GROFF, o, dir);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value; the caller still gets whatever was rendered.
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    return r.out;
}

// The options a usage text shows: each line whose first word starts with
// "-" or "+" gives that sign and the Latin capitals and digits after it
// ("-Qчисло" gives -Q, "-R1" gives -R1, "-F[G]..." gives -F); a line
// "Value: Onumber" of a key that goes either way gives -O and +O; a line
// " 3 - справка" gives the choice 3.
std::set<std::string> usageOptions(const std::string& usage) {
    std::set<std::string> found;
    std::istringstream in(usage);
    std::string line;
    // Returns an empty string when no capital or digit stands at from. The casts matter because
    // UTF-8 bytes can be negative as char, which the character tests do not accept; in the C
    // locale such a byte is no capital, so the scan of "Qчисло" stops after Q.
    auto capitals = [](const std::string& s, std::size_t from) {
        std::size_t end = from;
        while (end < s.size() && (std::isupper(static_cast<unsigned char>(s[end])) ||
                                  std::isdigit(static_cast<unsigned char>(s[end])))) {
            ++end;
        }
        return s.substr(from, end - from);
    };
    while (std::getline(in, line)) {
        // Some usages end their lines in CR LF and getline removes only the LF. Without this a
        // blank line would hold a CR and not be skipped.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos) {
            continue;
        }
        std::string first = line.substr(at);
        // The search starts at the space in position 6, so any number of blanks after the colon is
        // passed over: "Value: Onumber - offset" becomes "Onumber - offset".
        if (first.starts_with("Value: ")) {
            first = first.substr(first.find_first_not_of(' ', 6));
        }
        // Also takes the lines that follow a "Value:" line without repeating the word, such as
        // "Bnumber - begin", which gives -B and +B.
        if (first.size() > 7 && std::isupper(static_cast<unsigned char>(first[0])) &&
            first.substr(1).starts_with("number")) {
            found.insert("-" + first.substr(0, 1));
            found.insert("+" + first.substr(0, 1));
            continue;
        }
        if ((first[0] == '-' || first[0] == '+') && first.size() > 1) {
            // A lower-case word such as "-h" gives no letters here and is left out; the manual
            // test adds the entry words itself.
            const std::string letters = capitals(first, 1);
            if (!letters.empty()) {
                found.insert(first.substr(0, 1) + letters);
            }
        } else if (first.size() > 4 && std::isdigit(static_cast<unsigned char>(first[0])) &&
                   first.substr(1, 3) == " - ") {
            // The " - " after the digit is what marks a choice: "1 PCAD8-EXE" has " PC" there and
            // gives nothing.
            found.insert(first.substr(0, 1));
        }
    }
    return found;
}

// The option stands in the text as a word of its own: not followed by a
// further capital or digit, not preceded by a letter.
bool documents(const std::string& text, const std::string& option) {
    // A rejected match does not end the search: "-R1 or -R" fails at the first place and succeeds
    // at the second.
    for (std::size_t at = text.find(option); at != std::string::npos;
         at = text.find(option, at + 1)) {
        const std::size_t end = at + option.size();
        const bool before = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
        // A lower-case letter or a Cyrillic one may follow, so "-Qчисло" documents -Q, while "-R1"
        // does not document -R.
        const bool after =
            end == text.size() || !(std::isupper(static_cast<unsigned char>(text[end])) ||
                                    std::isdigit(static_cast<unsigned char>(text[end])));
        if (before && after) {
            return true;
        }
    }
    return false;
}

TEST(EntryWords, HelpAndVersionAnswerOnStdoutWithExit0) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        ScratchDir dir;
        for (const char* word : {"-h", "--help"}) {
            RunResult r = runProgram(dir, p.name, {word});
            EXPECT_EQ(r.exitCode, 0) << word;
            // For glypher the line must also end right there, in CR LF; for the others the text is
            // only looked for somewhere in the output.
            EXPECT_TRUE(contains(r.out, p.usageLine + (p.name == "glypher" ? "\r\n" : "")))
                << word << "\n"
                << r.out;
            EXPECT_EQ(r.err, "") << word;
            // No key is waited for: standard input is closed, and every
            // page is there.
            EXPECT_FALSE(contains(r.out, "Esc - завершение")) << word;
        }
        RunResult v = runProgram(dir, p.name, {"--version"});
        EXPECT_EQ(v.exitCode, 0);
        EXPECT_EQ(v.out, p.name + (p.ownVersion.empty() ? "" : " " + p.ownVersion) +
                             " (pcad-suite " PCAD_SUITE_VERSION ")\n");
        EXPECT_EQ(v.err, "");
        // The directory is shared by the three runs above, so a file left by any of them fails
        // here.
        EXPECT_EQ(dir.list(), std::vector<std::string>{}) << "nothing is left behind";
    }
    // slimpath's three pages, all of them.
    ScratchDir dir;
    RunResult s = runProgram(dir, "slimpath", {"--help"});
    EXPECT_TRUE(contains(s.out, "Ключи трансформации:\n"));
    // The first check finds a heading within the text and this one pins the very last line, so
    // output cut short is noticed.
    EXPECT_TRUE(s.out.ends_with("    |_________________ ..........наличие G54\n")) << s.out;
}

TEST(EntryWords, BadArgumentsAreNamedOnStderrBeforeTheUsageWithExit2) {
    // None of the named input files is created, so these cases also show that the bad argument is
    // reported ahead of a missing input. A firstLine ending in \r belongs to a program that writes
    // CR LF.
    const struct {
        std::string program;
        std::vector<std::string> args;
        std::string firstLine;
        std::string usageLine;
    } cases[] = {
        {"slimpath", {"BOARD.GBR", "-Z", "-C"}, "Неверный ключ: -Z", "Вызов: slimpath"},
        // Entry words count only as the whole first argument.
        {"slimpath", {"BOARD.GBR", "-h"}, "Неверный ключ: -h", "Вызов: slimpath"},
        {"slimpath", {"--helpme"}, "Неверный ключ: --helpme", "Вызов: slimpath"},
        {"retrace", {"BOARD", "-Zq"}, "Неверный ключ: -Zq", "Вызов: retrace"},
        {"retrace", {"BOARD", "--version"}, "Неверный ключ: --version", "Вызов: retrace"},
        {"glypher", {"A.FNT,9"}, "Invalid argument: A.FNT,9\r", " glypher import"},
        {"latka", {"7"}, "Неверный выбор: 7\r", "Вызов: latka"},
        {"latka", {"-help"}, "Неверный выбор: -help\r", "Вызов: latka"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args.back());
        ScratchDir dir;
        RunResult r = runProgram(dir, c.program, c.args);
        EXPECT_EQ(r.exitCode, 2);
        // The newline is part of the comparison: nothing may follow the named argument on its
        // line, and nothing may be printed before it.
        EXPECT_TRUE(r.err.starts_with(c.firstLine + "\n")) << r.err;
        EXPECT_TRUE(contains(r.err, c.usageLine)) << r.err;
        EXPECT_FALSE(contains(r.out, c.usageLine)) << r.out;
    }
}

TEST(ManPages, RenderWithoutAWarning) {
    if (!haveGroff()) {
        GTEST_SKIP() << "groff is not installed (scripts/bootstrap installs it)";
    }
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        ScratchDir dir;
        RunOptions o;
        // With -ww groff reports all its warnings and with -z it prints no page. A warning alone
        // need not change the exit code, so the empty stderr is the real check.
        o.args = {"-k", "-Tutf8", "-man", "-ww", "-z", manPage(p.name)};
        RunResult r = pcad::testkit::run(PCAD_GROFF, o, dir);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
    }
}

TEST(ManPages, EveryOptionOfTheUsageIsDocumented) {
    if (!haveGroff()) {
        GTEST_SKIP() << "groff is not installed (scripts/bootstrap installs it)";
    }
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        ScratchDir dir;
        const std::string usage = runProgram(dir, p.name, {"--help"}).out;
        std::set<std::string> options = usageOptions(usage);
        if (p.name != "filewrap" && p.name != "kbdwrap") {
            // Guards the scan itself: if usageOptions stopped recognising the layout, the loop
            // below would have almost nothing to look for and would pass. The two wrappers are
            // exempt from this minimum.
            EXPECT_GE(options.size(), 4u) << "the usage lost its options?\n" << usage;
        }
        options.insert({"-h", "--help", "--version"});
        const std::string page = renderedPage(p.name);
        for (const std::string& option : options) {
            EXPECT_TRUE(documents(page, option)) << option << " is not in " << p.name << "(1)";
        }
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES",
                                    "ENVIRONMENT", "EXIT STATUS", "DIAGNOSTICS", "EXAMPLES"}) {
            // The newlines on both sides accept only a heading alone at the left margin, not the
            // same word in running text or in an indented line.
            EXPECT_TRUE(contains(page, std::string("\n") + section + "\n")) << section;
        }
        for (const char* variable : {"TMP", "TEMP", "TMPDIR", "LANG", "LC_ALL", "PCAD_DOS_RUNNER",
                                     "PCAD_CONSOLE_FONT", "DISPLAY"}) {
            // The whole-word rule matters here, as TMPDIR on a page must not count for TMP.
            EXPECT_TRUE(documents(page, variable)) << variable;
        }
    }
}

// Checks the two helpers on fixed text, because a scan that missed options would weaken the manual
// test without failing it.
TEST(ManPages, TheOptionScanFindsWhatAUsageShows) {
    const std::string usage =
        "Ключи режима:\n -Qчисло .коэфф.\n -R1 ....90\n -F[G][число] ..формат\n"
        "Value: Onumber - offset\n       Bnumber - begin\n 3 - справка\n"
        "Тип: 0 PCAD4-EXE\n     1 PCAD8-EXE     |\n";
    EXPECT_EQ(usageOptions(usage),
              (std::set<std::string>{"-Q", "-R1", "-F", "-O", "+O", "-B", "+B", "3"}));
    EXPECT_TRUE(documents("use -R units", "-R"));
    EXPECT_FALSE(documents("use -R1 only", "-R"));
    EXPECT_FALSE(documents("TMPDIR only", "TMP"));
}

}  // namespace
