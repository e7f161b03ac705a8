// The editor run headless from scripts of keys and mouse events; the font
// and the picture are checked afterwards.
#include "glypher/editor/editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "fontlib/model.h"
#include "glypher/editor/editor_state.h"
#include "platform/signals.h"
#include "platform/testkit/testkit.h"

namespace pcad::glypher::editor {
namespace {

using font::StrokePoint;
using gfx::InputEvent;
namespace key = platform::key;
using Strokes = std::vector<std::vector<StrokePoint>>;

const gfx::ConsoleFont& consoleFont() {
    static const gfx::ConsoleFont f = [] {
        std::string error;
        auto loaded = gfx::loadDefaultConsoleFont(error);
        if (!loaded) {
            ADD_FAILURE() << "no console font: " << error;
            return gfx::ConsoleFont{};
        }
        return *loaded;
    }();
    return f;
}

Strokes strokesOf(const font::Glyph& g) {
    Strokes out;
    if (g.strokes) {
        for (const font::Stroke& s : *g.strokes) {
            out.push_back(s.points);
        }
    }
    return out;
}

class EditorRun : public ::testing::Test {
  protected:
    gfx::HeadlessScreen screen{consoleFont()};
    GlypherRun run;

    void SetUp() override { run.conversion = false; }
    void TearDown() override { font::setAllocationLimit(-1); }

    void setGlyph(int code, const Strokes& strokes) {
        font::Glyph& g = run.font.glyphs[static_cast<std::size_t>(code)];
        font::clearGlyph(g);
        g.strokes.emplace();
        for (const auto& s : strokes) {
            g.strokes->push_back(font::Stroke{s});
        }
    }
    Strokes glyphA() const { return strokesOf(run.font.glyphs['A']); }

    void press(KeyWord k) { screen.push(InputEvent::keyPress(k)); }
    void type(std::string_view text) {
        for (char c : text) {
            press(platform::keyForChar(static_cast<std::uint8_t>(c)));
        }
    }
    // The menu key, then an item by its letter.
    void menu(std::initializer_list<char> letters) {
        press(platform::keyForChar('/'));
        for (char c : letters) {
            press(platform::keyForChar(static_cast<std::uint8_t>(c)));
        }
    }
    void click(int x, int y, int button = 0) {
        screen.push({InputEvent::moveTo(x, y), InputEvent::press(button),
                     InputEvent::release(button), InputEvent::advance(6)});
    }
    // The pointer onto a grid node of the whole-cell view.
    void at(int fx, int fy) {
        const WindowLayout l = computeLayout(View{0, 0, run.font.cellWidth, run.font.cellHeight});
        screen.push(InputEvent::moveTo(l.window.left + fx * l.zoom, l.window.bottom - fy * l.zoom));
    }
    void enterAt(int fx, int fy) {
        at(fx, fy);
        press(key::Enter);
    }
    void go() { EXPECT_EQ(runEditor(run, screen), 0); }

    const gfx::Framebuffer& picture() const { return screen.lastPicture(); }

    // True when the lit pixels of a text cell are those of the character's glyph.
    bool cellShows(int column, int row, std::uint8_t cp866) const {
        const auto& g = consoleFont().glyph(cp866);
        const int x0 = (column - 1) * 8;
        const int y0 = (row - 1) * 16;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool lit = picture().pixel(x0 + x, y0 + y) != 0;
                if (lit != (((g[static_cast<std::size_t>(y)] >> (7 - x)) & 1) != 0)) {
                    return false;
                }
            }
        }
        return true;
    }

    // True when the cells show the glyphs of the text.
    bool shows(int column, int row, std::string_view cp866) const {
        for (std::size_t i = 0; i < cp866.size(); ++i) {
            if (!cellShows(column + static_cast<int>(i), row,
                           static_cast<std::uint8_t>(cp866[i]))) {
                return false;
            }
        }
        return true;
    }

    // The text of a screen row, read back cell by cell through the console
    // font ("?" for a cell that matches no character).
    std::string textAt(int column, int row, int length) const {
        std::string out;
        for (int i = 0; i < length; ++i) {
            char found = '?';
            for (int c = 32; c < 256 && found == '?'; ++c) {
                if (cellShows(column + i, row, static_cast<std::uint8_t>(c))) {
                    found = static_cast<char>(c);
                }
            }
            out += found;
        }
        return out;
    }
    // The colour of the lit pixels of a text cell (0 when none is lit).
    std::uint8_t colourAt(int column, int row) const {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 8; ++x) {
                if (std::uint8_t c = picture().pixel((column - 1) * 8 + x, (row - 1) * 16 + y)) {
                    return c;
                }
            }
        }
        return 0;
    }
};

TEST(EditorLayout, ZoomAndWindowFollowTheCellSize) {
    // 24 x 24: zoom 11 would need 264 + 53 + 36 = 353 > 344 pixels; zoom 10 fits.
    WindowLayout l = computeLayout(View{0, 0, 24, 24});
    EXPECT_EQ(l.zoom, 10);
    EXPECT_EQ(l.window, (Rect{53, 104, 293, 344}));
    EXPECT_EQ(l.frame, (Rect{27, 78, 319, 370}));
    // 6 x 8: limited by the height (8s + 1.6s + 36 <= 447) and by the width.
    // 6 x 8: the width rule (6s + 1.6s + 36 <= 344) holds up to 40.
    l = computeLayout(View{0, 0, 6, 8});
    EXPECT_EQ(l.zoom, 40);
    // Wide cells fall back to zoom 1.
    EXPECT_EQ(computeLayout(View{0, 0, 255, 255}).zoom, 1);
}

