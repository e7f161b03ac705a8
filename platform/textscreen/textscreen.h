// The 80 x 25 colour text screen of the interactive programs.
//
// Columns 1..80, lines 1..25, as the text-mode screens of the programs count
// them. A cell holds a CP866 character and a text attribute: the foreground
// colour (0..15, the sixteen text colours) in the low nibble, the background
// (0..7) in the next three bits. Characters show as the BIOS write-character
// service showed them: every code has its glyph, control codes included.
//
// Two implementations of one cell buffer: the headless screen of the tests,
// read back cell by cell, and the terminal screen, drawn with ncurses. The
// terminal screen only draws; keys come from platform/keys.h (StdinKeyboard),
// so ncurses never reads standard input. present() brings the terminal up to
// date; readKey() below presents before it waits, so a screen is always
// shown in full while the user decides.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/colours.h"
#include "platform/keys.h"

namespace pcad::platform {

// A text attribute from a foreground and a background colour.
constexpr std::uint8_t textAttr(std::uint8_t fg, std::uint8_t bg = colour::Black) {
    return static_cast<std::uint8_t>(((bg & 0x07) << 4) | (fg & 0x0F));
}
constexpr std::uint8_t attrForeground(std::uint8_t attr) {
    return attr & 0x0F;
}
constexpr std::uint8_t attrBackground(std::uint8_t attr) {
    return (attr >> 4) & 0x07;
}

struct ScreenCell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = textAttr(colour::LightGrey);
    friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

class TextScreen {
  public:
    static constexpr int kColumns = 80;
    static constexpr int kLines = 25;

    virtual ~TextScreen() = default;

    // One cell; positions outside the screen are ignored.
    void put(int column, int line, std::uint8_t ch, std::uint8_t attr);
    // Text from a position, every byte a glyph; cut at the end of the line.
    void write(int column, int line, std::string_view cp866, std::uint8_t attr);
    // `count` cells from a position, cut at the end of the line.
    void fill(int column, int line, int count, std::uint8_t ch, std::uint8_t attr);
    // Lines first..last (inclusive) as blanks in light grey on black.
    void clearLines(int first, int last);
    void clear() { clearLines(1, kLines); }

    // Reads a cell back; outside the screen, a blank.
    ScreenCell cell(int column, int line) const;
    // Characters of columns first..last of a line (CP866).
    std::string text(int line, int first = 1, int last = kColumns) const;

    void setCursor(int column, int line);
    int cursorColumn() const { return cursorColumn_; }
    int cursorLine() const { return cursorLine_; }
    void showCursor(bool visible) { cursorVisible_ = visible; }
    bool cursorVisible() const { return cursorVisible_; }

    // Brings the display up to date. Nothing to do for the headless screen.
    virtual void present() {}
    // The terminal changed its size (key::Resize): redraws at the top left,
    // or, while it is smaller than 80 x 25, shows the too-small message and
    // waits (keys dropped) until it is large enough, the input ends or
    // Ctrl-C comes.
    virtual void resized(Keyboard& keyboard) { (void)keyboard; }

  protected:
    static bool inside(int column, int line) {
        return column >= 1 && column <= kColumns && line >= 1 && line <= kLines;
    }
    static std::size_t index(int column, int line) {
        return static_cast<std::size_t>((line - 1) * kColumns + (column - 1));
    }
    std::array<ScreenCell, kColumns * kLines> cells_{};
    int cursorColumn_ = 1;
    int cursorLine_ = 1;
    bool cursorVisible_ = true;
};

// The screen of the tests: nothing is drawn, everything is read back.
class HeadlessScreen : public TextScreen {};

// The unicode character that a cell shows for a CP866 code (00h shows as a
// blank, the other control codes as the classic PC glyphs).
char32_t glyphOf(std::uint8_t ch);

// What the terminal shows once the screen is given back: what stood there
// before (a terminal with an alternate screen puts it back), or a cleared
// screen with the cursor at the top-left.
enum class TerminalExit { Restore, Clear };

// Opens the terminal screen on standard output. Fails, with the message to
// print, when standard output is not a terminal, the terminal is unknown, or
// it is smaller than 80 x 25. A larger terminal shows the screen at its
// top-left. The terminal is given back (cursor shown, modes restored) when
// the screen object goes. With `followResize` the screen lives through
// resizes of the terminal (see resized()); the keys must then be read
// through readKey() below.
std::unique_ptr<TextScreen> openTerminalScreen(std::string& message,
                                               TerminalExit exit = TerminalExit::Restore,
                                               bool followResize = false);

// Presents the screen, then waits for a key; a resize of the terminal is
// dealt with on the way.
inline KeyWord readKey(TextScreen& screen, Keyboard& keyboard) {
    for (;;) {
        screen.present();
        const KeyWord k = keyboard.readKey();
        if (k != key::Resize) {
            return k;
        }
        screen.resized(keyboard);
    }
}

}  // namespace pcad::platform
