// Layout and drawing of the edit window and the character table.
#include <algorithm>
#include <cmath>

#include "common/cp866.h"
#include "common/rounding.h"
#include "fontlib/layout.h"
#include "glypher/editor/editor_state.h"

namespace pcad::glypher::editor {

namespace {

constexpr int kStrip = kRowHeight - 2;  // ruler strips and squares

std::uint8_t cellColour(bool current) {
    return current ? gfx::colour::LightRed : gfx::colour::LightGrey;
}

}  // namespace

// Finds the largest whole zoom at which the view, its margin and the ruler strips fit the drawing
// area, then places all the rectangles around the centred window. A width or height of zero is
// treated as 1.
WindowLayout computeLayout(const View& view) {
    const int w = std::max(1, view.width);
    const int h = std::max(1, view.height);
    auto fits = [&](int s) {
        const int m = font::percentOf(h * s, 20);
        // The frame stands margin / 2 + 2 pixels off on both sides, which is at most m + 4
        // together, and two row heights leave room for the strips. The margin comes from the
        // height in both directions.
        return w * s + m + 2 * kRowHeight + 4 <= kEditWidth &&
               h * s + m + 2 * kRowHeight + 4 <= kDrawingBottom;
    };
    int s = 1;
    // Counts down, so the first zoom that fits is the largest. If none from 2 up fits, the zoom
    // stays 1 even when the view is too big for the area.
    for (int t = kEditWidth; t >= 2; --t) {
        if (fits(t)) {
            s = t;
            break;
        }
    }
    WindowLayout l;
    l.zoom = s;
    l.margin = font::percentOf(h * s, 20);
    const int left = (kEditWidth - w * s) / 2 + 1;
    const int top = (kDrawingBottom - h * s) / 2 + 1;
    l.window = {left, top, left + w * s, top + h * s};
    // With a margin of 40 the frame lies 22 pixels outside the window on each side.
    const int e = l.margin / 2 + 2;
    l.frame = {left - e, top - e, l.window.right + e, l.window.bottom + e};
    const Rect& f = l.frame;
    l.topStrip = {f.left, f.top - kStrip, f.right, f.top - 1};
    l.rightStrip = {f.right + 1, f.top, f.right + kStrip, f.bottom};
    l.bottomStrip = {f.left, f.bottom + 1, f.right, f.bottom + kStrip};
    // The two squares fill the corners where the right strip meets the lines of the top and bottom
    // strips.
    l.newVertical = {f.right + 1, f.top - kStrip, f.right + kStrip, f.top - 1};
    l.newHorizontal = {f.right + 1, f.bottom + 1, f.right + kStrip, f.bottom + kStrip};
    return l;
}

// The high four bits of the code give the row and the low four the column: 'A' is 0x41, so row 4,
// column 1. The right and bottom edges are also the left and top edges of the next cells.
Rect tableCell(int code) {
    const int x = kTableX + 16 * (code & 15);
    const int y = kTableY + kRowHeight * (code >> 4);
    return {x, y, x + 16, y + kRowHeight};
}

void Editor::resetView() {
    view = View{0, 0, font.cellWidth, font.cellHeight};
}

// Brings the editor to its starting state for a new font. The auxiliary lines are cleared and the
// view is reset before relayout, because snapping the cursor uses both; drawing comes last, as it
// needs the finished layout.
void Editor::startAfresh() {
    current = 'A';
    cursorX = 0;
    cursorY = 0;
    area = Area::Table;
    horizontalAux.fill(false);
    verticalAux.fill(false);
    search = SearchPosition{};
    resetView();
    relayout();
    drawScreen();
}

// Has to follow a change of the view, so that the rectangles and the cursor agree with it again.
void Editor::relayout() {
    layout = computeLayout(view);
    snapCursor();
}

// Gives the first grid coordinate at or above base. The lowest auxiliary line fixes where the grid
// lies, or 0 if there is none. With a line at 12, a step of 5 and base 20, (12 - 20) % 5 is -3;
// adding 5 makes it 2, and the result is 22.
int Editor::gridOrigin(const std::array<bool, 256>& aux, int base) const {
    const auto first = std::find(aux.begin(), aux.end(), true);
    const int origin = first == aux.end() ? 0 : static_cast<int>(first - aux.begin());
    return base + ((origin - base) % gridStep + gridStep) % gridStep;
}

namespace {

// The grid node nearest to a font coordinate, kept inside lo..hi when a node
// lies there.
int nearestNode(long double f, int origin, int step, int lo, int hi) {
    // Halves round up, also for negative values, because of the floor. For f = 10, origin 2 and
    // step 5 this gives k = 2 and node 12; if hi is 11, the loop below steps back to 7.
    long double k = std::floor((f - origin) / step + 0.5L);
    int node = origin + static_cast<int>(k) * step;
    while (node > hi && node - step >= lo) {
        node -= step;
    }
    while (node < lo && node + step <= hi) {
        node += step;
    }
    // A step wider than the range can leave no node inside it. A node below lo is then replaced by
    // the origin, and one above hi stays.
    if (node < lo) {
        node = origin;
    }
    return node;
}

}  // namespace

// Converts a pixel to a font coordinate and snaps it. The division is done in long double to keep
// the fraction: 9 pixels right of the window edge at zoom 4 is 2.25 units.
int Editor::nodeXAt(int px) const {
    const long double f = view.x0 + static_cast<long double>(px - layout.window.left) / layout.zoom;
    return nearestNode(f, gridOriginX(), gridStep, view.x0, view.x0 + view.width);
}

// Measured from the bottom edge, since font coordinates grow upwards and pixels downwards.
int Editor::nodeYAt(int py) const {
    const long double f =
        view.y0 + static_cast<long double>(layout.window.bottom - py) / layout.zoom;
    return nearestNode(f, gridOriginY(), gridStep, view.y0, view.y0 + view.height);
}

// Points are stored as bytes, so a node at 256 would turn into 0 without the clamp.
StrokePoint Editor::nodeAt(int px, int py) const {
    return {static_cast<std::uint8_t>(std::clamp(nodeXAt(px), 0, 255)),
            static_cast<std::uint8_t>(std::clamp(nodeYAt(py), 0, 255))};
}

void Editor::snapCursor() {
    cursorX = std::clamp(
        nearestNode(cursorX, gridOriginX(), gridStep, view.x0, view.x0 + view.width), 0, 255);
    cursorY = std::clamp(
        nearestNode(cursorY, gridOriginY(), gridStep, view.y0, view.y0 + view.height), 0, 255);
}

// Draws one glyph with its origin at the given pixel, as a thin line or, when wide, at the line
// width of the run. Coordinates are relative to the viewport that the caller has set.
void Editor::drawGlyphStrokes(const font::Glyph& g, int originX, int originY, long double scale,
                              std::int32_t height, bool wide) {
    // The code is the glyph's place in the font's array, so g has to be an element of that array
    // and not a copy.
    const int code = static_cast<int>(&g - font.glyphs.data());
    font::TextRequest r;
    r.text = std::string(1, static_cast<char>(code));
    r.originX = originX;
    r.originY = originY;
    r.height = height;
    r.downwardY = true;
    r.deviceScale = scale;
    r.style.lineWidthPercent = run.lineWidthPercent;

    int w = 0;
    if (wide) {
        w = font::percentOf(font.capHeight * layout.zoom, run.lineWidthPercent);
    }
    // The radius is half of what lies beyond the centre pixel: a width of 5 gives 2, and 6 gives
    // 2.5, which rounds to the even 2.
    const int radius =
        w > 2 ? static_cast<int>(roundHalfEven(static_cast<long double>(w - 1) / 2)) : 0;
    fb.setColour(gfx::colour::Yellow);
    fb.setFillColour(gfx::colour::Yellow);
    fb.setLineStyle(gfx::kSolidLine);
    fb.setWriteMode(gfx::WriteMode::Copy);

    auto dot = [&](int x, int y) {
        if (w <= 1) {
            fb.putPixel(x, y, gfx::colour::Yellow);
        } else if (w == 2) {
            fb.bar(x, y, x + 1, y + 1);
        } else {
            fb.pieSlice(x, y, 0, 360, radius);
        }
    };
    auto segment = [&](int x1, int y1, int x2, int y2) {
        if (w <= 1) {
            fb.line(x1, y1, x2, y2);
        } else if (w == 2) {
            // Four lines shifted by a pixel make a stroke of width 2 in any direction.
            fb.line(x1, y1, x2, y2);
            fb.line(x1 + 1, y1, x2 + 1, y2);
            fb.line(x1 + 1, y1 + 1, x2 + 1, y2 + 1);
            fb.line(x1, y1 + 1, x2, y2 + 1);
        } else if (y1 == y2) {
            fb.bar(std::min(x1, x2), y1 - radius, std::max(x1, x2), y1 + radius);
        } else if (x1 == x2) {
            fb.bar(x1 - radius, std::min(y1, y2), x1 + radius, std::max(y1, y2));
        } else {
            const double dx = x2 - x1;
            const double dy = y2 - y1;
            const double len = std::sqrt(dx * dx + dy * dy);
            // (nx, ny) is at right angles to the segment and as long as the radius. For dx = 30,
            // dy = 40 and radius 5 it is (-4, 3), and adding and subtracting it gives the four
            // corners. The length cannot be zero, as segments with equal x or equal y were handled
            // above.
            const int nx = static_cast<int>(std::lround(-dy / len * radius));
            const int ny = static_cast<int>(std::lround(dx / len * radius));
            const gfx::Point quad[] = {
                {x1 + nx, y1 + ny}, {x2 + nx, y2 + ny}, {x2 - nx, y2 - ny}, {x1 - nx, y1 - ny}};
            fb.fillPolygon(quad);
        }
    };

    font::TextCursor c = font::beginText(font, r);
    int px = 0;
    int py = 0;
    for (font::OutputPoint p = font::nextPoint(c); p.kind != font::PointKind::End;
         p = font::nextPoint(c)) {
        switch (p.kind) {
            case font::PointKind::Dot:
                dot(p.x, p.y);
                break;
            case font::PointKind::First:
                // Wide strokes get a dot at the first point and at each following one, which
                // rounds the ends and fills the joints between segments.
                if (w > 1) {
                    dot(p.x, p.y);
                }
                break;
            default:
                segment(px, py, p.x, p.y);
                if (w > 1) {
                    dot(p.x, p.y);
                }
                break;
        }
        // Kept for the next segment. A first point draws no line, so separate strokes are not
        // joined.
        px = p.x;
        py = p.y;
    }
}

// Repaints the whole edit area from back to front: borders and auxiliary lines, grid and glyph,
// then the frame and squares. The overlay goes on last, because it is combined with the pixels
// already there.
void Editor::drawWindow() {
    const PointerHidden hidden(mouse);
    // The clearing below takes the overlay away with everything else. Erasing it again by XOR
    // later would draw it instead.
    overlay.drawn = false;
    const WindowLayout& l = layout;
    const Rect& win = l.window;
    fb.resetViewport();
    fb.setWriteMode(gfx::WriteMode::Copy);
    fb.setFillColour(0);
    fb.bar(0, 0, kEditWidth + 4, kDrawingBottom);

    // Borders of the current glyph, dashed, with their marks below the frame.
    fb.setLineStyle(gfx::kDashedLine);
    fb.setColour(gfx::colour::LightRed);
    fb.setFillColour(gfx::colour::LightRed);
    for (int x : {static_cast<int>(glyph().leftBorder), static_cast<int>(glyph().rightBorder)}) {
        if (view.containsX(x)) {
            fb.line(pixelX(x), win.top, pixelX(x), win.bottom);
            fb.bar(pixelX(x) - 1, l.bottomStrip.top + 2, pixelX(x) + 1, l.bottomStrip.bottom);
        }
    }
    // Auxiliary lines, dashed, with their marks in the top and right strips.
    fb.setColour(gfx::colour::LightGreen);
    fb.setFillColour(gfx::colour::LightGreen);
    for (int v = 0; v < 256; ++v) {
        if (horizontalAux[static_cast<std::size_t>(v)] && view.containsY(v)) {
            fb.line(win.left, pixelY(v), win.right, pixelY(v));
            fb.bar(l.rightStrip.left, pixelY(v) - 1, l.rightStrip.right - 2, pixelY(v) + 1);
        }
        if (verticalAux[static_cast<std::size_t>(v)] && view.containsX(v)) {
            fb.line(pixelX(v), win.top, pixelX(v), win.bottom);
            fb.bar(pixelX(v) - 1, l.topStrip.top + 2, pixelX(v) + 1, l.topStrip.bottom);
        }
    }
    fb.setLineStyle(gfx::kSolidLine);

    auto drawGrid = [&] {
        const int spacing = gridStep * l.zoom;
        // Keeps the dots at least 4 pixels apart. A spacing of 1 shows every fourth node, 2 and 3
        // every second, and from 4 on all are shown.
        const int every = spacing <= 2 ? (4 + spacing - 1) / spacing : spacing == 3 ? 2 : 1;
        const int step = gridStep * every;
        const int originY = gridOriginY();
        for (int gx = gridOriginX(); gx <= view.x0 + view.width; gx += step) {
            for (int gy = originY; gy <= view.y0 + view.height; gy += step) {
                fb.putPixel(pixelX(gx), pixelY(gy), gfx::colour::Cyan);
            }
        }
    };
    auto drawGlyph = [&] {
        // The viewport clips strokes that leave the frame. Its corner becomes the zero point,
        // hence the subtraction of the frame position in ox and oy.
        fb.setViewport(l.frame.left + 1, l.frame.top + 1, l.frame.right - 1, l.frame.bottom - 1,
                       true);
        const int ox = win.left - view.x0 * l.zoom - (l.frame.left + 1);
        // The sign of y0 is the reverse of that of x0, because a higher view moves the glyph down
        // on the screen.
        const int oy = win.bottom + view.y0 * l.zoom - (l.frame.top + 1);
        drawGlyphStrokes(glyph(), ox, oy, l.zoom, font.cellHeight, true);
        fb.resetViewport();
    };
    // Thin lines go over the grid so that dots do not break them; wide strokes would hide the
    // nodes, so there the grid goes on top.
    if (run.lineWidthPercent == 0) {
        drawGrid();
        drawGlyph();
    } else {
        drawGlyph();
        drawGrid();
    }

    fb.setColour(gfx::colour::LightGrey);
    fb.rectangle(l.frame.left, l.frame.top, l.frame.right, l.frame.bottom);
    fb.setColour(gfx::colour::LightGreen);
    fb.setFillColour(gfx::colour::LightGreen);
    for (const Rect& sq : {l.newVertical, l.newHorizontal}) {
        fb.rectangle(sq.left, sq.top, sq.right, sq.bottom);
    }
    const int vMid = (l.newVertical.left + l.newVertical.right) / 2;
    fb.bar(vMid, l.newVertical.top + 3, vMid + 1, l.newVertical.bottom - 3);
    const int hMid = (l.newHorizontal.top + l.newHorizontal.bottom) / 2;
    fb.bar(l.newHorizontal.left + 3, hMid, l.newHorizontal.right - 3, hMid + 1);

    if (area == Area::Window) {
        overlay.cross = true;
        showOverlay();
    }
}

// Draws in XOR mode, so a second call with the same overlay data restores the picture. It
// therefore uses the cursor position saved in the overlay and not the live one, which may have
// moved since.
void Editor::drawOverlay() {
    fb.resetViewport();
    fb.setWriteMode(gfx::WriteMode::Xor);
    fb.setLineStyle(gfx::kSolidLine);
    fb.setColour(gfx::colour::White);
    const int cx = pixelX(overlay.cursorX);
    const int cy = pixelY(overlay.cursorY);
    if (overlay.cross) {
        fb.line(cx - 6, cy, cx + 6, cy);
        // The upright is drawn in two halves that skip the centre. The horizontal line has already
        // inverted that pixel, and a second XOR would undo it.
        fb.line(cx, cy - 6, cx, cy - 1);
        fb.line(cx, cy + 1, cx, cy + 6);
    }
    for (const StrokePoint& a : overlay.anchors) {
        fb.line(pixelX(a.x), pixelY(a.y), cx, cy);
    }
    if (overlay.rectangle) {
        fb.rectangle(pixelX(overlay.corner.x), pixelY(overlay.corner.y), cx, cy);
    }
    fb.setWriteMode(gfx::WriteMode::Copy);
}

// Call this before changing the anchors, the rectangle or the view while the overlay is visible;
// with other data the XOR would miss the old lines and leave them behind.
void Editor::hideOverlay() {
    if (overlay.drawn) {
        drawOverlay();
        overlay.drawn = false;
    }
}

// Saves the cursor position for the later erasing, then draws. While the overlay is visible a call
// does nothing, so moving it takes hideOverlay first.
void Editor::showOverlay() {
    if (!overlay.drawn) {
        overlay.cursorX = cursorX;
        overlay.cursorY = cursorY;
        drawOverlay();
        overlay.drawn = true;
    }
}

void Editor::outlineCell(int code, std::uint8_t colour) {
    const Rect c = tableCell(code);
    fb.resetViewport();
    fb.setWriteMode(gfx::WriteMode::Copy);
    fb.setLineStyle(gfx::kSolidLine);
    fb.setColour(colour);
    fb.rectangle(c.left, c.top, c.right, c.bottom);
}

// Clears just the inside of the cell and leaves its outline. A glyph without points ends up as an
// empty cell.
void Editor::drawTableCell(int code) {
    const Rect c = tableCell(code);
    fb.resetViewport();
    fb.setFillColour(0);
    fb.bar(c.left + 1, c.top + 1, c.right - 1, c.bottom - 1);
    const font::Glyph& g = font.glyphs[static_cast<std::size_t>(code)];
    if (!font::hasPoints(g)) {
        return;
    }
    // The pictures share one scale; the union's lowest point sits at the
    // bottom of the picture, its leftmost at the left.
    const int pictureTop = c.top + 1 + (kRowHeight - 2 - (kRowHeight - 4)) / 2;
    const int pictureBottom = pictureTop + kRowHeight - 4;
    fb.setViewport(c.left + 1, c.top + 1, c.right - 1, c.bottom - 1, true);
    // Puts the leftmost point of the font at column 1 of the viewport. With minX = 10 and scale
    // 0.5, ox is -4 and that point lands on 5 - 4 = 1.
    const int ox = 1 - static_cast<int>(roundHalfEven(tableUnion.minX * tableScale));
    const int oy =
        pictureBottom - (c.top + 1) + static_cast<int>(roundHalfEven(tableUnion.minY * tableScale));
    drawGlyphStrokes(g, ox, oy, tableScale, font.cellHeight, false);
    fb.resetViewport();
}

// Draws the table, or just the current cell when the common bounds and scale have not changed.
// That short way relies on the change being in the current character.
void Editor::drawTable(bool forceAll) {
    const PointerHidden hidden(mouse);
    const std::optional<font::GlyphBounds> bounds = font::fontBounds(font);
    // A font without bounds gets default ones, and the max below keeps the divisor at 1 or more
    // for an empty or flat font.
    const font::GlyphBounds u = bounds.value_or(font::GlyphBounds{});
    const long double scale =
        static_cast<long double>(kRowHeight - 4) / std::max<std::int32_t>(1, u.maxY - u.minY);
    // If an edit moves the lowest or leftmost point of the font or changes its height, all the
    // pictures shift or change size, so the whole table has to be drawn again.
    if (!forceAll && tableDrawn && u == tableUnion && scale == tableScale) {
        drawTableCell(current);
        outlineCell(current, cellColour(true));
    } else {
        tableUnion = u;
        tableScale = scale;
        tableDrawn = true;
        fb.resetViewport();
        fb.setFillColour(0);
        fb.bar(kTableX - 24, kTableY - kRowHeight, gfx::kMaxX, kTableY + 16 * kRowHeight + 1);
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (int i = 0; i < 16; ++i) {
            screen.text(48 + 2 * i, kTableTop, std::string(1, kHex[i]), gfx::colour::LightGrey);
            screen.text(45, kTableTop + 1 + i, std::string(1, kHex[i]) + "x",
                        gfx::colour::LightGrey);
        }
        fb.setColour(gfx::colour::LightGrey);
        fb.setLineStyle(gfx::kSolidLine);
        fb.setWriteMode(gfx::WriteMode::Copy);
        for (int i = 0; i <= 16; ++i) {
            fb.line(kTableX + 16 * i, kTableY, kTableX + 16 * i, kTableY + 16 * kRowHeight);
            fb.line(kTableX, kTableY + kRowHeight * i, kTableX + 256, kTableY + kRowHeight * i);
        }
        for (int code = 0; code < 256; ++code) {
            drawTableCell(code);
        }
        // Comes after the grid and the cells so that the grey lines do not cover the red outline.
        outlineCell(current, cellColour(true));
    }
}

// The screen is wiped first, so the table must be drawn in full even if its bounds are unchanged.
void Editor::drawScreen() {
    const PointerHidden hidden(mouse);
    fb.clear();
    drawTable(true);
    drawWindow();
    drawHints();
    idlePrompt();
}

// To be called after an edit of the current glyph. It marks the font as modified, drops the search
// position and redraws the window and the table; an edit of another character could leave its
// table cell out of date.
void Editor::glyphChanged() {
    font.modified = true;
    search = SearchPosition{};
    hideOverlay();
    drawWindow();
    drawTable(false);
}

}  // namespace pcad::glypher::editor
