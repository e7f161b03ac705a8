/*
 * Runs the interactive menus of retrace on a text screen: runMenus loops over the main menu and
 * hands control to the work screen or the configuration menu, which opens the replacement and
 * fonts screens. One Session carries the run, the Ui and the menu positions through them. The key
 * that ended the last input stays in ui.key and steers the loops, so a screen sets it to 0 on
 * leaving; otherwise its Esc would close the caller as well. Edits go straight into the settings
 * block, and settingsChanged decides whether the configuration menu offers to save.
 */
#include "retrace/menus/screens.h"

#include <cmath>
#include <cstdio>

#include "common/cp866.h"
#include "platform/names.h"
#include "platform/signals.h"
#include "retrace/menus/ui.h"
#include "retrace/pass.h"

namespace pcad::retrace::menus {

using platform::textAttr;
namespace key = platform::key;

namespace {

// Texts chosen between (named, so that each is converted once).
constexpr std::string_view kUnitsLabel = "Единицы "_cp866;
constexpr std::string_view kMetric = "метрическая"_cp866;
constexpr std::string_view kEnglish = "английская"_cp866;
constexpr std::string_view kOfFonts = "шрифтов"_cp866;
constexpr std::string_view kOfApertures = "апертур"_cp866;
constexpr std::string_view kInchMils = "миллидюймы"_cp866;
constexpr std::string_view kRussianMils = "русские миллидюймы"_cp866;
constexpr std::string_view kMillimetres = "миллиметры"_cp866;

// ---------------------------------------------------------------- helpers

std::string rightAligned(long value, int width) {
    // A value wider than the field is not cut: 7 in width 3 gives two blanks and the 7, while 1234
    // keeps its four characters.
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < width) {
        s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    }
    return s;
}

// An empty text is refused too, so callers that accept an empty field must test for it first.
bool allDigits(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// A whole number of digits only (the fields are at most 8 long).
long digitsValue(std::string_view s) {
    // The caller has checked the text with allDigits; there is no check here, and an empty text
    // would give 0.
    long v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
    }
    return v;
}

// A signed 32-bit number: an optional minus, then digits.
bool parseOffset(std::string_view s, std::int32_t& out) {
    bool negative = !s.empty() && s[0] == '-';
    std::string_view digits = negative ? s.substr(1) : s;
    // At most 10 digits keep the sum far inside a long long, so the 32-bit range can be tested
    // afterwards. A lone minus leaves no digits and is refused.
    if (!allDigits(digits) || digits.size() > 10) {
        return false;
    }
    long long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
    }
    if (negative) {
        v = -v;
    }
    // The sign is applied before this test, so -2147483648 is accepted while 2147483648 is
    // refused. On refusal out keeps its old value.
    if (v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    out = static_cast<std::int32_t>(v);
    return true;
}

// A real number: digits with at most one point, at least one digit.
bool parseSize(std::string_view s, long double& out) {
    // Digits are gathered as one whole number, and scale grows tenfold for each digit after the
    // point: 12.5 gives 125 and 10, hence 12.5.
    long double whole = 0;
    long double scale = 1;
    bool point = false;
    bool digit = false;
    for (char c : s) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digit = true;
            whole = whole * 10 + (c - '0');
            if (point) {
                scale *= 10;
            }
        } else {
            // A second point ends up here as well, since the first branch takes a point just once.
            return false;
        }
    }
    // Refuses an empty text and a lone point, while "5." and ".5" pass.
    if (!digit) {
        return false;
    }
    out = whole / scale;
    return true;
}

// A file name after its field: the default extension when the last
// component has none, Latin letters upper-cased.
std::string finishedName(std::string_view name, std::string_view defaultExtension) {
    std::string s(name);
    // An empty name stays empty and does not turn into a bare extension; "plot" with .PLT becomes
    // PLOT.PLT.
    if (!s.empty() && !platform::hasExtension(s)) {
        s += defaultExtension;
    }
    return upperLatin(s);
}

// What the screens share during one run of the menus. The menus and slotColumn live here so that a
// screen opened again finds the marked item and the table column where they were left.
struct Session {
    RetraceRun& run;
    Ui ui;
    // Must stay declared after ui: members are initialised in declaration order, and
    // windowSink(ui) needs a finished Ui.
    MessageSink sink;
    Menu mainMenu{{"Конфигурация"_cp866, "Работа"_cp866, "Выход"_cp866}, 1};
    Menu configMenu{{"Чтение"_cp866, "Запись"_cp866, "Для Перекодировки"_cp866, "Для Шрифтов"_cp866,
                     "Главное меню"_cp866},
                    0};
    int slotColumn = 1;  // the field of the slot table, 1..11