TEST(EditorJoin, DrawnStrokesJoinAtCommonEnds) {
    struct Case {
        const char* rule;
        Strokes glyph;
        std::vector<StrokePoint> drawn;
        Strokes expected;
    };
    const Case cases[] = {
        {"a", {{{5, 0}, {5, 5}}}, {{0, 0}, {5, 0}}, {{{0, 0}, {5, 0}, {5, 5}}}},
        {"b", {{{5, 0}, {5, 5}}}, {{5, 0}, {0, 0}}, {{{0, 0}, {5, 0}, {5, 5}}}},
        {"c", {{{5, 0}, {5, 5}}}, {{5, 5}, {0, 0}}, {{{5, 0}, {5, 5}, {0, 0}}}},
        {"d", {{{5, 0}, {5, 5}}}, {{0, 0}, {5, 5}}, {{{5, 0}, {5, 5}, {0, 0}}}},
        {"first match wins",
         {{{1, 1}, {2, 2}}, {{5, 0}, {5, 5}}, {{7, 7}, {0, 0}}},
         {{0, 0}, {5, 0}},
         {{{1, 1}, {2, 2}}, {{0, 0}, {5, 0}, {5, 5}}, {{7, 7}, {0, 0}}}},
        {"no match", {{{5, 0}, {5, 5}}}, {{1, 1}}, {{{5, 0}, {5, 5}}, {{1, 1}}}},
        {"only empty strokes", {{}, {}}, {{1, 1}, {2, 2}}, {{{1, 1}, {2, 2}}}},
    };
    for (const Case& c : cases) {
        font::Glyph g;
        g.strokes.emplace();
        for (const auto& s : c.glyph) {
            g.strokes->push_back(font::Stroke{s});
        }
        ASSERT_TRUE(joinStroke(g, font::Stroke{c.drawn}));
        EXPECT_EQ(strokesOf(g), c.expected) << c.rule;
    }
}

TEST_F(EditorRun, DrawJoinsOntoAStrokeEndAndByRuleC) {
    setGlyph('A', {{{5, 0}, {5, 5}}});
    press(key::Tab);
    menu({'D'});
    enterAt(0, 0);
    enterAt(5, 0);
    press(key::Esc);
    go();
    EXPECT_EQ(glyphA(), (Strokes{{{0, 0}, {5, 0}, {5, 5}}}));
    EXPECT_TRUE(run.font.modified);

    run = GlypherRun{};
    setGlyph('A', {{{5, 0}, {5, 5}}});
    press(key::Tab);
    menu({'D'});
    enterAt(5, 5);
    enterAt(0, 0);
    press(key::Esc);
    go();
    EXPECT_EQ(glyphA(), (Strokes{{{5, 0}, {5, 5}, {0, 0}}}));
}

TEST_F(EditorRun, DrawADotAndRepeatedEnterOnTheLastPoint) {
    setGlyph('A', {{{5, 0}, {5, 5}}});
    press(key::Tab);
    menu({'D'});
    enterAt(2, 3);
    press(key::Enter);  // on the last point: nothing
    press(key::Esc);
    // Esc before the first point leaves Draw without a change.
    menu({'D'});
    press(key::Esc);
    go();
    EXPECT_EQ(glyphA(), (Strokes{{{5, 0}, {5, 5}}, {{2, 3}}}));
}

TEST_F(EditorRun, MoveOntoANeighbourMergesThePoints) {
    setGlyph('A', {{{0, 0}, {3, 3}, {6, 6}}});
    press(key::Tab);
    menu({'M'});
    enterAt(3, 3);
    enterAt(0, 0);
    go();
    EXPECT_EQ(glyphA(), (Strokes{{{0, 0}, {6, 6}}}));
}

TEST_F(EditorRun, MoveOntoTheNextPointRemovesThatPoint) {
    setGlyph('A', {{{0, 0}, {3, 3}, {6, 6}}});
    press(key::Tab);
    menu({'M'});
    enterAt(3, 3);
    enterAt(6, 6);
    go();
    EXPECT_EQ(glyphA(), (Strokes{{{0, 0}, {6, 6}}}));
}

TEST_F(EditorRun, CoincidentPointsArePickedInTurn) {
    setGlyph('A', {{{0, 0}, {5, 5}}, {{5, 5}, {10, 0}}});
    press(key::Tab);
    menu({'M'});
    enterAt(5, 5);      // the end of the first stroke
    press(key::Enter);  // again on the same place: the start of the second
    enterAt(5, 9);
    go();
    EXPECT_EQ(glyphA(), (Strokes{{{0, 0}, {5, 5}}, {{5, 9}, {10, 0}}}));
}

TEST_F(EditorRun, MoveIsCancelledByEsc) {
    setGlyph('A', {{{0, 0}, {3, 3}}});
    press(key::Tab);
    menu({'M'});
    enterAt(3, 3);
    at(7, 7);
    press(key::Esc);
    go();
    EXPECT_EQ(glyphA(), (Strokes{{{0, 0}, {3, 3}}}));
    EXPECT_FALSE(run.font.modified);
}

