#include "latka/wrappers/keyboard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/cp866.h"
#include "platform/testkit/testkit.h"

namespace pcad::wrappers {
namespace {

using testkit::RunOptions;
using testkit::RunResult;
using testkit::ScratchDir;

TEST(KeyboardHook, OnlyExtendedReadsFromACallSiteAreTranslated) {
    const auto sites = kKeyboardImages[0].callSites();  // PCCAPS, version 1
    const std::uint16_t site = 0x7430;
    const std::uint16_t elsewhere = 0x7431;
    struct Case {
        std::uint8_t function;
        KeyWord key;
        std::uint16_t word6, word8;
        KeyWord result;
    };
    const Case cases[] = {
        {0x10, 0x1E61, site, elsewhere, 0x1E41},       // a -> A
        {0x10, 0x1E61, elsewhere, 0x6B7C, 0x1E41},     // the 8th word is a call site
        {0x10, 0x1E61, elsewhere, elsewhere, 0x1E61},  // typed somewhere else
        {0x00, 0x1E61, site, site, 0x1E61},            // another function
        {0x11, 0x1E61, site, site, 0x1E61},
        {0x10, 0x1177, site, 0, 0x1177},               // w stays
        {0x10, 0x25AA, site, 0, 0x254B},               // к -> K, scan code kept
        {0x10, 0x3B00, site, 0, 0x3B00},               // F1: an extended key
        {0x10, 0x00E0, site, 0, 0x2350},               // р without scan code -> P on its key
        {0x10, 0x48E0, site, 0, 0x48E0},               // grey Up
        {0x10, 0x00B0, site, 0, 0x00FF},               // pseudographics
        {0x10, 0x1C0D, site, 0, 0x1C0D},               // Enter
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translateKeyRead(c.function, c.key, c.word6, c.word8, sites), c.result)
            << std::hex << c.key << " " << c.word6 << " " << c.word8;
    }
}

TEST(KeyboardHook, EachImageHasItsOwnCallSites) {
    for (const KeyboardImage& img : kKeyboardImages) {
        ASSERT_EQ(img.callSites().size(), img.program == "PCCAPS" ? 7u : 8u);
        for (const KeyboardImage& other : kKeyboardImages) {
            if (&other != &img) {
                for (std::uint16_t s : img.callSites()) {
                    EXPECT_EQ(translateKeyRead(0x10, 0x1E61, s, s, other.callSites()), 0x1E61);
                }
            }
        }
    }
    EXPECT_EQ(kKeyboardImages[3].callSites().back(), 0xEE24);
}

TEST(TypedInput, CharactersGoThroughTheTableSequencesPassAsTheyAre) {
    struct Case {
        bool utf8;
        std::vector<std::string> pieces;
        std::string out;
    };
    const Case cases[] = {
        {true, {"abc wxyz"}, "ABC wxyz"},
        {true, {"кК░рЁ"}, "KK\xFFPv"},
        {true, {"\x1b[A\x1b[1;5D\x1bOP"}, "\x1b[A\x1b[1;5D\x1bOP"},
        {true, {"\x1b[", "15~a"}, "\x1b[15~A"},   // a sequence split between reads
        {true, {"\xd0", "\xba"}, "K"},            // so is a letter
        {true, {"\x1b" "a"}, "\x1b" "A"},         // Esc, then a key of its own
        {true, {"\x80x\xe2\x82\xac"}, "x"},       // a stray byte, a sign without a CP866 code
        {false, {"\xAA\xE0z"}, "KPz"},            // CP866 bytes as they come
    };
    for (const Case& c : cases) {
        TypedInput in(c.utf8);
        std::string out;
        for (const auto& p : c.pieces) {
            in.feed(p, out);
        }
        in.flush(out);
        EXPECT_EQ(out, c.out) << c.pieces.front();
        EXPECT_FALSE(in.waiting());
    }
    TypedInput in(true);
    std::string out;
    in.feed("a\x1b", out);
    EXPECT_EQ(out, "A");
    EXPECT_TRUE(in.waiting());
    in.flush(out);
    EXPECT_EQ(out, "A\x1b");  // nothing came after it: the Esc key
}

std::string image(std::string_view name) {
    return std::string(PCAD_BIN_DIR) + "/wrappers/" + std::string(name);
}

void executable(const ScratchDir& d, std::string_view name, std::string_view bytes) {
    d.write(name, bytes);
    ::chmod(d.file(name).c_str(), 0755);
}

TEST(KeyboardWrapper, RunsTheBinOnATerminalWithTranslatedKeys) {
    ScratchDir d;
    executable(d, "PCCAPS.EXE", testkit::readFile(image("PCCAPS2.EXE")));
    executable(d, "PCCAPS.BIN",
               "#!/bin/sh\n"
               "printf '[%s]' \"$@\" > ARGS\n"
               "[ -t 0 ] && [ -t 1 ] && echo yes > TTY\n"
               "IFS= read -r line\n"
               "printf '%s' \"$line\" > TYPED\n"
               "cat > REST\n"
               "echo 'done'\n"
               "exit 5\n");
    RunOptions o;
    o.args = {"BOARD.SCH", "-a b"};
    o.input = "abc wxyz кК░р\nлд";
    RunResult r = testkit::run(d.file("PCCAPS.EXE"), o, d);
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_EQ(d.read("ARGS"), "[BOARD.SCH][-a b]");
    EXPECT_EQ(d.read("TTY"), "yes\n");
    EXPECT_EQ(d.read("TYPED"), "ABC wxyz KK\xFFP");
    EXPECT_EQ(d.read("REST"), "hc");  // the last line ended with the input
    EXPECT_NE(r.out.find("done"), std::string::npos);
}

TEST(KeyboardWrapper, ReportsABinThatCannotRun) {
    ScratchDir d;
    executable(d, "PCCARDS.EXE", testkit::readFile(image("PCCARDS1.EXE")));
    RunResult r = testkit::run(d.file("PCCARDS.EXE"), {}, d);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error of execute: " + d.file("PCCARDS.BIN") + "!\n");
}

}  // namespace
}  // namespace pcad::wrappers