    Session(RetraceRun& r, platform::TextScreen& screen, platform::Keyboard& keys)
        : run(r), ui{screen, keys}, sink(windowSink(ui)) {}
    SettingsBlock& block() { return run.settings; }
};

// ------------------------------------------------------------ name fields

// The file-name field on line 22: the line editor, then the default
// extension and upper case; the name is left in colour 7.
bool fileNameField(Session& s, std::string& name, std::string_view defaultExtension, bool withTab) {
    // Edits name in place. The result is the line editor's own report of a change, not counting
    // the extension or capitals added afterwards; ui.key tells the caller which key ended the
    // field.
    Ui& ui = s.ui;
    if (withTab) {
        keyHint(ui, "[TAB] объект [ENTER] операция [ESC] меню "_cp866);
    } else {
        keyHint(ui, "[ENTER] операция [ESC] меню "_cp866);
    }
    ui.screen.write(1, 22, "Имя файла: "_cp866, textAttr(kColourText));
    ui.showCursor();
    ui.colour = kColourActive;
    ui.screen.setCursor(12, 22);
    bool changed =
        withTab
            ? editLine(ui, name, kMaxFileName, FieldChars::Name, {key::Tab, key::Esc, key::Enter})
            : editLine(ui, name, kMaxFileName, FieldChars::Name, {key::Esc, key::Enter});
    name = finishedName(name, defaultExtension);
    ui.hideCursor();
    std::string shown = name;
    // Padding to the field length wipes the remains of a longer text typed before. The maximum
    // keeps a name whole when the added extension makes it longer than the field.
    shown.resize(std::max<std::size_t>(shown.size(), kMaxFileName), ' ');
    ui.screen.write(12, 22, shown, textAttr(kColourText));
    return changed;
}

// ------------------------------------------------------------ work screen

void workScreen(Session& s) {
    // Each pass edits the plot name and then acts on the key that ended the editing: Space
    // processes the file, Enter shows its header data, Esc leaves. The name is kept in the run, so
    // it is still there on the next visit.
    Ui& ui = s.ui;
    titleScreen(ui, "Работа"_cp866);
    ui.screen.write(1, 22, "Имя файла: "_cp866, textAttr(kColourText));
    do {
        ui.showCursor();
        keyHint(ui, "[ENTER] информация [SPACE] работа [ESC] выход "_cp866);
        ui.colour = kColourActive;
        ui.screen.setCursor(12, 22);
        editLine(ui, s.run.plotName, kMaxFileName, FieldChars::Name,
                 {key::Esc, key::Enter, key::Space});
        // Done before the key is looked at, so that both operations below work with the completed
        // name.
        s.run.plotName = finishedName(s.run.plotName, ".PLT");
        if (ui.key == key::Space) {
            ui.screen.clearLines(5, 6);
            ui.hideCursor();
            processPlotFile(s.run, s.sink);
        } else if (ui.key == key::Enter) {
            // What stands there belongs to the file read before.
            ui.screen.clearLines(5, 6);
            PlotHeaderInfo info;
            if (readPlotHeader(s.run, s.sink, info)) {
                ui.screen.write(1, 5, std::string("Версия: "_cp866) + std::to_string(info.version),
                                textAttr(kColourText));
                ui.screen.write(1, 6,
                                std::string("Система единиц: "_cp866) +
                                    std::string(info.metric ? kMetric : kEnglish),
                                textAttr(kColourText));
            }
        }
    } while (ui.key != key::Esc);
    // Without this the Esc that left the screen would also end the loop in runMenus.
    ui.key = 0;
}

// ---------------------------------------------------- replacement screen

