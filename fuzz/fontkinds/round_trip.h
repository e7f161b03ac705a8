// The check of every font kind's fuzz target: what the kind's writer makes of
// a font that its reader gave, the reader gives back over the range written.
#pragma once

#include <cstdlib>
#include <vector>

#include "fontlib/model.h"

namespace pcad::font::fuzzing {

inline void requireSameGlyphs(const StrokeFont& a, const StrokeFont& b, int first, int last) {
    if (a.cellWidth != b.cellWidth || a.cellHeight != b.cellHeight) {
        std::abort();
    }
    for (int c = first; c <= last; ++c) {
        if (a.glyphs[static_cast<std::size_t>(c)] != b.glyphs[static_cast<std::size_t>(c)]) {
            std::abort();
        }
    }
}

// The strokes a layout keeps: all, or (for a layout without dots) those of
// two points and more.
inline std::vector<Stroke> keptStrokes(const Glyph& g, bool keepsDots) {
    std::vector<Stroke> kept;
    if (g.strokes) {
        for (const Stroke& s : *g.strokes) {
            if (!s.points.empty() && (keepsDots || s.points.size() >= 2)) {
                kept.push_back(s);
            }
        }
    }
    return kept;
}

// The same for a layout that keeps no dots: strokes of one point do not
// count.
inline void requireSameLines(const StrokeFont& a, const StrokeFont& b, int first, int last) {
    if (a.cellWidth != b.cellWidth || a.cellHeight != b.cellHeight) {
        std::abort();
    }
    for (int c = first; c <= last; ++c) {
        const Glyph& ga = a.glyphs[static_cast<std::size_t>(c)];
        const Glyph& gb = b.glyphs[static_cast<std::size_t>(c)];
        if (keptStrokes(ga, false) != keptStrokes(gb, false)) {
            std::abort();
        }
        if (!keptStrokes(ga, false).empty() &&
            (ga.leftBorder != gb.leftBorder || ga.rightBorder != gb.rightBorder)) {
            std::abort();
        }
    }
}

// A packed table read back: every stroke is there, with its first and last
// point, and its points are a subsequence of the stroke's own (packing only
// drops points); the borders of a glyph with lines stay.
inline void requirePackedFrom(const StrokeFont& packed, const StrokeFont& font, int first, int last,
                              bool keepsDots) {
    if (packed.cellWidth != font.cellWidth || packed.cellHeight != font.cellHeight) {
        std::abort();
    }
    for (int c = first; c <= last; ++c) {
        const Glyph& gp = packed.glyphs[static_cast<std::size_t>(c)];
        const Glyph& gf = font.glyphs[static_cast<std::size_t>(c)];
        const std::vector<Stroke> sp = keptStrokes(gp, keepsDots);
        const std::vector<Stroke> sf = keptStrokes(gf, keepsDots);
        if (sp.size() != sf.size()) {
            std::abort();
        }
        for (std::size_t i = 0; i < sp.size(); ++i) {
            const auto& p = sp[i].points;
            const auto& f = sf[i].points;
            if (p.front() != f.front() || p.back() != f.back() || p.size() > f.size()) {
                std::abort();
            }
            std::size_t k = 0;
            for (const StrokePoint& q : f) {
                k += k < p.size() && p[k] == q ? 1 : 0;
            }
            if (k != p.size()) {
                std::abort();
            }
        }
        if (!sf.empty() && (gp.leftBorder != gf.leftBorder || gp.rightBorder != gf.rightBorder)) {
            std::abort();
        }
    }
}

}  // namespace pcad::font::fuzzing