TEST_F(EditorRun, DeletingTheOnlyPointRemovesTheStroke) {
    setGlyph('A', {{{0, 0}, {4, 4}}, {{2, 7}}});
    press(key::Tab);
    // Delete is the fourth item: its letter D also stands in Draw.
    press(platform::keyForChar('/'));
    press(key::Home);
    for (int i = 0; i < 3; ++i) {
        press(key::Right);
    }
    press(key::Enter);
    enterAt(9, 9);  // nothing there: still waiting
    enterAt(2, 7);
    type("n");  // no: unchanged, and waiting again
    press(key::Enter);
    type("y");
    go();
    EXPECT_EQ(glyphA(), (Strokes{{{0, 0}, {4, 4}}}));
}

TEST_F(EditorRun, BreakingTheLastSegmentDropsTheSinglePoint) {
    setGlyph('A', {{{0, 0}, {3, 3}, {6, 6}}});
    press(key::Tab);
    menu({'B'});
    enterAt(5, 5);
    type("y");
    go();
    EXPECT_EQ(glyphA(), (Strokes{{{0, 0}, {3, 3}}}));
}

TEST_F(EditorRun, BreakPutsTheRestAtTheFront) {
    setGlyph('A', {{{9, 9}, {9, 1}}, {{0, 0}, {3, 3}, {6, 6}, {6, 0}}});
    press(key::Tab);
    menu({'B'});
    enterAt(1, 1);
    type("y");
    go();
    EXPECT_EQ(glyphA(), (Strokes{{{3, 3}, {6, 6}, {6, 0}}, {{9, 9}, {9, 1}}}));
}

TEST_F(EditorRun, AddInsertsPointsIntoTheSegment) {
    setGlyph('A', {{{0, 0}, {10, 0}}});
    press(key::Tab);
    menu({'A'});
    enterAt(4, 0);
    enterAt(3, 5);
    enterAt(7, 5);
    press(key::Esc);
    go();
    EXPECT_EQ(glyphA(), (Strokes{{{0, 0}, {3, 5}, {7, 5}, {10, 0}}}));
}

TEST_F(EditorRun, ShortOfMemoryStopsDrawingWithTheMessage) {
    font::setAllocationLimit(0);
    press(key::Tab);
    menu({'D'});
    enterAt(2, 2);
    go();
    EXPECT_FALSE(run.font.glyphs['A'].strokes.has_value());
    EXPECT_EQ(textAt(1, kPromptRow, 21), "Not enough of memory!");
    EXPECT_EQ(colourAt(1, kPromptRow), gfx::colour::LightRed);
    EXPECT_EQ(textAt(1, kStatusRow, 29), "Press any key or mouse button");
}

TEST_F(EditorRun, CopyAndDeleteCharacters) {
    setGlyph('A', {{{1, 1}, {2, 2}}});
    setGlyph('C', {{{7, 7}}});
    menu({'C'});
    press(key::Enter);  // the source: the current character A
    press(key::Right);
    press(key::Space);  // B
    press(key::Esc);
    press(key::Esc);
    menu({'D'});
    press(key::Right);
    press(key::Enter);  // C cleared
    press(key::Esc);
    go();
    EXPECT_EQ(strokesOf(run.font.glyphs['B']), (Strokes{{{1, 1}, {2, 2}}}));
    EXPECT_FALSE(run.font.glyphs['C'].strokes.has_value());
    EXPECT_TRUE(run.font.modified);
}

TEST_F(EditorRun, LeavingAModifiedFontAsksFirst) {
    setGlyph('A', {{{1, 1}}});
    run.font.modified = true;
    press(key::F10);
    type("n");
    press(key::F10);
    type("y");
    press(key::Tab);  // never read: the editor has ended
    go();
    EXPECT_EQ(screen.pendingScript(), 1u);
}

TEST_F(EditorRun, ClicksOnTheHintsAndTheTableSwitchAndLeave) {
    run.font.modified = false;
    click(kTabHint.left + 3, kTabHint.top + 3);              // to the window area
    click(tableCell('Z').left + 5, tableCell('Z').top + 5);  // back, choosing Z
    click(kExitHint.left + 3, kExitHint.top + 3);
    press(key::Tab);
    go();
    EXPECT_EQ(screen.pendingScript(), 2u) << "the tick advance after the click and Tab are left";
    EXPECT_EQ(textAt(73, kStatusRow, 3), " 90");
}

TEST_F(EditorRun, RightDoubleClickOpensTheMenu) {
    // Two right clicks within 5 ticks: the second is a double click.
    screen.push({InputEvent::moveTo(400, 380), InputEvent::press(1), InputEvent::release(1),
                 InputEvent::advance(2), InputEvent::press(1), InputEvent::release(1)});
    go();
    EXPECT_EQ(textAt(1, kPromptRow, 16), "Select menu item");
}