void drawCharWindow(Session& s) {
    Ui& ui = s.ui;
    const int first = s.block().windowFirst();
    const auto attr = textAttr(kColourText);
    for (int r = 0; r < 15; ++r) {
        const int c = first + r;
        const int line = r + 8;
        // Columns 11 to 27 are blanked first, because a code that maps to itself gets no right
        // half and an older replacement would otherwise remain. The closing quote of the right
        // half stands in column 27.
        ui.screen.fill(11, line, 17, ' ', attr);
        ui.screen.write(11, line, rightAligned(c, 3), attr);
        ui.screen.write(15, line, "\" \" \x1a", attr);
        // The character goes over the blank between the quotes written just above, so it has to
        // follow them.
        ui.screen.put(16, line, static_cast<std::uint8_t>(c), attr);
        const int n = s.block().charMap(static_cast<std::uint8_t>(c));
        // With code 0 mapped to 65 the row shows 65 and "A" on the right; with 0 mapped to 0 that
        // side stays empty.
        if (n != c) {
            ui.screen.write(21, line, rightAligned(n, 3), attr);
            ui.screen.write(25, line, "\" \"", attr);
            ui.screen.put(26, line, static_cast<std::uint8_t>(n), attr);
        }
    }
}

void drawColourList(Session& s) {
    Ui& ui = s.ui;
    const auto attr = textAttr(kColourText);
    for (int c = 1; c <= 15; ++c) {
        const int line = c + 7;
        ui.screen.write(55, line, rightAligned(c, 3) + " \x1a", attr);
        const int n = s.block().colourMap(static_cast<std::uint8_t>(c));
        ui.screen.write(60, line, n != c ? rightAligned(n, 3) : std::string(3, ' '), attr);
    }
}

// Edits the replacement codes row by row until Tab or Esc, which is left in ui.key for
// replacementScreen. r is the row inside the window, 0 to 14, and first the code in its top row;
// the code being edited is their sum.
void editCharWindow(Session& s) {
    Ui& ui = s.ui;
    SettingsBlock& b = s.block();
    int r = 0;
    do {
        int first = b.windowFirst();
        const auto code = static_cast<std::uint8_t>(first + r);
        ui.colour = kColourActive;
        ui.screen.setCursor(21, r + 8);
        std::string text = std::to_string(b.charMap(code));
        if (editLine(ui, text, 3, FieldChars::Digits,
                     {key::Enter, key::Esc, key::Tab, key::Up, key::Down, key::PgUp, key::PgDn})) {
            s.run.settingsChanged = true;
        }
        // The field holds up to three digits, so 256 to 999 can be typed. Such a number or an
        // empty field leaves the old mapping, and the redraw below brings its value back.
        if (allDigits(text) && digitsValue(text) <= 255) {
            b.setCharMap(code, static_cast<std::uint8_t>(digitsValue(text)));
        }
        switch (ui.key) {
            case key::Up:
                // The cursor moves inside the window first; once it is in the top row, the window
                // itself scrolls by one code and stops at code 0.
                if (r > 0) {
                    --r;
                } else if (first > 0) {
                    --first;
                }
                break;
            case key::Down:
            case key::Enter:
                // The mirror of Up: from row 14 the window scrolls until kMaxWindowFirst, after
                // which the cursor stays on the last row.
                if (r < 14) {
                    ++r;
                } else if (first < kMaxWindowFirst) {
                    ++first;
                }
                break;
            case key::PgUp:
                // A page is 14 codes for 15 rows, so one row stays in view: from 20 the window
                // goes to 6 and ends with code 20. Closer than 14 to the start, it goes to the
                // first code with the cursor in the top row.
                if (first < 14) {
                    first = 0;
                    r = 0;
                } else {
                    first -= 14;
                }
                break;
            case key::PgDn:
                // Testing against the limit less 14 keeps a full step from passing
                // kMaxWindowFirst; near the end the window takes its last position and the cursor
                // its last row.
                if (first >= kMaxWindowFirst - 14) {
                    first = kMaxWindowFirst;
                    r = 14;
                } else {
                    first += 14;
                }
                break;
            default:
                break;
        }
        // Must come before the redraw, which reads the window position from the block.
        b.setWindowFirst(static_cast<std::uint8_t>(first));
        drawCharWindow(s);
    } while (ui.key != key::Esc && ui.key != key::Tab);
}

