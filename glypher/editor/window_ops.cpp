// The window area: the cursor, Draw, Add, Move, Delete, Break, the zoom
// window, the settings of the view and the mouse drags of auxiliary lines
// and borders.
#include <algorithm>
#include <span>

#include "common/cp866.h"
#include "glypher/editor/editor_state.h"

namespace pcad::glypher::editor {

namespace key = platform::key;

namespace {

// Edits the strokes of the current glyph, and the view, grid and marks around it, from keys and
// the mouse. windowIdle takes an event and either moves the cursor, starts a mouse drag or opens
// the menu that runs an operation. The stroke operations run loops of their own on waitForPlace,
// where trackCursor moves the cursor until Enter or Esc; pickAtCursor adds a search for what lies
// under it. They share the cursor, the overlay of rubber lines and the search place. An edit
// clears the overlay's anchors before glyphChanged, and a new view needs relayout before
// drawWindow.
constexpr std::string_view kNoMemory = "Not enough of memory!"_cp866;

// Inserts a point at a place of the stroke; false when memory is short.
bool insertPoint(font::Stroke& s, std::size_t at, StrokePoint p) {
    // The append comes first because it is the step that can fail; the rotation after it needs no
    // memory. The iterators are taken afterwards, since growing the vector may move its points.
    if (!font::appendPoint(s, p)) {
        return false;
    }
    // Carries the new last point back to its place and shifts the others by one, keeping their
    // order: with a, b, c and at = 1, the vector a, b, c, p becomes a, p, b, c.
    std::rotate(s.points.begin() + static_cast<std::ptrdiff_t>(at), s.points.end() - 1,
                s.points.end());
    return true;
}

std::string number(long v) {
    return std::to_string(v);
}

}  // namespace

// Stops at the first point that can't be added and leaves the earlier ones in the stroke, so a
// caller that gets false has to drop the stroke. The span must not view the stroke itself, whose
// storage may move as it grows.
bool appendPoints(font::Stroke& stroke, std::span<const StrokePoint> points) {
    for (const StrokePoint p : points) {
        if (!font::appendPoint(stroke, p)) {
            return false;
        }
    }
    return true;
}

// Joins the drawn stroke to the first stroke that shares an end point with it, or else appends it
// as a new one. Only one join is made: if the other end also touches a stroke, those two stay
// separate. An empty stroke counts as success and changes nothing.
bool joinStroke(font::Glyph& glyph, font::Stroke drawn) {
    auto& pts = drawn.points;
    if (pts.empty()) {
        return true;
    }
    bool anyPoints = false;
    if (glyph.strokes) {
        for (font::Stroke& s : *glyph.strokes) {
            // Skipped before front() and back(), which need at least one point.
            if (s.points.empty()) {
                continue;
            }
            anyPoints = true;
            const StrokePoint sFirst = s.points.front();
            const StrokePoint sLast = s.points.back();
            std::vector<StrokePoint> joined;
            if (pts.back() == sFirst) {  // (a) the new stroke, then S
                joined = pts;
                // The shared point is kept once, hence the + 1: a drawn X, Y, A and a stroke A, B,
                // C give X, Y, A, B, C. The other three cases skip it in the same way.
                joined.insert(joined.end(), s.points.begin() + 1, s.points.end());
            } else if (pts.front() == sFirst) {  // (b) the new stroke reversed, then S
                joined.assign(pts.rbegin(), pts.rend());
                joined.insert(joined.end(), s.points.begin() + 1, s.points.end());
            } else if (sLast == pts.front()) {  // (c) S, then the new stroke
                joined = s.points;
                joined.insert(joined.end(), pts.begin() + 1, pts.end());
            } else if (sLast == pts.back()) {  // (d) S, then the new stroke reversed
                joined = s.points;
                joined.insert(joined.end(), pts.rbegin() + 1, pts.rend());
            } else {
                continue;
            }
            // Assigned only after the joined copy is complete, since the cases above read s.points
            // while building it.
            s.points = std::move(joined);
            return true;
        }
    }
    if (!anyPoints && glyph.strokes) {
        glyph.strokes->clear();  // strokes without points give way to the new one
    }
    font::Stroke* s = font::appendStroke(glyph);
    if (s == nullptr) {
        return false;
    }
    s->points = std::move(pts);
    return true;
}

// The reach of a segment pick follows the line width set in opWidth, so wider lines can be picked
// from further off. Point picks don't use it; they need the exact coordinates.
long double Editor::pickTolerance() const {
    return font::percentOf(font.capHeight, run.lineWidthPercent);
}

// An unchanged position returns at once, so small mouse movements inside one grid node cause no
// redraw. Otherwise the overlay is taken off, the coordinates change, and it is shown again only
// while the window area is active.
void Editor::setCursor(int x, int y) {
    if (x == cursorX && y == cursorY) {
        return;
    }
    const PointerHidden hidden(mouse);
    hideOverlay();
    cursorX = x;
    cursorY = y;
    if (area == Area::Window) {
        showOverlay();
    }
    showStatus(false, false, "", true, false, false, false);
}

// Returns true when the event was a cursor movement, even if the cursor stayed where it was, and
// false for other keys, which the caller then handles. Up adds to y, so glyph coordinates grow
// upwards.
bool Editor::trackCursor(KeyWord k) {
    int dx = 0;
    int dy = 0;
    if (k == key::Left) {
        dx = -gridStep;
    } else if (k == key::Right) {
        dx = gridStep;
    } else if (k == key::Up) {
        dy = gridStep;
    } else if (k == key::Down) {
        dy = -gridStep;
    } else if (k == 0) {
        // A pointer outside the frame leaves the cursor alone, but the event still counts as
        // handled.
        if (!layout.frame.contains(mouse.x(), mouse.y())) {
            return true;
        }
        const StrokePoint n = nodeAt(mouse.x(), mouse.y());
        setCursor(n.x, n.y);
        return true;
    } else {
        return false;
    }
    const int x = cursorX + dx;
    const int y = cursorY + dy;
    // The cursor never leaves the view.
    if (view.containsX(x) && view.containsY(y) && x <= 255 && y <= 255) {
        // A step that would leave the view is dropped whole, not shortened to the edge: at x = 98
        // with a step of 5 and a view ending at 100, Right does nothing.
        setCursor(x, y);
        // The pointer goes along with a key step. Otherwise the next mouse event would put the
        // cursor back at the node under the old pointer position.
        mouse.setPosition(pixelX(cursorX), pixelY(cursorY));
    }
    return true;
}

namespace {

StrokePoint pointOf(int x, int y) {
    return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)};
}

}  // namespace

