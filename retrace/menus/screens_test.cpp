/*
 * Tests the menus from the outside: each screen test queues keystrokes, runs the menus to their
 * end and then looks at the outcome. Snapshot requests sit in the same queue as the keys, so a
 * picture shows the screen as it stood after the keys queued before it. The script must be
 * complete before the run starts, because runMenus takes over until the user leaves. Checks then
 * compare snapshots by line and column, the settings block and names in the run, and files in a
 * scratch directory. Texts are compared in CP866, where one character is one byte and so one
 * screen column.
 */
#include "retrace/menus/screens.h"

#include <gtest/gtest.h>

#include "common/cp866.h"
#include "platform/testkit/testkit.h"
#include "retrace/menus/script.h"
#include "retrace/menus/ui.h"

namespace pcad::retrace::menus {
namespace {

namespace key = platform::key;
using testkit::ScratchDir;

// One scripted run of the menus. The keys are built on the screen, so the screen has to be
// declared before them; a test fills in `run` and the script first, then calls go() once.
struct Session {
    RetraceRun run;
    platform::HeadlessScreen screen;
    ScriptKeys keys{screen};
    // Neither 0 nor 130, the two results of runMenus, so a session that has not been run cannot
    // pass for one that ended normally.
    int exitCode = -1;

    Session() { run.configName.clear(); }
    void go() { exitCode = runMenus(run, screen, keys); }
    // Snapshots count from 0 in script order. The checked at() turns a snapshot that was not taken
    // into an exception instead of a read past the end.
    const platform::HeadlessScreen& snap(std::size_t i) const { return keys.snaps.at(i); }
};

// From the main menu (at "Работа") into the configuration menu (at "Чтение").
void toConfiguration(ScriptKeys& k) {
    k.k(key::Up).k(key::Enter);
}
void toReplacement(ScriptKeys& k) {
    // Counts from "Чтение": one Down is "Запись", two the replacement screen. This holds just for
    // the first visit, since the configuration menu remembers its item when it is left and opened
    // again.
    toConfiguration(k);
    k.k(key::Down, 2).k(key::Enter);
}
void toFonts(ScriptKeys& k) {
    toConfiguration(k);
    k.k(key::Down, 3).k(key::Enter);
}

// ------------------------------------------------------------- main menu

TEST(MainMenu, EscAndExitEndTheMenusWithTheScreenCleared) {
    for (bool viaExit : {false, true}) {
        SCOPED_TRACE(viaExit ? "Выход" : "Esc");
        Session s;
        s.keys.snap();
        if (viaExit) {
            s.keys.k(key::Down).k(key::Enter);
        } else {
            s.keys.k(key::Esc);
        }
        // Three keys left over at the end prove that the menus stopped reading at the exit key and
        // did not drain the queue.
        s.keys.type("xyz");  // never read
        s.go();
        EXPECT_EQ(s.exitCode, 0);
        EXPECT_EQ(s.keys.unread(), 3u);
        EXPECT_FALSE(s.run.batch);
        EXPECT_EQ(s.snap(0).text(7, 28, 37), std::string(">>  Работа"_cp866));
        for (int line = 1; line <= 25; ++line) {
            EXPECT_EQ(s.screen.text(line), std::string(80, ' '));
        }
        EXPECT_TRUE(s.screen.cursorVisible());
    }
}

// ------------------------------------------------------------ work screen

std::string plot45(int colour) {
    std::string h("\x4E\x80\x04", 3);
    h += std::string(9, '\x01');
    h.push_back(7);  // metric
    h += std::string(3, '\x01');
    h.push_back(0);  // no header-table entries
    h += std::string(3, '\x01');
    // The length is given because the literal ends in a zero byte; without it the string would
    // stop after two bytes and the colour would land in the wrong place.
    h += std::string("\xA9\x80\x00", 3);  // pen element, its colour last
    // The colour is the last byte, so two files built with different colours differ in that byte
    // alone and a whole-file comparison also shows that nothing else was touched.
    h.push_back(static_cast<char>(colour));
    return h;
}

TEST(WorkScreen, NamesGetTheirExtensionAndUpperCase) {
    struct Case {
        std::string start;
        std::string typed;
        bool backspaceAll;
        std::string result;
    };
    // An extension is added only when the last part of the path has none: the dot in "dir.v2" does
    // not count, so "board" still gets .PLT, while "board.x" keeps its own. An emptied name stays
    // empty and does not become ".PLT".
    const Case cases[] = {
        {"", "board", false, "BOARD.PLT"},
        {"", "board.x", false, "BOARD.X"},
        {"", "dir.v2/board", false, "DIR.V2/BOARD.PLT"},
        {"OLD.PLT", "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Session s;
        s.run.plotName = c.start;
        s.keys.k(key::Enter);  // "Работа"
        if (c.backspaceAll) {
            // Ten presses for the seven characters of "OLD.PLT"; the surplus ones on an empty
            // field must do no harm.
            s.keys.k(key::Backspace, 10);
        }
        // The name is taken over on Esc as well, without Enter. The first Esc leaves the work
        // screen, the second the main menu.
        s.keys.type(c.typed).k(key::Esc).k(key::Esc);
        s.go();
        EXPECT_EQ(s.run.plotName, c.result);
    }
}

TEST(WorkScreen, EnterShowsTheHeaderAndSpaceRunsThePass) {
    ScratchDir dir;
    // Written in lower case although the screen turns the typed name into upper case, so the test
    // also needs the file to be found whatever the case of its name.
    dir.write("board.plt", plot45(3));
    Session s;
    // With 3 mapped to 5, the pass has to turn plot45(3) into exactly plot45(5), which is compared
    // at the end.
    s.run.settings.setColourMap(3, 5);
    s.keys.k(key::Enter).snap();
    // Enter completes the name and shows the header but leaves the plot file alone; the pass
    // starts with the Space in the next step.
    s.keys.type(dir.path() + "/board").k(key::Enter).snap();
    s.keys.k(key::Space).snap().k(key::Esc).snap();  // the notice, then the field again
    s.keys.k(key::Esc).k(key::Esc);
    s.go();
    ASSERT_EQ(s.keys.snaps.size(), 4u);
    const auto& field = s.snap(0);
    EXPECT_EQ(field.text(3, 37, 42), std::string("Работа"_cp866));
    EXPECT_EQ(field.text(22, 1, 11), std::string("Имя файла: "_cp866));
    EXPECT_EQ(field.cursorColumn(), 12);
    EXPECT_EQ(field.cursorLine(), 22);
    EXPECT_TRUE(field.cursorVisible());
    EXPECT_EQ(field.text(25, 17, 25), "[ENTER] и"_cp866.substr(0, 9));

    const auto& info = s.snap(1);
    EXPECT_EQ(info.text(5, 1, 9), std::string("Версия: 4"_cp866));
    EXPECT_EQ(info.text(6, 1, 27), std::string("Система единиц: метрическая"_cp866));
    // cell() takes the column first and then the line, the reverse of text(), which takes the line
    // and then the first and last column, both included. Swapping them still compiles.
    EXPECT_EQ(info.cell(1, 5).attr, 7);

    const auto& notice = s.snap(2);
    const std::string done = "BOARD.PLT изменен."_cp866.data();
    // The 18 characters start in column 31, which leaves 30 columns on the left and 32 on the
    // right.
    EXPECT_EQ(notice.text(24, 31, 48), std::string("BOARD.PLT изменен."_cp866));
    EXPECT_EQ(notice.cell(31, 24).attr, 7);
    EXPECT_EQ(notice.text(5), std::string(80, ' '));  // lines 5 and 6 cleared for the pass
    EXPECT_EQ(notice.text(6), std::string(80, ' '));
    EXPECT_EQ(dir.read("board.plt"), plot45(5));

    // Esc took the notice away, not the work screen.
    EXPECT_EQ(s.snap(3).text(3, 37, 42), std::string("Работа"_cp866));
    EXPECT_EQ(s.keys.unread(), 0u);
}

TEST(WorkScreen, AFailedPassShowsTheErrorWindowAndGoesOn) {
    ScratchDir dir;
    Session s;
    // No Enter this time: Space starts the pass straight from the name field, so it is a command
    // there and not a character of the name. The name still gets its extension first, as the
    // message shows.
    s.keys.k(key::Enter)
        .type(dir.path() + "/none")
        .k(key::Space)
        .snap()
        .k(key::Esc)
        .snap()
        .k(key::Esc)
        .k(key::Esc);
    s.go();
    ASSERT_EQ(s.keys.snaps.size(), 2u);
    // The message names the file without its directory, so its length, and with it the centred
    // column, does not depend on where the scratch directory lies.
    const std::string msg = std::string("Не могу прочитать "_cp866) + "NONE.PLT!";
    const int col = centredColumn(msg.size());
    EXPECT_EQ(s.snap(0).text(24, col, col + static_cast<int>(msg.size()) - 1), msg);
    // Attribute 12 sets the error window apart from the notice of a successful pass, which has 7
    // on the same line.
    EXPECT_EQ(s.snap(0).cell(col, 24).attr, 12);
    EXPECT_EQ(s.snap(0).text(25, 28, 35), std::string("Нажмите "_cp866));
    EXPECT_EQ(s.snap(1).text(3, 37, 42), std::string("Работа"_cp866));
    EXPECT_EQ(s.snap(1).text(25, 17, 23), "[ENTER]");
}

// ---------------------------------------------------- configuration menu

std::string blockBytes(const SettingsBlock& b) {
    // The block's bytes as a string, to be compared with a configuration file: the file is the
    // plain image of the block, with nothing before or after it.
    return std::string(b.bytes.begin(), b.bytes.end());
}

TEST(ConfigurationMenu, ReadingOffersTheFieldAgainAfterAFailure) {
    ScratchDir dir;
    SettingsBlock stored = SettingsBlock::defaults();
    stored.setCharMap('A', 'B');
    stored.setWindowFirst(100);
    dir.write("MY.CFG", blockBytes(stored));
    Session s;
    toConfiguration(s.keys);
    s.keys.k(key::Enter).type(dir.path() + "/missing").k(key::Enter).snap().k(key::Esc).snap();
    // The field comes back after the error, so whatever is left of the old path is erased before
    // the new one is typed. Eighty presses are meant to cover a long scratch path.
    s.keys.k(key::Backspace, 80).type(dir.path() + "/my").k(key::Enter).snap();
    s.keys.k(key::Esc).k(key::Esc);
    s.go();
    ASSERT_EQ(s.keys.snaps.size(), 3u);
    EXPECT_EQ(s.snap(0).cell(centredColumn(31), 24).attr, 12);
    EXPECT_NE(s.snap(0).text(24).find("Не могу прочитать MISSING.CFG!"_cp866), std::string::npos);
    EXPECT_EQ(s.snap(1).text(3, 37, 42), std::string("Чтение"_cp866));
    EXPECT_EQ(s.snap(1).text(25, 26, 32), "[ENTER]");
    // Read: back in the configuration menu, the block from the file, no question.
    EXPECT_EQ(s.snap(2).text(3, 34, 45), std::string("Конфигурация"_cp866));
    EXPECT_EQ(s.run.settings, stored);
    // Reading replaces the whole block without marking it as changed. That is why the two Esc
    // presses in the script are enough to get out: no question about saving comes up to swallow
    // one of them.
    EXPECT_FALSE(s.run.settingsChanged);
    EXPECT_EQ(s.keys.unread(), 0u);
}

TEST(ConfigurationMenu, LeavingAfterAChangeAsksToSave) {
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "Enter" : "Esc");
        ScratchDir dir;
        Session s;
        // With a name already set, Enter at the question writes to it directly; the script has no
        // keys for a name field.
        s.run.configName = dir.path() + "/SAVED.CFG";
        toReplacement(s.keys);
        s.keys.type("66").k(key::Esc);  // character 0 becomes 66
        // The first Esc leaves the configuration menu and brings up the question, the next key
        // answers it, and the last Esc leaves the main menu.
        s.keys.k(key::Esc).snap().k(save ? key::Enter : key::Esc).k(key::Esc);
        s.go();
        ASSERT_EQ(s.keys.snaps.size(), 1u);
        EXPECT_EQ(s.snap(0).text(24, 29, 51), std::string("Сохранить конфигурацию?"_cp866));
        EXPECT_EQ(s.snap(0).text(25, 30, 36), "[ENTER]");
        EXPECT_FALSE(s.snap(0).cursorVisible());
        // Holds for both answers: declining skips the file but does not undo the edit in memory.
        EXPECT_EQ(s.run.settings.charMap(0), 66);
        EXPECT_EQ(dir.exists("SAVED.CFG"), save);
        if (save) {
            EXPECT_EQ(dir.read("SAVED.CFG"), blockBytes(s.run.settings));
            EXPECT_FALSE(s.run.settingsChanged);
        }
    }
}

TEST(ConfigurationMenu, ExitKeysAtOnceChangeNothingAndAskNothing) {
    Session s;
    toReplacement(s.keys);
    // Both Tab and Esc take over the field they leave. Taking over an unaltered value must not
    // count as a change, or the question would appear further on and eat the keys meant for the
    // menus.
    s.keys.k(key::Tab).k(key::Esc);        // character field, then colour field, left at once
    s.keys.k(key::Down, 1).k(key::Enter);  // "Для Шрифтов": into the aperture name, out again
    s.keys.k(key::Esc);
    s.keys.k(key::Down).k(key::Enter);  // "Главное меню": no question, back in the main menu
    s.keys.snap().k(key::Esc);
    s.go();
    ASSERT_EQ(s.keys.snaps.size(), 1u);
    EXPECT_FALSE(s.run.settingsChanged);
    EXPECT_EQ(s.run.settings, SettingsBlock::defaults());
    EXPECT_EQ(s.snap(0).text(5, 28, 43), std::string(">>  Конфигурация"_cp866));
    EXPECT_EQ(s.snap(0).text(24), std::string(80, ' '));
}

TEST(ConfigurationMenu, WritingAndTheMenuKeepsItsItem) {
    ScratchDir dir;
    Session s;
    // Set in the block directly so that the file written differs from a block of defaults.
    s.run.settings.setColourMap(2, 9);
    toConfiguration(s.keys);
    s.keys.k(key::Down).k(key::Enter).type(dir.path() + "/out").k(key::Enter).snap();
    // Leaves to the main menu, enters the configuration menu again and leaves both; the snapshots
    // in between show where each menu's marker stands.
    s.keys.k(key::Esc).snap().k(key::Enter).snap().k(key::Esc).k(key::Esc);
    s.go();
    EXPECT_EQ(dir.read("OUT.CFG"), blockBytes(s.run.settings));
    // Back in the configuration menu at "Запись", no question on leaving it;
    // the main menu at "Конфигурация", and the configuration menu again at "Запись".
    ASSERT_EQ(s.keys.snaps.size(), 3u);
    EXPECT_EQ(s.snap(0).text(7, 28, 29), ">>");
    EXPECT_EQ(s.snap(0).text(3, 34, 45), std::string("Конфигурация"_cp866));
    EXPECT_EQ(s.snap(1).text(5, 28, 29), ">>");
    EXPECT_EQ(s.snap(1).text(3), std::string(80, ' '));
    EXPECT_EQ(s.snap(1).text(24), std::string(80, ' '));
    EXPECT_EQ(s.snap(2).text(7, 28, 29), ">>");
}

// ---------------------------------------------------- replacement screen

TEST(ReplacementScreen, CharacterWindowAndColourListShowTheTables) {
    Session s;
    s.run.settings.setCharMap(4, 0x1A);
    s.run.settings.setColourMap(3, 12);
    toReplacement(s.keys);
    s.keys.snap().k(key::Esc).k(key::Esc);
    s.go();
    const auto& w = s.snap(0);
    EXPECT_EQ(w.text(5, 13, 27), std::string("Замена символов"_cp866));
    EXPECT_EQ(w.text(6, 53, 64), std::string("старый новый"_cp866));
    // Code 4 on line 12: its glyph between quotation marks, the new code 26
    // (the arrow) with its glyph.
    EXPECT_EQ(w.text(12, 11, 27), std::string("  4 \"\x04\" \x1a  26 \"\x1a\""));
    EXPECT_EQ(w.cell(16, 12).ch, 0x04);
    EXPECT_EQ(w.cell(12, 12).attr, 7);
    // Code 5 is unchanged: blanks from column 21. The cursor field of the
    // first row shows the code itself.
    EXPECT_EQ(w.text(13, 11, 27), std::string("  5 \"\x05\" \x1a") + std::string(8, ' '));
    EXPECT_EQ(w.text(8, 21, 23), "0  ");
    EXPECT_EQ(w.cell(21, 8).attr, 11);
    EXPECT_EQ(w.text(22, 11, 13), " 14");
    // Colours: 3 goes to 12, 4 stays.
    EXPECT_EQ(w.text(10, 55, 62), "  3 \x1a 12");
    EXPECT_EQ(w.text(11, 55, 62), "  4 \x1a   ");
    EXPECT_EQ(w.text(25, 19, 24), "[TAB] ");
    EXPECT_EQ(w.cell(33, 25).ch, 0x18);
    EXPECT_EQ(w.cell(36, 25).ch, 0x19);
    EXPECT_EQ(w.cell(33, 25).attr, 10);
}

TEST(ReplacementScreen, RefusedNumbersLeaveTheEntries) {
    Session s;
    toReplacement(s.keys);
    // A character code must fit 0 to 255, so 300 is dropped and code 0 keeps its value. The cursor
    // moves on all the same, and 65 goes to code 1.
    s.keys.type("300")
        .k(key::Down)
        .type("65")
        .k(key::Down)
        .type("")
        .k(key::Backspace, 3)
        .k(key::Tab);  // 0, 1, 2
    // Now in the colour list, where 0 and 16 are both refused and 7 goes to colour 3. The three
    // Ups then lead from 3 to 2, to 1 and round to 15.
    s.keys.type("0")
        .k(key::Down)
        .type("16")
        .k(key::Down)
        .type("7")
        .k(key::Up)
        .k(key::Up)
        .k(key::Up)
        .type("15");
    s.keys.k(key::Esc).k(key::Esc).k(key::Esc);  // and decline saving
    s.go();
    SettingsBlock b = s.run.settings;
    EXPECT_EQ(b.charMap(0), 0);
    EXPECT_EQ(b.charMap(1), 65);
    EXPECT_EQ(b.charMap(2), 2);  // emptied: not a number
    EXPECT_EQ(b.colourMap(1), 1);
    EXPECT_EQ(b.colourMap(2), 2);
    EXPECT_EQ(b.colourMap(3), 7);
    EXPECT_EQ(b.colourMap(15), 15);  // Up from 1 wrapped to 15
    EXPECT_TRUE(s.run.settingsChanged);
}

TEST(ReplacementScreen, WindowMovesStopAtTheEnds) {
    struct Case {
        int first;
        std::vector<KeyWord> keys;
        int endFirst;
        int endLine;  // the cursor's line
    };
    // A page is 14 codes, one less than the 15 rows, so one row stays in view: 100 becomes 114.
    // The highest first code is 241, since 241 + 14 = 255; from 230 a page would give 244, so the
    // window stops at 241 and the cursor drops to the last line. Upwards, 20 becomes 6, while 10
    // is stopped at 0. A single Up scrolls only when the cursor is on the top row, as 5 to 4
    // shows.
    const Case cases[] = {
        {230, {key::PgDn}, 241, 22},
        {230, {key::PgDn, key::Down}, 241, 22},
        {241, {key::Enter}, 241, 9},
        {100, {key::PgDn}, 114, 8},
        {10, {key::Down, key::PgUp}, 0, 8},
        {20, {key::PgUp}, 6, 8},
        {5, {key::Up}, 4, 8},
        {0, {key::Up}, 0, 8},
        {0, {key::Down, key::Down, key::Up}, 0, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Session s;
        s.run.settings.setWindowFirst(static_cast<std::uint8_t>(c.first));
        toReplacement(s.keys);
        for (KeyWord k : c.keys) {
            s.keys.k(k);
        }
        s.keys.snap().k(key::Esc).k(key::Esc);
        s.go();
        // The window position lives in the settings block itself, so it outlasts the screen and is
        // stored with the configuration.
        EXPECT_EQ(s.run.settings.windowFirst(), c.endFirst);
        const auto& w = s.snap(0);
        EXPECT_EQ(w.cursorLine(), c.endLine);
        std::string first = std::to_string(c.endFirst);
        // Codes are right-aligned in three columns; the value is at most 241 here, so the padding
        // length cannot go below zero.
        EXPECT_EQ(w.text(8, 11, 13), std::string(3 - first.size(), ' ') + first);
    }
    // The last row at T = 241 is code 255.
    Session s;
    s.run.settings.setWindowFirst(230);
    toReplacement(s.keys);
    s.keys.k(key::PgDn).snap().k(key::Esc).k(key::Esc);
    s.go();
    EXPECT_EQ(s.snap(0).text(22, 11, 13), "255");
    EXPECT_EQ(s.snap(0).text(22, 21, 23), "255");
    EXPECT_EQ(s.snap(0).cell(21, 22).attr, 11);
}

// ------------------------------------------------------------ fonts screen

FontSlot namedSlot(const char* name, std::uint8_t kind) {
    FontSlot f;
    f.name = name;
    f.kind = kind;
    // Offset and characters are filled in whatever the kind, so a blank column in a test means
    // that the table hides the value, not that it is absent.
    f.offset = 1000;
    f.firstChar = 32;
    f.lastChar = 126;
    // 1.5 and 2.0 are exact in binary, so they pass through Real48 without rounding and can be
    // compared for equality.
    f.smallest = Real48::fromLongDouble(1.5L);
    f.largest = Real48::fromLongDouble(2.0L);
    return f;
}

// From the main menu to the slot table: the aperture name, Tab to the
// aperture units, Tab to the table.
void toSlotTable(ScriptKeys& k) {
    toFonts(k);
    k.k(key::Tab).k(key::Tab);
}

TEST(FontsScreen, RowsShowTheFieldsThatTheKindHas) {
    Session s;
    s.run.settings.setSlot(1, namedSlot("PCCAPS.EXE", 0));
    s.run.settings.setSlot(2, namedSlot("ROUND.GBR", 4));
    s.run.settings.setSlot(3, namedSlot("MY.FNT", 3));
    s.run.settings.setApertureFileName("BOARD.GAP");
    toFonts(s.keys);
    s.keys.snap().k(key::Esc).k(key::Esc).k(key::Esc);
    s.go();
    const auto& w = s.snap(0);
    EXPECT_EQ(w.text(5), std::string("Единицы шрифтов: миллиметры"_cp866) + std::string(53, ' '));
    EXPECT_EQ(w.text(21, 1, 36), std::string("Единицы апертур: русские миллидюймы"_cp866) + " ");
    EXPECT_EQ(w.text(6, 15, 19), std::string("Шрифт"_cp866));
    EXPECT_EQ(w.text(8, 1, 80),
              std::string(33, '-') + "- - -------- --- --- ------ ------ -- -- -- -- ");
    // Name from column 1, kind 36, offset 38..45, characters 47 and 51,
    // sizes 55 and 62, per cents 69, 72, 75 and 78.
    EXPECT_EQ(w.text(9),
              "PCCAPS.EXE                         0     1000  32 126  1.500  2.000 10 70 80 10 ");
    EXPECT_EQ(w.text(10),
              "ROUND.GBR                          4                   1.500  2.000 10 70 80 10 ");
    EXPECT_EQ(w.text(11),
              "MY.FNT                             3     1000          1.500  2.000 10 70 80 10 ");
    EXPECT_EQ(w.text(12), std::string(80, ' '));
    EXPECT_EQ(w.text(22, 1, 20), std::string("Имя файла: BOARD.GAP"_cp866));
    EXPECT_EQ(w.cell(12, 22).attr, 11);  // the aperture name being edited
    EXPECT_EQ(w.text(25, 20, 24), "[TAB]");
}

TEST(FontsScreen, FontUnitsConvertTheSlotSizes) {
    Session s;
    s.run.settings.setSlot(1, namedSlot("A", 255));
    toSlotTable(s.keys);
    s.keys.k(key::Tab).snap();  // the font units line
    // Space steps through three units, so the third press is back at millimetres.
    s.keys.k(key::Space).snap().k(key::Space).k(key::Space).snap();
    s.keys.k(key::Esc).k(key::Esc).k(key::Esc);
    s.go();
    ASSERT_EQ(s.keys.snaps.size(), 3u);
    EXPECT_EQ(s.snap(0).cell(18, 5).attr, 11);
    EXPECT_EQ(s.snap(0).cell(1, 5).attr, 7);
    EXPECT_EQ(s.snap(0).text(25, 21, 25), "[TAB]");
    EXPECT_EQ(s.snap(1).text(5, 18, 27), std::string("миллидюймы"_cp866));
    // 1.5 / 0.0254 is 59.06 and 2 / 0.0254 is 78.74, shown without decimals as 59 and 79.
    EXPECT_EQ(s.snap(1).text(9, 55, 67), "    59     79");  // 1.5 mm, 2 mm in mils
    EXPECT_EQ(s.snap(1).text(10), std::string(80, ' '));
    EXPECT_EQ(s.snap(2).text(9, 55, 67), " 1.500  2.000");
    EXPECT_EQ(s.run.settings.fontUnit(), kUnitMetric);
    // Slot 2 is free and its row blank, yet its sizes are converted along with the others;
    // otherwise a font entered there later would start with a size in the wrong unit. The
    // tolerance allows for Real48 rounding in the conversions.
    EXPECT_NEAR(static_cast<double>(s.run.settings.slot(2).largest.toLongDouble()), 50.0, 1e-9);
    EXPECT_TRUE(s.run.settingsChanged);
}

TEST(FontsScreen, DefaultLargestSizeInMilsAndBack) {
    Session s;
    s.run.settings.setSlot(1, [] {
        FontSlot f;
        f.name = "A";
        f.largest = Real48::fromLongDouble(50);
        return f;
    }());
    toSlotTable(s.keys);
    s.keys.k(key::Tab).k(key::Space).snap().k(key::Space).k(key::Space).snap();
    s.keys.k(key::Esc).k(key::Esc).k(key::Esc);
    s.go();
    EXPECT_EQ(s.snap(0).text(9, 62, 67), "  1969");
    // The conversion works on the stored value, not on the one displayed: 50 mm is 1968.50 mils,
    // shown as 1969, and 1969 mils would come back as 50.013.
    EXPECT_EQ(s.snap(1).text(9, 62, 67), "50.000");
}

TEST(FontsScreen, KindFieldRefusesSevenAndClearsToAutomatic) {
    Session s;
    s.run.settings.setSlot(1, namedSlot("A", 0));
    toSlotTable(s.keys);
    // A refused value does not hold the cursor: Enter restores the old kind and goes on to the
    // offset, which is why Left is needed to return.
    s.keys.k(key::Right).type("7").k(key::Enter);   // refused
    s.keys.k(key::Left).snap();                     // from the offset back on the kind field
    s.keys.k(key::Backspace).k(key::Enter).snap();  // emptied: automatic
    s.keys.k(key::Esc).k(key::Esc).k(key::Esc);
    s.go();
    EXPECT_EQ(s.snap(0).cursorColumn(), 37);  // after the "0" at column 36
    EXPECT_EQ(s.snap(0).text(9, 36, 36), "0");
    FontSlot f = s.run.settings.slot(1);
    EXPECT_EQ(f.kind, kKindAutomatic);
    // The offset is hidden for an automatic kind but not erased, so it is there again if a kind
    // that uses it is chosen.
    EXPECT_EQ(f.offset, 1000);
    // Kind and offset/character columns blank; Enter passed over them to the smallest size.
    EXPECT_EQ(s.snap(1).text(9, 36, 53), std::string(18, ' '));
    EXPECT_EQ(s.snap(1).cursorColumn(), 55 + 5);
    EXPECT_EQ(s.snap(1).cell(55, 9).attr, 11);
}

TEST(FontsScreen, KindFourSkipsOffsetAndCharacters) {
    Session s;
    s.run.settings.setSlot(1, namedSlot("A", 4));
    s.run.settings.setSlot(2, namedSlot("B", 3));
    toSlotTable(s.keys);
    s.keys.k(key::Right).snap().k(key::Right).snap().k(key::Left).snap();
    // Down stays in the kind field and changes only the row; from there the first Right reaches
    // the offset of slot 2 and the second its smallest size.
    s.keys.k(key::Down).k(key::Right).k(key::Right).snap().k(key::Left).snap();
    s.keys.k(key::Esc).k(key::Esc).k(key::Esc);
    s.go();
    ASSERT_EQ(s.keys.snaps.size(), 5u);
    EXPECT_EQ(s.snap(0).cursorColumn(), 37);  // kind
    EXPECT_EQ(s.snap(1).cursorColumn(), 60);  // smallest size, "1.500"
    EXPECT_EQ(s.snap(1).cursorLine(), 9);
    EXPECT_EQ(s.snap(2).cursorColumn(), 37);  // back to the kind
    // Kind 3 has an offset: Right from it goes to the smallest size (the
    // characters are passed over), Left returns to the offset.
    EXPECT_EQ(s.snap(3).cursorColumn(), 60);
    EXPECT_EQ(s.snap(3).cursorLine(), 10);
    EXPECT_EQ(s.snap(4).cursorColumn(), 42);  // after "1000" at column 38
    // Passing through fields takes their values over again, and that alone must not mark the
    // settings as changed.
    EXPECT_FALSE(s.run.settingsChanged);
}

TEST(FontsScreen, FieldsTakeTheirValues) {
    Session s;
    s.run.settings.setSlot(1, namedSlot("A", 0));
    toSlotTable(s.keys);
    // The first typed character replaces the old content, so "A" needs no Backspace. Unlike plot
    // and aperture file names, a font name keeps its lower case and gets no extension.
    s.keys.type("font.exe").k(key::Enter);      // 1 name
    s.keys.type("1").k(key::Enter);             // 2 kind
    s.keys.type("-").k(key::Enter);             // 3 offset: refused
    s.keys.type("40").k(key::Enter);            // 4 first character
    // Three presses remove "126"; an empty character field means automatic, whereas a malformed
    // entry such as "-" or "1.2.3" leaves the old value.
    s.keys.k(key::Backspace, 3).k(key::Enter);  // 5 last character: automatic
    s.keys.type("0.25").k(key::Enter);          // 6 smallest
    s.keys.type("1.2.3").k(key::Enter);         // 7 largest: refused
    s.keys.type("12")
        .k(key::Enter)
        .type("60")
        .k(key::Enter)
        .type("90")
        .k(key::Enter)
        .type("5")
        .k(key::Enter);
    s.keys.snap().k(key::Esc).k(key::Esc).k(key::Esc);
    s.go();
    FontSlot f = s.run.settings.slot(1);
    EXPECT_EQ(f.name, "font.exe");
    EXPECT_EQ(f.kind, 1);
    EXPECT_EQ(f.offset, 1000);
    EXPECT_EQ(f.firstChar, 40);
    EXPECT_EQ(f.lastChar, kCharAutomatic);
    EXPECT_EQ(f.smallest, Real48::fromLongDouble(0.25L));
    EXPECT_EQ(f.largest, Real48::fromLongDouble(2.0L));
    EXPECT_EQ(f.thickness, 12);
    EXPECT_EQ(f.width, 60);
    EXPECT_EQ(f.height, 90);
    EXPECT_EQ(f.indent, 5);
    // Enter from the last field goes to the name of the next row.
    EXPECT_EQ(s.snap(0).cursorLine(), 10);
    EXPECT_EQ(s.snap(0).cursorColumn(), 1);
    EXPECT_TRUE(s.run.settingsChanged);
}

TEST(FontsScreen, InsertDeleteAndTheLastRow) {
    Session s;
    s.run.settings.setSlot(1, namedSlot("A", 0));
    s.run.settings.setSlot(2, namedSlot("B", 0));
    toSlotTable(s.keys);
    s.keys.k(key::Ins).snap();               // a new slot 1
    s.keys.k(key::Down).k(key::Del).snap();  // A goes, B moves up to 2
    s.keys.k(key::Down, 12).snap();          // stops on row 10
    s.keys.k(key::Esc).k(key::Esc).k(key::Esc);
    s.go();
    EXPECT_EQ(s.snap(0).text(9), std::string(80, ' '));
    EXPECT_EQ(s.snap(0).text(10, 1, 1), "A");
    EXPECT_EQ(s.snap(1).text(10, 1, 1), "B");
    EXPECT_EQ(s.snap(1).text(11), std::string(80, ' '));
    EXPECT_EQ(s.snap(2).cursorLine(), 18);
    EXPECT_EQ(s.run.currentSlot, 10);
    FontSlot fresh = s.run.settings.slot(1);
    EXPECT_TRUE(fresh.isFree());
    EXPECT_EQ(fresh.kind, 0);  // the kind it held stays
    EXPECT_EQ(fresh.largest, Real48::fromLongDouble(50));
    EXPECT_EQ(s.run.settings.slot(2).name, "B");
    EXPECT_TRUE(s.run.settingsChanged);
}

TEST(FontsScreen, TabCyclesThroughApertureNameUnitsTableAndFontUnits) {
    Session s;
    toFonts(s.keys);
    // Leaving the field with Tab takes the name over too, in upper case and with .GAP added.
    s.keys.type("plate").k(key::Tab).snap();  // aperture units
    s.keys.k(key::Space).k(key::Tab).snap();  // slot table
    s.keys.k(key::Tab).snap();                // font units
    s.keys.k(key::Tab).snap();                // aperture name again
    s.keys.k(key::Esc).k(key::Esc).k(key::Esc);
    s.go();
    EXPECT_EQ(s.run.settings.apertureFileName(), "PLATE.GAP");
    EXPECT_EQ(s.run.settings.apertureUnit(), kUnitMetric);
    // Attribute 11 marks the field that has the focus and 7 the others, so each snapshot checks
    // both the field entered and the one just left.
    EXPECT_EQ(s.snap(0).cell(18, 21).attr, 11);
    EXPECT_EQ(s.snap(0).text(22, 12, 20), "PLATE.GAP");
    EXPECT_EQ(s.snap(0).cell(12, 22).attr, 7);
    EXPECT_EQ(s.snap(1).cell(18, 21).attr, 7);
    EXPECT_EQ(s.snap(1).text(21, 18, 27), std::string("миллиметры"_cp866));
    EXPECT_EQ(s.snap(1).cursorLine(), 9);
    EXPECT_TRUE(s.snap(1).cursorVisible());
    EXPECT_EQ(s.snap(2).cell(18, 5).attr, 11);
    EXPECT_FALSE(s.snap(2).cursorVisible());
    EXPECT_EQ(s.snap(3).cursorLine(), 22);
    EXPECT_EQ(s.snap(3).cell(18, 5).attr, 7);
}

TEST(FontsScreen, SizesAsTheTableShowsThem) {
    EXPECT_EQ(formatSize(0, 'M'), " 0.000");
    EXPECT_EQ(formatSize(50, 'M'), "50.000");
    EXPECT_EQ(formatSize(1968.503937L, 'I'), "  1969");
    EXPECT_EQ(formatSize(2.5L, 'R'), "     3");  // halves away from zero
    // 0.0625 and 2.5 are exact in binary and thus true halves; rounding halves to even would give
    // 0.062 and 2 instead.
    EXPECT_EQ(formatSize(0.0625L, 'M'), " 0.063");
    EXPECT_EQ(formatSize(12345.678L, 'M'), "12345.");  // cut to 6 characters
    // The cut keeps the first six characters, so an oversized number loses its last digits and
    // reads as a smaller one.
    EXPECT_EQ(formatSize(1234567, 'I'), "123456");
}

}  // namespace
}  // namespace pcad::retrace::menus