// Edits the replacement colours until Tab or Esc. Unlike the character window, the list has a
// fixed place on the screen, and Up and Down wrap round between 1 and 15.
void editColourList(Session& s) {
    Ui& ui = s.ui;
    SettingsBlock& b = s.block();
    int k = 1;
    do {
        ui.colour = kColourActive;
        // The numbers are drawn right-aligned in three columns from 60, so the two-digit field
        // begins at 61.
        ui.screen.setCursor(61, k + 7);
        std::string text = std::to_string(b.colourMap(static_cast<std::uint8_t>(k)));
        if (editLine(ui, text, 2, FieldChars::Digits, {key::Esc, key::Tab, key::Up, key::Down})) {
            s.run.settingsChanged = true;
        }
        // Zero, numbers from 16 to 99 and an empty field are not taken; the redraw shows the
        // stored mapping again.
        if (allDigits(text) && digitsValue(text) >= 1 && digitsValue(text) <= 15) {
            b.setColourMap(static_cast<std::uint8_t>(k),
                           static_cast<std::uint8_t>(digitsValue(text)));
        }
        if (ui.key == key::Up) {
            k = k == 1 ? 15 : k - 1;
        } else if (ui.key == key::Down) {
            k = k == 15 ? 1 : k + 1;
        }
        drawColourList(s);
    } while (ui.key != key::Esc && ui.key != key::Tab);
}

void replacementScreen(Session& s) {
    Ui& ui = s.ui;
    const auto attr = textAttr(kColourText);
    titleScreen(ui, "Для Перекодировки"_cp866);
    ui.screen.write(13, 5, "Замена символов"_cp866, attr);
    ui.screen.write(13, 6, "старый новый"_cp866, attr);
    ui.screen.write(53, 5, "Замена цветов"_cp866, attr);
    ui.screen.write(53, 6, "старый новый"_cp866, attr);
    drawCharWindow(s);
    drawColourList(s);
    // Tab goes from the characters to the colours, and a Tab there comes back round this loop to
    // the characters. Esc in either list ends the loop.
    do {
        ui.showCursor();
        keyHint(ui, "[TAB] объект [↑][↓] перемещение [ESC] меню "_cp866);
        editCharWindow(s);
        if (ui.key == key::Tab) {
            editColourList(s);
        }
    } while (ui.key != key::Esc);
    ui.key = 0;
}

// ------------------------------------------------------------ fonts screen

bool kindHasOffset(std::uint8_t kind) {
    // Decides for both drawing and editing whether the offset column is in use; the same holds for
    // kindHasChars and the two character columns.
    return kind == 0 || kind == 1 || kind == 3;
}
bool kindHasChars(std::uint8_t kind) {
    return kind == 0 || kind == 1;
}

void drawUnitsLine(Session& s, bool fontUnits, std::uint8_t colour) {
    Ui& ui = s.ui;
    const int line = fontUnits ? 5 : 21;
    const char unit = fontUnits ? s.block().fontUnit() : s.block().apertureUnit();
    ui.screen.clearLines(line, line);
    std::string label = std::string(kUnitsLabel);
    label += fontUnits ? kOfFonts : kOfApertures;
    label += ": ";
    ui.screen.write(1, line, label, textAttr(kColourText));
    std::string_view name = unit == kUnitInch      ? kInchMils
                            : unit == kUnitRussian ? kRussianMils
                            : unit == kUnitMetric  ? kMillimetres
                                                   : std::string_view();
    // The cp866 texts take one byte per character, so the label's size is also its width in
    // columns. An unknown unit letter leaves the name empty.
    ui.screen.write(1 + static_cast<int>(label.size()), line, name, textAttr(colour));
}

void drawSlotRow(Session& s, int index) {
    Ui& ui = s.ui;
    const int line = index + 8;
    const auto attr = textAttr(kColourText);
    ui.screen.clearLines(line, line);
    const FontSlot slot = s.block().slot(index);
    // The line is cleared before this test, so a slot that has become free leaves no old text
    // behind.
    if (slot.isFree()) {
        return;
    }
    ui.screen.write(1, line, slot.name.substr(0, kMaxFontName), attr);
    if (slot.kind <= 5) {
        ui.screen.put(36, line, static_cast<std::uint8_t>('0' + slot.kind), attr);
    }
    // A negative offset is left blank, as are character codes from 256 on and kinds above 5.
    if (kindHasOffset(slot.kind) && slot.offset >= 0) {
        ui.screen.write(38, line, rightAligned(slot.offset, 8), attr);
    }
    const bool chars = kindHasChars(slot.kind);
    ui.screen.write(47, line,
                    chars && slot.firstChar < 256 ? rightAligned(slot.firstChar, 3) : "   ", attr);
    ui.screen.write(51, line, chars && slot.lastChar < 256 ? rightAligned(slot.lastChar, 3) : "   ",
                    attr);
    // Slot sizes are held in the current font unit, which is why they are formatted with it and
    // converted when the unit changes.
    const char unit = s.block().fontUnit();
    ui.screen.write(55, line, formatSize(slot.smallest.toLongDouble(), unit), attr);
    ui.screen.write(62, line, formatSize(slot.largest.toLongDouble(), unit), attr);
    ui.screen.write(69, line, rightAligned(slot.thickness, 2), attr);
    ui.screen.write(72, line, rightAligned(slot.width, 2), attr);
    ui.screen.write(75, line, rightAligned(slot.height, 2), attr);
    ui.screen.write(78, line, rightAligned(slot.indent, 2), attr);
}

