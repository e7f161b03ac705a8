/*
 * Builds, clears, measures and scales stroke fonts, and tests points against segments. Strokes and
 * points enter through appendStroke and appendPoint, which share one process-wide allocation
 * counter and turn a shortage into a return value. The measuring functions build on each other:
 * hasPoints asks strokeCount, and fontBounds and computeCapMetrics take their extremes from
 * glyphBounds. The functions that set borders read cellWidth, so it has to be set before they are
 * called.
 */
#include "fontlib/model.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "common/cp866.h"
#include "common/rounding.h"

namespace pcad::font {

namespace {

// Shared by all fonts in the process, so a limit stays in force until setAllocationLimit is called
// again.
long long gAllocationsLeft = -1;  // negative: no limit

// Takes one allocation from the test limit; false when it is used up.
bool takeAllocation() {
    if (gAllocationsLeft < 0) {
        return true;
    }
    if (gAllocationsLeft == 0) {
        return false;
    }
    --gAllocationsLeft;
    return true;
}

}  // namespace

StrokeFont::StrokeFont() {
    for (Glyph& g : glyphs) {
        // Glyph starts with both borders at 0, so only the right one needs setting.
        g.rightBorder = kEmptyCellSize;
    }
}

void resetToEmptyFont(StrokeFont& font) {
    // Frees the old strokes and points, so pointers obtained from appendStroke are no longer
    // valid.
    font = StrokeFont();
}

void setFontFileName(StrokeFont& font, std::string_view name) {
    font.fileName = upperLatin(name.substr(0, kMaxFontFileName));
}

void setAllocationLimit(long long allocations) {
    gAllocationsLeft = allocations < 0 ? -1 : allocations;
}

// The returned pointer holds only until the next appendStroke on the same glyph, which may move
// the strokes. A call takes one unit of the test limit even when it also creates the sequence.
Stroke* appendStroke(Glyph& glyph) {
    if (!takeAllocation()) {
        return nullptr;
    }
    // Noted before anything changes, so that a failure can restore the blank state.
    const bool wasBlank = !glyph.strokes.has_value();
    try {
        if (wasBlank) {
            glyph.strokes.emplace();
        }
        glyph.strokes->emplace_back();
    } catch (const std::bad_alloc&) {
        if (wasBlank) {
            // Without this a failed append would leave an empty sequence, and isBlank would then
            // be false.
            glyph.strokes.reset();
        }
        return nullptr;
    }
    return &glyph.strokes->back();
}

// The limit counts calls, not heap requests: a point that fits the spare capacity still takes one
// unit.
bool appendPoint(Stroke& stroke, StrokePoint point) {
    if (!takeAllocation()) {
        return false;
    }
    try {
        stroke.points.push_back(point);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void clearGlyph(Glyph& glyph) {
    glyph.strokes.reset();
}

void clearAllGlyphs(StrokeFont& font) {
    for (Glyph& g : font.glyphs) {
        clearGlyph(g);
    }
}

std::int32_t pointCount(const Stroke& stroke) {
    return static_cast<std::int32_t>(stroke.points.size());
}

std::int32_t strokeCount(const Glyph& glyph) {
    std::int32_t n = 0;
    if (glyph.strokes) {
        for (const Stroke& s : *glyph.strokes) {
            if (!s.points.empty()) {
                ++n;
            }
        }
    }
    return n;
}

GlyphBounds glyphBounds(const Glyph& glyph) {
    GlyphBounds b;
    bool any = false;
    if (glyph.strokes) {
        for (const Stroke& s : *glyph.strokes) {
            for (StrokePoint p : s.points) {
                if (!any) {
                    // The first point sets all four extremes. Starting from the zeros would hold
                    // both minima at 0: a lone point (5, 4) must give 5, 4, 5, 4.
                    b = {p.x, p.y, p.x, p.y};
                    any = true;
                    continue;
                }
                b.minX = std::min<std::int32_t>(b.minX, p.x);
                b.minY = std::min<std::int32_t>(b.minY, p.y);
                b.maxX = std::max<std::int32_t>(b.maxX, p.x);
                b.maxY = std::max<std::int32_t>(b.maxY, p.y);
            }
        }
    }
    return b;
}

bool hasPoints(const Glyph& glyph) {
    return strokeCount(glyph) > 0;
}

std::int32_t scaleX(const StrokeFont& font, std::int32_t value, std::int32_t target) {
    if (font.cellWidth == 0) {
        return value;
    }
    // Widened before multiplying, so the product is not formed in 32 bits. For example 3 x 9 / 6 =
    // 4.5 gives 4.
    return roundToInt32Wrapped(static_cast<long double>(value) * target / font.cellWidth);
}

std::int32_t scaleY(const StrokeFont& font, std::int32_t value, std::int32_t target) {
    if (font.cellHeight == 0) {
        return value;
    }
    return roundToInt32Wrapped(static_cast<long double>(value) * target / font.cellHeight);
}

std::int32_t percentOf(std::int32_t value, std::int32_t percent) {
    // value x percent is exact in 64 bits; so is its rounded hundredth.
    return wrap32(divRoundHalfEven(static_cast<std::int64_t>(value) * percent, 100));
}

void normalizeBlankBorders(StrokeFont& font) {
    std::uint8_t left = 0;
    std::uint8_t right = font.cellWidth;
    // The first glyph with a sequence decides, even if its strokes hold no points.
    for (std::size_t c = 65; c < kGlyphCount; ++c) {
        const Glyph& g = font.glyphs[c];
        if (!isBlank(g)) {
            left = g.leftBorder;
            right = g.rightBorder;
            break;
        }
    }
    // Covers all 256 codes, including those below 65 that the search passed over.
    for (Glyph& g : font.glyphs) {
        if (isBlank(g)) {
            g.leftBorder = left;
            g.rightBorder = right;
        }
    }
    font.modified = false;
}

void computeCapMetrics(StrokeFont& font, std::uint8_t defaultBaseline) {
    font.baseline = defaultBaseline;
    for (std::size_t c = 65; c < kGlyphCount; ++c) {
        const GlyphBounds b = glyphBounds(font.glyphs[c]);
        // A glyph without points has all-zero bounds, so this one test rejects it together with
        // glyphs that touch the cell bottom.
        if (b.minY > 0) {
            font.baseline = static_cast<std::uint8_t>(b.minY);
            font.capHeight = static_cast<std::uint8_t>(b.maxY - b.minY);
            return;
        }
    }
}

bool onSegment(StrokePoint p, StrokePoint r, StrokePoint q, long double tolerance) {
    // Handled first because the height computed below divides by the length of R-Q.
    if (r == q) {
        return p == r;
    }
    const long long px = p.x, py = p.y, rx = r.x, ry = r.y, qx = q.x, qy = q.y;
    if (tolerance == 0.0L) {
        // Exactly collinear and not beyond either end.
        const long long cross = (qx - rx) * (py - ry) - (qy - ry) * (px - rx);
        if (cross != 0) {
            return false;
        }
        // Both projections must be non-negative. For P (3, 3) on (0, 0)-(2, 2) dotR is 12 but dotQ
        // is -4, so P lies beyond Q.
        const long long dotR = (px - rx) * (qx - rx) + (py - ry) * (qy - ry);
        const long long dotQ = (px - qx) * (rx - qx) + (py - qy) * (ry - qy);
        return dotR >= 0 && dotQ >= 0;
    }
    const long double half = tolerance / 2.0L;
    auto dist = [](long long ax, long long ay, long long bx, long long by) {
        const long double dx = static_cast<long double>(ax - bx);
        const long double dy = static_cast<long double>(ay - by);
        return std::sqrt(dx * dx + dy * dy);
    };
    const long double d1 = dist(px, py, rx, ry);
    if (d1 <= half) {
        return true;
    }
    const long double d2 = dist(px, py, qx, qy);
    if (d2 <= half) {
        return true;
    }
    const long double d3 = dist(rx, ry, qx, qy);
    // By the law of cosines a negative value means an obtuse angle at R or at Q: the foot of the
    // perpendicular falls outside the segment, and the ends were already found too far away.
    if (d1 * d1 + d3 * d3 - d2 * d2 < 0.0L || d2 * d2 + d3 * d3 - d1 * d1 < 0.0L) {
        return false;
    }
    // Heron's formula gives the area of the triangle P, R, Q; twice the area over the base is the
    // distance from the line. P (5, 3) with (0, 0)-(10, 0) has area 15, so h = 3.
    const long double s = (d1 + d2 + d3) / 2.0L;
    long double radicand = s * (s - d1) * (s - d2) * (s - d3);
    // Rounding can push a nearly flat triangle just below zero, and the square root would then be
    // NaN.
    if (radicand < 0.0L) {
        radicand = 0.0L;
    }
    const long double h = 2.0L * std::sqrt(radicand) / d3;
    return h <= half;
}

void setFullCellBorders(StrokeFont& font) {
    for (Glyph& g : font.glyphs) {
        g.leftBorder = 0;
        g.rightBorder = font.cellWidth;
    }
}

std::optional<GlyphBounds> fontBounds(const StrokeFont& font) {
    std::optional<GlyphBounds> u;
    for (const Glyph& g : font.glyphs) {
        // Glyphs without points report zeros, which would wrongly pull the minima to 0.
        if (!hasPoints(g)) {
            continue;
        }
        const GlyphBounds b = glyphBounds(g);
        if (!u) {
            u = b;
        } else {
            u->minX = std::min(u->minX, b.minX);
            u->minY = std::min(u->minY, b.minY);
            u->maxX = std::max(u->maxX, b.maxX);
            u->maxY = std::max(u->maxY, b.maxY);
        }
    }
    return u;
}

}  // namespace pcad::font