TEST_F(EditorRun, StatusLineFields) {
    setFontFileName(run.font, "fonts/long_name_font.fnt");
    press(key::Tab);
    at(3, 17);
    go();
    EXPECT_EQ(textAt(1, kStatusRow, 5), "X:  3");
    EXPECT_EQ(textAt(8, kStatusRow, 5), "Y: 17");
    EXPECT_EQ(textAt(26, kStatusRow, 12), "LONG_NAME_FO");
    EXPECT_EQ(textAt(52, kStatusRow, 8), " 24x24  ");
    EXPECT_EQ(textAt(73, kStatusRow, 3), " 65");
    EXPECT_EQ(colourAt(1, kStatusRow), gfx::colour::Yellow);
    EXPECT_EQ(colourAt(26, kStatusRow), gfx::colour::LightCyan);
    EXPECT_EQ(colourAt(53, kStatusRow), gfx::colour::LightCyan);
    EXPECT_EQ(colourAt(74, kStatusRow), gfx::colour::Yellow);
    EXPECT_TRUE(shows(60, kRows - 4, "[Tab]объект"_cp866));
    EXPECT_TRUE(shows(60, kRows - 3, "[F10]выход"_cp866));
    EXPECT_EQ(colourAt(60, kRows - 4), gfx::colour::LightGreen);
    EXPECT_EQ(colourAt(65, kRows - 4), gfx::colour::LightGrey);
}

TEST_F(EditorRun, GridNodesFollowAnAuxiliaryLine) {
    press(key::Tab);
    menu({'S', 'A', 'V', 'A'});
    type("3");
    press(key::Enter);
    press(key::Esc);
    menu({'S', 'G'});
    type("2");
    press(key::Enter);
    go();
    const WindowLayout l = computeLayout(View{0, 0, 24, 24});
    auto px = [&](int fx, int fy) {
        return picture().pixel(l.window.left + fx * l.zoom, l.window.bottom - fy * l.zoom);
    };
    for (int x = 1; x <= 21; x += 2) {
        EXPECT_EQ(px(x, 4), gfx::colour::Cyan) << x;
        EXPECT_EQ(px(x + 1, 4), 0) << x + 1;
    }
    // The auxiliary line itself, dashed in light green, between the nodes.
    int green = 0;
    for (int y = l.window.top; y <= l.window.bottom; ++y) {
        green += picture().pixel(l.window.left + 3 * l.zoom, y) == gfx::colour::LightGreen;
    }
    EXPECT_GT(green, 100);
    EXPECT_LT(green, 220);
}

TEST_F(EditorRun, SettingsPromptsShowTheirRangesAndTakeWiderOnes) {
    run.font.cellWidth = 6;
    run.font.cellHeight = 8;
    press(key::Tab);
    menu({'S', 'G'});
    type("5");
    press(key::Enter);  // above the range shown (1-3), yet within the width
    press(key::Right);  // the cursor moves by one step
    menu({'S', 'S'});
    type("300");
    press(key::Enter);  // ignored
    press(key::Esc);
    menu({'S', 'W'});
    go();
    EXPECT_EQ(textAt(1, kStatusRow, 5), "X:  5");
    EXPECT_EQ(run.font.cellWidth, 6);
    EXPECT_EQ(textAt(1, kPromptRow, 36), "Line width in % from height (0-20)? ");
}

TEST_F(EditorRun, WidthAndSizeAcceptTheirValues) {
    setGlyph('A', {{{1, 1}, {4, 4}}});
    run.font.glyphs['A'].rightBorder = 20;
    press(key::Tab);
    menu({'S', 'W'});
    type("25");
    press(key::Enter);
    menu({'S', 'W'});
    type("26");
    press(key::Enter);
    menu({'S', 'S'});
    type("12");
    press(key::Enter);
    press(key::Enter);  // the height stays
    go();
    EXPECT_EQ(run.lineWidthPercent, 25);
    EXPECT_EQ(run.font.cellWidth, 12);
    EXPECT_EQ(run.font.cellHeight, 24);
    EXPECT_EQ(run.font.glyphs['A'].rightBorder, 12);
    EXPECT_TRUE(run.font.modified);
}

TEST_F(EditorRun, InputFieldTypingReplacesEscRestores) {
    press(key::Tab);
    menu({'S', 'B', 'O'});
    type("7");
    press(key::Enter);  // left border 7
    type("3");
    press(key::Backspace);
    type("x2");         // a letter is not taken: 2
    press(key::Enter);  // right border 2: the two are exchanged
    menu({'S', 'B', 'O'});
    press(key::Enter);  // left kept
    type("9");
    press(key::Esc);  // right restored
    go();
    EXPECT_EQ(run.font.glyphs['A'].leftBorder, 2);
    EXPECT_EQ(run.font.glyphs['A'].rightBorder, 7);
    EXPECT_TRUE(run.font.modified);
}

TEST_F(EditorRun, MouseDragsCreateAuxiliaryLinesAndMoveBorders) {
    const WindowLayout l = computeLayout(View{0, 0, 24, 24});
    press(key::Tab);
    // A new vertical line from the square at the end of the top strip.
    const int sy = (l.newVertical.top + l.newVertical.bottom) / 2;
    screen.push({InputEvent::moveTo(l.newVertical.left + 3, sy), InputEvent::press(0),
                 InputEvent::moveTo(l.window.left + 6 * l.zoom + 2, sy), InputEvent::release(0),
                 InputEvent::advance(6)});
    // The right border (24) dragged to 15.
    const int by = (l.bottomStrip.top + l.bottomStrip.bottom) / 2;
    screen.push({InputEvent::moveTo(l.window.right, by), InputEvent::press(0),
                 InputEvent::moveTo(l.window.left + 15 * l.zoom, by), InputEvent::release(0),
                 InputEvent::advance(6)});
    go();
    EXPECT_EQ(run.font.glyphs['A'].leftBorder, 0);
    EXPECT_EQ(run.font.glyphs['A'].rightBorder, 15);
    EXPECT_TRUE(run.font.modified);
    EXPECT_EQ(picture().pixel(l.window.left + 6 * l.zoom, l.window.top + 2),
              gfx::colour::LightGreen);
    EXPECT_EQ(picture().pixel(l.window.left + 15 * l.zoom, l.window.top + 2),
              gfx::colour::LightRed);
}

