/*
 * Reads the bytes of a plot into a list of drawable items and paints that list on a canvas. The
 * walker steps through the elements after the header and table, carrying the read position and the
 * current pen from one element to the next. When an element is unknown or incomplete the walk
 * stops, the items found so far are kept and the picture is marked as cut short. Drawing first
 * measures all items to find one scale, then paints them in stream order, so later items cover
 * earlier ones.
 */
#include "retrace/preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "retrace/plt_format.h"

namespace pcad::retrace {

using platform::picture::Canvas;
using platform::picture::Point;

// ------------------------------------------------------------ reading

namespace {

// The walk over the element stream. Lines, pens and texts are laid out as
// the pass knows them. The other elements give their numbers in the same
// frame as a line (two bytes of width, then coordinates): the 2-point
// elements are a circle (A7 80, 80 00 04 17: centre and a point on it) and a
// filled box (A6 80, 80 00 04 16: two corners), the 3-point ones an arc
// (A5 80, 7A 80, 80 00 04 15, 80 00 03 EA: centre, start, end), the 1-point
// one a flash (95 80, 80 00 04 05), and the end-marked and counted elements
// filled polygons (A3 80, 80 00 04 13, 80 00 04 DD).
struct Walker {
    // A view only: the bytes must outlive the walker.
    std::string_view b;
    std::size_t at = 0;
    PlotPicture out;
    // Pen used until the stream selects another one. Items copy it when they are made, so a later
    // change does not recolour them.
    int pen = 7;

    // The subtraction is unsigned and would wrap if the position lay beyond the end. Therefore
    // readPlotPicture checks the starting position, and the element readers move it only over
    // bytes they have checked.
    bool have(std::size_t n) const { return b.size() - at >= n; }
    std::uint8_t u8(std::size_t i) const { return static_cast<std::uint8_t>(b[i]); }
    std::int32_t le16(std::size_t i) const { return u8(i) | (u8(i + 1) << 8); }
    std::int32_t be16(std::size_t i) const { return (u8(i) << 8) | u8(i + 1); }
    std::int32_t be32(std::size_t i) const {
        return static_cast<std::int32_t>((static_cast<std::uint32_t>(u8(i)) << 24) |
                                         (static_cast<std::uint32_t>(u8(i + 1)) << 16) |
                                         (static_cast<std::uint32_t>(u8(i + 2)) << 8) | u8(i + 3));
    }

    // n points after the width word of the data at `d`.
    void shape(PlotShape s, std::size_t d, int n, bool v45) {
        // The caller must have checked the length. With two points this reads 10 bytes for 4.5 (2
        // for the width word, 4 per point) and 20 bytes for 8.5 (2 of width, 2 passed over, 8 per
        // point).
        PlotItem item;
        item.shape = s;
        item.pen = pen;
        if (v45) {
            item.width = u8(d + 1);
            for (int k = 0; k < n; ++k) {
                // A point uses only the first end of a LineSegment; the second end stays zero.
                item.points.push_back({le16(d + 2 + 4 * k), le16(d + 4 + 4 * k), 0, 0});
            }
        } else {
            item.width = be16(d);
            for (int k = 0; k < n; ++k) {
                item.points.push_back({be32(d + 4 + 8 * k), be32(d + 8 + 8 * k), 0, 0});
            }
        }
        out.items.push_back(std::move(item));
    }

    bool text45() {
        const std::size_t start = at;
        if (!have(12)) {
            return false;
        }
        // The string is taken in units of 4 bytes up to and including the first one that holds a
        // zero. "ABC" fills one unit, while "ABCD" needs a second one for its zero, which makes
        // the element 12 + 8 = 20 bytes long.
        std::size_t i = at + 12;
        while (true) {
            if (!have(i - at + 4)) {
                return false;
            }
            const std::string_view unit = b.substr(i, 4);
            i += 4;
            if (unit.find('\0') != std::string_view::npos) {
                break;
            }
        }
        PlotItem item;
        item.shape = PlotShape::Text;
        item.pen = pen;
        decodeText45Header(reinterpret_cast<const std::uint8_t*>(b.data() + start), item.text);
        const std::string_view s = b.substr(start + 12, i - start - 12);
        // The loop ended on a zero, so find succeeds. Only the drawn text is limited; the position
        // still moves past the whole string.
        item.text.text = std::string(s.substr(0, std::min(s.find('\0'), kMaxDrawnText)));
        out.items.push_back(std::move(item));
        at = i;
        return true;
    }

