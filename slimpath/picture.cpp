/*
 * Reads Gerber text back into a path trace and draws it, one panel per half. Blocks are fed to a
 * Tracer, which keeps the drawing state and sorts the moves into strokes, flashes and pen-up
 * travel with their lengths. pathLayout then fits all the halves into one bounding box at one
 * scale, and drawPathPicture paints each panel through the mapping made for it: elements by
 * D-code, travel over them, the start mark, and the caption below. The picture refers to its
 * traces and aperture table by pointer, so they must stay alive until drawing is done.
 */
#include "slimpath/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/cp866.h"
#include "common/rounding.h"
#include "platform/files.h"
#include "slimpath/report.h"

namespace pcad::slimpath {

using platform::picture::Canvas;
using platform::picture::Point;
using platform::picture::Rgb;

// ------------------------------------------------------------- the trace

namespace {

// The state carries over from block to block and from one feed call to the next, so a block
// without a D word repeats the last dstate. point() only collects moves; endBlock() judges them,
// because the D word that decides what a move was may come after the coordinates.
struct Tracer {
    bool absolute = true;
    PathTrace out;
    // 1 draws, 2 moves and 3 flashes, as in D01 to D03. It is 0 until one of them or an M word is
    // read; moves made meanwhile count as travel.
    int dstate = 0;
    std::uint8_t dcode = 0;
    std::int32_t x = 0, y = 0;          // current point
    std::int32_t prevX = 0, prevY = 0;  // the point before it
    bool selectOnly = false;            // the block so far only selected an aperture
    // The moves of the block so far: all but a line's last are pen-up travel.
    std::vector<PathSegment> moves;

    void point(std::int32_t nx, std::int32_t ny) {
        prevX = x;
        prevY = y;
        x = nx;
        y = ny;
        // The first point only marks the start: no move from 0,0 is recorded, so none enters the
        // travel length.
        if (!out.started) {
            out.started = true;
            out.startX = x;
            out.startY = y;
            return;
        }
        moves.push_back({prevX, prevY, x, y});
    }

    // The first operand is widened before the subtraction, so the difference of two distant 32-bit
    // coordinates cannot overflow.
    static double length(const PathSegment& s) {
        return std::hypot(static_cast<double>(s.x2) - s.x1, static_cast<double>(s.y2) - s.y1);
    }

