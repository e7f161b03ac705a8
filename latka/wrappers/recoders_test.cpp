/*
 * Runs small texts through the recoders and compares the results with tables of expected lines. A
 * case's lines all go through one recoder, so a row of several lines also checks the state carried
 * between them. The last test checks the splitting into lines, once with recodeText and once with
 * pieces of one byte.
 */
#include "latka/wrappers/recoders.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/cp866.h"

namespace pcad::wrappers {
namespace {

// Lines in, lines out, through one recoder (its state going on from line to line).
std::vector<std::string> run(LineRecoder r, const std::vector<std::string>& lines) {
    // r is a copy, so no state leaks from one case into the next.
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        out.push_back(recodeLine(r, l));
    }
    return out;
}

std::string c(std::string_view cp866) {
    return std::string(cp866);
}

TEST(PdifRecoding, ExportLines) {
    struct Case {
        const char* what;
        std::vector<std::string> in, out;
    };
    // The row with an open string also shows where it ends: after the quote behind cd, closing is
    // 0 again, so the third line stays Latin. In the row with two backslashes these form a pair,
    // so the b after them is plain text and becomes Г.
    const Case cases[] = {
        {"quoted text", {R"({T "ab" (Pt 1 2)})"}, {c(R"({T "БГ" (Pt 1 2)})"_cp866)}},
        {"display text in parentheses", {"{DT (abc) 1}"}, {c("{DT (БГД) 1}"_cp866)}},
        {"attribute: its name is skipped", {R"({At abc "abc"})"}, {c(R"({At abc "БГД"})"_cp866)}},
        {"string open over two lines",
         {R"({T "ab)", R"(cd" ab)", "ab"},
         {c(R"({T "БГ)"_cp866), c(R"(ДЖ" ab)"_cp866), "ab"}},
        {"escaped quote does not close", {R"({T "a\"b" c})"}, {c(R"({T "Б\"Г" c})"_cp866)}},
        {"blank escape stays, blank becomes it",
         {R"({T "a\bb c"})"},
         {c(R"({T "Б\bГ\bД"})"_cp866)}},
        {"escaped backslash before b", {R"({T "\\b"})"}, {c(R"({T "\\Г"})"_cp866)}},
        {"bare word ends with its line", {"{T abc", "{Pt abc}"}, {c("{T БГД"_cp866), "{Pt abc}"}},
        {"closing parenthesis opens and closes", {"{T )ab) cd"}, {c("{T )БГ) cd"_cp866)}},
        {"no text on the line", {"{Pl (Pt 1 2) abc}", "{T"}, {"{Pl (Pt 1 2) abc}", "{T"}},
        {"look-alikes stay Latin, w to z become capitals",
         {R"({T "ABCwxyz"})"},
         {R"({T "ABCWXYZ"})"}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(run(pdifRecoder(kExportTable), k.in), k.out) << k.what;
    }
}

TEST(PdifRecoding, ImportLines) {
    struct Case {
        std::string in, out;
    };
    // In the third row ░ turns into a blank through the table and is then written as \b, which
    // shows that the blank test follows the recoding.
    const Case cases[] = {
        {c(R"({T "Вес"})"_cp866), R"({T "BEC"})"},
        {c(R"({At Name "Щит"})"_cp866), "{At Name \"\x6F\x66T\"}"},
        {c(R"({T "a░b"})"_cp866), R"({T "A\bB"})"},
        {c(R"({T "\b"})"_cp866), R"({T "\b"})"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(run(pdifRecoder(kImportTable), {k.in}), std::vector<std::string>{k.out}) << k.in;
    }
}

TEST(DxfRecoding, OnlyGroupOneOfTextsInEntitiesOffLayerZero) {
    // pairs of group code and value
    const std::vector<std::string> in = {
        "  0", "SECTION",   "  2", "HEADER",   "  0", "TEXT",    "  1", "ab",  // not in ENTITIES
        "  0", "ENDSEC",                                                       //
        "  0", "SECTION",   "  2", "ENTITIES",                                 //
        "  0", "TEXT",      "  8", "ELEC",     "  1", " ab cd ",  // recoded, spaces kept
        "  0", "TEXT",      "  8", "0",        "  1", "ab",       // layer 0: kept
        "  0", "ATTRIB",    "  1", "ab",       "  8", "0",        // text before layer
        "  0", "DIMENSION", "  8", "X",        "  1", "ab",       //
        "  0", "MTEXT",     "  1", "ab",                          // another entity
        "  0", "LINE",      "  8", "ab",                          //
        "  0", "ENDSEC",                                          //
        "  0", "SECTION",   "  2", "BLOCKS",   "  0", "TEXT",    "  1", "ab",  // after ENTITIES
        "  0", "ENDSEC",    "  0", "EOF"};
    // Starts as a copy of the input, so every line not replaced below is expected back unchanged,
    // such as index 25, on layer 0.
    std::vector<std::string> expect = in;
    const std::string bg = c("БГ"_cp866);
    // Indexes count from 0, so values have odd ones here, while the recoder counts lines from 1.
    // The outer blanks remain because the whole line is recoded, not its trimmed form.
    expect[19] = c(" БГ ДЖ "_cp866);
    expect[29] = bg;  // ATTRIB's text came before its layer
    expect[37] = bg;
    EXPECT_EQ(run(dxfRecoder(kExportTable), in), expect);
}

TEST(ReportRecoding, SwitchesDecideWhichLinesCount) {
    struct Case {
        const char* what;
        ReportKind kind;
        std::vector<std::string> in, out;
    };
    // In the packaging row the comma after ab makes "cd=ef gh" count without a bracket; no comma
    // follows that value, so "ij=kl" is left alone. For materials a comma does not end a bare
    // value, so ab,cd is recoded as one.
    const Case cases[] = {
        {"components: only between BEGIN and END",
         kComponentReport,
         {"T [A=ab]", "BEGIN", "C1 [Value=ab, Type=cd]", "x=ab", "END", "C2 [V=ab]"},
         // the value before "," goes on: the next line counts too
         {"T [A=ab]", "BEGIN", c("C1 [Value=БГ, Type=cd]"_cp866), c("x=БГ"_cp866), "END",
          "C2 [V=ab]"}},
        {"packaging: a value ends at ] and goes on after a comma",
         kPackagingReport,
         {"P [N=ab]cd", "P [N=(ab,cd)] e", "P [N=ab,", "cd=ef gh", "ij=kl", "P [=]"},
         {c("P [N=БГ]cd"_cp866), c("P [N=(БГ,ДЖ)] e"_cp866), c("P [N=БГ,"_cp866),
          c("cd=ЗИ gh"_cp866), "ij=kl", "P [=]"}},
        {"materials: every line, a value ends only at its closing character",
         kMaterialsReport,
         {"Part=ab,cd ef", "Part=\"ab cd\", x", "no value here", "Q=", "=a"},
         {c("Part=БГ,ДЖ ef"_cp866), c("Part=\"БГ ДЖ\", x"_cp866), "no value here",
          "Q=", c("=Б"_cp866)}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(run(reportRecoder(k.kind), k.in), k.out) << k.what;
    }
}

TEST(LineSplitting, LineEndsAndLengthsAreKept) {
    const std::string longText(200000, 'a');
    struct Case {
        std::string in, out;
    };
    // A CR belongs to the line end just when an LF follows it; the one between a and b is text.
    const Case cases[] = {
        {"{T \"a\"}\r\n{T \"b\"}\n", c("{T \"Б\"}\r\n{T \"Г\"}\n"_cp866)},
        {"{T \"a\"}\r\n{T \"b\"}", c("{T \"Б\"}\r\n{T \"Г\"}"_cp866)},
        {"\n\r\n\n", "\n\r\n\n"},
        {"", ""},
        {"a\rb\r\n", "a\rb\r\n"},
        {"{T \"" + longText + "\"}\n", "{T \"" + std::string(200000, '\x81') + "\"}\n"},
    };
    for (const Case& k : cases) {
        LineRecoder whole = pdifRecoder(kExportTable);
        EXPECT_EQ(recodeText(whole, k.in), k.out);
        // The same text in pieces of one byte: a CR LF split between two pieces.
        LineRecoder pieces = pdifRecoder(kExportTable);
        LineSplitter split;
        std::string out;
        auto emit = [&](std::string_view line, std::string_view end) {
            out += recodeLine(pieces, line);
            out += end;
        };
        for (char ch : k.in) {
            // The view of ch is good for one round, which suffices because feed copies the piece
            // into its own buffer. A CR waits there until the LF arrives and then moves into the
            // line end.
            split.feed(std::string_view(&ch, 1), emit);
        }
        // Without this the last line of a text with no final LF would be lost, as in the second
        // row.
        split.finish(emit);
        EXPECT_EQ(out, k.out);
    }
}

}  // namespace
}  // namespace pcad::wrappers