// Lists the candidates in stroke order and tests them in a ring that starts just after the last
// hit. Repeated picks at one place thus step through points or segments lying on top of each
// other, and the last hit is tried again at the end.
std::optional<PointRef> Editor::findAtCursor(Pick what) {
    const font::Glyph& g = glyph();
    if (!g.strokes) {
        return std::nullopt;
    }
    // A segment is named by its first point: a stroke's last point starts none.
    const std::size_t after = what == Pick::Segment ? 1 : 0;
    std::vector<PointRef> all;
    std::size_t start = 0;
    for (std::size_t s = 0; s < g.strokes->size(); ++s) {
        // Adding to p rather than subtracting from size() keeps an empty stroke from wrapping the
        // unsigned count.
        for (std::size_t p = 0; p + after < (*g.strokes)[s].points.size(); ++p) {
            if (!search.reset && s == search.stroke && p == search.point) {
                // With five candidates and the last hit at index 2, start is 3 and the order is 3,
                // 4, 0, 1, 2. If the last hit is no longer in the list, start stays 0.
                start = all.size() + 1;
            }
            all.push_back({s, p});
        }
    }
    const StrokePoint c = pointOf(cursorX, cursorY);
    const long double tolerance = pickTolerance();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const PointRef r = all[(start + i) % all.size()];
        const auto& pts = (*g.strokes)[r.stroke].points;
        const bool hit = what == Pick::Segment
                             ? font::onSegment(c, pts[r.point], pts[r.point + 1], tolerance)
                             : pts[r.point].x == cursorX && pts[r.point].y == cursorY;
        if (hit) {
            // Remembered for the next call, which continues after this place.
            search = {false, r.stroke, r.point};
            return r;
        }
    }
    return std::nullopt;
}

// Enter where nothing lies simply waits for another place; only a hit or Esc ends the loop. A
// Segment hit always has a following point, so callers may read point + 1.
std::optional<PointRef> Editor::pickAtCursor(Pick what) {
    for (;;) {
        if (!waitForPlace()) {
            return std::nullopt;
        }
        if (std::optional<PointRef> hit = findAtCursor(what)) {
            return hit;
        }
    }
}

