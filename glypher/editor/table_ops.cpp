// The table area: the current character, Copy, Delete, Blank, Import,
// Export and the settings of the font kinds.
#include <limits>

#include "common/cp866.h"
#include "glypher/editor/editor_state.h"

namespace pcad::glypher::editor {

namespace key = platform::key;

namespace {

// The caller adds the verb and askYesNo the "(Y/N)?", so opExit asks "The font is not saved. All
// the same exit (Y/N)?".
constexpr std::string_view kNotSaved = "The font is not saved. All the same "_cp866;
constexpr std::string_view kNoMemory = "Not enough of memory!"_cp866;
// "File name:" takes columns 1 to 10, so the field starts at column 11; 68 characters and the
// trailing underscore then end at column 79, still within the 80 columns of the screen.
constexpr std::size_t kFileNameLength = 68;

}  // namespace

// Moves the red outline and shows the new character in the edit window. Choosing the character
// that is already current returns at once and redraws nothing.
void Editor::setCurrent(int code) {
    if (code == current) {
        return;
    }
    const PointerHidden hidden(mouse);
    // Neighbouring cells share their border lines, so the old outline has to turn grey before the
    // new one turns red. In the other order the grey would cut into the red on a shared side.
    outlineCell(current, gfx::colour::LightGrey);
    current = code;
    outlineCell(current, gfx::colour::LightRed);
    search = SearchPosition{};
    // This has to precede drawWindow, which marks the overlay as not drawn.
    hideOverlay();
    drawWindow();
    // Only the code field is rewritten here. The empty text without clearing leaves the caller's
    // prompt, such as "Copying. Where?", on the screen.
    showStatus(false, false, "", false, false, false, true);
}

// The result tells whether the key was an arrow, not whether the character moved: at the edge of
// the table the arrow is used up and nothing happens. Code 65 is row 4, column 1, so Down leads to
// 81 and Left to 64.
bool Editor::moveCurrent(KeyWord k) {
    const int row = current >> 4;
    const int col = current & 15;
    if (k == key::Up) {
        if (row > 0) {
            setCurrent(current - 16);
        }
    } else if (k == key::Down) {
        if (row < 15) {
            setCurrent(current + 16);
        }
    } else if (k == key::Left) {
        if (col > 0) {
            setCurrent(current - 1);
        }
    } else if (k == key::Right) {
        if (col < 15) {
            setCurrent(current + 1);
        }
    } else {
        return false;
    }
    return true;
}

// Turns the mouse position into a character code, or -1 when button 0 is not clicked or the
// pointer is off the 16 by 16 cells. With x = 37 and y in the fourth row of cells, the result is 3
// * 16 + 2 = 50.
int Editor::clickedCell() const {
    if (mouse.state(0) != gfx::Mouse::Clicked) {
        return -1;
    }
    const int x = mouse.x() - kTableX;
    const int y = mouse.y() - kTableY;
    if (x < 0 || y < 0 || x >= 256 || y >= 16 * kRowHeight) {
        return -1;
    }
    return (y / kRowHeight) * 16 + x / 16;
}

// Waits until a character is picked with Enter, Space or a click, and returns -1 on Esc. The code
// it returns is also the current character, and glyphChanged depends on that when it redraws just
// the current cell of the table.
int Editor::chooseCell() {
    for (;;) {
        const KeyWord k = waitEvent();
        if (k == key::Esc) {
            return -1;
        }
        if (moveCurrent(k)) {
            continue;
        }
        // waitEvent reports a left click as Enter, so the button state has to be looked at first.
        // Without this test a click would pick the current character instead of the one under the
        // pointer.
        if (k == key::Enter && mouse.state(0) == gfx::Mouse::Clicked) {
            const int cell = clickedCell();
            if (cell >= 0) {
                setCurrent(cell);
                return cell;
            }
            continue;  // a click beside the table
        }
        if (k == key::Enter || k == key::Space) {
            return current;
        }
    }
}

// One source can be copied to several targets in a row. Esc at "Where?" goes back to the question
// about the source, and Esc there ends the operation.
void Editor::opCopy() {
    for (;;) {
        prompt("Copying. What character?"_cp866);
        const int source = chooseCell();
        if (source < 0) {
            return;
        }
        prompt("Copying. Where?"_cp866);
        for (;;) {
            const int target = chooseCell();
            if (target < 0) {
                break;
            }
            // The target is cleared before the strokes are read, so copying a character onto
            // itself would wipe it out.
            if (target == source) {
                continue;
            }
            const font::Glyph& from = font.glyphs[static_cast<std::size_t>(source)];
            font::Glyph& to = font.glyphs[static_cast<std::size_t>(target)];
            font::clearGlyph(to);
            bool shortOfMemory = false;
            if (from.strokes) {
                to.strokes.emplace();
                for (const font::Stroke& s : *from.strokes) {
                    font::Stroke* copy = font::appendStroke(to);
                    if (copy == nullptr || !appendPoints(*copy, s.points)) {
                        // The target keeps the strokes copied so far. The error is shown after
                        // glyphChanged, so the screen and the modified flag already match this
                        // partial copy.
                        shortOfMemory = true;
                        break;
                    }
                }
            }
            glyphChanged();
            if (shortOfMemory) {
                error(kNoMemory);
                return;
            }
        }
    }
}

void Editor::opDeleteCharacters() {
    prompt("Deleting. What character?"_cp866);
    for (;;) {
        const int cell = chooseCell();
        if (cell < 0) {
            return;
        }
        font::clearGlyph(font.glyphs[static_cast<std::size_t>(cell)]);
        glyphChanged();
    }
}

// Empties the glyphs and takes the result as unmodified, so leaving or importing straight
// afterwards asks nothing. The current character stays where it was, unlike after an import.
void Editor::opBlank() {
    if (font.modified && !askYesNo(cat(kNotSaved, "To clear"_cp866))) {
        return;
    }
    font::clearAllGlyphs(font);
    font.modified = false;
    search = SearchPosition{};
    drawScreen();
}

// Asks in turn for the values that keyAllowed admits for this kind and direction. Answers are
// stored one at a time, so Esc at a later question keeps the earlier ones.
void Editor::opKindSettings(font::Direction direction) {
    const MenuResult m = horizontalMenu("Settings"_cp866, settingsKindMenu);
    if (!m.accepted()) {
        return;
    }
    const font::FontKind kind = font::kindFromIndex(m.index);
    font::KindSettings& ks = run.settings.of(direction, kind);
    struct Question {
        char key;
        std::string_view text;
        std::size_t digits;
    };
    static constexpr Question kQuestions[] = {
        {'O', "Offset in the file:", 10},     {'B', "Beginning character:", 3},
        {'E', "Ending character:", 3},        {'W', "Width of the character:", 3},
        {'H', "Height of the character:", 3},
    };
    for (const Question& q : kQuestions) {
        if (!font::keyAllowed(kind, direction, q.key)) {
            continue;
        }
        long long shown = 0;
        switch (q.key) {
            case 'O':
                shown = ks.offset;
                break;
            case 'B':
                shown = ks.first;
                break;
            case 'E':
                shown = ks.last;
                break;
            case 'W':
                shown = ks.width;
                break;
            default:
                shown = ks.height;
                break;
        }
        const NumberAnswer a = askValue(q.text, shown, q.digits);
        if (a.cancelled) {
            return;
        }
        // Enter on the untouched value and an emptied field both leave the setting and its flag as
        // they were.
        if (!a.changed || !a.value) {
            continue;
        }
        const long long v = *a.value;
        if (q.key == 'O') {
            // An offset must be a position a file can have.
            if (v <= std::numeric_limits<std::int32_t>::max()) {
                ks.offset = static_cast<std::int32_t>(v);
                ks.offsetSet = true;
            }
            continue;
        }
        // Three digits allow up to 999, but the setting is a byte: 300 would be stored as 44. Such
        // an answer is passed over and the old value stays.
        if (v > 255) {
            continue;
        }
        const auto b = static_cast<std::uint8_t>(v);
        switch (q.key) {
            case 'B':
                ks.first = b;
                ks.firstSet = true;
                break;
            case 'E':
                ks.last = b;
                ks.lastSet = true;
                break;
            case 'W':
                ks.width = b;
                ks.widthSet = true;
                break;
            default:
                ks.height = b;
                ks.heightSet = true;
                break;
        }
    }
}

namespace {

// The file name question: "File name:" and a field of 68 characters.
bool askFileName(Editor& e, std::string& name) {
    const InputResult r = e.askText("File name:"_cp866, name, kFileNameLength, false);
    return !r.cancelled && !name.empty();
}

}  // namespace

void Editor::opImport() {
    const MenuResult m = horizontalMenu("Import"_cp866, importMenu);
    if (!m.accepted()) {
        return;
    }
    // The entry after the font kinds opens the settings, so the index has to be tested before it
    // is turned into a kind.
    if (m.index == font::kKindCount) {
        opKindSettings(font::Direction::Import);
        return;
    }
    const font::FontKind kind = font::kindFromIndex(m.index);
    if (font.modified && !askYesNo(cat(kNotSaved, "load"_cp866))) {
        return;
    }
    // The question edits a copy, so the remembered name changes only once an answer is accepted.
    std::string name = run.importName;
    if (!askFileName(*this, name)) {
        return;
    }
    run.importName = font::defaultExtension(name, kind);
    run.importKind = kind;
    const font::FontStatus st = importFont(run);
    // The screen is laid out anew for whatever the reader left.
    startAfresh();
    // After Ctrl-C the editor ends at its next key; there is nothing to tell.
    if (!st.ok() && st.error != font::FontError::Interrupted) {
        error(fontMessage(st, false));
    }
}

void Editor::opExport() {
    const MenuResult m = horizontalMenu("Export"_cp866, exportMenu);
    if (!m.accepted()) {
        return;
    }
    if (m.index == font::kKindCount) {
        opKindSettings(font::Direction::Export);
        return;
    }
    // As in opImport, a cancelled question leaves the remembered name and kind alone.
    std::string name = run.exportName;
    if (!askFileName(*this, name)) {
        return;
    }
    run.exportName = name;
    run.exportKind = font::kindFromIndex(m.index);
    const font::FontStatus st = exportFont(run);
    // After Ctrl-C the editor ends at its next key; there is nothing to tell.
    if (!st.ok() && st.error != font::FontError::Interrupted) {
        error(fontMessage(st, false));
    }
}

void Editor::opExit() {
    if (font.modified && !askYesNo(cat(kNotSaved, "exit"_cp866))) {
        return;
    }
    leave = true;
}

}  // namespace pcad::glypher::editor
