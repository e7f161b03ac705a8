// Ordering: the groups by a greedy tour over their centres and by D-code,
// the work file rewritten in that order, and then the chain of elements
// within each group that the writer follows, each line drawn from its nearer
// end.
#include <climits>
#include <utility>

#include "common/rounding.h"
#include "slimpath/optimise/optimise.h"
#include "slimpath/optimise/point_tree.h"
#include "slimpath/stats.h"

namespace pcad::slimpath {

// ------------------------------------------------------------ group tour

void tourGroups(std::vector<GroupEntry>& groups) {
    const std::size_t count = groups.size();
    if (count == 0) {
        return;
    }
    // Each step takes the nearest group not yet toured, the first in the
    // table on a tie, and swaps it into the next place. The table is
    // searched through a tree of the centres, with each group's place kept
    // up to date, so that the tie goes the same way.
    std::vector<std::int32_t> x(count), y(count);
    std::vector<std::uint32_t> at(count), place(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = groups[i].centerX;
        y[i] = groups[i].centerY;
        at[i] = place[i] = static_cast<std::uint32_t>(i);
    }
    PointTree tree;
    tree.build(x, y);
    const std::vector<GroupEntry> table = groups;
    std::int32_t px = 0, py = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t best = at[i];
        long double bestDistance = distance48(px, py, x[best], y[best]);
        tree.search(
            px, py, [&] { return bestDistance; },
            [&](std::uint32_t j) {
                const long double d = distance48(px, py, x[j], y[j]);
                if (d < bestDistance || (d == bestDistance && place[j] < place[best])) {
                    bestDistance = d;
                    best = j;
                }
            });
        const std::uint32_t moved = at[i];
        std::swap(at[i], at[place[best]]);
        place[moved] = place[best];
        place[best] = static_cast<std::uint32_t>(i);
        tree.remove(best);
        px = x[best];
        py = y[best];
    }
    for (std::size_t i = 0; i < count; ++i) {
        groups[i] = table[at[i]];
    }
}

// ------------------------------------------------------------ D-code order

DcodeOrder::DcodeOrder(ApertureTable& table, bool up)
    : apertures(table), ascending(up), cursor(up ? kFirstDcode : kLastDcode) {}

int DcodeOrder::next() {
    if (!apertures.fileRead) {
        if (ascending) {
            while (cursor <= kLastDcode && apertures[cursor].liveCount == 0) {
                ++cursor;
            }
            return cursor <= kLastDcode ? cursor++ : 0;
        }
        while (cursor >= kFirstDcode && apertures[cursor].liveCount == 0) {
            --cursor;
        }
        return cursor >= kFirstDcode ? cursor-- : 0;
    }
    int best = 0;
    if (ascending) {
        long double bestSize = 1.7e38L;
        for (int d = kFirstDcode; d <= kLastDcode; ++d) {
            const ApertureEntry& e = apertures[d];
            if (e.liveCount != 0 && e.ordered == 0 && e.size < bestSize) {
                bestSize = e.size;
                best = d;
            }
        }
    } else {
        long double bestSize = 0.0L;
        for (int d = kLastDcode; d >= kFirstDcode; --d) {
            const ApertureEntry& e = apertures[d];
            if (e.liveCount != 0 && e.ordered == 0 && e.size > bestSize) {
                bestSize = e.size;
                best = d;
            }
        }
    }
    if (best != 0) {
        apertures[best].ordered = 1;
    }
    return best;
}

void sortGroupsByDcode(Optimiser& o, bool ascending) {
    std::vector<GroupEntry>& g = o.groups;
    const std::size_t count = g.size();
    DcodeOrder order(o.ctx.apertures, ascending);
    std::size_t i = 0;
    for (;;) {
        const int d = order.next();
        if (d == 0 || i >= count) {
            return;
        }
        // Each group of D-code d further on is swapped into the next place.
        // The places up to the last one swapped from hold no group of d, so
        // the search for the next one goes on from there.
        std::size_t j = i;
        while (i < count) {
            if (g[i].dcode == d) {
                ++i;
                continue;
            }
            j = j > i ? j + 1 : i + 1;
            while (j < count && g[j].dcode != d) {
                ++j;
            }
            if (j == count) {
                break;
            }
            std::swap(g[i], g[j]);
            ++i;
        }
    }
}

// ------------------------------------------------------------ element tour

