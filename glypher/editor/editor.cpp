// The editor's top-level loop: two working areas, the character table and
// the edit window, until the user leaves.
#include "glypher/editor/editor.h"

#include "common/cp866.h"
#include "glypher/editor/editor_state.h"
#include "glypher/program.h"
#include "platform/console.h"
#include "platform/graphics/console_font.h"
#include "platform/signals.h"

namespace pcad::glypher::editor {

namespace key = platform::key;

// Handles one event while the table has the focus. The tests run in order and the first match ends
// the call, so Enter is tried as a click on a cell before it is tried as a click on a hint or the
// window frame.
void Editor::tableIdle(KeyWord k) {
    if (moveCurrent(k)) {
        return;
    }
    if (k == key::Enter) {
        const int cell = clickedCell();
        // With -1, no cell under the click, Enter falls through to the hint tests below.
        if (cell >= 0) {
            setCurrent(cell);
            return;
        }
    }
    if (isMenuKey(k) || (k == 0 && mouse.state(1) == gfx::Mouse::DoubleClicked)) {
        const MenuResult m = horizontalMenu("Select menu item"_cp866, tableMenu);
        if (m.accepted()) {
            // The cases are positions in tableMenu's item list, so the two must change together;
            // Blank, index 3, takes the default.
            switch (m.index) {
                case 0: {
                    const MenuResult f = horizontalMenu("File"_cp866, fileMenu);
                    if (f.accepted()) {
                        if (f.index == 0) {
                            opImport();
                        } else if (f.index == 1) {
                            opExport();
                        } else {
                            opExit();
                        }
                    }
                    break;
                }
                case 1:
                    opCopy();
                    break;
                case 2:
                    opDeleteCharacters();
                    break;
                default:
                    opBlank();
                    break;
            }
        }
        // An operation may have set leave, and then no prompt is drawn any more.
        if (!leave) {
            idlePrompt();
        }
        return;
    }
    if (k == key::F10 || (k == key::Enter && mouseIn(kExitHint, kMouseClicked))) {
        opExit();
        idlePrompt();
        return;
    }
    if (k == key::Tab || (k == key::Enter && (mouseIn(kTabHint, kMouseClicked) ||
                                              mouseIn(layout.frame, kMouseClicked)))) {
        area = Area::Window;
        // The cursor must be on a grid node inside the view before the overlay is shown, because
        // the cross is drawn at its position.
        snapCursor();
        overlay.cross = true;
        showOverlay();
        showStatus(true, false, "", true, false, false, false);
    }
}

// The pointer appears only after startAfresh has drawn everything. Each turn then waits for one
// event and hands it to the area that is active at that moment, so a Tab in the table sends the
// next event to windowIdle.
void Editor::loop() {
    mouse.reset();
    confineToDrawingArea();
    startAfresh();
    showMouse();
    while (!leave) {
        const KeyWord k = waitEvent();
        // leave can turn true during the wait itself; the event is then dropped instead of
        // reaching an area.
        if (leave) {
            break;
        }
        if (area == Area::Table) {
            tableIdle(k);
        } else {
            windowIdle(k);
        }
    }
    hideMouse();
}

int runEditor(GlypherRun& run, gfx::GraphicsScreen& screen) {
    // The limit is written back into run, so the caller sees the reduced width too.
    if (run.lineWidthPercent > kMaxLineWidthPercent) {
        run.lineWidthPercent = kMaxLineWidthPercent;
    }
    Editor e(run, screen);
    e.loop();
    return e.broken ? platform::kBreakExitCode : 0;
}

}  // namespace pcad::glypher::editor

namespace pcad::glypher {

int runGlyphEditor(GlypherRun& run) {
    // Every end shows the banner and an empty line again, then the final
    // message (none after a normal end).
    auto banner = [] { platform::out(std::string(bannerText()) + "\r\n"); };
    std::string why;
    auto screen = platform::gfx::openWindowScreen(why);
    if (!screen) {
        banner();
        platform::err("Error of the graphics system!\r\n"_cp866);
        // One line on what is missing: the font of the screen, or a display.
        std::string fontError;
        // The font is loaded here just to tell the two causes apart: if it loads, the message
        // blames the display.
        if (!platform::gfx::loadDefaultConsoleFont(fontError)) {
            platform::err(
                "No console font: install console-setup-linux or name a .psf.gz font "
                "in PCAD_CONSOLE_FONT.\r\n"_cp866);
        } else {
            platform::err(
                "There is no display (DISPLAY is unset or refused the window); a "
                "conversion with an export name needs none.\r\n"_cp866);
        }
        platform::flush();
        return 1;
    }
    const int code = editor::runEditor(run, *screen);
    // The editor, which holds references to the screen, ended with runEditor, so the screen can be
    // released here, before the banner is written.
    screen.reset();
    banner();
    platform::flush();
    return code;
}

}  // namespace pcad::glypher
