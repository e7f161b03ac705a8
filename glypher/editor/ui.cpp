// Screen primitives of the editor: events from keyboard and mouse, the
// status and prompt lines, message box, yes/no question, input fields and
// horizontal menus.
#include <algorithm>
#include <cstdio>

#include "common/cp866.h"
#include "glypher/editor/editor_state.h"
#include "platform/signals.h"

namespace pcad::glypher::editor {

namespace key = platform::key;
using platform::keyChar;
using platform::keyScan;

namespace {

constexpr std::uint8_t kMenuScan = 0x35;   // the "/" key
constexpr std::uint8_t kYesScan = 0x15;    // Y
constexpr std::uint8_t kNoScan = 0x31;     // N
constexpr std::uint8_t kHighlight = 0x1F;  // blue bar, the text shows yellow

// Pads to three places so that a short number covers a longer one left on the screen: 7 becomes
// two spaces and "7". Numbers with more digits are not cut.
std::string number3(long v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%3ld", v);
    return buf;
}

// The letter whose key has this scan code on the US layout, or 0.
char letterOfScan(std::uint8_t scan) {
    for (char c = 'A'; c <= 'Z'; ++c) {
        if (keyScan(platform::keyForChar(static_cast<std::uint8_t>(c))) == scan) {
            return c;
        }
    }
    return 0;
}

// Rows count from 1, so row 1 covers the pixels 0 to kRowHeight - 1. The viewport is reset first
// because the coordinates are those of the whole screen.
void clearRow(gfx::Framebuffer& fb, int row) {
    fb.resetViewport();
    fb.setFillColour(0);
    fb.bar(0, (row - 1) * kRowHeight, gfx::kMaxX, row * kRowHeight - 1);
}

}  // namespace

// Compares the scan code alone, so the key counts whatever character it gives with Shift or
// another layout.
bool isMenuKey(KeyWord k) {
    return keyScan(k) == kMenuScan;
}

// The editor refers to the font inside the run, so what importFont puts there is at once the font
// being edited. The run and the screen must outlive the editor.
Editor::Editor(GlypherRun& r, gfx::GraphicsScreen& s)
    : run(r), font(r.font), screen(s), fb(s.frame()), mouse(s) {}

// Returns the next key, with a click of button 0 turned into Enter and one of button 1 into Esc.
// Any other mouse change returns 0, so a caller's loop has to accept 0 as "nothing chosen yet".
KeyWord Editor::waitEvent() {
    // This is the member key; in key::Esc the name before the colons can only be the namespace.
    key = 0;
    for (;;) {
        // A poll ends at a key; what the mouse did before it comes first.
        if (!mouse.keyReady()) {
            mouse.poll();
        }
        if (mouse.changed()) {
            // The flag is cleared before returning, otherwise the next call would report the same
            // mouse change again.
            mouse.clearChanged();
            if (mouse.state(1) == gfx::Mouse::Clicked) {
                key = key::Esc;
            } else if (mouse.state(0) == gfx::Mouse::Clicked) {
                key = key::Enter;
            }
            return key;
        }
        if (mouse.keyReady()) {
            key = mouse.readKey();
            return key;
        }
        if (platform::breakRequested()) {
            // Ctrl-Break: the editor ends at once, the font as it is.
            broken = true;
            leave = true;
            key = key::Esc;
            return key;
        }
        if (mouse.inputEnded()) {
            // Nothing more will come: every question takes the answer that
            // steps back, and the editor ends.
            leave = true;
            key = key::Esc;
            return key;
        }
        mouse.wait();
    }
}

// Tests the position first and then what the mode asks of button 0. A mode other than clicked or
// held is satisfied by the position alone.
bool Editor::mouseIn(const Rect& r, int mode) const {
    if (!r.contains(mouse.x(), mouse.y())) {
        return false;
    }
    switch (mode) {
        case kMouseClicked:
            return mouse.state(0) == gfx::Mouse::Clicked;
        case kMouseHeld:
            return mouse.state(0) == gfx::Mouse::Held;
        default:
            return true;
    }
}

void Editor::confineToDrawingArea() {
    mouse.setHorizontalRange(0, gfx::kMaxX);
    mouse.setVerticalRange(0, kDrawingBottom);
}

void Editor::drawHints() {
    screen.text(60, kRows - 4, "[Tab]"_cp866, gfx::colour::LightGreen);
    screen.text(65, kRows - 4, "объект"_cp866, gfx::colour::LightGrey);
    screen.text(60, kRows - 3, "[F10]"_cp866, gfx::colour::LightGreen);
    screen.text(65, kRows - 3, "выход"_cp866, gfx::colour::LightGrey);
}

// Redraws the parts its flags select and leaves the rest of the two lines alone. The prompt line
// is cleared before the text is written, and an empty text without clearing keeps the old prompt.
void Editor::showStatus(bool hints, bool clearPrompt, std::string_view promptText, bool xy,
                        bool name, bool size, bool code) {
    const PointerHidden hidden(mouse);
    if (clearPrompt) {
        clearRow(fb, kPromptRow);
    }
    if (hints) {
        drawHints();
    }
    screen.text(1, kPromptRow, promptText, gfx::colour::LightGrey);
    if (xy) {
        screen.text(1, kStatusRow, "X:" + number3(cursorX), gfx::colour::Yellow);
        screen.text(8, kStatusRow, "Y:" + number3(cursorY), gfx::colour::Yellow);
    }
    if (name) {
        std::string_view n = font.fileName;
        // Drops the path up to the last separator, a drive colon included: "C:\FONTS\A.FNT" is
        // shown as "A.FNT".
        const std::size_t cut = n.find_last_of("\\/:");
        if (cut != std::string_view::npos) {
            n.remove_prefix(cut + 1);
        }
        std::string shown(n.substr(0, 12));
        // The padding wipes out the end of a longer name shown before.
        shown.resize(12, ' ');
        screen.text(26, kStatusRow, shown, gfx::colour::LightCyan);
    }
    if (size) {
        // The two spaces at the end cover old digits when the height shrinks, say from 120 to 8.
        screen.text(52, kStatusRow,
                    number3(font.cellWidth) + "x" + std::to_string(font.cellHeight) + "  ",
                    gfx::colour::LightCyan);
    }
    if (code) {
        screen.text(73, kStatusRow, number3(current), gfx::colour::Yellow);
    }
}

// Shows the text until a key or click, then restores the status fields but not the prompt that was
// there before.
void Editor::messageBox(std::string_view text, std::uint8_t colour) {
    const PointerHidden hidden(mouse);
    clearRow(fb, kPromptRow);
    clearRow(fb, kStatusRow);
    screen.text(1, kPromptRow, text, colour);
    screen.text(1, kStatusRow, "Press any key or mouse button"_cp866, gfx::colour::LightGrey);
    // The pointer is hidden for the whole method, so it is brought back for the wait and hidden
    // again before the rows are redrawn.
    showMouse();
    // Mere mouse movement gives 0 and does not close the box.
    while (waitEvent() == 0) {
    }
    hideMouse();
    clearRow(fb, kPromptRow);
    clearRow(fb, kStatusRow);
    showStatus(true, true, "", true, true, true, true);
}

// Y and N are recognised by scan code, so they work in any keyboard layout. Through waitEvent a
// click of button 0 means yes and one of button 1 means no; the end of the input also counts as
// no. Other keys are ignored.
bool Editor::askYesNo(std::string_view text) {
    std::string q(text);
    q += " ";
    q += "(Y/N)?"_cp866;
    showStatus(true, true, q, true, true, true, true);
    for (;;) {
        const KeyWord k = waitEvent();
        if (k == key::Enter || keyScan(k) == kYesScan) {
            return true;
        }
        if (k == key::Esc || keyScan(k) == kNoScan) {
            return false;
        }
    }
}

// Edits the value in place and returns whether it was edited and whether it was cancelled. The
// first key decides how: with "128" in the field, typing 6 starts over with "6", while Backspace
// keeps the text and leaves "12". Esc puts the old value back.
InputResult Editor::inputField(int column, int row, std::uint8_t colour, std::string& value,
                               std::size_t maxLength, bool digitsOnly) {
    const std::string old = value;
    auto show = [&] {
        // Only the shown text is cut to the field. The extra column holds the underscore, and the
        // padding erases characters that have been deleted.
        std::string s = value.substr(0, maxLength);
        s += '_';
        s.resize(maxLength + 1, ' ');
        const PointerHidden hidden(mouse);
        screen.text(column, row, s, colour);
    };
    // The character is taken as an unsigned byte, so the Cyrillic letters of CP866 above 0x7F pass
    // the test and control codes do not.
    auto allowed = [&](std::uint8_t c) { return digitsOnly ? (c >= '0' && c <= '9') : c >= 0x20; };
    show();
    bool editing = false;
    for (;;) {
        const KeyWord k = waitEvent();
        // A mouse movement must not count as the first key, or it would clear the old value.
        if (k == 0) {
            continue;
        }
        if (!editing) {
            if (k == key::Enter) {
                return {false, false};
            }
            if (k == key::Esc) {
                return {false, true};
            }
            editing = true;
            if (k != key::Backspace) {
                value.clear();
            }
        }
        if (k == key::Enter) {
            return {true, false};
        }
        if (k == key::Esc) {
            value = old;
            show();
            return {false, true};
        }
        if (k == key::Backspace) {
            if (!value.empty()) {
                value.pop_back();
            }
        } else if (allowed(keyChar(k)) && value.size() < maxLength) {
            value.push_back(static_cast<char>(keyChar(k)));
        }
        show();
    }
}

// The field starts right behind the prompt. The size in bytes serves as the number of columns
// because CP866 has one byte for each character.
InputResult Editor::askText(std::string_view promptText, std::string& value, std::size_t maxLength,
                            bool digitsOnly) {
    showStatus(true, true, "", true, true, true, true);
    {
        const PointerHidden hidden(mouse);
        screen.text(1, kPromptRow, promptText, gfx::colour::Yellow);
    }
    return inputField(1 + static_cast<int>(promptText.size()), kPromptRow, gfx::colour::White,
                      value, maxLength, digitsOnly);
}

// The value stays unset after Esc or an emptied field, so callers have to test it before use. The
// field admits only digits, and the ten digits of the longest question asked here fit a long long
// easily.
NumberAnswer Editor::askValue(std::string_view promptText, long long shown, std::size_t maxLength) {
    std::string text = std::to_string(shown);
    const InputResult r = askText(promptText, text, maxLength, true);
    NumberAnswer a;
    a.cancelled = r.cancelled;
    a.changed = r.changed;
    if (r.cancelled || text.empty()) {
        return a;
    }
    long long v = 0;
    for (char c : text) {
        v = v * 10 + (c - '0');
    }
    a.value = v;
    return a;
}

// Uses the columns of showStatus and rewrites one coordinate. A vertical line moves along X, so
// the Y field keeps its number.
void Editor::showDragPosition(bool vertical, int position) {
    if (vertical) {
        screen.text(1, kStatusRow, "X:" + number3(position), gfx::colour::Yellow);
    } else {
        screen.text(8, kStatusRow, "Y:" + number3(position), gfx::colour::Yellow);
    }
}

void Editor::idlePrompt() {
    prompt("For menu press \"/\" or double click by the right button"_cp866);
}

// Runs a one-line menu on the prompt row and returns the key that ended it with the selected
// index. The index is filled in after Esc too, so callers check accepted() first. The selection
// stays in the menu for the next call.
MenuResult Editor::horizontalMenu(std::string_view title, Menu& menu) {
    const int n = static_cast<int>(menu.items.size());
    // The menu needs at least one item, since clamp requires its upper bound not to lie below the
    // lower one.
    menu.selected = std::clamp(menu.selected, 0, n - 1);
    const int savedX = mouse.x();
    const int savedY = mouse.y();
    // From the middle of the screen the mouse has room to move both ways. The position is read
    // back as the reference for the steps.
    mouse.setPosition(gfx::kScreenWidth / 2, savedY);
    int reference = mouse.x();
    auto show = [&] {
        const PointerHidden hidden(mouse);
        clearRow(fb, kPromptRow);
        screen.text(1, kPromptRow, title, gfx::colour::LightGrey);
        // The items follow the title after a space; a line that would pass
        // the 80th column gives up that space (the import and export menus).
        int width = n - 1;
        for (const auto item : menu.items) {
            width += static_cast<int>(item.size());
        }
        // A title of 8 letters puts the first item at column 10. If the items take 72 columns, 81
        // - 72 moves it to column 9 and the line ends exactly at 80. The outer max keeps the items
        // off the title however long they are.
        int col = std::max(1 + static_cast<int>(title.size()),
                           std::min(1 + static_cast<int>(title.size()) + 1, 81 - width));
        for (int i = 0; i < n; ++i) {
            const auto item = menu.items[static_cast<std::size_t>(i)];
            screen.text(col, kPromptRow, item,
                        i == menu.selected ? kHighlight : gfx::colour::Yellow);
            col += static_cast<int>(item.size()) + 1;
        }
    };
    show();
    MenuResult result;
    for (;;) {
        KeyWord k = waitEvent();
        if (k == 0) {
            // More than 16 pixels of travel count as one arrow key. From a reference of 300, x =
            // 317 steps right and becomes the new reference, so the next step needs as much travel
            // again.
            const int dx = mouse.x() - reference;
            if (dx > 16) {
                k = key::Right;
            } else if (dx < -16) {
                k = key::Left;
            } else {
                continue;
            }
            reference = mouse.x();
        }
        if (k == key::Enter || k == key::Esc) {
            result.key = k;
            break;
        }
        if (k == key::Left) {
            // The selection stops at both ends and does not wrap round.
            menu.selected = std::max(0, menu.selected - 1);
        } else if (k == key::Right) {
            menu.selected = std::min(n - 1, menu.selected + 1);
        } else if (k == key::Home) {
            menu.selected = 0;
        } else if (k == key::End) {
            menu.selected = n - 1;
        } else if (const char letter = letterOfScan(keyScan(k)); letter != 0) {
            int found = -1;
            for (int i = 0; i < n && found < 0; ++i) {
                // Looks for the capital letter anywhere in the item, and the first item that has
                // it wins. The letter accepts the item at once, as if Enter had followed.
                if (menu.items[static_cast<std::size_t>(i)].find(letter) !=
                    std::string_view::npos) {
                    found = i;
                }
            }
            if (found >= 0) {
                menu.selected = found;
                result.key = key::Enter;
                show();
                break;
            }
            continue;
        } else {
            continue;
        }
        show();
    }
    result.index = menu.selected;
    // Gives the pointer back its place from before the menu.
    mouse.setPosition(savedX, savedY);
    return result;
}

}  // namespace pcad::glypher::editor