// The rubber lines start anew from other anchors.
void Editor::moveAnchors(std::vector<StrokePoint> anchors) {
    hideOverlay();
    overlay.anchors = std::move(anchors);
    showOverlay();
}

// Waits for Enter at a place: keys and the mouse move the cursor meanwhile.
// False when Esc ends the operation.
bool Editor::waitForPlace() {
    for (;;) {
        const KeyWord k = waitEvent();
        if (k == key::Esc) {
            return false;
        }
        if (!trackCursor(k) && k == key::Enter) {
            return true;
        }
    }
}

// Collects points until Esc, which ends the drawing but doesn't discard it: what has been placed
// is then joined to the glyph. Running out of memory ends it the same way, with the message shown
// after the redraw.
void Editor::opDraw() {
    prompt("Drawing. First point?"_cp866);
    font::Stroke drawn;
    bool shortOfMemory = false;
    for (;;) {
        if (!waitForPlace()) {
            break;
        }
        const StrokePoint at = pointOf(cursorX, cursorY);
        // A second Enter at the same place is ignored, so the drawing gets no segment of zero
        // length.
        if (!drawn.points.empty() && drawn.points.back() == at) {
            continue;
        }
        if (!font::appendPoint(drawn, at)) {
            shortOfMemory = true;
            break;
        }
        hideOverlay();
        if (drawn.points.size() == 1) {
            prompt("Drawing. Next point?"_cp866);
        } else {
            // The segment just placed stays on the picture.
            const StrokePoint from = drawn.points[drawn.points.size() - 2];
            fb.resetViewport();
            fb.setWriteMode(gfx::WriteMode::Copy);
            fb.setLineStyle(gfx::kSolidLine);
            fb.setColour(gfx::colour::Yellow);
            fb.line(pixelX(from.x), pixelY(from.y), pixelX(at.x), pixelY(at.y));
        }
        // The rubber line now starts from the point just placed.
        overlay.anchors = {at};
        showOverlay();
    }
    hideOverlay();
    overlay.anchors.clear();
    if (!drawn.points.empty()) {
        // The glyph is touched only here, once the whole stroke is known; until then the new
        // segments exist just in drawn and on the screen.
        if (!joinStroke(glyph(), std::move(drawn))) {
            shortOfMemory = true;
        }
        glyphChanged();
    } else {
        showOverlay();
    }
    if (shortOfMemory) {
        error(kNoMemory);
    }
}

// Inserts points into a picked segment, one after another. With P0, P1, P2 and the first segment
// picked, adding A and then B gives P0, A, B, P1, P2.
void Editor::opAdd() {
    prompt("Addition. Where to add?"_cp866);
    const std::optional<PointRef> seg = pickAtCursor(Pick::Segment);
    if (!seg) {
        return;
    }
    // This reference stays valid through the loop because only the points of the stroke grow, not
    // the list of strokes.
    font::Stroke& s = (*glyph().strokes)[seg->stroke];
    std::size_t last = seg->point;  // the point after which the next one goes
    moveAnchors({s.points[last], s.points[last + 1]});
    prompt("Drawing. Next point?"_cp866);
    bool changed = false;
    bool shortOfMemory = false;
    for (;;) {
        if (!waitForPlace()) {
            break;
        }
        const StrokePoint at = pointOf(cursorX, cursorY);
        if (s.points[last] == at) {
            continue;
        }
        if (!insertPoint(s, last + 1, at)) {
            shortOfMemory = true;
            break;
        }
        // The inserted point becomes the one to continue from, while last + 1 remains the second
        // point of the segment first picked. The rubber lines therefore run from the newest point
        // and from that fixed end.
        ++last;
        changed = true;
        moveAnchors({s.points[last], s.points[last + 1]});
    }
    hideOverlay();
    overlay.anchors.clear();
    if (changed) {
        glyphChanged();
    } else {
        showOverlay();
    }
    if (shortOfMemory) {
        error(kNoMemory);
    }
}

namespace {

// The neighbours of a point in its stroke.
std::vector<StrokePoint> neighbours(const font::Stroke& s, std::size_t p) {
    std::vector<StrokePoint> n;
    if (p > 0) {
        n.push_back(s.points[p - 1]);
    }
    if (p + 1 < s.points.size()) {
        n.push_back(s.points[p + 1]);
    }
    return n;
}

}  // namespace