namespace {

struct Tour {
    std::int32_t curX = 0, curY = 0;    // where the pen stands
    std::int32_t best = 0;              // record chosen so far
    long double bestDistance = 0.0L;
    bool reversed = false;
    std::int64_t winMinX = 0, winMinY = 0, winMaxX = 0, winMaxY = 0;
    std::int32_t stopThreshold = 0;
    std::int32_t distanceCount = 0;
    std::int64_t distanceSum = 0;       // kept wide: a long tour must not wrap it
    std::int32_t lastDistance = 0;
    bool firstCandidate = true;

    // Distance to the nearer end; a tie draws from the first end.
    std::pair<long double, bool> endDistance(const ElementRecord& e) const {
        const long double d1 = distance48(curX, curY, e.x1, e.y1);
        if (d1 == 0.0L || e.kind == KindPoint) {
            return {d1, false};
        }
        const long double d2 = distance48(curX, curY, e.x2, e.y2);
        if (d1 > d2) {
            return {d2, true};
        }
        return {d1, false};
    }

    void take(std::int32_t n, long double d, bool rev) {
        best = n;
        bestDistance = d;
        reversed = rev;
        const std::int64_t r = roundToInt32Clamped(d);
        winMinX = curX - r;
        winMinY = curY - r;
        winMaxX = curX + r;
        winMaxY = curY + r;
    }

    bool inWindow(const Box& b) const {
        return !(b.maxX < winMinX || winMaxX < b.minX || b.maxY < winMinY || winMaxY < b.minY);
    }
    bool inWindow(const ElementRecord& e) const { return inWindow(elementBox(e)); }

    // Whether a candidate cannot change the search: both its ends lie at
    // least as far as the best distance and beyond the stop threshold. Only
    // decided on squared integer distances when that is certain.
    bool surelyFarther(const ElementRecord& e) const {
        const std::int64_t dx1 = static_cast<std::int64_t>(e.x1) - curX;
        const std::int64_t dy1 = static_cast<std::int64_t>(e.y1) - curY;
        const std::int64_t dx2 = static_cast<std::int64_t>(e.x2) - curX;
        const std::int64_t dy2 = static_cast<std::int64_t>(e.y2) - curY;
        constexpr std::int64_t kLimit = std::int64_t{1} << 30;
        if (dx1 >= kLimit || dx1 <= -kLimit || dy1 >= kLimit || dy1 <= -kLimit || dx2 >= kLimit ||
            dx2 <= -kLimit || dy2 >= kLimit || dy2 <= -kLimit) {
            return false;
        }
        std::int64_t sq = dx1 * dx1 + dy1 * dy1;
        const std::int64_t sq2 = dx2 * dx2 + dy2 * dy2;
        sq = sq2 < sq ? sq2 : sq;
        const long double threshold = static_cast<long double>(stopThreshold) + 1.0L;
        const long double bound = bestDistance > threshold ? bestDistance : threshold;
        return static_cast<long double>(sq) > bound * bound * (1.0L + 0x1p-50L);
    }

    // Whether every point of box b lies farther than both the best distance
    // and the stop threshold, by more than a 6-byte real's rounding.
    bool allFarther(const Box& b) const {
        std::int64_t dx = 0, dy = 0;
        if (curX < b.minX) {
            dx = static_cast<std::int64_t>(b.minX) - curX;
        } else if (curX > b.maxX) {
            dx = static_cast<std::int64_t>(curX) - b.maxX;
        }
        if (curY < b.minY) {
            dy = static_cast<std::int64_t>(b.minY) - curY;
        } else if (curY > b.maxY) {
            dy = static_cast<std::int64_t>(curY) - b.maxY;
        }
        const long double threshold = static_cast<long double>(stopThreshold);
        const long double bound =
            (bestDistance > threshold ? bestDistance : threshold) * (1.0L + 0x1p-30L);
        const long double fx = static_cast<long double>(dx);
        const long double fy = static_cast<long double>(dy);
        return fx * fx + fy * fy > bound * bound;
    }

    // True when the search stops at this candidate.
    bool evaluate(std::int32_t n, const ElementRecord& e) {
        if (!firstCandidate && surelyFarther(e)) {
            return false;
        }
        const auto [d, rev] = endDistance(e);
        if (firstCandidate) {
            firstCandidate = false;
            take(n, d, rev);
            return false;
        }
        if (d <= stopThreshold) {
            take(n, d, rev);
            return true;
        }
        if (d < bestDistance) {
            take(n, d, rev);
        }
        return false;
    }