    bool text85() {
        const std::size_t start = at;
        if (!have(24)) {
            return false;
        }
        std::size_t i = at + 24;
        std::string chars;
        bool ended = false;
        while (!ended) {
            if (!have(i - at + 8)) {
                return false;
            }
            // The bytes of a unit are visited at offsets 3, 2, 1, 0, 7, 6, 5, 4, which restores
            // the reading order. Characters after the zero are dropped.
            for (std::size_t j = 0; j < 8; ++j) {
                const char c = b[i + readingOrderOffset(j)];
                if (c == '\0') {
                    ended = true;
                    break;
                }
                chars.push_back(c);
            }
            for (std::size_t j = 0; j < 8; ++j) {
                ended = ended || b[i + j] == '\0';
            }
            i += 8;
        }
        PlotItem item;
        item.shape = PlotShape::Text;
        item.pen = pen;
        decodeText85Header(reinterpret_cast<const std::uint8_t*>(b.data() + start), item.text);
        // The limit counts stored characters, before a three-character dollar sequence shrinks to
        // one byte.
        item.text.text =
            replaceDollarSequences(chars.substr(0, std::min(chars.size(), kMaxDrawnText)));
        out.items.push_back(std::move(item));
        at = i;
        return true;
    }

    // A polygon of 4.5 (4-byte points after the first) or 8.5 (8-byte
    // points) up to the end marker.
    bool marked(bool v45) {
        const std::size_t data = at + (v45 ? 2 : 4);
        // Width word and first point together: 2 + 4 bytes in 4.5, 4 + 8 bytes in 8.5. The first
        // point is therefore present in every polygon that passes the length check.
        const std::size_t dataSize = v45 ? 6 : 12;
        static constexpr char kMark45[] = "\x80\x80\x00\x00";
        static constexpr char kMark85[] = "\x80\x00\x03\xF0\x00\x00\x00\x00";
        // The lengths are given explicitly because both markers contain zero bytes, at which a
        // view built from the bare pointer would end.
        const std::string_view mark =
            v45 ? std::string_view(kMark45, 4) : std::string_view(kMark85, 8);
        if (!have((data - at) + dataSize)) {
            return false;
        }
        PlotItem item;
        item.shape = PlotShape::Polygon;
        item.pen = pen;
        item.width = v45 ? u8(data + 1) : be16(data);
        std::size_t end = data + dataSize;
        auto point = [&](std::size_t p) {
            if (v45) {
                item.points.push_back({le16(p), le16(p + 2), 0, 0});
            } else {
                item.points.push_back({be32(p), be32(p + 4), 0, 0});
            }
        };
        point(v45 ? data + 2 : data + 4);
        // The bytes just before end are compared with the marker, and end moves on by 4 until they
        // match. An 8.5 polygon of three points has its first point in the fixed data, then 16
        // bytes of points and 8 of marker, so it takes 4 + 12 + 16 + 8 = 40 bytes.
        while (b.substr(end - mark.size(), mark.size()) != mark) {
            // Running out of bytes gives up the whole polygon, as the item is added only after the
            // marker was found.
            if (end + 4 > b.size()) {
                return false;
            }
            end += 4;
            if (v45) {
                // In 4.5 each step is one complete point, unless it is the marker itself.
                if (b.substr(end - 4, 4) != mark) {
                    point(end - 4);
                }
            } else if ((end - data - dataSize) % 8 == 0 && b.substr(end - 8, 8) != mark) {
                // In 8.5 a point is complete only at every second step, although the marker is
                // looked for at each one.
                point(end - 8);
            }
        }
        out.items.push_back(std::move(item));
        at = end;
        return true;
    }