// Works in two phases in one loop: without a hit, Enter picks a point; with one, Enter elsewhere
// moves it and ends the operation. Esc in either phase leaves the glyph unchanged.
void Editor::opMove() {
    prompt("Move of a point. With what?"_cp866);
    std::optional<PointRef> hit;
    for (;;) {
        if (!waitForPlace()) {
            hideOverlay();
            overlay.anchors.clear();
            showOverlay();
            return;
        }
        const StrokePoint at = pointOf(cursorX, cursorY);
        if (hit) {
            font::Stroke& s = (*glyph().strokes)[hit->stroke];
            if (s.points[hit->point] != at) {
                // Move it; onto a neighbour the two become one.
                s.points[hit->point] = at;
                // Moving B of A, B, C onto A erases index 1, and moving it onto C erases index 2;
                // both leave A, C. Without this the stroke would keep a segment of zero length.
                if (hit->point > 0 && s.points[hit->point - 1] == at) {
                    s.points.erase(s.points.begin() + static_cast<std::ptrdiff_t>(hit->point));
                } else if (hit->point + 1 < s.points.size() && s.points[hit->point + 1] == at) {
                    s.points.erase(s.points.begin() + static_cast<std::ptrdiff_t>(hit->point) + 1);
                }
                hideOverlay();
                overlay.anchors.clear();
                glyphChanged();
                return;
            }
            // Enter on the picked point itself picks the next one there.
        }
        const std::optional<PointRef> found = findAtCursor(Pick::Point);
        if (!found) {
            continue;
        }
        hit = found;
        // The rubber lines run from the neighbours to the cursor and so preview the two segments
        // as they would be after the move.
        moveAnchors(neighbours((*glyph().strokes)[hit->stroke], hit->point));
        prompt("Move of a point. Where?"_cp866);
    }
}

// Removing an inner point leaves its neighbours joined by one segment. After a "no" the loop goes
// on, and since the search place has advanced, Enter at the same spot offers the next point lying
// there.
void Editor::opDeletePoint() {
    prompt("Delete of a point. With what?"_cp866);
    for (;;) {
        const std::optional<PointRef> hit = pickAtCursor(Pick::Point);
        if (!hit) {
            return;
        }
        // The point and its two segments, shown as rubber lines to the cursor on it.
        moveAnchors(neighbours((*glyph().strokes)[hit->stroke], hit->point));
        const bool yes = askYesNo("Delete"_cp866);
        hideOverlay();
        overlay.anchors.clear();
        if (yes) {
            auto& strokes = *glyph().strokes;
            auto& pts = strokes[hit->stroke].points;
            pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(hit->point));
            // A stroke that has lost its last point is removed from the list, so no empty stroke
            // is left behind.
            if (pts.empty()) {
                strokes.erase(strokes.begin() + static_cast<std::ptrdiff_t>(hit->stroke));
            }
            glyphChanged();
            return;
        }
        drawWindow();
        prompt("Delete of a point. With what?"_cp866);
    }
}

// Removes one segment and splits its stroke in two. With five points and the second segment
// picked, points 0 and 1 stay in place and points 2 to 4 become a new stroke; a side left with one
// point is dropped.
void Editor::opBreak() {
    prompt("Break. What segment?"_cp866);
    for (;;) {
        const std::optional<PointRef> hit = pickAtCursor(Pick::Segment);
        if (!hit) {
            return;
        }
        auto& strokes = *glyph().strokes;
        {
            const auto& pts = strokes[hit->stroke].points;
            // The segment, shown by exclusive-or.
            hideOverlay();
            fb.resetViewport();
            fb.setWriteMode(gfx::WriteMode::Xor);
            fb.setLineStyle(gfx::kSolidLine);
            fb.setColour(gfx::colour::White);
            fb.line(pixelX(pts[hit->point].x), pixelY(pts[hit->point].y),
                    pixelX(pts[hit->point + 1].x), pixelY(pts[hit->point + 1].y));
            fb.setWriteMode(gfx::WriteMode::Copy);
        }
        if (!askYesNo("Delete"_cp866)) {
            // The full redraw removes the exclusive-or line, so it needs no second drawing.
            drawWindow();
            prompt("Break. What segment?"_cp866);
            continue;
        }
        const std::size_t si = hit->stroke;
        const std::size_t cut = hit->point;
        const std::vector<StrokePoint>& pts = strokes[si].points;
        // The part from the segment's second point on goes to the front of
        // the list, unless it would keep a single point.
        const std::size_t restSize = pts.size() - cut - 1;
        bool shortOfMemory = false;
        std::optional<font::Stroke> rest;
        if (restSize >= 2) {
            font::Glyph scratch;
            font::Stroke* s = font::appendStroke(scratch);
            // The rest is copied while the glyph is still whole, so that a shortage of memory can
            // return with nothing changed.
            shortOfMemory = s == nullptr || !appendPoints(*s, std::span(pts).subspan(cut + 1));
            if (!shortOfMemory) {
                rest = std::move(*s);
            }
        }
        if (shortOfMemory) {
            drawWindow();
            error(kNoMemory);
            return;
        }
        // The front part holds cut + 1 points. For the first segment that is a single point, so
        // the stroke goes altogether; a stroke of two points leaves nothing at all.
        if (cut + 1 >= 2) {
            strokes[si].points.resize(cut + 1);
        } else {
            strokes.erase(strokes.begin() + static_cast<std::ptrdiff_t>(si));
        }
        if (rest) {
            // Must follow the shortening above: inserting at the front shifts the other strokes by
            // one, and si would then name the wrong one.
            strokes.insert(strokes.begin(), std::move(*rest));
        }
        glyphChanged();
        return;
    }
}