void drawSlotTable(Session& s) {
    for (int i = 1; i <= kSlotCount; ++i) {
        drawSlotRow(s, i);
    }
}

// Where each field of the slot table stands and how long it is.
struct SlotField {
    int column;
    std::size_t length;
    FieldChars chars;
};
// Indexed by table column 1 to 11; entry 0 is a filler that makes the index equal to the column
// number.
constexpr SlotField kSlotFields[12] = {
    {0, 0, FieldChars::Digits},  {1, kMaxFontName, FieldChars::Name}, {36, 1, FieldChars::Digits},
    {38, 8, FieldChars::Offset}, {47, 3, FieldChars::Digits},         {51, 3, FieldChars::Digits},
    {55, 6, FieldChars::Size},   {62, 6, FieldChars::Size},           {69, 2, FieldChars::Digits},
    {72, 2, FieldChars::Digits}, {75, 2, FieldChars::Digits},         {78, 2, FieldChars::Digits},
};

// Name, kind, sizes and percentages apply to any slot; the offset and the character codes depend
// on its kind.
bool fieldApplies(const FontSlot& slot, int column) {
    if (column == 3) {
        return kindHasOffset(slot.kind);
    }
    if (column == 4 || column == 5) {
        return kindHasChars(slot.kind);
    }
    return true;
}

// Gives the text the editor starts with. Values drawn as blanks come out empty, and takeFieldText
// reads an empty kind, offset or character code as automatic, so the two must stay in step.
std::string fieldText(const FontSlot& slot, int column, char fontUnit) {
    // formatSize pads to six characters; the editor needs the number without the leading blanks. A
    // text of blanks alone becomes empty.
    auto trimmed = [](std::string t) {
        return t.substr(t.find_first_not_of(' ') == std::string::npos ? t.size()
                                                                      : t.find_first_not_of(' '));
    };
    switch (column) {
        case 1:
            return slot.name;
        case 2:
            return slot.kind <= 5 ? std::to_string(slot.kind) : std::string();
        case 3:
            return slot.offset >= 0 ? std::to_string(slot.offset) : std::string();
        case 4:
            return slot.firstChar < 256 ? std::to_string(slot.firstChar) : std::string();
        case 5:
            return slot.lastChar < 256 ? std::to_string(slot.lastChar) : std::string();
        case 6:
            return trimmed(formatSize(slot.smallest.toLongDouble(), fontUnit));
        case 7:
            return trimmed(formatSize(slot.largest.toLongDouble(), fontUnit));
        case 8:
            return std::to_string(slot.thickness);
        case 9:
            return std::to_string(slot.width);
        case 10:
            return std::to_string(slot.height);
        default:
            return std::to_string(slot.indent);
    }
}

// Takes an edited text into the slot; false when the text is refused.
bool takeFieldText(FontSlot& slot, int column, const std::string& text) {
    // Works on the caller's copy of the slot, and a refused text leaves that copy as it was. The
    // lengths in kSlotFields bound the numbers, so the narrowing casts below rely on them.
    switch (column) {
        case 1:
            slot.name = text;
            return true;
        case 2:
            if (text.empty()) {
                slot.kind = kKindAutomatic;
                return true;
            }
            if (allDigits(text) && digitsValue(text) <= 5) {
                slot.kind = static_cast<std::uint8_t>(digitsValue(text));
                return true;
            }
            return false;
        case 3: {
            if (text.empty()) {
                slot.offset = kOffsetAutomatic;
                return true;
            }
            std::int32_t v = 0;
            if (!parseOffset(text, v)) {
                return false;
            }
            slot.offset = v;
            return true;
        }
        case 4:
        case 5: {
            std::uint16_t& code = column == 4 ? slot.firstChar : slot.lastChar;
            if (text.empty()) {
                code = kCharAutomatic;
                return true;
            }
            if (!allDigits(text)) {
                return false;
            }
            // Three digits give at most 999, which fits the 16-bit code.
            code = static_cast<std::uint16_t>(digitsValue(text));
            return true;
        }
        case 6:
        case 7: {
            // An empty size is refused, as parseSize wants at least one digit; sizes have no
            // automatic value here.
            long double v = 0;
            if (!parseSize(text, v)) {
                return false;
            }
            (column == 6 ? slot.smallest : slot.largest) = Real48::fromLongDouble(v);
            return true;
        }
        default: {
            if (!allDigits(text)) {
                return false;
            }
            // Two digits give at most 99, which fits a byte.
            std::uint8_t v = static_cast<std::uint8_t>(digitsValue(text));
            // The order follows table columns 8 to 11, so column 10 picks index 2, the height.
            std::uint8_t* fields[] = {&slot.thickness, &slot.width, &slot.height, &slot.indent};
            *fields[column - 8] = v;
            return true;
        }
    }
}