    // Reads a polygon whose length comes from a count byte instead of an end marker. The count is
    // one more than the number of points: a count of 4 means three points and 8 + 24 = 32 bytes in
    // all.
    bool counted() {
        if (!have(8)) {
            return false;
        }
        const std::size_t data = at + 4;
        const int k = u8(data + 3);
        // A count of 0 wraps to 65535 blocks, so the length check below then asks for 524288
        // bytes.
        const std::size_t blocks = static_cast<std::uint16_t>(k - 1);
        if (!have(8 + 8 * blocks)) {
            return false;
        }
        PlotItem item;
        item.shape = PlotShape::Polygon;
        item.pen = pen;
        item.width = be16(data);
        for (std::size_t q = 0; q < blocks; ++q) {
            const std::size_t p = data + 4 + 8 * q;
            item.points.push_back({be32(p), be32(p + 4), 0, 0});
        }
        out.items.push_back(std::move(item));
        at = data + 4 + 8 * blocks;
        return true;
    }

    // Steps over a string element without adding an item. The string begins 8 bytes after the
    // element's start and ends with the first 8-byte unit that contains a zero.
    bool string85() {
        std::size_t i = at + 8;
        while (true) {
            // The position is compared directly here, which also covers an element that ends
            // before its string begins.
            if (i + 8 > b.size()) {
                return false;
            }
            const bool zero = b.substr(i, 8).find('\0') != std::string_view::npos;
            i += 8;
            if (zero) {
                break;
            }
        }
        at = i;
        return true;
    }

    // One element of 4.5; false when the walk must stop.
    bool element45() {
        // All codes accepted below have 80h as their second byte, so anything else ends the walk
        // at once.
        if (!have(2) || u8(at + 1) != 0x80) {
            return false;
        }
        const std::uint8_t c = u8(at);
        const std::size_t d = at + 2;
        // Handles the elements of constant length. The byte count must agree with the number of
        // points, because shape relies on it: 2 + 4 per point gives 6, 10 and 14.
        auto fixed = [&](std::size_t n, PlotShape s, int points) {
            if (!have(2 + n)) {
                return false;
            }
            shape(s, d, points, true);
            at = d + n;
            return true;
        };
        switch (c) {
            case 0xA9:
                if (!have(4)) {
                    return false;
                }
                // A pen change adds no item; it only affects the elements that follow.
                pen = u8(d + 1);
                at = d + 2;
                return true;
            case 0xA2:
                return text45();
            case 0xA8:
                return fixed(10, PlotShape::Line, 2);
            case 0xA7:
                return fixed(10, PlotShape::Circle, 2);
            case 0xA6:
                return fixed(10, PlotShape::Box, 2);
            case 0xA5:
            case 0x7A:
                return fixed(14, PlotShape::Arc, 3);
            case 0x95:
                return fixed(6, PlotShape::Dot, 1);
            case 0xA3:
                return marked(true);
            // The length of an unknown element cannot be told, so there is no way to find the
            // start of the next one.
            default:
                return false;
        }
    }

