// retrace without a plot file name: the menus, driven through the real
// program on a pipe and on a terminal.
#include <gtest/gtest.h>

#include "common/cp866.h"
#include "platform/testkit/testkit.h"
#include "platform/textscreen/tmux_session.h"

namespace pcad::retrace {
namespace {

using testkit::ScratchDir;

constexpr const char* kUp = "\x1b[A";
constexpr const char* kDown = "\x1b[B";

std::vector<std::string> paneLines(const std::string& pane) {
    std::vector<std::string> lines;
    std::size_t p = 0;
    while (p <= pane.size()) {
        std::size_t q = pane.find('\n', p);
        if (q == std::string::npos) {
            q = pane.size();
        }
        lines.push_back(pane.substr(p, q - p));
        p = q + 1;
    }
    return lines;
}

TEST(MenusProgram, KeysFromAPipeDriveTheMenusAndTheEndPrintsTheBanner) {
    ScratchDir dir;
    testkit::RunOptions opts;
    // Configuration menu, "Запись", the name X, back out with Esc twice.
    opts.input = std::string(kUp) + "\r" + kDown + "\r" + "x\r" + "\x1b" + "\x1b";
    auto r = testkit::run(testkit::programPath("retrace"), opts, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dir.read("X.CFG").size(), 940u);
    // The banner, two lines, then an empty line.
    auto lines = paneLines(r.out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 4].substr(0, 17), "Retrace Ver. 2.80");
    EXPECT_NE(lines[lines.size() - 3], "");
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines[lines.size() - 1], "");  // after the last line break
}

TEST(MenusProgram, RunsOnARealTerminal) {
    if (!testkit::TmuxSession::available()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    ScratchDir dir;
    testkit::TmuxSession t(100, 30, testkit::programPath("retrace"), {}, dir.path(),
                           {{"LC_ALL", "C.UTF-8"}});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.waitFor("[SPACE] выбор [ENTER] операция"));  // line 25 is drawn last
    auto lines = paneLines(t.capture());
    ASSERT_GE(lines.size(), 25u);
    EXPECT_EQ(lines[0], std::string(33, ' ') + "RETRACE 2.80");
    EXPECT_EQ(lines[6], std::string(27, ' ') + ">>  Работа            <<");
    EXPECT_NE(lines[24].find("[SPACE] выбор [ENTER] операция"), std::string::npos);
    // Yellow for the name, light cyan for the marked item, light green keys.
    std::string coloured = t.capture(true);
    EXPECT_NE(coloured.find("\x1b[93mRETRACE 2.80"), std::string::npos);
    EXPECT_NE(coloured.find("\x1b[96mРабота"), std::string::npos);
    EXPECT_NE(coloured.find("\x1b[92m[SPACE]"), std::string::npos);

    // The replacement screen shows the glyphs of the control codes.
    t.sendKeys({"Up", "Enter", "Down", "Down", "Enter"});
    ASSERT_TRUE(t.waitFor("[↑][↓] перемещение"));
    lines = paneLines(t.capture());
    EXPECT_EQ(lines[11].rfind(std::string(12, ' ') + "4 \"♦\" → ", 0), 0u) << lines[11];
    EXPECT_NE(lines[24].find("[↑][↓] перемещение"), std::string::npos);

    // "Запись" (the menu is still at "Для Перекодировки") under the name X,
    // then out through both menus with "Выход".
    t.sendKeys({"Escape"});
    ASSERT_TRUE(t.waitFor("Главное меню"));
    t.sendKeys({"Up", "Enter"});
    ASSERT_TRUE(t.waitFor("Имя файла: RETRACE.CFG"));
    t.sendText("x");
    t.sendKeys({"Enter"});
    ASSERT_TRUE(t.waitFor("Главное меню"));
    t.sendKeys({"Escape"});
    ASSERT_TRUE(t.waitFor("Выход"));
    t.sendKeys({"Up", "Enter"});  // from "Конфигурация" up to the last item
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_EQ(dir.read("X.CFG").size(), 940u);
    lines = paneLines(t.capture());
    EXPECT_EQ(lines[0].substr(0, 17), "Retrace Ver. 2.80");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "");
}

TEST(MenusProgram, AResizeRedrawsAndTheSaveQuestionStillComes) {
    if (!testkit::TmuxSession::available()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    ScratchDir dir;
    testkit::TmuxSession t(80, 25, testkit::programPath("retrace"), {}, dir.path(),
                           {{"LC_ALL", "C.UTF-8"}});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.waitFor("[SPACE] выбор [ENTER] операция"));
    // A changed setting: in "Для Перекодировки" code 0 becomes 65.
    t.sendKeys({"Up", "Enter", "Down", "Down", "Enter"});
    ASSERT_TRUE(t.waitFor("[↑][↓] перемещение"));
    t.sendText("65");
    t.sendKeys({"Enter"});
    const std::string changedRow = std::string(12, ' ') + "0 \" \" →  65 \"A\"";
    ASSERT_TRUE(t.waitFor(changedRow)) << t.capture();

    struct Step {
        int columns, lines;
        std::string shown;  // what the pane shows once the program has seen it
    };
    const Step steps[] = {
        {90, 30, changedRow},  // larger: the screen again at the top left
        {70, 20, "а этот 70 x 20."}, {80, 24, "а этот 80 x 24."},
        {100, 27, changedRow},  // large enough again
        {80, 25, changedRow},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.columns) + " x " + std::to_string(step.lines));
        ASSERT_TRUE(t.resize(step.columns, step.lines));
        ASSERT_TRUE(t.waitFor(step.shown)) << t.capture();
        const auto lines = paneLines(t.capture());
        if (step.shown == changedRow) {
            ASSERT_GE(lines.size(), 25u);
            EXPECT_EQ(lines[0], std::string(33, ' ') + "RETRACE 2.80");
            EXPECT_EQ(lines[7].rfind(changedRow, 0), 0u) << lines[7];
            EXPECT_NE(lines[24].find("[↑][↓] перемещение"), std::string::npos);
            for (std::size_t l = 25; l < lines.size(); ++l) {
                EXPECT_EQ(lines[l], "") << l;
            }
        } else {
            EXPECT_EQ(lines[0].rfind("Нужен терминал не меньше 80 x 25", 0), 0u) << lines[0];
        }
    }
    // Leaving the menus asks; Esc declines and the menus go on to their end.
    t.sendKeys({"Escape"});
    ASSERT_TRUE(t.waitFor("Конфигурация"));
    t.sendKeys({"Escape"});
    ASSERT_TRUE(t.waitFor("Сохранить конфигурацию?")) << t.capture();
    EXPECT_TRUE(t.waitFor("[ENTER] да [ESC] нет"));
    t.sendKeys({"Escape"});
    ASSERT_TRUE(t.waitFor("Главное меню")) << t.capture();
    t.sendKeys({"Escape"});
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_TRUE(dir.list().empty());
}

TEST(MenusProgram, TooSmallATerminalEndsWithAMessage) {
    if (!testkit::TmuxSession::available()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    ScratchDir dir;
    testkit::TmuxSession t(79, 25, testkit::programPath("retrace"), {}, dir.path(),
                           {{"LC_ALL", "C.UTF-8"}});
    ASSERT_TRUE(t.started());
    EXPECT_EQ(t.waitExit(), 1);
    EXPECT_NE(t.capture().find("79 x 25"), std::string::npos) << t.capture();
}

}  // namespace
}  // namespace pcad::retrace
