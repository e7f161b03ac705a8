// The editor's state and the operations on it, shared by the files of the
// editor: ui.cpp (screen primitives and input), view.cpp (layout and
// drawing), table_ops.cpp and window_ops.cpp (the operations) and
// editor.cpp (the top-level loop).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "glypher/editor/editor.h"

namespace pcad::glypher::editor {

using font::StrokePoint;

// A horizontal menu: up to 7 items of at most 17 characters; it keeps its
// selection between uses.
struct Menu {
    std::vector<std::string_view> items;
    int selected = 0;
};

struct MenuResult {
    int index = 0;
    KeyWord key = 0;  // Enter or Esc
    bool accepted() const { return key == platform::key::Enter; }
};

struct InputResult {
    bool changed = false;    // the value was edited and accepted
    bool cancelled = false;  // Esc
};

struct NumberAnswer {
    bool cancelled = false;
    bool changed = false;
    std::optional<long long> value;
};

enum class Area : std::uint8_t { Table, Window };

// Joins texts.
template <typename... T>
std::string cat(const T&... parts) {
    std::string s;
    (s.append(std::string_view(parts)), ...);
    return s;
}

// Any key with the scan code of "/" opens the menu.
bool isMenuKey(KeyWord k);

// Where the last point or segment search stopped.
struct SearchPosition {
    bool reset = true;
    std::size_t stroke = 0;
    std::size_t point = 0;
};

struct PointRef {
    std::size_t stroke = 0;
    std::size_t point = 0;
};

// What is drawn by exclusive-or over the edit window: the cursor cross, up
// to two rubber lines from fixed points to the cursor, a rubber rectangle.
struct Overlay {
    bool drawn = false;
    bool cross = false;
    std::vector<StrokePoint> anchors;
    bool rectangle = false;
    StrokePoint corner;
    int cursorX = 0;  // font units the overlay was drawn at
    int cursorY = 0;
};

// The two hints, also mouse targets: text column 60, rows 26 and 27.
constexpr Rect kTabHint{59 * 8, (kRows - 5) * kRowHeight, 70 * 8 - 1, (kRows - 4) * kRowHeight - 1};
constexpr Rect kExitHint{59 * 8, (kRows - 4) * kRowHeight, 70 * 8 - 1,
                         (kRows - 3) * kRowHeight - 1};

// The mouse pointer hidden while the screen is drawn on, and shown again at
// the end of the scope when it was shown before.
class PointerHidden {
  public:
    explicit PointerHidden(gfx::Mouse& mouse) : mouse_(mouse), wasShown_(mouse.shown()) {
        mouse_.hide();
    }
    ~PointerHidden() {
        if (wasShown_) {
            mouse_.show();
        }
    }
    PointerHidden(const PointerHidden&) = delete;
    PointerHidden& operator=(const PointerHidden&) = delete;

  private:
    gfx::Mouse& mouse_;
    bool wasShown_;
};

// What a search at the cursor looks for.
enum class Pick : std::uint8_t { Point, Segment };

// Mouse modes of mouseIn.
constexpr int kMouseClicked = 1;
constexpr int kMouseHeld = 3;
constexpr int kMouseAnywhere = 4;

struct Editor {
    Editor(GlypherRun& r, gfx::GraphicsScreen& s);

    GlypherRun& run;
    font::StrokeFont& font;
    gfx::GraphicsScreen& screen;
    gfx::Framebuffer& fb;
    gfx::Mouse mouse;

    bool leave = false;   // the user has left the editor
    bool broken = false;  // ended by Ctrl-Break
    KeyWord key = 0;      // the last event's key code

    Area area = Area::Table;
    int current = 'A';
    int cursorX = 0;
    int cursorY = 0;
    View view;
    WindowLayout layout;
    int gridStep = 1;
    std::array<bool, 256> horizontalAux{};
    std::array<bool, 256> verticalAux{};
    SearchPosition search;
    Overlay overlay;

    // The character table pictures: their scale and the union of bounds of
    // the last full drawing.
    bool tableDrawn = false;
    font::GlyphBounds tableUnion;
    long double tableScale = 0;

    Menu tableMenu{{"File", "Copy", "Delete", "Blank"}};
    Menu fileMenu{{"Import", "Export", "Exit"}};
    Menu importMenu{{"PCAD4-EXE", "PCAD8-EXE", "PCAD8-FNT", "GLYPHER-FNT", "STROKY-GBR",
                     "PCGERBER-FNT", "Settings"}};
    Menu exportMenu{{"PCAD4-EXE", "PCAD8-EXE", "PCAD8-FNT", "GLYPHER-FNT", "STROKY-GBR",
                     "PCGERBER-FNT", "Settings"}};
    Menu settingsKindMenu{{"PCAD4-EXE", "PCAD8-EXE", "PCAD8-FNT", "GLYPHER-FNT", "STROKY-GBR"}};
    Menu windowMenu{{"Draw", "Add", "Move", "Delete", "Break", "Settings"}};
    Menu settingsMenu{{"Image", "Grid", "Width", "Auxiliary", "Borders", "Size"}};
    Menu imageMenu{{"Window", "Auto", "Completely"}};
    Menu auxMenu{{"Horizontal", "Vertical"}};
    Menu auxActionMenu{{"Add", "Delete", "Clear"}};
    Menu bordersMenu{{"One", "All"}};