// Declared ahead because the slot table and the units line call each other: the aperture units
// open the table, and the table opens the font units.
void runUnitsLine(Session& s, bool fontUnits);

// Edits one field per pass. Row and column are references into the run and the session, so the
// position outlives the table; a field is stored before the key that ended it moves the position.
void editSlotTable(Session& s) {
    Ui& ui = s.ui;
    SettingsBlock& b = s.block();
    int& row = s.run.currentSlot;
    int& column = s.slotColumn;
    keyHint(ui,
            "[TAB] объект [←][→][↑][↓] перемещение [INS] вставить [DEL] удалить [ESC] меню "_cp866);
    ui.showCursor();
    do {
        // The row comes from the run, so both indices are brought into range before they reach the
        // block and kSlotFields.
        row = row < 1 ? 1 : row > kSlotCount ? kSlotCount : row;
        column = column < 1 ? 1 : column > 11 ? 11 : column;
        FontSlot slot = b.slot(row);
        const SlotField& field = kSlotFields[column];
        ui.colour = kColourActive;
        if (!fieldApplies(slot, column)) {
            // A field without meaning for this kind is passed over to the right. The key is set to
            // 0 so that the switch does nothing and the next pass tries the following column: for
            // kind 2, Right from column 2 passes 3, 4 and 5 and stops at 6.
            ui.write(field.column, row + 8, "   ");
            ++column;
            ui.key = 0;
        } else {
            ui.screen.setCursor(field.column, row + 8);
            std::string text = fieldText(slot, column, b.fontUnit());
            const bool edited = editLine(ui, text, field.length, field.chars,
                                         {key::Tab, key::Esc, key::Enter, key::Left, key::Right,
                                          key::Up, key::Down, key::Ins, key::Del});
            // An unedited field is not read back. The text may be rounded, for instance 12.4 shown
            // as 12 in inch units, and storing it would lose the fraction.
            if (edited && takeFieldText(slot, column, text)) {
                // Read again from the block, because slot already holds the new value.
                FontSlot before = b.slot(row);
                b.setSlot(row, slot);
                // Stored in the block's own form (a name cut to its field,
                // a size rounded to a 6-byte real), the slot may be as it was.
                FontSlot after = b.slot(row);
                if (after.name != before.name || after.kind != before.kind ||
                    after.offset != before.offset || after.firstChar != before.firstChar ||
                    after.lastChar != before.lastChar ||
                    after.smallest.bytes != before.smallest.bytes ||
                    after.largest.bytes != before.largest.bytes ||
                    after.thickness != before.thickness || after.width != before.width ||
                    after.height != before.height || after.indent != before.indent) {
                    s.run.settingsChanged = true;
                }
            }
        }
        switch (ui.key) {
            case key::Tab:
                // Shows the field just stored before the units line takes over. That call returns
                // with Tab or Esc in ui.key, and either one ends this loop too.
                drawSlotTable(s);
                runUnitsLine(s, true);
                break;
            case key::Enter:
                if (column < 11) {
                    ++column;
                } else {
                    column = 1;
                    // After the last column Enter goes to the start of the next row; in the last
                    // row it returns to that row's first column.
                    if (row < kSlotCount) {
                        ++row;
                    }
                }
                break;
            case key::Right:
                if (column < 11) {
                    ++column;
                }
                break;
            case key::Left: {
                const std::uint8_t kind = b.slot(row).kind;
                // Skipping in the loop goes only to the right, so Left has to jump over unused
                // columns itself; stepping from 6 to an unused 5 would bounce straight back. Kind
                // 3 has an offset but no characters and goes to 3, other kinds from 2 on go to 2.
                if (column == 6 && kind == 3) {
                    column = 3;
                } else if (column == 6 && kind >= 2) {
                    column = 2;
                } else if (column > 1) {
                    --column;
                }
                break;
            }
            case key::Up:
                if (row > 1) {
                    --row;
                }
                break;
            case key::Down:
                if (row < kSlotCount) {
                    ++row;
                }
                break;
            case key::Ins:
                // The edited field is already in the block here, so the insertion, like the
                // deletion below, works on the current table.
                insertSlot(b, row);
                s.run.settingsChanged = true;
                break;
            case key::Del:
                deleteSlot(b, row);
                s.run.settingsChanged = true;
                break;
            default:
                break;
        }
        drawSlotTable(s);
    } while (ui.key != key::Esc && ui.key != key::Tab);
}