TEST_F(EditorRun, ZoomWindowAndAuto) {
    setGlyph('A', {{{4, 6}, {10, 18}}});
    press(key::Tab);
    menu({'S', 'I', 'A'});
    go();
    // The view is the union of the glyph bounds: 6 x 12 units.
    const WindowLayout l = computeLayout(View{4, 6, 6, 12});
    EXPECT_EQ(picture().pixel(l.frame.left, l.frame.top), gfx::colour::LightGrey);
    EXPECT_EQ(textAt(1, kStatusRow, 12), "X:  4  Y:  6");
}

TEST_F(EditorRun, ExportAndImportEveryFileKind) {
    testkit::ScratchDir dir;
    ASSERT_LT(dir.path().size(), 50u);
    setGlyph('A', {{{0, 5}, {12, 19}, {24, 5}}, {{6, 12}, {18, 12}}});
    setGlyph('.', {{{12, 5}}});
    struct Kind {
        int index;
        const char* file;
    };
    // PCAD8-FNT, GLYPHER-FNT, STROKY-GBR, PCGERBER-FNT.
    const Kind kinds[] = {{2, "P8"}, {3, "GL"}, {4, "ST"}, {5, "PG"}};
    for (const Kind& k : kinds) {
        GlypherRun fresh;
        run = fresh;
        run.conversion = false;
        setGlyph('A', {{{0, 5}, {12, 19}, {24, 5}}, {{6, 12}, {18, 12}}});
        run.font.modified = true;
        menu({'F', 'E'});
        press(key::Home);
        for (int i = 0; i < k.index; ++i) {
            press(key::Right);
        }
        press(key::Enter);
        type(dir.path() + "/" + k.file);
        press(key::Enter);
        menu({'B'});  // Blank: the font is saved, so no question
        menu({'F', 'I'});
        press(key::Home);
        for (int i = 0; i < k.index; ++i) {
            press(key::Right);
        }
        press(key::Enter);
        press(key::Backspace);  // the last import name is empty: type it
        type(dir.path() + "/" + k.file);
        press(key::Enter);
        go();
        EXPECT_FALSE(run.font.modified) << k.file;
        EXPECT_TRUE(font::hasPoints(run.font.glyphs['A'])) << k.file;
        EXPECT_EQ(font::strokeCount(run.font.glyphs['A']), 2) << k.file;
    }
}

TEST_F(EditorRun, ImportOfAMissingFileShowsTheError) {
    menu({'F', 'I', 'G'});  // GLYPHER-FNT by its letter G
    type("/nonexistent/none");
    press(key::Enter);
    go();
    EXPECT_EQ(textAt(1, kPromptRow, 33), "Can't read /NONEXISTENT/NONE.FNT!");
    EXPECT_EQ(colourAt(1, kPromptRow), gfx::colour::LightRed);
}

}  // namespace
}  // namespace pcad::glypher::editor

