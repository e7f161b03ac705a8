// A spatial index of boxes for the candidate searches of the passes: a
// pyramid of uniform grids whose cells double in size from level to level.
// Each box is filed in the one level where it spans at most two cells a
// side, so that it sits in at most four cells. Boxes whose minimum lies
// above their maximum (a negative margin, or a sum that wrapped round) are
// kept in a list of their own that every search visits whole.
//
// Items are numbered 0..count-1. A search visits every live item whose box
// may meet the query box (some of them more than once, and some that do not
// meet it: the caller tests each), and drops the items that are no longer
// live from the cells it passes, so that dead items cost nothing twice.
#pragma once

#include <cstdint>
#include <vector>

#include "slimpath/optimise/optimise.h"

namespace pcad::slimpath {

inline bool isNormal(const Box& b) {
    return b.minX <= b.maxX && b.minY <= b.maxY;
}

class BoxGrid {
  public:
    // Files the boxes box(i) of items 0..count-1; box is called twice for
    // each item.
    template <typename BoxOf>
    void build(std::uint32_t count, BoxOf&& box);

    // visit(item) for the items that may meet q and for which live(item)
    // holds; the others met on the way are dropped.
    template <typename Live, typename Visit>
    void search(const Box& q, Live&& live, Visit&& visit);

    bool empty() const { return levels_.empty() && odd_.empty(); }

  private:
    struct Level {
        int shift = 0;
        std::int64_t nx = 0, ny = 0;
        std::vector<std::uint32_t> start;  // first item of each cell, and the end
        std::vector<std::uint32_t> live;   // live items at the start of each cell
    };

    // The level and cell ranges of a normal box.
    int levelOf(const Box& b) const {
        int l = 0;
        while (
            l + 1 < static_cast<int>(levels_.size()) &&
            (((b.maxX - originX_) >> levels_[l].shift) - ((b.minX - originX_) >> levels_[l].shift) >
                 1 ||
             ((b.maxY - originY_) >> levels_[l].shift) - ((b.minY - originY_) >> levels_[l].shift) >
                 1)) {
            ++l;
        }
        return l;
    }

    template <typename Live, typename Visit>
    void sweepCell(Level& lv, std::size_t c, Live& live, Visit& visit);

    template <typename Fn>
    void forCells(const Level& lv, const Box& b, Fn&& fn) const {
        std::int64_t x0 = (static_cast<std::int64_t>(b.minX) - originX_) >> lv.shift;
        std::int64_t x1 = (static_cast<std::int64_t>(b.maxX) - originX_) >> lv.shift;
        std::int64_t y0 = (static_cast<std::int64_t>(b.minY) - originY_) >> lv.shift;
        std::int64_t y1 = (static_cast<std::int64_t>(b.maxY) - originY_) >> lv.shift;
        x0 = x0 < 0 ? 0 : x0;
        y0 = y0 < 0 ? 0 : y0;
        x1 = x1 >= lv.nx ? lv.nx - 1 : x1;
        y1 = y1 >= lv.ny ? lv.ny - 1 : y1;
        for (std::int64_t y = y0; y <= y1; ++y) {
            for (std::int64_t x = x0; x <= x1; ++x) {
                fn(static_cast<std::size_t>(y * lv.nx + x));
            }
        }
    }