void Editor::opZoomWindow() {
    prompt("First point?"_cp866);
    std::optional<StrokePoint> first;
    for (;;) {
        if (!waitForPlace()) {
            break;
        }
        const StrokePoint at = pointOf(cursorX, cursorY);
        if (!first) {
            first = at;
            hideOverlay();
            overlay.rectangle = true;
            overlay.corner = at;
            showOverlay();
            prompt("Second point?"_cp866);
            continue;
        }
        // Corners sharing an x or y would give a view without width or height, so such an Enter is
        // ignored and the second point is still awaited.
        if (at.x == first->x || at.y == first->y) {
            continue;
        }
        hideOverlay();
        overlay.rectangle = false;
        // The corners may come in any order: (40, 10) and (20, 60) give x0 = 20, y0 = 10, width 20
        // and height 50. Esc before this point keeps the old view.
        view.x0 = std::min(at.x, first->x);
        view.y0 = std::min(at.y, first->y);
        view.width = std::abs(at.x - first->x);
        view.height = std::abs(at.y - first->y);
        relayout();
        drawWindow();
        return;
    }
    hideOverlay();
    overlay.rectangle = false;
    showOverlay();
}

// Fits the view to the bounds of the whole font, not just the current glyph. With no bounds, or
// bounds flat in either direction, the view stays as it is.
void Editor::opAuto() {
    const std::optional<font::GlyphBounds> bounds = font::fontBounds(font);
    const bool any = bounds.has_value();
    const font::GlyphBounds u = bounds.value_or(font::GlyphBounds{});
    if (!any || u.maxX == u.minX || u.maxY == u.minY) {
        return;
    }
    view = View{u.minX, u.minY, u.maxX - u.minX, u.maxY - u.minY};
    // The cursor goes to the lower left corner, since its old place may lie outside the new view.
    cursorX = view.x0;
    cursorY = view.y0;
    hideOverlay();
    relayout();
    drawWindow();
}

void Editor::opGrid() {
    const int range = std::min(font.cellWidth, font.cellHeight) / 2;
    const NumberAnswer a =
        askValue(cat("Step of a grid (1-"_cp866, number(range), ")? "_cp866), gridStep);
    if (a.value && *a.value >= 1 && *a.value <= font.cellWidth) {
        gridStep = static_cast<int>(*a.value);
        hideOverlay();
        relayout();
        drawWindow();
    }
}

void Editor::opWidth() {
    const NumberAnswer a =
        askValue(cat("Line width in % from height (0-"_cp866, "20"_cp866, ")? "_cp866),
                 run.lineWidthPercent);
    if (a.value && *a.value <= kMaxLineWidthPercent) {
        // This also changes how near the cursor must be to pick a segment, through pickTolerance.
        run.lineWidthPercent = static_cast<std::uint8_t>(*a.value);
        hideOverlay();
        drawWindow();
    }
}

