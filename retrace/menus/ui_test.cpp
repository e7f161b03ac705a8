/*
 * Checks the menu primitives against a headless screen and a scripted keyboard. Each test queues
 * its keys first and then calls the primitive, which reads them as it runs. A snap in the script
 * copies the screen when the next key is asked for, so it shows the effect of the keys queued
 * before it. Reading past the end of the script yields Esc and sets ended(), which the tests use
 * to tell whether a primitive asked for a key.
 */
#include "retrace/menus/ui.h"

#include <gtest/gtest.h>

#include "common/cp866.h"
#include "retrace/menus/script.h"

namespace pcad::retrace::menus {
namespace {

namespace key = platform::key;

// The order of the members matters: keys refers to screen, and ui refers to both. A copy would
// still refer to the first fixture's members, so each test makes its own.
struct Fixture {
    platform::HeadlessScreen screen;
    ScriptKeys keys{screen};
    Ui ui{screen, keys};
};

TEST(MenusUi, TitleAndKeyHintStandCentredInTheirColours) {
    Fixture f;
    // Leftover text that titleScreen has to clear.
    f.screen.write(1, 10, "old", 7);
    titleScreen(f.ui, "Работа"_cp866);
    EXPECT_EQ(f.screen.text(10), std::string(80, ' '));
    EXPECT_FALSE(f.screen.cursorVisible());
    // 12 characters: (81 - 12) / 2 rounds down to 34, so the name ends in column 45.
    EXPECT_EQ(f.screen.text(1, 34, 45), "RETRACE 2.80");
    EXPECT_EQ(f.screen.cell(34, 1).attr, 14);
    EXPECT_EQ(f.screen.text(3, 37, 42), std::string("Работа"_cp866));  // (81 - 6) div 2
    EXPECT_EQ(f.screen.cell(37, 3).attr, 7);

    // 31 characters from column 25; "[" through "]" in colour 10.
    keyHint(f.ui, "[SPACE] выбор [ENTER] операция "_cp866);
    EXPECT_EQ(f.screen.text(25, 25, 31), "[SPACE]");
    std::string colours;
    // The hint fills columns 25 to 55; the loop takes one more cell on either side to show that
    // the key colour does not spill over. A "?" would mean some third colour.
    for (int c = 24; c <= 56; ++c) {
        colours += f.screen.cell(c, 25).attr == 10  ? 'K'
                   : f.screen.cell(c, 25).attr == 7 ? '.'
                                                    : '?';
    }
    EXPECT_EQ(colours, ".KKKKKKK.......KKKKKKK...........");
    EXPECT_EQ(colours.size(), 33u);
}

TEST(MenusUi, WindowsWaitForTheirKeysWithoutTakingTheLastKey) {
    Fixture f;
    f.ui.key = key::Tab;
    // Space and Up are not in the list of keys and must be passed over. The snap before Enter
    // shows the window still standing after both.
    f.keys.k(key::Space).k(key::Up).snap().k(key::Enter);
    EXPECT_EQ(message(f.ui, "Сохранить конфигурацию?"_cp866, 7, "[ENTER] да [ESC] нет "_cp866,
                      {key::Enter, key::Esc}),
              key::Enter);
    EXPECT_EQ(f.ui.key, key::Tab);
    ASSERT_EQ(f.keys.snaps.size(), 1u);
    const auto& s = f.keys.snaps[0];
    EXPECT_EQ(s.text(24, 29, 51), std::string("Сохранить конфигурацию?"_cp866));  // (81 - 23) div 2
    EXPECT_EQ(s.cell(29, 24).attr, 7);
    EXPECT_EQ(s.text(25, 30, 36), "[ENTER]");
    EXPECT_EQ(s.cell(30, 25).attr, 10);

    // The error window: colour 12, any key; a closed input ends it too.
    errorWindow(f.ui, "Не могу прочитать X.CFG!"_cp866);
    // The text has 24 characters, so it starts in column (81 - 24) / 2 = 28.
    EXPECT_EQ(f.screen.cell(centredColumn(24), 24).attr, 12);
    // The hint has 24 characters too and ends in column 51; the two cells after it must be blank.
    EXPECT_EQ(f.screen.text(25, 28, 53), std::string("Нажмите [ЛЮБУЮ] клавишу "_cp866) + "  ");
    // Set only by a read from the empty script, so the error window did ask for a key.
    EXPECT_TRUE(f.keys.ended());
}

TEST(MenusUi, MessagesOfThePassGoToTheScreen) {
    Fixture f;
    MessageSink sink = windowSink(f.ui);
    f.screen.write(1, 25, "old hint", 7);
    // The script is still empty here: had this message waited for a key, ended() would be true at
    // the last check of the test.
    sink(MessageKind::Progress, "Работа..."_cp866);
    EXPECT_EQ(f.screen.text(24, 36, 44), std::string("Работа..."_cp866));  // (81 - 9) div 2
    EXPECT_EQ(f.screen.cell(36, 24).attr, 7);
    EXPECT_EQ(f.screen.text(25), std::string(80, ' '));
    sink(MessageKind::FontError, "");
    // The progress text is still there, so the empty font error opened no window.
    EXPECT_EQ(f.screen.text(24, 36, 44), std::string("Работа..."_cp866));
    // One key for each window: the first snap catches the notice, the second the error.
    f.keys.snap().k(key::Space).snap().k(key::Enter);
    sink(MessageKind::Notice, "BOARD.PLT изменен."_cp866);
    sink(MessageKind::Error, "Неизвестный элемент"_cp866);
    ASSERT_EQ(f.keys.snaps.size(), 2u);
    EXPECT_EQ(f.keys.snaps[0].cell(31, 24).attr, 7);
    EXPECT_EQ(f.keys.snaps[0].text(25, 28, 35), std::string("Нажмите "_cp866));
    EXPECT_EQ(f.keys.snaps[1].text(24, 31, 49), std::string("Неизвестный элемент"_cp866));
    EXPECT_EQ(f.keys.snaps[1].cell(31, 24).attr, 12);
    EXPECT_EQ(f.keys.unread(), 0u);
    EXPECT_FALSE(f.keys.ended());
}

TEST(MenusUi, LineEditorReplacesKeepsAndRefuses) {
    // changed is the expected return value, which compares the final text with the start and does
    // not count keystrokes.
    struct Case {
        const char* name;
        std::string start;
        std::vector<KeyWord> keys;
        std::size_t max;
        FieldChars chars;
        std::string result;
        bool changed;
    };
    const KeyWord bs = key::Backspace, enter = key::Enter;
    auto ch = [](char c) { return platform::keyForChar(static_cast<std::uint8_t>(c)); };
    // In "typed back as it was", Backspace makes "12" into "1" and the "2" restores it, so the
    // result is false although two keys edited the text. In "length limit" the fourth digit finds
    // three characters in place and is dropped.
    const Case cases[] = {
        {"exit key at once", "board", {enter}, 64, FieldChars::Name, "board", false},
        {"first character replaces", "board", {ch('x'), enter}, 64, FieldChars::Name, "x", true},
        {"Backspace first keeps the rest",
         "board",
         {bs, bs, enter},
         64,
         FieldChars::Name,
         "boa",
         true},
        {"Backspace on nothing", "a", {bs, bs, enter}, 64, FieldChars::Name, "", true},
        {"typed back as it was", "12", {bs, ch('2'), enter}, 3, FieldChars::Digits, "12", false},
        {"digits only",
         "7",
         {ch('1'), ch('a'), ch('-'), ch('2'), enter},
         3,
         FieldChars::Digits,
         "12",
         true},
        {"a refused first key still replaces",
         "7",
         {ch('a'), enter},
         3,
         FieldChars::Digits,
         "",
         true},
        {"length limit",
         "",
         {ch('1'), ch('2'), ch('3'), ch('4'), enter},
         3,
         FieldChars::Digits,
         "123",
         true},
        {"offset characters",
         "",
         {ch('-'), ch('1'), ch('.'), ch('/'), ch('+'), enter},
         8,
         FieldChars::Offset,
         "-1./",
         true},
        {"size characters",
         "",
         {ch('-'), ch('1'), ch('.'), ch('5'), enter},
         6,
         FieldChars::Size,
         "1.5",
         true},
        {"no control characters in names",
         "",
         {0x1E01, ch('a'), enter},
         64,
         FieldChars::Name,
         "a",
         true},
        {"keys without a character do not count",
         "board",
         {key::Left, key::F1, enter},
         64,
         FieldChars::Name,
         "board",
         false},
        {"Cyrillic in names",
         "",
         {platform::keyForChar(0xA4), enter},
         64,
         FieldChars::Name,
         "\xA4",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        for (KeyWord k : c.keys) {
            f.keys.k(k);
        }
        std::string text = c.start;
        // editLine takes the start of its field from the cursor, so the cursor is placed before
        // the call.
        f.screen.setCursor(12, 22);
        EXPECT_EQ(editLine(f.ui, text, c.max, c.chars, {key::Esc, key::Enter}), c.changed);
        EXPECT_EQ(text, c.result);
        // Every case ends with Enter while the input is still open, so the key is not turned into
        // Esc.
        EXPECT_EQ(f.ui.key, enter);
    }
}

TEST(MenusUi, LineEditorDrawsThePaddedFieldAndEndsAtAnyExitKey) {
    Fixture f;
    // The "#" filling shows exactly which cells the field covers: 12 to 16 for a width of 5, with
    // 11 and 17 untouched.
    f.screen.fill(1, 22, 80, '#', 7);
    f.ui.colour = 11;
    f.screen.setCursor(12, 22);
    f.keys.snap().type("ab").snap().k(key::Tab);
    std::string text = "old";
    // Tab is the only exit key given, so the editor cannot be relying on a built-in Enter or Esc.
    editLine(f.ui, text, 5, FieldChars::Name, {key::Tab});
    ASSERT_EQ(f.keys.snaps.size(), 2u);
    EXPECT_EQ(f.keys.snaps[0].text(22, 11, 17), "#old  #");
    // The cursor stands just after the text: 12 + 3 = 15 for "old", and later 12 + 2 = 14 for
    // "ab".
    EXPECT_EQ(f.keys.snaps[0].cursorColumn(), 15);
    EXPECT_EQ(f.keys.snaps[1].text(22, 11, 17), "#ab   #");
    // Column 16 is the last padding cell, so the padding takes the current colour as well.
    EXPECT_EQ(f.keys.snaps[1].cell(16, 22).attr, 11);
    EXPECT_EQ(f.keys.snaps[1].cursorColumn(), 14);
    EXPECT_EQ(f.ui.key, key::Tab);
}

TEST(MenusUi, MenuMarksTheCurrentItemAndWraps) {
    Fixture f;
    Menu m{{"Конфигурация"_cp866, "Работа"_cp866, "Выход"_cp866}, 1};
    // From item 1 the mark goes to 2, 0, 2 and back to 1. The last Up has no snap after it;
    // m.current shows its effect.
    f.keys.snap().k(key::Down).snap().k(key::Space).snap().k(key::Up).snap().k(key::Up).k(key::Esc);
    runMenu(f.ui, m, "");
    ASSERT_EQ(f.keys.snaps.size(), 4u);
    const auto& s = f.keys.snaps[0];
    EXPECT_EQ(s.text(5, 32, 43), std::string("Конфигурация"_cp866));
    EXPECT_EQ(s.cell(32, 5).attr, 7);
    EXPECT_EQ(s.text(7, 28, 29), ">>");
    EXPECT_EQ(s.text(7, 50, 51), "<<");
    EXPECT_EQ(s.cell(32, 7).attr, 11);
    EXPECT_EQ(s.text(9, 32, 36), std::string("Выход"_cp866));
    EXPECT_EQ(s.text(5, 28, 29), "  ");
    EXPECT_FALSE(s.cursorVisible());
    // Down to the last item, Space from the last to the first, Up wraps back.
    auto markedLine = [](const platform::TextScreen& scr) {
        // A line counts only with both the arrows and the active colour; 0 means that no line has
        // them.
        for (int line : {5, 7, 9}) {
            if (scr.text(line, 28, 29) == ">>" && scr.cell(32, line).attr == 11) {
                return line;
            }
        }
        return 0;
    };
    EXPECT_EQ(markedLine(f.keys.snaps[1]), 9);
    EXPECT_EQ(markedLine(f.keys.snaps[2]), 5);
    // markedLine stops at the first match from the top, so the line just left is checked
    // separately for a leftover mark.
    EXPECT_EQ(f.keys.snaps[2].cell(32, 9).attr, 7);
    EXPECT_EQ(f.keys.snaps[2].text(9, 50, 51), "  ");
    EXPECT_EQ(markedLine(f.keys.snaps[3]), 9);
    // Esc keeps the position reached and does not go back to the one at the start.
    EXPECT_EQ(m.current, 1);
    EXPECT_EQ(f.ui.key, key::Esc);
}

}  // namespace
}  // namespace pcad::retrace::menus