    font::Glyph& glyph() { return font.glyphs[static_cast<std::size_t>(current)]; }

    // --- screen primitives and input (ui.cpp) ---
    KeyWord waitEvent();
    bool ended() const { return mouse.inputEnded(); }
    bool mouseIn(const Rect& r, int mode) const;
    void showStatus(bool hints, bool clearPrompt, std::string_view prompt, bool xy, bool name,
                    bool size, bool code);
    void prompt(std::string_view text) { showStatus(true, true, text, true, true, true, true); }
    void messageBox(std::string_view text, std::uint8_t colour);
    void error(std::string_view text) { messageBox(text, gfx::colour::LightRed); }
    bool askYesNo(std::string_view text);
    InputResult inputField(int column, int row, std::uint8_t colour, std::string& value,
                           std::size_t maxLength, bool digitsOnly);
    // A question on the prompt line in yellow, its field after it in white.
    InputResult askText(std::string_view promptText, std::string& value, std::size_t maxLength,
                        bool digitsOnly);
    // A question for digits over a number: the shown value as digits, the
    // answer as a whole number (none after Esc or for an empty field).
    NumberAnswer askValue(std::string_view promptText, long long shown, std::size_t maxLength = 3);
    MenuResult horizontalMenu(std::string_view title, Menu& menu);
    void hideMouse() { mouse.hide(); }
    void showMouse() { mouse.show(); }
    void confineToDrawingArea();

    // --- layout and drawing (view.cpp) ---
    // Character A in the table, the cursor at 0, no auxiliary lines, the
    // whole cell in view, everything drawn: at start and after a load.
    void startAfresh();
    void relayout();    // after start, load, size and view change
    void resetView();   // the whole cell
    void snapCursor();  // onto a grid node inside the view
    int gridOriginX() const { return gridOrigin(verticalAux, view.x0); }
    int gridOriginY() const { return gridOrigin(horizontalAux, view.y0); }
    // The first grid line at or after `base`: the grid runs through the first
    // auxiliary line of its direction (through 0 without one).
    int gridOrigin(const std::array<bool, 256>& aux, int base) const;
    int pixelX(int fx) const { return layout.window.left + (fx - view.x0) * layout.zoom; }
    int pixelY(int fy) const { return layout.window.bottom - (fy - view.y0) * layout.zoom; }
    // The grid node nearest to a screen point, inside the view.
    StrokePoint nodeAt(int px, int py) const;
    int nodeXAt(int px) const;
    int nodeYAt(int py) const;
    void drawScreen();  // everything
    void drawWindow();  // the edit window with frame and strips
    void drawGlyphStrokes(const font::Glyph& g, int originX, int originY, long double scale,
                          std::int32_t height, bool wide);
    void drawTable(bool forceAll);  // the character table by the redraw rule
    void drawTableCell(int code);
    void outlineCell(int code, std::uint8_t colour);
    void drawHints();
    void drawOverlay();  // exclusive-or: drawing twice removes it
    void hideOverlay();
    void showOverlay();
    void moveAnchors(std::vector<StrokePoint> anchors);
    void glyphChanged();  // modified, search reset, window and table redrawn

    // --- cursor (window_ops.cpp) ---
    // Moves the cursor by an arrow key or after the mouse; true when the
    // event was a cursor event.
    bool trackCursor(KeyWord k);
    bool waitForPlace();
    void setCursor(int x, int y);

    // --- table area (table_ops.cpp) ---
    void tableIdle(KeyWord k);
    bool moveCurrent(KeyWord k);  // arrows; true when handled
    void setCurrent(int code);
    int clickedCell() const;  // the cell under a left click, or -1
    int chooseCell();         // a cell chosen by click, Enter or Space; -1 on Esc
    void opCopy();
    void opDeleteCharacters();
    void opBlank();
    void opImport();
    void opExport();
    void opKindSettings(font::Direction direction);
    void opExit();

    // --- window area (window_ops.cpp) ---
    void windowIdle(KeyWord k);
    void opDraw();
    void opAdd();
    void opMove();
    void opDeletePoint();
    void opBreak();
    void opZoomWindow();
    void opSettings();
    void opGrid();
    void opWidth();
    void opAuxiliary();
    void opBorders();
    void opSize();
    void opAuto();
    bool dragStart();  // a drag of a line or border begins here
    // The next point (or segment) at the cursor after the one the last
    // search stopped at, in the order of the strokes.
    std::optional<PointRef> findAtCursor(Pick what);
    // Waits for Enter at a place where findAtCursor finds something; none
    // after Esc.
    std::optional<PointRef> pickAtCursor(Pick what);
    long double pickTolerance() const;
    void showDragPosition(bool vertical, int position);
    void idlePrompt();

    void loop();
};

// Appends the points to the stroke one by one; false when memory ran short
// (the points appended so far stay).
bool appendPoints(font::Stroke& stroke, std::span<const StrokePoint> points);

// Joins a drawn stroke into the strokes of a glyph: onto the first stroke
// that it meets end to end (rules a to d), else at the end of the list.
// False when memory ran short for a new stroke.
bool joinStroke(font::Glyph& glyph, font::Stroke drawn);

}  // namespace pcad::glypher::editor