void Editor::opAuxiliary() {
    const MenuResult d = horizontalMenu("Auxiliary"_cp866, auxMenu);
    if (!d.accepted()) {
        return;
    }
    const bool horizontal = d.index == 0;
    const MenuResult a =
        horizontalMenu(auxMenu.items[static_cast<std::size_t>(d.index)], auxActionMenu);
    if (!a.accepted()) {
        return;
    }
    auto& marks = horizontal ? horizontalAux : verticalAux;
    if (a.index == 2) {
        marks.fill(false);
        hideOverlay();
        relayout();
        drawWindow();
        return;
    }
    const bool add = a.index == 0;
    const std::string question = cat(
        horizontal ? "Position horizontal auxiliary"_cp866 : "Position vertical auxiliary"_cp866,
        " (0-"_cp866, number(horizontal ? font.cellHeight : font.cellWidth), ")? "_cp866);
    for (;;) {
        // The question comes back after each answer until it is cancelled, so several lines can be
        // set in one go. The cursor position is offered as the default.
        const NumberAnswer n = askValue(question, horizontal ? cursorY : cursorX);
        if (n.cancelled) {
            return;
        }
        if (n.value && *n.value <= 255) {
            // One assignment serves both actions, as add is true for setting a line and false for
            // removing it. The limit of 255 keeps the index inside the 256 marks.
            marks[static_cast<std::size_t>(*n.value)] = add;
            hideOverlay();
            relayout();
            drawWindow();
        }
    }
}

void Editor::opBorders() {
    const MenuResult m = horizontalMenu("Borders"_cp866, bordersMenu);
    if (!m.accepted()) {
        return;
    }
    font::Glyph& g = glyph();
    // A copy to compare with at the end, so that re-entering the same values doesn't mark the font
    // as modified.
    const font::Glyph before = g;
    const std::string range = cat(" (0-"_cp866, number(font.cellWidth), ")? "_cp866);
    const NumberAnswer l = askValue(cat("Left border"_cp866, range), g.leftBorder);
    if (l.value && *l.value <= font.cellWidth) {
        g.leftBorder = static_cast<std::uint8_t>(*l.value);
    }
    if (!l.cancelled) {
        const NumberAnswer r = askValue(cat("Right border"_cp866, range), g.rightBorder);
        if (r.value && *r.value <= font.cellWidth) {
            g.rightBorder = static_cast<std::uint8_t>(*r.value);
        }
    }
    // Borders given the wrong way round are exchanged: 60 and 20 become 20 and 60, so left never
    // ends up beyond right.
    if (g.leftBorder > g.rightBorder) {
        std::swap(g.leftBorder, g.rightBorder);
    }
    bool changed = g.leftBorder != before.leftBorder || g.rightBorder != before.rightBorder;
    if (m.index == 1) {
        for (font::Glyph& other : font.glyphs) {
            // Compared before the assignments below, which would otherwise hide the difference.
            changed =
                changed || other.leftBorder != g.leftBorder || other.rightBorder != g.rightBorder;
            other.leftBorder = g.leftBorder;
            other.rightBorder = g.rightBorder;
        }
    }
    if (changed) {
        font.modified = true;
    }
    hideOverlay();
    drawWindow();
}

// Changes the cell and brings whatever depends on it back inside. Cancelling the width skips the
// question about the height, but the view is reset and the screen redrawn in either case.
void Editor::opSize() {
    constexpr std::string_view range = " (1-255)? "_cp866;
    const std::uint8_t oldWidth = font.cellWidth;
    const std::uint8_t oldHeight = font.cellHeight;
    const NumberAnswer w = askValue(cat("Font size on a horizontal"_cp866, range), font.cellWidth);
    if (w.value && *w.value >= 1 && *w.value <= 255) {
        font.cellWidth = static_cast<std::uint8_t>(*w.value);
        for (font::Glyph& g : font.glyphs) {
            // Going from width 100 to 60, borders 70 and 90 become 0 and 60, while 10 and 90
            // become 10 and 60.
            if (g.leftBorder > font.cellWidth) {
                g.leftBorder = 0;
            }
            if (g.rightBorder > font.cellWidth) {
                g.rightBorder = font.cellWidth;
            }
        }
        // A line exactly on the cell edge survives. The counter is an int because an 8-bit one
        // could never reach 256 and end the loop.
        for (int x = font.cellWidth + 1; x < 256; ++x) {
            verticalAux[static_cast<std::size_t>(x)] = false;
        }
    }
    if (!w.cancelled) {
        const NumberAnswer h =
            askValue(cat("Font size on a vertical"_cp866, range), font.cellHeight);
        if (h.value && *h.value >= 1 && *h.value <= 255) {
            font.cellHeight = static_cast<std::uint8_t>(*h.value);
            for (int y = font.cellHeight + 1; y < 256; ++y) {
                horizontalAux[static_cast<std::size_t>(y)] = false;
            }
        }
    }
    // The cell size is written with the font: a change of it is a change to save.
    if (font.cellWidth != oldWidth || font.cellHeight != oldHeight) {
        font.modified = true;
    }
    resetView();
    relayout();
    drawScreen();
}

