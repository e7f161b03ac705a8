// The graphic font editor of glypher: the character table and the edit
// window on the 640 x 480 graphics screen, driven by keyboard and mouse.
//
//   runGlyphEditor(run)            opens a window and edits run.font
//   runEditor(run, screen)         the same on a given screen (tests pass a
//                                  headless screen with a script of events)
//
// The editor ends when the user leaves it (F10, the [F10] hint or File,
// Exit), or when a scripted input runs out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fontlib/model.h"
#include "glypher/run.h"
#include "platform/graphics/screen.h"

namespace pcad::glypher::editor {

namespace gfx = platform::gfx;
using platform::KeyWord;

int runEditor(GlypherRun& run, gfx::GraphicsScreen& screen);

struct Rect {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The part of the cell shown in the edit window, in font units.
struct View {
    int x0 = 0;
    int y0 = 0;
    int width = 24;
    int height = 24;
    bool containsX(int x) const { return x >= x0 && x <= x0 + width; }
    bool containsY(int y) const { return y >= y0 && y <= y0 + height; }
    friend bool operator==(const View&, const View&) = default;
};

// Where the edit window and its surroundings lie on the screen.
struct WindowLayout {
    int zoom = 1;        // pixels per font unit
    int margin = 0;      // m: room for the visible width of the strokes
    Rect window;         // the view's nodes: left..left + width*zoom, top..top + height*zoom
    Rect frame;          // the window enlarged by m div 2 + 2
    Rect topStrip;       // marks of vertical auxiliary lines
    Rect rightStrip;     // marks of horizontal auxiliary lines
    Rect bottomStrip;    // marks of the borders
    Rect newVertical;    // square at the end of the top strip
    Rect newHorizontal;  // square at the end of the right strip
};

// Text rows of R = 16 pixels on the 480-line screen.
constexpr int kRowHeight = gfx::kCharHeight;
constexpr int kRows = (gfx::kMaxY + 1) / kRowHeight;  // 30
constexpr int kPromptRow = kRows - 1;
constexpr int kStatusRow = kRows;
constexpr int kTableTop = (kRows - 22) / 2;                  // T, the row of the column heads
constexpr int kDrawingBottom = gfx::kMaxY - 2 * kRowHeight;  // D = Y - 2R
constexpr int kTableX = 372;
constexpr int kTableY = kTableTop * kRowHeight;
constexpr int kEditWidth = 344;

WindowLayout computeLayout(const View& view);

// The screen rectangle of a character table cell (on its grid lines).
Rect tableCell(int code);

}  // namespace pcad::glypher::editor