// Serves both units lines. Tab in the aperture line runs the slot table, which in turn runs the
// font line; a Tab there unwinds through the table and this function to the file name in
// fontsScreen, and Esc takes the same way out and closes the screen.
void runUnitsLine(Session& s, bool fontUnits) {
    Ui& ui = s.ui;
    SettingsBlock& b = s.block();
    keyHint(ui, "[TAB] объект [SPACE] выбор [ESC] меню "_cp866);
    ui.hideCursor();
    do {
        drawUnitsLine(s, fontUnits, kColourActive);
        ui.key = ui.readKey();
        if (ui.key == key::Space) {
            const char old = fontUnits ? b.fontUnit() : b.apertureUnit();
            // Space goes from inch to Russian to metric units and back to inch; an unknown letter
            // also leads to inch.
            const char next = old == kUnitInch      ? kUnitRussian
                              : old == kUnitRussian ? kUnitMetric
                                                    : kUnitInch;
            s.run.settingsChanged = true;
            if (fontUnits) {
                // The sizes are converted along with the unit so that they keep their meaning. The
                // table is redrawn after setFontUnit because its rows are formatted with the unit
                // in the block.
                convertSlotSizes(b, old, next);
                b.setFontUnit(next);
                drawSlotTable(s);
            } else {
                b.setApertureUnit(next);
            }
        } else if (ui.key == key::Tab && !fontUnits) {
            // The line goes back to the plain colour while the table is active. The table returns
            // with Tab or Esc, so the loop ends right after it.
            drawUnitsLine(s, fontUnits, kColourText);
            editSlotTable(s);
        }
    } while (ui.key != key::Esc && ui.key != key::Tab);
    drawUnitsLine(s, fontUnits, kColourText);
}

// Draws the fixed headings and the current values, then starts with the aperture file name. Tab
// leads on to the aperture units, the slot table and the font units, and from there back to the
// name.
void fontsScreen(Session& s) {
    Ui& ui = s.ui;
    const auto attr = textAttr(kColourText);
    titleScreen(ui, "Для Шрифтов"_cp866);
    ui.screen.write(15, 6, "Шрифт"_cp866, attr);
    ui.screen.write(34, 6, "    Смещение Символ     Размер   толщ. % выс. %"_cp866, attr);
    ui.screen.write(1, 7, "имя"_cp866, attr);
    ui.screen.write(34, 7, " тип         нач. к. начало конец  % шир. % от."_cp866, attr);
    ui.screen.fill(1, 8, 35, '-', attr);
    // Written after the row of dashes because it overlaps its end: the blanks in columns 35 and 37
    // set off the kind column.
    ui.screen.write(34, 8, "- - -------- --- --- ------ ------ -- -- -- --", attr);
    drawUnitsLine(s, true, kColourText);
    drawUnitsLine(s, false, kColourText);
    drawSlotTable(s);
    ui.screen.write(1, 22, "Имя файла: "_cp866, attr);
    ui.screen.write(12, 22, s.block().apertureFileName(), attr);
    do {
        ui.showCursor();
        std::string name = s.block().apertureFileName();
        if (fileNameField(s, name, ".GAP", true)) {
            s.run.settingsChanged = true;
        }
        // The finished name goes into the block before Tab moves on or Esc leaves, so the next
        // pass reads it back with its extension.
        s.block().setApertureFileName(name);
        if (ui.key == key::Tab) {
            runUnitsLine(s, false);
        }
    } while (ui.key != key::Esc);
    ui.key = 0;
}

// ------------------------------------------------------ configuration menu

