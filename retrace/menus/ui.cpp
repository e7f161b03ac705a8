/*
 * Draws retrace's menu screens on a text screen and runs the loops that wait for keys on them. The
 * message window, the line editor and the menu each draw first and then loop on Ui::readKey, which
 * turns ended input or a break into Esc, so that no loop waits for a key that cannot come. The
 * editor and the menu store what they read in ui.key for their caller; the message window returns
 * its key instead. The message sink builds on the same windows.
 */
#include "retrace/menus/ui.h"

#include <algorithm>

#include "common/cp866.h"
#include "platform/signals.h"

namespace pcad::retrace::menus {

using platform::textAttr;
namespace key = platform::key;

namespace {

// An empty list matches nothing, so a caller that means "any key" by it has to test for that
// itself, as message does.
bool isOneOf(KeyWord k, std::initializer_list<KeyWord> keys) {
    return std::find(keys.begin(), keys.end(), k) != keys.end();
}

void writeCentred(Ui& ui, int line, std::string_view text, std::uint8_t colour) {
    ui.screen.write(centredColumn(text.size()), line, text, textAttr(colour));
}

}  // namespace

bool Ui::inputEnded() const {
    return keys.ended() || platform::breakRequested();
}

KeyWord Ui::readKey() {
    if (inputEnded()) {
        // Present here because the call that would wait for a key is skipped.
        screen.present();
        return key::Esc;
    }
    return platform::readKey(screen, keys);
}

void titleScreen(Ui& ui, std::string_view title) {
    ui.screen.clear();
    ui.hideCursor();
    writeCentred(ui, 1, "RETRACE 2.80", kColourName);
    writeCentred(ui, 3, title, kColourText);
}

void keyHint(Ui& ui, std::string_view hint) {
    ui.screen.clearLines(24, 25);
    int column = centredColumn(hint.size());
    bool inKey = false;
    for (char c : hint) {
        if (c == '[') {
            inKey = true;
        }
        // The flag is raised before "[" is written and dropped after "]" is, so both brackets get
        // the key colour.
        ui.screen.put(column++, 25, static_cast<std::uint8_t>(c),
                      textAttr(inKey ? kColourKey : kColourText));
        if (c == ']') {
            inKey = false;
        }
    }
}

KeyWord message(Ui& ui, std::string_view text, std::uint8_t colour, std::string_view hint,
                std::initializer_list<KeyWord> keys) {
    ui.screen.clearLines(24, 25);
    if (!hint.empty()) {
        keyHint(ui, hint);
    }
    writeCentred(ui, 24, text, colour);
    if (hint.empty()) {
        return 0;
    }
    ui.hideCursor();
    for (;;) {
        KeyWord k = ui.readKey();
        // Needed apart from the key test: the list may lack Esc, and the loop would then never end
        // on closed input.
        if (ui.inputEnded()) {
            return key::Esc;
        }
        if (keys.size() == 0 || isOneOf(k, keys)) {
            return k;
        }
    }
}

void errorWindow(Ui& ui, std::string_view text) {
    message(ui, text, kColourError, "Нажмите [ЛЮБУЮ] клавишу "_cp866);
}

void noticeWindow(Ui& ui, std::string_view text) {
    message(ui, text, kColourText, "Нажмите [ЛЮБУЮ] клавишу "_cp866);
}

MessageSink windowSink(Ui& ui) {
    // The sink keeps a reference to the Ui, which must outlive it.
    return [&ui](MessageKind kind, std::string_view text) {
        switch (kind) {
            case MessageKind::Progress:
                ui.screen.clearLines(24, 25);
                writeCentred(ui, 24, text, kColourText);
                // No key is read here, so nothing else in this branch would bring the text to the
                // display.
                ui.screen.present();
                break;
            case MessageKind::Notice:
                noticeWindow(ui, text);
                break;
            case MessageKind::Error:
                errorWindow(ui, text);
                break;
            case MessageKind::FontError:
                if (!text.empty()) {
                    errorWindow(ui, text);
                }
                break;
        }
    };
}

bool fieldAccepts(FieldChars kind, std::uint8_t c) {
    switch (kind) {
        case FieldChars::Name:
            return c >= 0x20;
        case FieldChars::Digits:
            return c >= '0' && c <= '9';
        case FieldChars::Offset:
            // The range 2Dh to 39h is "-", ".", "/" and the digits; "+" and "," lie just below it.
            return c >= '-' && c <= '9';
        case FieldChars::Size:
            return c >= '.' && c <= '9';
    }
    return false;
}

bool editLine(Ui& ui, std::string& text, std::size_t maxLength, FieldChars chars,
              std::initializer_list<KeyWord> exitKeys) {
    const std::string original = text;
    // Taken once, since every draw moves the cursor to the end of the text.
    const int column = ui.screen.cursorColumn();
    const int line = ui.screen.cursorLine();
    auto draw = [&] {
        std::string shown = text;
        // Padding to the field width wipes characters left from a longer text.
        shown.resize(std::max(maxLength, text.size()), ' ');
        ui.write(column, line, shown);
        ui.screen.setCursor(column + static_cast<int>(text.size()), line);
    };
    draw();
    bool first = true;
    for (;;) {
        KeyWord k = ui.readKey();
        ui.key = k;
        if (isOneOf(k, exitKeys) || ui.inputEnded()) {
            break;
        }
        std::uint8_t c = platform::keyChar(k);
        if (c == 0) {
            continue;  // no character: a key of no use here
        }
        // This comes before the character is checked, so a refused one also clears the old value:
        // "7" and then "a" in a digits field leaves it empty.
        if (first && k != key::Backspace) {
            text.clear();  // the first key typed replaces the old value
        }
        first = false;
        if (k == key::Backspace) {
            if (!text.empty()) {
                text.pop_back();
            }
        } else if (text.size() < maxLength && fieldAccepts(chars, c)) {
            text.push_back(static_cast<char>(c));
        }
        draw();
    }
    // A closed input reads as Esc to the caller, whichever key came last. The text keeps its
    // edits.
    if (ui.inputEnded()) {
        ui.key = key::Esc;
    }
    return text != original;
}

void runMenu(Ui& ui, Menu& menu, std::string_view title) {
    titleScreen(ui, title);
    keyHint(ui, "[SPACE] выбор [ENTER] операция "_cp866);
    const int count = static_cast<int>(menu.items.size());
    auto lineOf = [](int i) { return 2 * i + 5; };
    for (int i = 0; i < count; ++i) {
        ui.screen.write(32, lineOf(i), menu.items[static_cast<std::size_t>(i)],
                        textAttr(kColourText));
    }
    auto mark = [&](bool on) {
        int line = lineOf(menu.current);
        ui.screen.write(28, line, on ? ">>" : "  ", textAttr(kColourText));
        ui.screen.write(50, line, on ? "<<" : "  ", textAttr(kColourText));
        ui.screen.write(32, line, menu.items[static_cast<std::size_t>(menu.current)],
                        textAttr(on ? kColourActive : kColourText));
    };
    // The kept position may not fit this list; it must be valid before mark uses it as an index.
    if (menu.current < 0 || menu.current >= count) {
        menu.current = 0;
    }
    mark(true);
    for (;;) {
        KeyWord k = ui.readKey();
        ui.key = k;
        if (k == key::Enter || k == key::Esc) {
            return;
        }
        if (k == key::Space || k == key::Down) {
            // mark works on menu.current, so the old item is unmarked before the index moves.
            mark(false);
            menu.current = (menu.current + 1) % count;
            mark(true);
        } else if (k == key::Up) {
            mark(false);
            // Adding count first keeps the dividend from going negative: from item 0 of 3, (0 + 3
            // - 1) % 3 gives 2.
            menu.current = (menu.current + count - 1) % count;
            mark(true);
        }
    }
}

}  // namespace pcad::retrace::menus