    // Sorts the block's moves and adds at most one element. After X0Y0D02*, the block X100Y0D01*
    // adds 100 to drawn and a stroke from 0,0 to 100,0; X100Y50D03* then adds 50 to travelled and
    // a flash at 100,50.
    void endBlock() {
        // Selecting an aperture leaves dstate as it was, so without this test a block such as D12*
        // after a stroke would count as another stroke.
        const bool line = !selectOnly && dstate == 1;
        for (std::size_t i = 0; i < moves.size(); ++i) {
            PathSegment& s = moves[i];
            if (line && i + 1 == moves.size()) {
                out.drawn += length(s);
            } else if (s.x1 != s.x2 || s.y1 != s.y2) {
                out.travelled += length(s);
                // Only the first travel piece after an element starts at that element, so only
                // that piece takes its D-code.
                if (!movedSinceElement && !out.elements.empty()) {
                    s.fromDcode = out.elements.back().dcode;
                }
                movedSinceElement = true;
                out.travel.push_back(s);
            }
        }
        moves.clear();
        if (!selectOnly && (dstate == 1 || dstate == 3)) {
            PathElement e;
            e.dcode = dcode;
            e.flash = dstate == 3;
            e.x1 = e.flash ? x : prevX;
            e.y1 = e.flash ? y : prevY;
            e.x2 = x;
            e.y2 = y;
            if (movedSinceElement) {
                // The flag is set only where a piece is pushed, so travel is not empty here. The
                // piece is tied to the new element only if it ends where the element begins.
                PathSegment& t = out.travel.back();
                if (t.x2 == e.x1 && t.y2 == e.y1) {
                    t.toDcode = e.dcode;
                }
            }
            out.elements.push_back(e);
            movedSinceElement = false;
        }
        selectOnly = false;
    }
    // A pen-up move came after the last element.
    bool movedSinceElement = false;
};

bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

namespace {

// Feeds whole blocks (or the whole rest of the text) to the tracer; false
// once a character it does not know has ended the trace.
bool feed(Tracer& t, std::string_view text) {
    // Letter and digits of a word must lie in the same text, since the scan stops at its end.
    // Everything that outlasts a word is kept in the tracer, so a long text can be fed in parts.
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Takes the longest run of digits and minus signes, which may be empty; value() makes 0 of an
    // empty run.
    auto number = [&](std::string_view& digits) {
        const std::size_t from = i;
        while (i < n && isNumberChar(text[i])) {
            ++i;
        }
        digits = text.substr(from, i - from);
    };
    // Capped after each digit, so a long number saturates at 2147483647 and the 64-bit
    // intermediate stays below 21474836480. Each minus flips the sign, wherever it stands.
    auto value = [](std::string_view d) {
        long long v = 0;
        bool neg = false;
        for (char c : d) {
            if (c == '-') {
                neg = !neg;
            } else {
                v = std::min<long long>(v * 10 + (c - '0'),
                                        std::numeric_limits<std::int32_t>::max());
            }
        }
        return static_cast<std::int32_t>(neg ? -v : v);
    };
    while (i < n) {
        const char c = text[i++];
        std::string_view d;
        switch (c) {
            case '\r':
            case '\n':
            case ' ':
            case '\x1a':
                break;
            case 'G':
                // G words are read over: in "G54D12" the selection is made by the D word alone.
                number(d);
                break;
            case 'D': {
                number(d);
                // The spelling is compared, not the value: only these three set the state, and
                // another number selects an aperture.
                if (d == "01" || d == "02" || d == "03") {
                    t.dstate = d[1] - '0';
                    t.selectOnly = false;
                } else {
                    t.dcode = static_cast<std::uint8_t>(value(d));
                    // A coordinate or a D01 to D03 later in the block clears this again, since the
                    // block then does more than select.
                    t.selectOnly = true;
                }
                break;
            }
            case 'M':
                number(d);
                // Pen-up state without an aperture, so the block of an M word adds no element.
                t.dstate = 2;
                t.dcode = 0;
                t.selectOnly = false;
                break;
            case 'X':
            case 'Y': {
                number(d);
                const std::int32_t v = value(d);
                // A coordinate that is not given keeps its current value.
                std::int32_t nx = t.x, ny = t.y;
                // Increments wrap like the reader's 32-bit coordinates.
                (c == 'X' ? nx : ny) =
                    t.absolute ? v : wrap32(std::int64_t{c == 'X' ? t.x : t.y} + v);
                t.selectOnly = false;
                // A Y right behind an X belongs to the same point. "X10Y20" is therefore one move,
                // while "Y20X10" is two, first along Y and then along X.
                if (c == 'X' && i < n && text[i] == 'Y') {
                    ++i;
                    number(d);
                    const std::int32_t w = value(d);
                    ny = t.absolute ? w : wrap32(std::int64_t{t.y} + w);
                }
                t.point(nx, ny);
                break;
            }
            case '*':
                t.endBlock();
                break;
            default:
                // What was traced before the unknown character stays in the tracer; the open block
                // adds no element, as only "*" does that.
                return false;
        }
    }
    return true;
}

}  // namespace

// The result of feed is not needed: an unknown character ends the trace, and the part before it is
// returned.
PathTrace tracePath(std::string_view text, bool absolute) {
    Tracer t;
    t.absolute = absolute;
    feed(t, text);
    return std::move(t.out);
}

// Reads and traces the file in pieces of up to 64 KiB. False means that opening or reading failed,
// and out is then untouched; an unknown character still gives true, with the trace up to it.
bool tracePathFile(const std::string& name, bool absolute, PathTrace& out) {
    platform::File f;
    if (!f.openRead(name)) {
        return false;
    }
    Tracer t;
    t.absolute = absolute;
    // Pieces that end after a block's "*", so that no word is cut.
    std::vector<char> buffer(std::size_t{1} << 16);
    // Bytes of an unfinished block, held at the front of the buffer with the next read placed
    // behind them. It stays below the buffer size, so there is always room to read and a count of
    // 0 can only mean the end of the file.
    std::size_t kept = 0;
    bool going = true;
    while (going) {
        const long n = f.read(buffer.data() + kept, buffer.size() - kept);
        if (n < 0) {
            return false;
        }
        const std::size_t have = kept + static_cast<std::size_t>(n);
        const std::string_view text(buffer.data(), have);
        if (n == 0) {
            // The tail after the last "*" can add no element or travel; at most it sets the start
            // point.
            feed(t, text);
            break;
        }
        // With "X1Y1D02*X5" in the buffer the cut is at 7: eight characters are fed, and "X5"
        // moves to the front to wait for its rest.
        std::size_t cut = text.rfind('*');
        if (cut == std::string_view::npos) {
            if (have < buffer.size()) {
                kept = have;
                continue;
            }
            cut = have - 1;  // a block longer than the buffer: no valid word is that long
        }
        going = feed(t, text.substr(0, cut + 1));
        kept = have - (cut + 1);
        // memmove, because source and target overlap when the rest is longer than the part just
        // fed.
        std::memmove(buffer.data(), buffer.data() + cut + 1, kept);
    }
    out = std::move(t.out);
    return true;
}

// ------------------------------------------------------------ the picture

Rgb apertureColour(int dcode) {
    // Hues a golden angle apart, so that neighbouring D-codes differ.
    const double h = std::fmod(dcode * 0.6180339887498949, 1.0) * 6.0;
    // HSV to RGB with fixed saturation and value, so D-codes differ in hue only. D-code 10 has h =
    // 1.082, thus k = 1 and f = 0.082, which gives 186, 199, 40.
    const double s = 0.8, v = 0.78;
    const int k = static_cast<int>(h);
    const double f = h - k;
    const double p = v * (1 - s), q = v * (1 - s * f), u = v * (1 - s * (1 - f));
    // These start values already are sector 0, so the switch lists only 1 to 5.
    double r = v, g = u, b = p;
    switch (k % 6) {
        case 1:
            r = q, g = v, b = p;
            break;
        case 2:
            r = p, g = v, b = u;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        case 4:
            r = u, g = p, b = v;
            break;
        case 5:
            r = v, g = p, b = q;
            break;
        default:
            break;
    }
    auto byte = [](double x) { return static_cast<std::uint8_t>(std::lround(x * 255.0)); };
    return {byte(r), byte(g), byte(b)};
}

namespace {

constexpr double kMargin = 20.0;
constexpr double kFontSize = 16.0;
constexpr double kLineHeight = 22.0;
// Has to cover the lines drawPathPicture writes: title, element count, two lengths and the time.
// Room for the time is kept even when it is not shown.
constexpr int kCaptionLines = 5;
constexpr double kCaptionWidth = 560.0;
constexpr double kTravelWidth = 1.0;  // drawn without anti-aliasing: quick, and crisp
// Pieces of one path stroked at once: long paths cost more than their parts.
constexpr int kBatch = 64;

// Starts inverted, minimum above maximum, so the first add sets all four sides and empty() can
// tell that nothing was added.
struct Box {
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    void add(double x, double y, double r) {
        minX = std::min(minX, x - r);
        maxX = std::max(maxX, x + r);
        minY = std::min(minY, y - r);
        maxY = std::max(maxY, y + r);
    }
    bool empty() const { return minX > maxX; }
};

// How far from its point an element of the D-code reaches at least, in
// the half's units (the half width of a rectangle's narrow side).
double edgeOf(const ApertureTable& a, int dcode) {
    const ApertureEntry& e = a[dcode];
    if (e.type == 2) {
        return std::min(e.size1, e.size2) / 2.0;
    }
    return static_cast<double>(e.size) / 2.0;
}

// Half a D-code's size, in the half's units.
double radiusOf(const ApertureTable& a, int dcode) {
    return static_cast<double>(a.sizeOf(dcode)) / 2.0;
}

// Pen-up travel, over the drawing.
void drawTravel(Canvas& c, const PathTrace& t, const ApertureTable& a, const PathMapping& m) {
    int pieces = 0;
    // Switched back on at the end, because the start mark and the next panel are drawn on the same
    // canvas.
    c.smooth(false);
    for (const PathSegment& s : t.travel) {
        // From edge to edge of the elements it joins, so that the line never
        // covers a pad's centre or a stroke's end.
        Point p = m.at(s.x1, s.y1), q = m.at(s.x2, s.y2);
        const double len = std::hypot(q.x - p.x, q.y - p.y);
        // A D-code of 0 means that no element adjoins this end, so the line is not shortened
        // there.
        const double r1 = s.fromDcode ? m.size(edgeOf(a, s.fromDcode)) : 0.0;
        const double r2 = s.toDcode ? m.size(edgeOf(a, s.toDcode)) : 0.0;
        // Drops pieces with no more than one unit left between the edges, which also keeps len
        // above zero for the division below. For len 10 with radii 3 and 2 the line runs from 3 to
        // 8; with 4 and 5 it is dropped.
        if (len <= r1 + r2 + 1.0) {
            continue;
        }
        const double ux = (q.x - p.x) / len, uy = (q.y - p.y) / len;
        p = {p.x + ux * r1, p.y + uy * r1};
        q = {q.x - ux * r2, q.y - uy * r2};
        c.moveTo(p);
        c.lineTo(q);
        if (++pieces == kBatch) {
            c.strokePath(kTravelWidth, kTravelColour);
            pieces = 0;
        }
    }
    if (pieces > 0) {
        c.strokePath(kTravelWidth, kTravelColour);
    }
    c.smooth(true);
}

// Paints in runs that share D-code and kind, hence colour and width, so elements overlap in D-code
// order and not in path order.
void drawHalf(Canvas& c, const PathHalf& h, const ApertureTable& a, const PathMapping& m) {
    const PathTrace& t = *h.trace;
    // Strokes and flashes, one D-code at a time.
    std::vector<std::uint32_t> order(t.elements.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Indices are sorted because the trace is read-only here. Strokes come before flashes of the
    // same D-code, as false is below true, and the stable sort keeps path order within a run.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t p, std::uint32_t q) {
        const PathElement& e = t.elements[p];
        const PathElement& f = t.elements[q];
        return e.dcode != f.dcode ? e.dcode < f.dcode : e.flash < f.flash;
    });
    std::size_t i = 0;
    while (i < order.size()) {
        const PathElement& first = t.elements[order[i]];
        const int dcode = first.dcode;
        const bool flash = first.flash;
        const Rgb colour = apertureColour(dcode);
        const double size = m.size(static_cast<double>(a.sizeOf(dcode)));
        const int type = a.typeOf(dcode);
        int pieces = 0;
        // The test for zero matters when a run is a multiple of kBatch: 128 pieces are flushed
        // twice inside the loop, and the call after it finds nothing left.
        auto flush = [&]() {
            if (pieces == 0) {
                return;
            }
            if (flash) {
                c.fillPath(colour);
            } else {
                c.strokePath(std::max(size, 1.0), colour);
            }
            pieces = 0;
        };
        // The first element always matches its own run, so each pass moves i on and the outer loop
        // ends.
        for (; i < order.size(); ++i) {
            const PathElement& e = t.elements[order[i]];
            if (e.dcode != dcode || e.flash != flash) {
                break;
            }
            const Point p = m.at(e.x1, e.y1);
            if (!flash) {
                c.moveTo(p);
                c.lineTo(m.at(e.x2, e.y2));
            } else if (type == 2) {
                // The lower limits here and in the other shapes keep a small aperture visible when
                // the scale is small.
                const double w = std::max(m.size(a[dcode].size1), 1.5);
                const double hh = std::max(m.size(a[dcode].size2), 1.5);
                c.rectPiece(p.x - w / 2, p.y - hh / 2, w, hh);
            } else if (type == 3) {
                // A regular octagon whose flat sides lie r from the centre; tan(22.5°) gives half
                // a side. For size 20, r is 10 and s about 4.14. The path starts at the lower of
                // the two right-hand corners in these offsets, and closePiece adds the eighth
                // side.
                const double r = std::max(size, 1.5) / 2;
                const double s = r * std::tan(M_PI / 8);
                c.moveTo({p.x + r, p.y - s});
                const Point corners[] = {{r, s},   {s, r},   {-s, r}, {-r, s},
                                         {-r, -s}, {-s, -r}, {s, -r}};
                for (const Point& k : corners) {
                    c.lineTo({p.x + k.x, p.y + k.y});
                }
                c.closePiece();
            } else {
                // Types other than 2 and 3 are drawn as circles.
                c.circlePiece(p, std::max(size, 1.5) / 2);
            }
            if (++pieces == kBatch) {
                flush();
            }
        }
        flush();
    }
    drawTravel(c, t, a, m);
    if (t.started) {
        const Point s = m.at(t.startX, t.startY);
        // The ring is stroked twice, 7 wide in the background colour and then 3 wide in its own,
        // which leaves a clear rim of 2 on both sides over whatever lies beneath.
        c.circlePiece(s, 12.0);
        c.strokePath(7.0, kBackground);
        c.circlePiece(s, 12.0);
        c.strokePath(3.0, kStartColour);
    }
}

std::string lengthText(double v, LengthUnit u) {
    return withThousands(std::llround(v)) + std::string(unitName(u));
}

}  // namespace

// All halves share one box and one scale, so equal lengths look equal in every panel; toCommon
// first brings each half's coordinates to the same units.
PathLayout pathLayout(const PathPicture& p) {
    const ApertureTable& a = *p.apertures;
    Box box;
    for (const PathHalf& h : p.halves) {
        const PathTrace& t = *h.trace;
        for (const PathElement& e : t.elements) {
            // Elements reach beyond their points by half the aperture size, whereas travel and the
            // start count as bare points.
            const double r = radiusOf(a, e.dcode) * h.toCommon;
            box.add(e.x1 * h.toCommon, e.y1 * h.toCommon, r);
            box.add(e.x2 * h.toCommon, e.y2 * h.toCommon, r);
        }
        for (const PathSegment& s : t.travel) {
            box.add(s.x1 * h.toCommon, s.y1 * h.toCommon, 0);
            box.add(s.x2 * h.toCommon, s.y2 * h.toCommon, 0);
        }
        if (t.started) {
            box.add(t.startX * h.toCommon, t.startY * h.toCommon, 0);
        }
    }
    if (box.empty()) {
        // Gives a box of 1 by 1 around the origin when no half holds anything to draw.
        box.add(0, 0, 0.5);
    }
    const double n = static_cast<double>(p.halves.size());
    // At least 1, so that a path lying on one line or in one point does not lead to a division by
    // zero below.
    const double w = std::max(box.maxX - box.minX, 1.0);
    const double h = std::max(box.maxY - box.minY, 1.0);
    const double caption = kCaptionLines * kLineHeight + kMargin / 2;
    // Margins stand on both outer sides and between the panels: two halves take three of them, and
    // the boards share the rest.
    const double byWidth = (kLongSide - kMargin * (n + 1)) / (n * w);
    const double byHeight = (kLongSide - 2 * kMargin - caption) / h;
    const double scale = std::min(byWidth, byHeight);
    // A narrow board still gets a cell that holds its caption, so with two halves the picture is
    // at least 1180 wide (3 margins of 20 and 2 cells of 560).
    const double cell = std::max(w * scale, kCaptionWidth);
    PathLayout out;
    out.width = static_cast<int>(std::lround(kMargin * (n + 1) + n * cell));
    out.height = static_cast<int>(std::lround(2 * kMargin + h * scale + caption));
    out.boardWidth = w * scale;
    out.boardHeight = h * scale;
    // For a board 300 high the caption starts at 330; its five rows of 22 end at 440, and the
    // bottom margin brings the height to 460.
    out.captionTop = kMargin + h * scale + kMargin / 2;
    for (std::size_t k = 0; k < p.halves.size(); ++k) {
        PathMapping m;
        m.left = kMargin + static_cast<double>(k) * (cell + kMargin);
        m.scale = scale;
        // Centres the board when its cell is wider, while the caption starts at the cell's left
        // edge.
        m.x0 = m.left + (cell - w * scale) / 2;
        m.y0 = kMargin;
        m.minX = box.minX;
        // The highest y goes with the top edge, since picture rows count downwards.
        m.maxY = box.maxY;
        m.k = p.halves[k].toCommon;
        out.halves.push_back(m);
    }
    return out;
}

std::string drawPathPicture(const PathPicture& p) {
    const ApertureTable& a = *p.apertures;
    // Needed before the canvas, which takes its size from it. The mappings stand in the order of
    // p.halves, so k serves both.
    const PathLayout layout = pathLayout(p);
    Canvas c(p.format, layout.width, layout.height, kBackground);
    const Rgb frame{200, 200, 200};
    const Rgb ink{0, 0, 0};
    for (std::size_t k = 0; k < p.halves.size(); ++k) {
        const PathHalf& half = p.halves[k];
        const PathMapping& m = layout.halves[k];
        // Moved out by half a unit, so the frame line, 1 wide, lies just outside the board area.
        c.strokeRect(m.x0 - 0.5, m.y0 - 0.5, layout.boardWidth + 1, layout.boardHeight + 1, 1.0,
                     frame);
        drawHalf(c, half, a, m);
        double y = layout.captionTop + kFontSize;
        // Each call moves the shared y down one row, so the calls below must stand in the order in
        // which the lines appear.
        auto say = [&](const std::string& s) {
            c.text(m.left, y, kFontSize, s, ink);
            y += kLineHeight;
        };
        say(half.title);
        say(std::string("Число элементов: "_cp866) + std::to_string(half.elementCount));
        say(std::string("Рисование      : "_cp866) + lengthText(half.trace->drawn, half.units));
        say(std::string("Холостой ход   : "_cp866) + lengthText(half.trace->travelled, half.units));
        if (p.timePossible) {
            const auto t = static_cast<std::int64_t>(half.plottingTime);
            say(std::string("Время вывода   : "_cp866) + timeText(t));
        }
    }
    return c.finish();
}

}  // namespace pcad::slimpath