    bool element85() {
        if (!have(4) || u8(at) != 0x80 || u8(at + 1) != 0x00) {
            return false;
        }
        const int c = (u8(at + 2) << 8) | u8(at + 3);
        const std::size_t d = at + 4;
        // As in element45, but with a 4-byte code and 4 + 8 bytes per point: 12, 20 and 28.
        auto fixed = [&](std::size_t n, PlotShape s, int points) {
            if (!have(4 + n)) {
                return false;
            }
            shape(s, d, points, false);
            at = d + n;
            return true;
        };
        switch (c) {
            case 0x0419:
                if (!have(8)) {
                    return false;
                }
                // The pen is in the second data byte, and the element occupies 8 bytes in total.
                pen = u8(d + 1);
                at = d + 4;
                return true;
            case 0x0412:
                return text85();
            case 0x0418:
                return fixed(20, PlotShape::Line, 2);
            case 0x0417:
                return fixed(20, PlotShape::Circle, 2);
            case 0x0416:
                return fixed(20, PlotShape::Box, 2);
            case 0x0415:
            case 0x03EA:
                return fixed(28, PlotShape::Arc, 3);
            case 0x0405:
                return fixed(12, PlotShape::Dot, 1);
            case 0x0413:
                return marked(false);
            case 0x04DD:
                return counted();
            case 0x04DC:
                return string85();
            default:
                return false;
        }
    }
};

}  // namespace

// Decodes as much of the plot as can be followed. Data without a usable header gives a picture
// with no items and without the cut-short mark, which is set only once a header has been accepted.
PlotPicture readPlotPicture(std::string_view bytes) {
    Walker w;
    w.b = bytes;
    if (bytes.size() < 20) {
        return w.out;
    }
    const auto* h = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const HeaderKind kind = recogniseHeader(h);
    // The 40 bytes are needed before headerInfo reads the entry count at offset 35, and the
    // version byte is checked here because recogniseHeader does not look at it.
    if (kind == HeaderKind::Unknown ||
        (kind == HeaderKind::Version85 && (bytes.size() < 40 || h[7] != 6))) {
        return w.out;
    }
    const PlotHeaderInfo info = headerInfo(h, kind);
    w.out.version = info.version;
    // The elements start after the table: with three entries at 20 + 24 = 44 in 4.5 and at 40 + 48
    // = 88 in 8.5.
    w.at =
        info.headerSize + static_cast<std::size_t>(info.entryCount) * (info.version == 4 ? 8 : 16);
    // A table that runs past the end must stop here, since the length test of the walker needs a
    // position inside the data.
    if (w.at > bytes.size()) {
        w.out.cutShort = true;
        return w.out;
    }
    // A successful element always moves the position forward, so the loop ends. Reaching the end
    // exactly is the only way to finish without the cut-short mark.
    while (w.at < bytes.size()) {
        const bool ok = info.version == 4 ? w.element45() : w.element85();
        if (!ok) {
            w.out.cutShort = true;
            break;
        }
    }
    return w.out;
}

// ------------------------------------------------------------ drawing

namespace {

// Both are in pixels: the blank border on each side, and the extra height kept for the title.
constexpr double kMargin = 20.0;
constexpr double kCaption = 40.0;

// Bounding box in plot units. It starts inside out, so the first point added sets all four sides,
// and a minimum above the maximum means that nothing was added.
struct Extent {
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    void add(double x, double y, double r = 0) {
        minX = std::min(minX, x - r);
        maxX = std::max(maxX, x + r);
        minY = std::min(minY, y - r);
        maxY = std::max(maxY, y + r);
    }
};

// Distance between two stored points, of which only the first ends are set. Converting to double
// first avoids overflow when large coordinates are subtracted.
double distance(const LineSegment& a, const LineSegment& b) {
    return std::hypot(static_cast<double>(b.x1) - a.x1, static_cast<double>(b.y1) - a.y1);
}

}  // namespace

// Finds the scale and image size that fit all items, without drawing anything. drawPlotPicture
// takes its positions and scale from the result.
PlotLayout plotLayout(const PlotPicture& p) {
    Extent e;
    for (const PlotItem& it : p.items) {
        if (it.shape == PlotShape::Text) {
            // A box around the anchor that holds the text whichever way it
            // is turned and aligned (a character is at most about 0.85 of
            // the height wide).
            const double len = static_cast<double>(std::max<std::size_t>(it.text.text.size(), 1));
            // A text of height 100 with 10 characters reaches 850 units to each side of its
            // anchor; one with a single character reaches 120.
            e.add(it.text.x, it.text.y, it.text.size * std::max(1.2, 0.85 * len));
            continue;
        }
        // An arc is measured as its full circle, so no angles are needed here. Centre (100, 100)
        // with a point at (130, 140) has radius 50 and covers 50 to 150 both ways.
        if ((it.shape == PlotShape::Circle || it.shape == PlotShape::Arc) &&
            it.points.size() >= 2) {
            e.add(it.points[0].x1, it.points[0].y1, distance(it.points[0], it.points[1]));
            continue;
        }
        for (const LineSegment& q : it.points) {
            // Half the width is added around each point, because a stroke lies on both sides of
            // its line.
            e.add(q.x1, q.y1, it.width / 2.0);
        }
    }
    // A picture without items gets a box of one unit around the origin, which keeps the scale
    // finite.
    if (e.minX > e.maxX) {
        e.add(0, 0, 0.5);
    }
    // A single point or a straight horizontal line may have no extent in one direction; the lower
    // limit of 1 prevents a division by zero.
    const double w = std::max(e.maxX - e.minX, 1.0);
    const double h = std::max(e.maxY - e.minY, 1.0);
    PlotLayout l;
    // The smaller of the two ratios is taken so that the drawing fits in both directions with its
    // proportions kept.
    l.scale =
        std::min((kPlotLongSide - 2 * kMargin) / w, (kPlotLongSide - 2 * kMargin - kCaption) / h);
    l.left = kMargin;
    l.top = kMargin;
    l.minX = e.minX;
    l.maxY = e.maxY;
    l.width = static_cast<int>(std::lround(2 * kMargin + w * l.scale));
    l.height = static_cast<int>(std::lround(2 * kMargin + h * l.scale + kCaption));
    // Raised after the scale was fixed, so a narrow drawing is not stretched but leaves blank
    // space beside it.
    l.width = std::max(l.width, 400);
    return l;
}

std::string drawPlotPicture(const PlotPicture& p, std::string_view title,
                            platform::picture::Format format) {
    const PlotLayout l = plotLayout(p);
    Canvas c(format, l.width, l.height, kPlotBackground);
    auto at = [&](const LineSegment& q) { return l.at(q.x1, q.y1); };
    for (const PlotItem& it : p.items) {
        const auto colour = platform::picture::pcColour(it.pen);
        // Strokes never get thinner than one pixel, however far the plot is scaled down.
        const double width = std::max(it.width * l.scale, 1.0);
        switch (it.shape) {
            case PlotShape::Line:
                c.line(at(it.points[0]), at(it.points[1]), width, colour);
                break;
            case PlotShape::Dot:
                // A flash has its own lower limit of 2 so that it stays visible at small scales.
                c.disc(at(it.points[0]), std::max(it.width * l.scale, 2.0), colour);
                break;
            case PlotShape::Circle: {
                const double r = distance(it.points[0], it.points[1]) * l.scale;
                c.arc(at(it.points[0]), r, 0, 2 * M_PI, width, colour);
                break;
            }
            case PlotShape::Arc: {
                // The centre and the start point fix the radius. The end point only gives a
                // direction and need not lie on the circle.
                const LineSegment& o = it.points[0];
                const double r = distance(o, it.points[1]) * l.scale;
                auto angle = [&](const LineSegment& q) {
                    return std::atan2(static_cast<double>(q.y1) - o.y1,
                                      static_cast<double>(q.x1) - o.x1);
                };
                const double a1 = angle(it.points[1]);
                double a2 = angle(it.points[2]);
                // atan2 returns values from -π to π, so an end angle at or below the start is
                // moved on by one turn to keep the sweep positive. From 90 to 0 degrees it becomes
                // 90 to 360, a sweep of 270; equal angles give a full circle.
                if (a2 <= a1) {
                    a2 += 2 * M_PI;
                }
                c.arc(at(o), r, a1, a2, width, colour);
                break;
            }
            case PlotShape::Box: {
                const Point a = at(it.points[0]), b = at(it.points[1]);
                // The corners may come in either order, so the smaller coordinates are picked as
                // the origin. A box without width or height is still drawn one pixel thick.
                c.fillRect(std::min(a.x, b.x), std::min(a.y, b.y),
                           std::max(std::abs(b.x - a.x), 1.0), std::max(std::abs(b.y - a.y), 1.0),
                           colour);
                break;
            }
            case PlotShape::Polygon: {
                std::vector<Point> pts;
                for (const LineSegment& q : it.points) {
                    pts.push_back(at(q));
                }
                // The outline follows the fill in the same colour, which adds the stroke width
                // around the edge and keeps very thin polygons visible.
                c.fillPolygon(pts, colour);
                c.polyline(pts, width, colour, true);
                break;
            }
            case PlotShape::Text: {
                const DecodedText& t = it.text;
                // Rotation, mirroring and the alignment codes go through as decoded from the
                // element header; only the position and the size are converted to pixels.
                c.placedText(l.at(t.x, t.y), t.size * l.scale, t.text, colour, t.rotation,
                             t.horizontal, t.vertical, t.mirror);
                break;
            }
        }
    }
    // The title comes last, in the strip below the drawing that plotLayout reserved, and has a
    // fixed size independent of the scale.
    c.text(kMargin, l.height - kMargin, 16.0, title, platform::picture::pcColour(7));
    return c.finish();
}

}  // namespace pcad::retrace