    void updateStopThreshold(long double d) {
        const std::int32_t r = roundToInt32Clamped(d);
        if (r == lastDistance) {
            return;
        }
        distanceCount += 1;
        distanceSum += r;
        stopThreshold = static_cast<std::int32_t>((distanceSum / distanceCount) / 8);
        lastDistance = r;
    }
};

// The records of the group being toured in runs of kChunk, each with the
// number of its records not yet chained, the union of their boxes and the
// box of their ends, and above the runs a tree of the sums and unions of
// neighbouring runs. A search passes over every run, or span of runs, that
// holds no candidate for the window, or whose ends all lie farther than both
// the best distance and the stop threshold (no such record changes the
// search). The window and the best distance only shrink while a search goes
// on, so a span passed over holds no record the scan would have taken.
constexpr std::int32_t kChunk = 32;

struct Chunks {
    std::int32_t first = 0;
    std::size_t leaves = 1;          // runs, rounded up to a power of two
    std::vector<std::int32_t> open;  // by tree node: 1 the root, leaves + c run c
    std::vector<Box> box;
    std::vector<Box> ends;

    void build(GroupRecords& recs, std::int32_t from, std::int32_t to) {
        first = from;
        const std::size_t count = static_cast<std::size_t>((to - from) / kChunk + 1);
        leaves = 1;
        while (leaves < count) {
            leaves *= 2;
        }
        open.assign(2 * leaves, 0);
        box.assign(2 * leaves, Box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN});
        ends.assign(2 * leaves, Box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN});
        for (std::size_t c = 0; c < count; ++c) {
            fill(recs, c, to);
        }
        for (std::size_t node = leaves - 1; node >= 1; --node) {
            combine(node);
        }
    }
    void refresh(GroupRecords& recs, std::size_t c, std::int32_t to) {
        fill(recs, c, to);
        for (std::size_t node = (leaves + c) / 2; node >= 1; node /= 2) {
            combine(node);
        }
    }

  private:
    void fill(GroupRecords& recs, std::size_t c, std::int32_t to) {
        const std::int32_t lo = first + static_cast<std::int32_t>(c) * kChunk;
        const std::int32_t hi = lo + kChunk - 1 < to ? lo + kChunk - 1 : to;
        Box u{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        Box p = u;
        std::int32_t n = 0;
        for (std::int32_t r = lo; r <= hi; ++r) {
            const ElementRecord& e = recs.get(r);
            if (e.link < 0) {
                u = unite(u, elementBox(e));
                p = unite(p, unite(pointBox(e.x1, e.y1, 0), pointBox(e.x2, e.y2, 0)));
                ++n;
            }
        }
        open[leaves + c] = n;
        box[leaves + c] = u;
        ends[leaves + c] = p;
    }
    void combine(std::size_t node) {
        open[node] = open[2 * node] + open[2 * node + 1];
        box[node] = unite(box[2 * node], box[2 * node + 1]);
        ends[node] = unite(ends[2 * node], ends[2 * node + 1]);
    }
};

