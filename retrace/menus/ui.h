// The screen primitives of retrace's menus: the title screen, the key-hint
// line, messages and the error window, the line editor and the menu.
//
// They work on one Ui: the text screen, the keyboard, the last key read and
// the current colour. The last key is left to the caller, which tests it
// after a primitive returns; a screen clears it to 0 before it goes back to
// its menu. Keys read by a message window do not count as the last key: a
// window waited out does not end the screen behind it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "platform/textscreen/textscreen.h"
#include "retrace/settings.h"

namespace pcad::retrace::menus {

using platform::KeyWord;

// The colours of the menus.
constexpr std::uint8_t kColourName = 14;    // the program-name line
constexpr std::uint8_t kColourText = 7;     // titles, items, tables, labels, hints, messages
constexpr std::uint8_t kColourKey = 10;     // "[...]" in a hint
constexpr std::uint8_t kColourActive = 11;  // the marked item, the field being edited
constexpr std::uint8_t kColourError = 12;   // error messages

struct Ui {
    platform::TextScreen& screen;
    platform::Keyboard& keys;
    KeyWord key = 0;                    // the last key read
    std::uint8_t colour = kColourText;  // the current colour

    // Shows the screen and waits for a key (Esc once the input has ended or
    // Ctrl-C came).
    KeyWord readKey();
    bool inputEnded() const;
    void showCursor() { screen.showCursor(true); }
    void hideCursor() { screen.showCursor(false); }
    // Writes in the current colour.
    void write(int column, int line, std::string_view cp866) {
        screen.write(column, line, cp866, platform::textAttr(colour));
    }
};

// The column that centres a text of n characters.
constexpr int centredColumn(std::size_t n) {
    return (81 - static_cast<int>(n)) / 2;
}

// Clears the screen, hides the cursor, writes "RETRACE 2.80" centred on
// line 1 in colour 14 and the title centred on line 3 in colour 7.
void titleScreen(Ui& ui, std::string_view title);

// Clears lines 24 and 25 and writes the hint centred on line 25 in colour 7,
// every character from a "[" through the next "]" in colour 10.
void keyHint(Ui& ui, std::string_view hint);

// Clears lines 24 and 25; writes the hint (when there is one) and the text
// centred on line 24 in the colour; with a hint, hides the cursor and waits
// for one of the keys (an empty list: any key), which it returns (0 without
// a hint). It does not become the last key.
KeyWord message(Ui& ui, std::string_view text, std::uint8_t colour, std::string_view hint,
                std::initializer_list<KeyWord> keys = {});
// The error window: the text in colour 12, "Нажмите [ЛЮБУЮ] клавишу ", any key.
void errorWindow(Ui& ui, std::string_view text);
// A notice waited out the same way, in colour 7.
void noticeWindow(Ui& ui, std::string_view text);

// How the configuration operations and the pass reach the user in the
// menus: "Работа..." centred on line 24 while the pass runs, the final
// notice and every error as windows waited out with any key (a font error
// already reported comes with an empty text and shows nothing).
MessageSink windowSink(Ui& ui);

// The characters a field accepts.
enum class FieldChars {
    Name,    // file and font names: 20h..FFh
    Digits,  // "0".."9"
    Offset,  // "-".."9": minus, point, slash, digits
    Size,    // ".".."9": point, slash, digits
};
bool fieldAccepts(FieldChars kind, std::uint8_t c);

// Edits `text` at the cursor position in the current colour. The first key
// that types a character replaces the old text, unless it is Backspace,
// which keeps it and removes its last character. Ends at one of the exit
// keys (kept as the last key); returns whether the text differs from the
// text at the start.
bool editLine(Ui& ui, std::string& text, std::size_t maxLength, FieldChars chars,
              std::initializer_list<KeyWord> exitKeys);

// A menu: up to seven items of up to 17 characters, and the current item,
// which it keeps from one visit to the next.
struct Menu {
    std::vector<std::string_view> items;
    int current = 0;
};

// Shows the menu under the title and lets the user move the mark (Space or
// Down to the next item, Up to the previous, both wrapping) until Enter or
// Esc, which is the last key.
void runMenu(Ui& ui, Menu& menu, std::string_view title);

}  // namespace pcad::retrace::menus