namespace pcad::glypher::editor {
namespace {

TEST(EditorProgram, WithoutADisplayTheGraphicsSystemFails) {
    testkit::ScratchDir dir;
    testkit::RunOptions opts;
    opts.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    opts.timeoutSeconds = 20;
    const testkit::RunResult r = testkit::run(testkit::programPath("glypher"), opts, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Error of the graphics system!"), std::string::npos) << r.err;
    // One line says why, and nothing the display libraries print gets out.
    EXPECT_EQ(r.err,
              "Error of the graphics system!\r\n"
              "There is no display (DISPLAY is unset or refused the window); a conversion with "
              "an export name needs none.\r\n");
    opts.env["PCAD_CONSOLE_FONT"] = dir.file("none.psf.gz");
    const testkit::RunResult noFont = testkit::run(testkit::programPath("glypher"), opts, dir);
    EXPECT_EQ(noFont.exitCode, 1);
    EXPECT_EQ(noFont.err,
              "Error of the graphics system!\r\n"
              "No console font: install console-setup-linux or name a .psf.gz font in "
              "PCAD_CONSOLE_FONT.\r\n");
}

}  // namespace
}  // namespace pcad::glypher::editor

namespace pcad::glypher::editor {
namespace {

class EditorStrokes : public EditorRun {
  protected:
    // The pixels of the frame and what lies inside it.
    std::vector<std::uint8_t> frameArea(const gfx::Framebuffer& fb) const {
        const WindowLayout l = computeLayout(View{0, 0, run.font.cellWidth, run.font.cellHeight});
        std::vector<std::uint8_t> out;
        for (int y = l.frame.top; y <= l.frame.bottom; ++y) {
            for (int x = l.frame.left; x <= l.frame.right; ++x) {
                out.push_back(fb.pixel(x, y));
            }
        }
        return out;
    }
    int px(int fx) const { return computeLayout(View{0, 0, 24, 24}).window.left + fx * 10; }
    int py(int fy) const { return computeLayout(View{0, 0, 24, 24}).window.bottom - fy * 10; }
    std::uint8_t at(int x, int y) const { return picture().pixel(x, y); }
};

TEST_F(EditorStrokes, WideStrokesAsDiscsBarsAndQuadrilaterals) {
    // w = 10 % of the cap height 14 at zoom 10 = 14 pixels: discs of radius
    // 6 (6.5 rounded to even) at the points, bars along the vertical and
    // horizontal segments, a quadrilateral along the slanted one.
    setGlyph('A', {{{2, 2}, {2, 20}, {20, 20}, {8, 6}}, {{14, 10}}});
    go();
    const std::string path = PCAD_SOURCE_DIR "/glypher/editor/fixtures/wide_strokes.png";
    if (std::getenv("PCAD_UPDATE_FIXTURES") != nullptr) {
        ASSERT_TRUE(gfx::savePng(picture(), path));
        GTEST_SKIP() << "fixture written";
    }
    std::vector<std::uint8_t> ref;
    int w = 0, h = 0;
    ASSERT_TRUE(gfx::loadPng(path, ref, w, h)) << path;
    ASSERT_EQ(w, gfx::kScreenWidth);
    gfx::Framebuffer expected;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            expected.putPixel(x, y, ref[static_cast<std::size_t>(y * w + x)]);
        }
    }
    EXPECT_TRUE(frameArea(picture()) == frameArea(expected));
    // The numbers behind the picture: the dot is a disc 13 pixels across,
    // its centre a grid node drawn over it.
    int across = 0;
    for (int x = px(14) - 9; x <= px(14) + 9; ++x) {
        across += at(x, py(10)) == gfx::colour::Yellow;
    }
    EXPECT_EQ(across, 12);
    EXPECT_EQ(at(px(14), py(10)), gfx::colour::Cyan);
}

TEST_F(EditorStrokes, TwoPixelAndPlainStrokes) {
    // w = 2: segments as four one-pixel lines, points as 2 x 2 blocks (the
    // grid nodes lie over the glyph).
    run.font.capHeight = 10;
    run.lineWidthPercent = 2;
    setGlyph('A', {{{2, 2}, {10, 2}}, {{15, 15}}});
    go();
    const std::uint8_t Y = gfx::colour::Yellow;
    for (int x = px(2); x <= px(10) + 1; ++x) {
        const bool node = (x - px(0)) % 10 == 0;
        EXPECT_EQ(at(x, py(2)), node ? gfx::colour::Cyan : Y) << x;
        EXPECT_EQ(at(x, py(2) + 1), Y);
        EXPECT_NE(at(x, py(2) - 1), Y);
        EXPECT_NE(at(x, py(2) + 2), Y);
    }
    EXPECT_EQ(at(px(15) + 1, py(15)), Y);
    EXPECT_EQ(at(px(15) + 1, py(15) + 1), Y);
    EXPECT_EQ(at(px(15), py(15) + 1), Y);
    EXPECT_NE(at(px(15) + 2, py(15)), Y);
    EXPECT_NE(at(px(15) - 1, py(15)), Y);

    // w = 1: plain lines, a dot is one pixel.
    run = GlypherRun{};
    run.font.capHeight = 10;
    run.lineWidthPercent = 0;  // the grid first, the glyph over it
    setGlyph('A', {{{15, 15}}, {{1, 1}, {3, 1}}});
    screen.push(InputEvent::advance(1));
    go();
    EXPECT_EQ(at(px(15), py(15)), Y);
    EXPECT_NE(at(px(15) + 1, py(15)), Y);
    EXPECT_NE(at(px(15), py(15) + 1), Y);
    for (int x = px(1); x <= px(3); ++x) {
        EXPECT_EQ(at(x, py(1)), Y) << x;
        EXPECT_NE(at(x, py(1) + 1), Y) << x;
    }
}

}  // namespace
}  // namespace pcad::glypher::editor