void configurationFile(Session& s, std::string_view title,
                       bool (*operation)(RetraceRun&, const MessageSink&)) {
    // Shared by reading and writing, which differ in title and operation. The name is edited in
    // the run itself, so both screens offer the same one.
    Ui& ui = s.ui;
    titleScreen(ui, title);
    do {
        fileNameField(s, s.run.configName, ".CFG", false);
        // Esc does not start the operation. Success is turned into Esc to close the screen; after
        // a failure the loop returns to the field, where the name can be corrected.
        if (ui.key == key::Enter && operation(s.run, s.sink)) {
            ui.key = key::Esc;
        }
    } while (ui.key != key::Esc);
    ui.key = 0;
}

// Repeats the menu until Esc or its last item, then offers to save changed settings. Both ways out
// pass through the question.
void configurationMenu(Session& s) {
    Ui& ui = s.ui;
    for (;;) {
        runMenu(ui, s.configMenu, "Конфигурация"_cp866);
        if (ui.key == key::Esc) {
            break;
        }
        switch (s.configMenu.current) {
            case 0:
                configurationFile(s, "Чтение"_cp866, readConfiguration);
                break;
            case 1:
                configurationFile(s, "Запись"_cp866, writeConfiguration);
                break;
            case 2:
                replacementScreen(s);
                break;
            case 3:
                fontsScreen(s);
                break;
            default:
                break;
        }
        if (ui.key == key::Esc || s.configMenu.current == 4) {
            break;
        }
    }
    // Asked once on leaving the menu, not after each screen. Declining keeps the settings in the
    // run and does not clear the flag here.
    if (s.run.settingsChanged) {
        ui.hideCursor();
        // A closed input declines.
        if (message(ui, "Сохранить конфигурацию?"_cp866, kColourText, "[ENTER] да [ESC] нет "_cp866,
                    {key::Enter, key::Esc}) == key::Enter) {
            writeConfiguration(s.run, s.sink);
        }
    }
    // Esc may be left from the menu or from the question; clearing it brings the user back to the
    // main menu instead of ending the program.
    ui.key = 0;
}

}  // namespace

// Gives exactly six characters: three decimals for metric units, none for the others. Rounding is
// done on the scaled number, so that the text is built from whole digits and the point is set in
// afterwards.
std::string formatSize(long double value, char fontUnit) {
    const int decimals = fontUnit == kUnitMetric ? 3 : 0;
    const long double scale = decimals == 3 ? 1000.0L : 1.0L;
    const long double scaled = std::round(std::fabs(value) * scale);  // halves away from zero
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0Lf", scaled);
    std::string digits = buf;
    if (decimals > 0) {
        // Zeros in front make sure of a digit before the point: 0.05 metric scales to 50, becomes
        // 0050 and then 0.050.
        if (digits.size() <= static_cast<std::size_t>(decimals)) {
            digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
        }
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
    }
    // A small negative number that rounds to zero gets no minus sign.
    if (value < 0 && scaled != 0) {
        digits.insert(0, "-");
    }
    if (digits.size() < 6) {
        digits.insert(0, 6 - digits.size(), ' ');
    }
    // A longer text loses its tail without further rounding: 1234.567 metric comes out as 1234.5.
    return digits.substr(0, 6);
}

// Runs the main menu until Esc or its third item. The caller keeps ownership of the run, the
// screen and the keyboard, which must outlive the Session built on them.
int runMenus(RetraceRun& run, platform::TextScreen& screen, platform::Keyboard& keys) {
    run.batch = false;
    Session s(run, screen, keys);
    Ui& ui = s.ui;
    do {
        runMenu(ui, s.mainMenu, "");
        if (ui.key == key::Esc) {
            break;
        }
        // The third item matches neither branch and ends the loop below. The two screens return
        // with ui.key at 0, so after them the menu comes up again.
        if (s.mainMenu.current == 0) {
            configurationMenu(s);
        } else if (s.mainMenu.current == 1) {
            workScreen(s);
        }
    } while (ui.key != key::Esc && s.mainMenu.current != 2);
    // Leaves an empty screen with a visible cursor at the top left, since the screens may have
    // hidden it; present comes last to cover these changes.
    screen.clear();
    screen.showCursor(true);
    screen.setCursor(1, 1);
    screen.present();
    // A break request overrides the normal result, so the caller can tell an interrupted run from
    // a finished one.
    return platform::breakRequested() ? platform::kBreakExitCode : 0;
}

}  // namespace pcad::retrace::menus