void tourElements(Optimiser& o) {
    const std::int32_t live = o.liveCount();
    const std::vector<GroupEntry>& groups = o.groups;
    if (groups.empty()) {
        return;
    }
    GroupRecords recs(o.window);
    Tour t;
    std::size_t gi = 0;
    recs.load(groups[0].first, groups[0].last);
    for (std::int32_t n = groups[0].first; n <= groups[0].last; ++n) {
        if (t.evaluate(n, recs.get(n))) {
            break;
        }
    }
    o.ctx.chainStart = t.best;
    std::int32_t remaining = groups[0].last - groups[0].first;
    std::int32_t chained = 0;

    Chunks chunks;
    bool chunked = false;
    auto enter = [&](const GroupEntry& g) {
        chunked = recs.held() && g.last - g.first + 1 > o.indexAbove;
        if (chunked) {
            chunks.build(recs, g.first, g.last);
        }
    };
    enter(groups[0]);

    // The records from..to in file order until one stops the search.
    auto scan = [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t n = from; n <= to; ++n) {
            const ElementRecord& e = recs.get(n);
            if (e.link >= 0) {
                continue;
            }
            if (!t.firstCandidate && !t.inWindow(e)) {
                continue;
            }
            if (t.evaluate(n, e)) {
                return true;
            }
        }
        return false;
    };
    // The runs lo..hi under a node that lie within c0..c1, in order.
    auto walk = [&](auto& self, std::size_t node, std::size_t lo, std::size_t hi, std::size_t c0,
                    std::size_t c1, std::int32_t from, std::int32_t to) -> bool {
        if (hi < c0 || lo > c1 || chunks.open[node] == 0 ||
            (!t.firstCandidate &&
             (!t.inWindow(chunks.box[node]) || t.allFarther(chunks.ends[node])))) {
            return false;
        }
        if (lo == hi) {
            const std::int32_t start = chunks.first + static_cast<std::int32_t>(lo) * kChunk;
            return scan(start > from ? start : from,
                        start + kChunk - 1 < to ? start + kChunk - 1 : to);
        }
        const std::size_t mid = lo + (hi - lo) / 2;
        return self(self, 2 * node, lo, mid, c0, c1, from, to) ||
               self(self, 2 * node + 1, mid + 1, hi, c0, c1, from, to);
    };
    auto search = [&](std::int32_t from, std::int32_t to) {
        if (from > to) {
            return false;
        }
        if (!chunked) {
            return scan(from, to);
        }
        return walk(walk, 1, 0, chunks.leaves - 1,
                    static_cast<std::size_t>((from - chunks.first) / kChunk),
                    static_cast<std::size_t>((to - chunks.first) / kChunk), from, to);
    };

    while (chained + 1 <= live) {
        const std::int32_t a = t.best;
        ElementRecord s = recs.get(a);
        if (t.reversed) {
            t.curX = s.x1;
            t.curY = s.y1;
            std::swap(s.x1, s.x2);
            std::swap(s.y1, s.y2);
        } else {
            t.curX = s.x2;
            t.curY = s.y2;
        }
        t.firstCandidate = true;
        t.updateStopThreshold(t.bestDistance);
        if (remaining <= 0) {
            // The group is done: the next one is entered past its seed.
            if (gi + 1 >= groups.size()) {
                recs.put(a, s);
                break;
            }
            recs.storeBack();
            ++gi;
            const GroupEntry& g = groups[gi];
            recs.load(g.first, g.last);
            enter(g);
            remaining = g.last - g.first + 1;
            t.best = g.first;
            o.ctx.progress.stageProgress(chained, live);
            search(g.first + 1, g.last);
        } else {
            const GroupEntry& g = groups[gi];
            o.ctx.progress.stageProgress(chained, live);
            if (!search(a + 1, g.last)) {
                search(g.first, a - 1);
            }
            if (t.firstCandidate) {
                recs.put(a, s);  // nothing left to chain although the count says so
                break;
            }
        }
        s.link = t.best;
        recs.put(a, s);
        if (chunked && a >= groups[gi].first && a <= groups[gi].last) {
            chunks.refresh(recs, static_cast<std::size_t>((a - chunks.first) / kChunk), groups[gi].last);
        }
        chained += 1;
        remaining -= 1;
    }
    recs.storeBack();
}

}  // namespace

// ---------------------------------------------------------------- the pass

void orderElements(Optimiser& o) {
    const OptionSet& opt = o.ctx.options;
    const bool sorting = opt.dcodeSort != SortNone;
    if (!groupsForPass(o, sorting)) {
        return;
    }
    if (opt.optimisePath) {
        tourGroups(o.groups);
    }
    if (sorting) {
        sortGroupsByDcode(o, opt.dcodeSort == SortAscending);
    }

    // The work file rewritten in group-table order.
    WindowChannel& w = o.window;
    o.ctx.store.openSpare();
    AppendChannel& out = *o.ctx.store.append;
    std::int32_t placed = 0;
    o.inputOrder.begin(w.recordCount());
    for (GroupEntry& g : o.groups) {
        checkBreak();
        const std::int32_t count = g.last - g.first + 1;
        walkRecords(w, g.first, count, [&](std::uint8_t* p, std::size_t, std::size_t take) {
            out.append(p, take * kRecordSize);
        });
        for (std::int32_t k = 0; k < count; ++k) {
            o.inputOrder.moved(g.first + k, placed + 1 + k);
        }
        g.first = placed + 1;
        g.last = placed + count;
        placed += count;
    }
    o.ctx.store.swapWorkFiles();
    o.inputOrder.finish();

    if (opt.optimisePath) {
        // The thorough ordering keeps the aperture runs of the plain tour;
        // with the D-codes sorted, the file holds them in order already.
        if (!opt.thoroughPath || !sorting) {
            tourElements(o);
        }
        if (opt.thoroughPath) {
            orderThoroughly(o);
        }
    }
    w.seek(0);
}

}  // namespace pcad::slimpath