namespace pcad::glypher::editor {
namespace {

TEST_F(EditorRun, KindSettingsTakeChangedAnswersUntilEsc) {
    menu({'F', 'E'});
    press(key::End);
    press(key::Enter);  // Settings
    press(key::Home);
    press(key::Right);
    press(key::Right);
    press(key::Enter);  // PCAD8-FNT: B, E, W and H for export
    type("40");
    press(key::Enter);
    type("300");
    press(key::Enter);  // above 255: not taken
    press(key::Enter);  // W unchanged: not stored
    press(key::Esc);    // H: the dialog ends
    go();
    const font::KindSettings& s = run.settings.exportOf(font::FontKind::Pcad8Fnt);
    const font::KindSettings d = font::defaultSettings(font::FontKind::Pcad8Fnt);
    EXPECT_EQ(s.first, 40);
    EXPECT_TRUE(s.firstSet);
    EXPECT_EQ(s.last, d.last);
    EXPECT_FALSE(s.lastSet);
    EXPECT_FALSE(s.widthSet);
    EXPECT_FALSE(s.heightSet);
    EXPECT_EQ(run.settings.importOf(font::FontKind::Pcad8Fnt), d);
}

TEST_F(EditorRun, ZoomWindowTakesARectangleOfTwoCorners) {
    press(key::Tab);
    menu({'S', 'I', 'W'});
    enterAt(2, 2);
    enterAt(8, 2);  // the same y: not a rectangle, still waiting
    enterAt(8, 10);
    // Arrows stop at the edge of the view.
    press(key::Left);
    for (int i = 0; i < 3; ++i) {
        press(key::Right);
    }
    go();
    const WindowLayout l = computeLayout(View{2, 2, 6, 8});
    EXPECT_EQ(l.zoom, 40);
    EXPECT_EQ(picture().pixel(l.frame.left, l.frame.top), gfx::colour::LightGrey);
    EXPECT_EQ(picture().pixel(l.frame.right, l.frame.bottom), gfx::colour::LightGrey);
    EXPECT_EQ(textAt(1, kStatusRow, 12), "X:  8  Y: 10");
}

TEST_F(EditorRun, CopyShortOfMemoryKeepsWhatWasCopied) {
    setGlyph('A', {{{1, 1}, {2, 2}}, {{5, 5}}});
    setGlyph('C', {{{7, 7}}});
    font::setAllocationLimit(2);  // the first stroke and its first point
    menu({'C'});
    press(key::Enter);
    press(key::Right);
    press(key::Enter);
    go();
    EXPECT_EQ(strokesOf(run.font.glyphs['B']), (Strokes{{{1, 1}}}));
    EXPECT_EQ(strokesOf(run.font.glyphs['C']), (Strokes{{{7, 7}}})) << "other glyphs stay";
    EXPECT_EQ(glyphA(), (Strokes{{{1, 1}, {2, 2}}, {{5, 5}}}));
}

TEST_F(EditorRun, MenuFollowsMouseMovesOf16Pixels) {
    setGlyph('A', {{{0, 0}, {10, 0}}});
    press(key::Tab);
    at(12, 12);
    press(platform::keyForChar('/'));
    // The menu puts the pointer at x 320: 10 pixels do nothing, 20 more
    // select the next item (Add), a left click accepts it.
    screen.push({InputEvent::moveTo(330, 300), InputEvent::moveTo(350, 300), InputEvent::press(0),
                 InputEvent::release(0), InputEvent::advance(6)});
    go();
    EXPECT_EQ(textAt(1, kPromptRow, 23), "Addition. Where to add?");
}

TEST_F(EditorRun, CtrlBreakEndsTheEditor) {
    press(key::Tab);
    platform::requestBreak();
    press(key::Tab);
    const int code = runEditor(run, screen);
    platform::clearBreak();
    EXPECT_EQ(code, platform::kBreakExitCode);
    EXPECT_EQ(screen.pendingScript(), 2u);
}

}  // namespace
}  // namespace pcad::glypher::editor

namespace pcad::glypher::editor {
namespace {

// A screen that has all its input at once, as a window has after a burst
// of events: every move must still be seen before the key after it.
class BurstScreen : public gfx::GraphicsScreen {
  public:
    explicit BurstScreen(const gfx::ConsoleFont& f) : GraphicsScreen(f) {}
    std::deque<InputEvent> events;
    bool ended = false;
    bool nextInput(InputEvent& e) override {
        if (events.empty()) {
            return false;
        }
        e = events.front();
        events.pop_front();
        return true;
    }
    void waitForInput() override { ended = events.empty(); }
    bool inputEnded() const override { return ended; }
    std::uint32_t ticks() const override { return 0; }
};

TEST(EditorBurst, MovesAndKeysKeepTheirOrder) {
    BurstScreen screen(consoleFont());
    GlypherRun run;
    run.conversion = false;
    const WindowLayout l = computeLayout(View{0, 0, 24, 24});
    auto node = [&](int fx, int fy) {
        return InputEvent::moveTo(l.window.left + fx * l.zoom, l.window.bottom - fy * l.zoom);
    };
    auto k = [](KeyWord w) { return InputEvent::keyPress(w); };
    screen.events = {k(key::Tab),
                     k(platform::keyForChar('/')),
                     k(platform::keyForChar('d')),
                     node(5, 5),
                     k(key::Enter),
                     node(10, 12),
                     k(key::Enter),
                     k(key::Esc)};
    EXPECT_EQ(runEditor(run, screen), 0);
    EXPECT_EQ(strokesOf(run.font.glyphs['A']), (Strokes{{{5, 5}, {10, 12}}}));
}

}  // namespace
}  // namespace pcad::glypher::editor

namespace pcad::glypher::editor {
namespace {

TEST_F(EditorRun, AuxiliaryLinesMoveByTheirMarksAndGoWhenDroppedOutside) {
    const WindowLayout l = computeLayout(View{0, 0, 24, 24});
    auto x = [&](int fx) { return l.window.left + fx * l.zoom; };
    const int strip = (l.topStrip.top + l.topStrip.bottom) / 2;
    auto lineAt = [&](int fx) { return picture().pixel(x(fx), l.window.top + 2); };
    press(key::Tab);
    menu({'S', 'A', 'V', 'A'});
    type("3");
    press(key::Enter);
    type("12");
    press(key::Enter);
    press(key::Esc);
    // The mark of x = 3 dragged to x = 8.
    screen.push({InputEvent::moveTo(x(3) + 1, strip), InputEvent::press(0),
                 InputEvent::moveTo(x(8) + 2, strip), InputEvent::release(0),
                 InputEvent::advance(6)});
    // The mark of x = 12 dropped on the square beyond the window: the line goes.
    screen.push({InputEvent::moveTo(x(12), strip), InputEvent::press(0),
                 InputEvent::moveTo(l.newVertical.left + 4, strip), InputEvent::release(0),
                 InputEvent::advance(6)});
    go();
    EXPECT_EQ(lineAt(8), gfx::colour::LightGreen);
    EXPECT_EQ(lineAt(3), 0);
    EXPECT_EQ(lineAt(12), 0);
    EXPECT_FALSE(run.font.modified) << "auxiliary lines are no change to the font";
}

}  // namespace
}  // namespace pcad::glypher::editor