void Editor::opSettings() {
    const MenuResult m = horizontalMenu("Settings"_cp866, settingsMenu);
    if (!m.accepted()) {
        return;
    }
    switch (m.index) {
        case 0: {
            const MenuResult i = horizontalMenu("Image"_cp866, imageMenu);
            if (!i.accepted()) {
                return;
            }
            if (i.index == 0) {
                opZoomWindow();
            } else if (i.index == 1) {
                opAuto();
            } else {
                resetView();
                hideOverlay();
                relayout();
                drawWindow();
            }
            break;
        }
        case 1:
            opGrid();
            break;
        case 2:
            opWidth();
            break;
        case 3:
            opAuxiliary();
            break;
        case 4:
            opBorders();
            break;
        default:
            opSize();
            break;
    }
}

// Runs a whole drag, from the held button to its release. False means that no drag began, and
// windowIdle then goes on to test for a double click.
bool Editor::dragStart() {
    if (mouse.state(0) != gfx::Mouse::Held) {
        return false;
    }
    enum class What { NewVertical, NewHorizontal, Vertical, Horizontal, Border } what;
    const WindowLayout& l = layout;
    const int mx = mouse.x();
    const int my = mouse.y();
    // For an auxiliary line this is its index in the marks; for a border 0 means left and 1 means
    // right. It stays -1 for a new line, which has no old place.
    int moving = -1;  // the line or border being moved
    auto near = [](int a, int b) { return a >= b - 2 && a <= b + 2; };
    // A vertical line (or border) at x, a horizontal one at y, under the pointer.
    auto underX = [&](int x) { return view.containsX(x) && near(mx, pixelX(x)); };
    auto underY = [&](int y) { return view.containsY(y) && near(my, pixelY(y)); };
    // The first auxiliary line whose mark is under the pointer, or -1.
    auto markUnderPointer = [&](const std::array<bool, 256>& marks, auto under) {
        for (int v = 0; v < 256; ++v) {
            if (marks[static_cast<std::size_t>(v)] && under(v)) {
                return v;
            }
        }
        return -1;
    };
    if (l.newVertical.contains(mx, my)) {
        what = What::NewVertical;
    } else if (l.newHorizontal.contains(mx, my)) {
        what = What::NewHorizontal;
    } else if (l.topStrip.contains(mx, my)) {
        what = What::Vertical;
        moving = markUnderPointer(verticalAux, underX);
    } else if (l.rightStrip.contains(mx, my)) {
        what = What::Horizontal;
        moving = markUnderPointer(horizontalAux, underY);
    } else if (l.bottomStrip.contains(mx, my)) {
        what = What::Border;
        // When both borders stand at the same place, the left one is taken.
        if (underX(glyph().leftBorder)) {
            moving = 0;
        } else if (underX(glyph().rightBorder)) {
            moving = 1;
        }
    } else {
        return false;
    }
    if (moving < 0 && what != What::NewVertical && what != What::NewHorizontal) {
        return false;  // no line or border under the pointer
    }
    const bool vertical = what != What::NewHorizontal && what != What::Horizontal;
    // The pointer runs along the strip only.
    if (vertical) {
        mouse.setHorizontalRange(l.frame.left, l.newVertical.right);
        mouse.setVerticalRange(my, my);
    } else {
        mouse.setHorizontalRange(mx, mx);
        mouse.setVerticalRange(l.newVertical.top, l.newHorizontal.bottom);
    }
    hideOverlay();
    int shownAt = -1;
    // Drawn by exclusive-or, so a second call at the same position removes the line. The caller
    // relies on this to move it without redrawing the window.
    auto drawLine = [&](int pos) {
        fb.resetViewport();
        fb.setWriteMode(gfx::WriteMode::Xor);
        fb.setLineStyle(gfx::kDashedLine);
        fb.setColour(gfx::colour::White);
        if (vertical) {
            fb.line(pixelX(pos), l.window.top, pixelX(pos), l.window.bottom);
        } else {
            fb.line(l.window.left, pixelY(pos), l.window.right, pixelY(pos));
        }
        fb.setWriteMode(gfx::WriteMode::Copy);
        fb.setLineStyle(gfx::kSolidLine);
    };
    auto inside = [&] {
        return vertical ? mouse.x() >= l.window.left && mouse.x() <= l.window.right
                        : mouse.y() >= l.window.top && mouse.y() <= l.window.bottom;
    };
    auto position = [&] { return vertical ? nodeXAt(mouse.x()) : nodeYAt(mouse.y()); };
    for (;;) {
        const int pos = position();
        // Redrawn only when the pointer reaches another node; the -1 at the start makes the first
        // pass draw without erasing.
        if (pos != shownAt) {
            hideMouse();
            if (shownAt >= 0) {
                drawLine(shownAt);
            }
            drawLine(pos);
            shownAt = pos;
            showDragPosition(vertical, pos);
            showMouse();
        }
        // The event itself isn't needed: the button state afterwards decides whether the drag goes
        // on.
        waitEvent();
        if (mouse.state(0) != gfx::Mouse::Held || ended()) {
            break;
        }
    }
    // If the editor ended during the drag, neither the borders nor the marks are changed.
    const bool released = !ended();
    // Read before confineToDrawingArea sets the pointer's range anew, since that may move the
    // pointer.
    const bool within = inside();
    const int pos = std::clamp(position(), 0, 255);
    confineToDrawingArea();
    if (released && what == What::Border) {
        font::Glyph& g = glyph();
        const int other = moving == 0 ? g.rightBorder : g.leftBorder;
        // A border stays within the view: with x0 = 20 and width 50, a drop at 90 is placed at 70.
        const int placed = std::clamp(pos, view.x0, view.x0 + view.width);
        // A border dragged past the other takes over its role: with borders 10 and 40, moving the
        // left one to 60 gives 40 and 60.
        g.leftBorder = static_cast<std::uint8_t>(std::min(other, placed));
        g.rightBorder = static_cast<std::uint8_t>(std::max(other, placed));
        font.modified = true;
    } else if (released) {
        // A line moved is taken from its old place; dropped outside the
        // window, it is gone.
        auto& marks = vertical ? verticalAux : horizontalAux;
        if (what == What::Vertical || what == What::Horizontal) {
            marks[static_cast<std::size_t>(moving)] = false;
        }
        if (within) {
            // A new line dropped outside the window leaves the marks as they were. Unlike a
            // border, a mark doesn't set font.modified.
            marks[static_cast<std::size_t>(pos)] = true;
        }
    }
    relayout();
    drawWindow();
    showStatus(true, false, "", true, false, false, false);
    return true;
}