    std::int64_t originX_ = 0, originY_ = 0;
    std::vector<Level> levels_;
    std::vector<std::uint32_t> items_;
    std::vector<std::uint32_t> odd_;
    std::vector<std::uint8_t> levelOfItem_;
};

template <typename BoxOf>
void BoxGrid::build(std::uint32_t count, BoxOf&& box) {
    levels_.clear();
    items_.clear();
    odd_.clear();
    // The extent of the normal boxes and their mean larger side.
    std::int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    std::int64_t sideSum = 0;
    std::uint32_t normal = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Box b = box(i);
        if (!isNormal(b)) {
            odd_.push_back(i);
            continue;
        }
        minX = b.minX < minX ? b.minX : minX;
        minY = b.minY < minY ? b.minY : minY;
        maxX = b.maxX > maxX ? b.maxX : maxX;
        maxY = b.maxY > maxY ? b.maxY : maxY;
        const std::int64_t w = static_cast<std::int64_t>(b.maxX) - b.minX;
        const std::int64_t h = static_cast<std::int64_t>(b.maxY) - b.minY;
        sideSum += w > h ? w : h;
        ++normal;
    }
    levelOfItem_.assign(count, 0xFF);
    if (normal == 0) {
        return;
    }
    originX_ = minX;
    originY_ = minY;
    const std::int64_t spanX = maxX - minX + 1;
    const std::int64_t spanY = maxY - minY + 1;
    // Cells about the size of a box, and no more cells at the bottom than
    // there are boxes.
    int shift = 0;
    while ((std::int64_t{1} << shift) < sideSum / normal + 1) {
        ++shift;
    }
    auto cells = [&](int s) {  // in floating point: sides of 2^33 would overflow
        return static_cast<long double>((spanX + (std::int64_t{1} << s) - 1) >> s) *
               static_cast<long double>((spanY + (std::int64_t{1} << s) - 1) >> s);
    };
    while (cells(shift) > static_cast<long double>(normal) + 4.0L) {
        ++shift;
    }
    for (;;) {
        Level lv;
        lv.shift = shift;
        lv.nx = (spanX + (std::int64_t{1} << shift) - 1) >> shift;
        lv.ny = (spanY + (std::int64_t{1} << shift) - 1) >> shift;
        levels_.push_back(std::move(lv));
        if (levels_.back().nx <= 2 && levels_.back().ny <= 2) {
            break;
        }
        ++shift;
    }
    // Count, then place, each box in the cells of its level.
    for (Level& lv : levels_) {
        lv.start.assign(static_cast<std::size_t>(lv.nx * lv.ny) + 1, 0);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const Box b = box(i);
        if (!isNormal(b)) {
            continue;
        }
        const int l = levelOf(b);
        levelOfItem_[i] = static_cast<std::uint8_t>(l);
        Level& lv = levels_[static_cast<std::size_t>(l)];
        forCells(lv, b, [&](std::size_t c) { lv.start[c + 1] += 1; });
    }
    std::uint32_t total = 0;
    for (Level& lv : levels_) {
        for (std::size_t c = 1; c < lv.start.size(); ++c) {
            lv.start[c] += lv.start[c - 1];
        }
        for (std::uint32_t& s : lv.start) {
            s += total;
        }
        total = lv.start.back();
        lv.live.assign(lv.start.size() - 1, 0);
    }
    items_.resize(total);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (levelOfItem_[i] == 0xFF) {
            continue;
        }
        const Box b = box(i);
        Level& lv = levels_[levelOfItem_[i]];
        forCells(lv, b, [&](std::size_t c) { items_[lv.start[c] + lv.live[c]++] = i; });
    }
}

// Visits the live items of one cell; the items no longer live are dropped
// from it on the way.
template <typename Live, typename Visit>
void BoxGrid::sweepCell(Level& lv, std::size_t c, Live& live, Visit& visit) {
    std::uint32_t* cell = items_.data() + lv.start[c];
    std::uint32_t n = lv.live[c];
    std::uint32_t k = 0;
    while (k < n) {
        if (live(cell[k])) {
            visit(cell[k]);
            ++k;
        } else {
            cell[k] = cell[--n];
        }
    }
    lv.live[c] = n;
}

template <typename Live, typename Visit>
void BoxGrid::search(const Box& q, Live&& live, Visit&& visit) {
    if (isNormal(q)) {
        for (Level& lv : levels_) {
            forCells(lv, q, [&](std::size_t c) { sweepCell(lv, c, live, visit); });
        }
    } else {
        // A query box that is not normal may still meet boxes by the test of
        // intersects(): every live item is visited.
        for (Level& lv : levels_) {
            for (std::size_t c = 0; c < lv.live.size(); ++c) {
                sweepCell(lv, c, live, visit);
            }
        }
    }
    std::size_t n = odd_.size();
    std::size_t k = 0;
    while (k < n) {
        if (live(odd_[k])) {
            visit(odd_[k]);
            ++k;
        } else {
            odd_[k] = odd_[--n];
        }
    }
    odd_.resize(n);
}

}  // namespace pcad::slimpath