namespace pcad::glypher::editor {
namespace {

TEST_F(EditorRun, TablePicturesShareOneScaleAndFollowTheUnion) {
    auto litIn = [&](int code) {
        const Rect c = tableCell(code);
        int n = 0;
        for (int y = c.top + 1; y < c.bottom; ++y) {
            for (int x = c.left + 1; x < c.right; ++x) {
                n += picture().pixel(x, y) == gfx::colour::Yellow;
            }
        }
        return n;
    };
    // B alone: its 12 units are the union's height, drawn R - 4 = 12 pixels high.
    setGlyph('B', {{{0, 0}, {0, 12}}});
    screen.push(InputEvent::advance(1));
    go();
    EXPECT_EQ(litIn('B'), 13);
    // A taller A drawn in the editor: the union grows to 24 units and every
    // picture is drawn anew at the new scale.
    press(key::Tab);
    menu({'D'});
    enterAt(0, 0);
    enterAt(0, 24);
    press(key::Esc);
    go();
    EXPECT_EQ(litIn('A'), 13);
    EXPECT_EQ(litIn('B'), 7);
}

}  // namespace
}  // namespace pcad::glypher::editor

namespace pcad::glypher::editor {
namespace {

TEST_F(EditorRun, MenusShowTheirItemsWithinTheLine) {
    menu({'F'});
    press(platform::keyForChar('i'));
    press(key::End);
    go();
    // Settings, selected, ends in the 80th column.
    EXPECT_EQ(textAt(1, kPromptRow, 72),
              "ImportPCAD4-EXE PCAD8-EXE PCAD8-FNT GLYPHER-FNT STROKY-GBR PCGERBER-FNT ");
    EXPECT_EQ(colourAt(7, kPromptRow), gfx::colour::Yellow);
    // The selected item: a blue bar, the text showing yellow on it.
    EXPECT_EQ(picture().pixel(72 * 8, (kPromptRow - 1) * 16), gfx::colour::Blue);
    EXPECT_EQ(picture().pixel(80 * 8 - 1, (kPromptRow - 1) * 16), gfx::colour::Blue);
    EXPECT_TRUE(shows(73, kPromptRow, "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"));
    bool yellowText = false;
    for (int y = 0; y < 16; ++y) {
        for (int x = 73 * 8; x < 80 * 8; ++x) {
            yellowText =
                yellowText || picture().pixel(x, (kPromptRow - 1) * 16 + y) == gfx::colour::Yellow;
        }
    }
    EXPECT_TRUE(yellowText);
}

}  // namespace
}  // namespace pcad::glypher::editor

namespace pcad::glypher::editor {
namespace {

TEST_F(EditorRun, BlankAsksForAModifiedFontAndKeepsNameSizeAndBorders) {
    setGlyph('A', {{{1, 1}}});
    setGlyph('Q', {{{2, 2}}});
    run.font.glyphs['Q'].leftBorder = 3;
    run.font.modified = true;
    menu({'B'});
    type("n");  // kept
    go();
    EXPECT_TRUE(font::hasPoints(run.font.glyphs['A']));
    menu({'B'});
    type("y");
    go();
    for (const font::Glyph& g : run.font.glyphs) {
        EXPECT_FALSE(g.strokes.has_value());
    }
    EXPECT_FALSE(run.font.modified);
    EXPECT_EQ(run.font.glyphs['Q'].leftBorder, 3);
    EXPECT_EQ(run.font.fileName, "NEW");
}

}  // namespace
}  // namespace pcad::glypher::editor

namespace pcad::glypher::editor {
namespace {

TEST_F(EditorRun, RubberLineAndCursorByExclusiveOr) {
    run.lineWidthPercent = 0;
    press(key::Tab);
    menu({'D'});
    enterAt(2, 2);
    enterAt(2, 12);  // a placed segment, drawn for good
    at(12, 12);      // the rubber line runs from (2,12) to the cursor
    go();
    const WindowLayout l = computeLayout(View{0, 0, 24, 24});
    auto px = [&](int fx) { return l.window.left + fx * l.zoom; };
    auto py = [&](int fy) { return l.window.bottom - fy * l.zoom; };
    // Between the nodes: white over black; on a node: white over cyan.
    EXPECT_EQ(picture().pixel(px(5) + 3, py(12)), gfx::colour::White);
    EXPECT_EQ(picture().pixel(px(5), py(12)), gfx::colour::White ^ gfx::colour::Cyan);
    EXPECT_EQ(picture().pixel(px(2), py(7) + 3), gfx::colour::Yellow);
    // The cursor cross, 6 pixels each way.
    EXPECT_EQ(picture().pixel(px(12), py(12) - 6), gfx::colour::White);
    EXPECT_EQ(picture().pixel(px(12), py(12) + 6), gfx::colour::White);
    EXPECT_EQ(picture().pixel(px(12), py(12) + 7), 0);
    EXPECT_EQ(picture().pixel(px(12) + 6, py(12) - 1), 0);
}

}  // namespace
}  // namespace pcad::glypher::editor