void Editor::windowIdle(KeyWord k) {
    // Arrow keys are finished here. A mouse event goes on, because besides moving the cursor it
    // may start a drag or be a double click.
    if (trackCursor(k) && k != 0) {
        return;
    }
    if (k == 0) {
        if (dragStart()) {
            idlePrompt();
            return;
        }
        if (mouse.state(1) != gfx::Mouse::DoubleClicked) {
            return;
        }
    }
    if (isMenuKey(k) || (k == 0 && mouse.state(1) == gfx::Mouse::DoubleClicked)) {
        const MenuResult m = horizontalMenu("Select menu item"_cp866, windowMenu);
        if (m.accepted()) {
            switch (m.index) {
                case 0:
                    opDraw();
                    break;
                case 1:
                    opAdd();
                    break;
                case 2:
                    opMove();
                    break;
                case 3:
                    opDeletePoint();
                    break;
                case 4:
                    opBreak();
                    break;
                default:
                    opSettings();
                    break;
            }
        }
        idlePrompt();
        return;
    }
    // Enter counts here only together with a mouse click on the hint; a plain Enter falls through
    // and does nothing.
    if (k == key::F10 || (k == key::Enter && mouseIn(kExitHint, kMouseClicked))) {
        opExit();
        idlePrompt();
        return;
    }
    // The table is asked for a cell only on Enter. Cell 0 is valid, so -1 stands for no cell.
    const int cell = k == key::Enter ? clickedCell() : -1;
    if (k == key::Tab || (k == key::Enter && mouseIn(kTabHint, kMouseClicked)) || cell >= 0) {
        hideOverlay();
        // From here on setCursor no longer shows the overlay, which is why it is hidden just
        // before the area changes.
        area = Area::Table;
        if (cell >= 0) {
            setCurrent(cell);
        }
        idlePrompt();
    }
}

}  // namespace pcad::glypher::editor
