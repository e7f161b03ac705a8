/*
 * Checks the cell buffer and the glyphs directly, and the terminal drawing by running
 * textscreen_probe in a tmux pane. The pane tests compare what tmux captured, with or without
 * colour sequences, and end with the probe's exit code. Where the probe opens its screen, a
 * capture must wait for drawn text, and Escape must be sent to end its key loop. Without tmux
 * these tests are skipped.
 */
#include "platform/textscreen/textscreen.h"

#include <gtest/gtest.h>

#include "common/cp866.h"
#include "platform/testkit/testkit.h"
#include "platform/textscreen/tmux_session.h"

namespace pcad::platform {
namespace {

TEST(TextScreen, CellsAreWrittenAndReadBackWithinTheScreen) {
    HeadlessScreen s;
    EXPECT_EQ(s.cell(1, 1), (ScreenCell{' ', 7}));
    s.write(78, 3, "abcdef", textAttr(colour::Yellow));  // cut at column 80
    EXPECT_EQ(s.text(3, 78, 80), "abc");
    EXPECT_EQ(s.cell(80, 3).attr, 14);
    EXPECT_EQ(s.cell(1, 4).ch, ' ');  // nothing wrapped onto the next line
    s.put(0, 1, 'x', 7);
    s.put(81, 1, 'x', 7);
    s.put(1, 26, 'x', 7);
    EXPECT_EQ(s.text(1), std::string(80, ' '));
    s.put(1, 25, 0x04, textAttr(colour::White, colour::Blue));
    // Blue is 1 and white 15, so the attribute is (1 << 4) | 15 = 1Fh.
    EXPECT_EQ(s.cell(1, 25), (ScreenCell{0x04, 0x1F}));
    // Of the five cells only columns 79 and 80 fit; column 78 stays blank.
    s.fill(79, 10, 5, '-', 7);
    EXPECT_EQ(s.text(10, 78, 80), " --");
    s.clearLines(3, 10);
    EXPECT_EQ(s.text(3), std::string(80, ' '));
    EXPECT_EQ(s.text(10), std::string(80, ' '));
    EXPECT_EQ(s.cell(1, 25).ch, 0x04);
    s.setCursor(90, 0);
    EXPECT_EQ(s.cursorColumn(), 80);
    EXPECT_EQ(s.cursorLine(), 1);
}

TEST(TextScreen, EveryCodeHasItsGlyph) {
    EXPECT_EQ(glyphOf(0x00), U' ');
    EXPECT_EQ(glyphOf(0x04), U'\u2666');
    EXPECT_EQ(glyphOf(0x0A), U'\u25D9');  // line feed shows its glyph too
    EXPECT_EQ(glyphOf(0x1A), U'\u2192');
    EXPECT_EQ(glyphOf(0x7F), U'\u2302');
    EXPECT_EQ(glyphOf(0x80), U'\u0410');
    EXPECT_EQ(glyphOf(0xDB), U'\u2588');
}

// The real terminal path: ncurses draws, the keyboard reads, in a tmux pane.
TEST(TerminalScreen, DrawsGlyphsAndColoursAndReadsKeys) {
    if (!testkit::TmuxSession::available()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    testkit::ScratchDir dir;
    // The pane is larger than the screen, so cells drawn outside 80 x 25 could show. The UTF-8
    // locale is needed because a glyph that the locale cannot write is shown as "?".
    testkit::TmuxSession t(100, 30, PCAD_TEST_BIN_DIR "/textscreen_probe", {}, dir.path(),
                           {{"LC_ALL", "C.UTF-8"}});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.waitFor(std::string(79, ' ') + "X"));  // the last cell is drawn last
    std::string pane = t.capture();
    // Line 1: the glyphs of 00h..1Fh, 00h a blank.
    std::string first = pane.substr(0, pane.find('\n'));
    EXPECT_EQ(first, " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
    // The last cell of the 80 x 25 screen, with nothing beyond it.
    std::vector<std::string> lines;
    for (std::size_t p = 0, q; p < pane.size(); p = q + 1) {
        q = pane.find('\n', p);
        // A last line without a newline ends at the end of the text; p then passes the size and
        // the loop stops.
        if (q == std::string::npos) {
            q = pane.size();
        }
        lines.push_back(pane.substr(p, q - p));
    }
    ASSERT_GE(lines.size(), 25u);
    EXPECT_EQ(lines[24], std::string(79, ' ') + "X");
    // Light green and yellow as bright colours.
    std::string coloured = t.capture(true);
    // 92 and 93 are the terminal codes for bright green and bright yellow as foreground.
    EXPECT_NE(coloured.find("\x1b[92m"), std::string::npos) << coloured.substr(0, 200);
    EXPECT_NE(coloured.find("\x1b[93m"), std::string::npos);
    t.sendKeys({"Down"});
    EXPECT_TRUE(t.waitFor("key 5000"));
    t.sendKeys({"PPage"});
    EXPECT_TRUE(t.waitFor("key 4900"));
    t.sendText("д");
    // The low byte A4 is the CP866 code of the letter, the high byte 26 the scan code of its key.
    EXPECT_TRUE(t.waitFor("key 26A4"));
    t.sendKeys({"Escape"});
    EXPECT_EQ(t.waitExit(), 0);
}

TEST(TerminalScreen, EightColoursShowBrightColoursBold) {
    if (!testkit::TmuxSession::available()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    testkit::ScratchDir dir;
    // env sets TERM for the probe itself, so ncurses takes the eight-colour description whatever
    // the pane's own TERM is.
    testkit::TmuxSession t(100, 30, "/usr/bin/env",
                           {"TERM=screen", PCAD_TEST_BIN_DIR "/textscreen_probe"}, dir.path(),
                           {{"LC_ALL", "C.UTF-8"}});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.waitFor("Привет"));
    std::string coloured = t.capture(true);
    // Yellow is 14: its low three bits, 6, select curses yellow (33), and the bit of value 8
    // becomes bold (1).
    EXPECT_NE(coloured.find("\x1b[1m\x1b[33mПривет"), std::string::npos) << coloured.substr(0, 300);
    EXPECT_EQ(coloured.find("\x1b[93m"), std::string::npos);
    t.sendKeys({"Escape"});
    EXPECT_EQ(t.waitExit(), 0);
}

TEST(TerminalScreen, TooSmallATerminalIsRefused) {
    if (!testkit::TmuxSession::available()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    testkit::ScratchDir dir;
    testkit::TmuxSession t(60, 20, PCAD_TEST_BIN_DIR "/textscreen_probe", {}, dir.path(),
                           {{"LC_ALL", "C.UTF-8"}});
    ASSERT_TRUE(t.started());
    // The window size is checked before ncurses starts, so the probe prints the message and
    // returns 1 without waiting for a key.
    EXPECT_EQ(t.waitExit(), 1);
    EXPECT_NE(t.capture().find("80 x 25"), std::string::npos);
    EXPECT_NE(t.capture().find("60 x 20"), std::string::npos);
}

}  // namespace
}  // namespace pcad::platform
