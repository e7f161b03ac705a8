// The thorough tour. The path is kept as a cycle of ends: element e has the
// ends 2e (its first point) and 2e + 1 (its second), always side by side in
// the cycle, and one more pair closes the cycle: a free end, at no distance
// from anything, and the pen's start (free too when the path may start
// anywhere). Every other pair of neighbours in the cycle is a pen-up move.
// A 2-opt move reverses a stretch of the cycle that begins and ends at
// element boundaries, which also turns every line inside it round.
#include "slimpath/optimise/tour.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <span>

#include "slimpath/failure.h"

namespace pcad::slimpath {

namespace {

constexpr double kGain = 1e-3;  // the least gain a move must bring
// How far along the cycle a move may reach: kReachScale times the square
// root of the number of ends, and at least kReachFloor.
constexpr double kReachScale = 30.0;
constexpr std::int32_t kReachFloor = 50000;
// The kicks a short run gets at least (50 an element up to this many): it
// is cheap to kick and gains the most from it.
constexpr std::int64_t kTourKickFloor = 2000;
// A run longer than this gets fewer kicks for every further element.
constexpr std::int64_t kKickTaper = 10000;

using Index = std::int32_t;

struct Place {
    std::int32_t x = 0, y = 0;
};

// The places of all ends, read from the caller's elements: end 2e is the
// first point of element e, end 2e + 1 its second; the pair after the last
// element is `extra`. An element's two points lie in it as two places, so
// the place of an end is a copy from its half of the element, with no
// branch on which half.
struct Places {
    std::span<const TourElement> elements;
    TourElement extra;
    Place operator[](std::size_t a) const {
        const std::size_t e = a >> 1;
        const TourElement& t = e < elements.size() ? elements[e] : extra;
        Place p;
        std::memcpy(&p, reinterpret_cast<const char*>(&t) + (a & 1) * sizeof(Place), sizeof(Place));
        return p;
    }
};
static_assert(sizeof(TourElement) == 2 * sizeof(Place) &&
              offsetof(TourElement, x2) == sizeof(Place));

// A grid of cells over the ends; every cell lists its ends, and the first
// `alive[c]` of them are the ones still to be visited. Only a grid built
// with `removable` knows where each end stands, and only it can take ends out.
struct Grid {
    std::int64_t minX = 0, minY = 0;
    double cell = 1.0;
    Index gx = 1, gy = 1;
    std::vector<Index> start;  // gx * gy + 1 offsets into items
    std::vector<Index> items;
    std::vector<Index> alive;  // per cell
    std::vector<Index> where;  // per end: its place in items (-1: none)
    Index aliveCount = 0;

    Index cellCount() const { return gx * gy; }
    Index column(std::int64_t x) const {
        const double c = static_cast<double>(x - minX) / cell;
        return static_cast<Index>(std::clamp(c, 0.0, static_cast<double>(gx - 1)));
    }
    Index row(std::int64_t y) const {
        const double c = static_cast<double>(y - minY) / cell;
        return static_cast<Index>(std::clamp(c, 0.0, static_cast<double>(gy - 1)));
    }

    Index cellOf(const Place& p) const { return row(p.y) * gx + column(p.x); }

    void build(const std::vector<Index>& sites, const Places& places, std::size_t ends,
               bool removable) {
        std::int64_t loX = INT64_MAX, loY = INT64_MAX, hiX = INT64_MIN, hiY = INT64_MIN;
        for (const Index s : sites) {
            loX = std::min<std::int64_t>(loX, places[static_cast<std::size_t>(s)].x);
            hiX = std::max<std::int64_t>(hiX, places[static_cast<std::size_t>(s)].x);
            loY = std::min<std::int64_t>(loY, places[static_cast<std::size_t>(s)].y);
            hiY = std::max<std::int64_t>(hiY, places[static_cast<std::size_t>(s)].y);
        }
        if (sites.empty()) {
            loX = loY = hiX = hiY = 0;
        }
        minX = loX;
        minY = loY;
        const double w = static_cast<double>(hiX - loX) + 1.0;
        const double h = static_cast<double>(hiY - loY) + 1.0;
        const double target = std::max(1.0, static_cast<double>(sites.size()) / 2.0);
        cell = std::sqrt(w * h / target);
        cell = std::max({cell, w / target, h / target, 1.0});
        gx = static_cast<Index>(std::min(w / cell, target)) + 1;
        gy = static_cast<Index>(std::min(h / cell, target)) + 1;
        start.assign(static_cast<std::size_t>(cellCount()) + 1, 0);
        for (const Index s : sites) {
            ++start[static_cast<std::size_t>(cellOf(places[static_cast<std::size_t>(s)])) + 1];
        }
        for (std::size_t c = 0; c < static_cast<std::size_t>(cellCount()); ++c) {
            start[c + 1] += start[c];
        }
        items.assign(sites.size(), 0);
        alive.assign(static_cast<std::size_t>(cellCount()), 0);
        where.assign(removable ? ends : 0, -1);
        for (const Index s : sites) {
            const auto c = static_cast<std::size_t>(cellOf(places[static_cast<std::size_t>(s)]));
            const Index at = start[c] + alive[c]++;
            items[static_cast<std::size_t>(at)] = s;
            if (removable) {
                where[static_cast<std::size_t>(s)] = at;
            }
        }
        aliveCount = static_cast<Index>(sites.size());
    }

    // Whether the end is still to be visited (removable grids only).
    bool holds(Index s) const { return where[static_cast<std::size_t>(s)] >= 0; }

    // Takes an end out of the ends still to be visited.
    void remove(Index s) {
        const Index at = where[static_cast<std::size_t>(s)];
        if (at < 0) {
            return;
        }
        const std::size_t c = static_cast<std::size_t>(cellOfItem(at));
        const Index last = start[c] + alive[c] - 1;
        const Index other = items[static_cast<std::size_t>(last)];
        items[static_cast<std::size_t>(last)] = s;
        items[static_cast<std::size_t>(at)] = other;
        where[static_cast<std::size_t>(other)] = at;
        where[static_cast<std::size_t>(s)] = -1;
        --alive[c];
        --aliveCount;
    }

    Index cellOfItem(Index at) const {
        const auto it = std::upper_bound(start.begin(), start.end(), at);
        return static_cast<Index>(it - start.begin()) - 1;
    }

    // Calls visit(end) for the live ends of the cells at ring r around the
    // cell (cx, cy); false when the ring lies wholly outside the grid.
    template <typename Visit>
    bool ring(Index cx, Index cy, Index r, Visit&& visit) const {
        if (cx - r < 0 && cy - r < 0 && cx + r >= gx && cy + r >= gy) {
            return false;
        }
        auto cellAt = [&](Index x, Index y) {
            if (x < 0 || y < 0 || x >= gx || y >= gy) {
                return;
            }
            const auto c = static_cast<std::size_t>(y * gx + x);
            const Index lo = start[c];
            const Index hi = lo + alive[c];
            for (Index i = lo; i < hi; ++i) {
                visit(items[static_cast<std::size_t>(i)]);
            }
        };
        if (r == 0) {
            cellAt(cx, cy);
            return true;
        }
        for (Index x = cx - r; x <= cx + r; ++x) {
            cellAt(x, cy - r);
            cellAt(x, cy + r);
        }
        for (Index y = cy - r + 1; y <= cy + r - 1; ++y) {
            cellAt(cx - r, y);
            cellAt(cx + r, y);
        }
        return true;
    }
};

struct Solver {
    const std::function<void(double)>* progress = nullptr;
    // Ctrl-C is looked for, and the share of the work done handed on.
    void tick(double done) const {
        checkBreak();
        if (progress != nullptr && *progress) {
            (*progress)(done);
        }
    }

    Index n = 0;     // elements
    Index ends = 0;  // 2 (n + 1)
    bool fixedStart = false;
    Places places;                    // of every end
    std::vector<std::uint8_t> point;  // per element: both ends equal
    std::vector<Index> tour, pos;
    std::vector<Index> listStart, list;  // candidate ends of every end

    Index freeEnd() const { return 2 * n; }
    Index startEnd() const { return 2 * n + 1; }
    bool isFree(Index a) const { return a == freeEnd() || (a == startEnd() && !fixedStart); }
    static Index mate(Index a) { return a ^ 1; }
    static Index elementOf(Index a) { return a >> 1; }
    bool isPoint(Index a) const { return point[static_cast<std::size_t>(elementOf(a))] != 0; }

    double dist(Index a, Index b) const {
        if (isFree(a) || isFree(b)) {
            return 0.0;
        }
        const auto dx =
            static_cast<double>(static_cast<std::int64_t>(places[static_cast<std::size_t>(a)].x) -
                                places[static_cast<std::size_t>(b)].x);
        const auto dy =
            static_cast<double>(static_cast<std::int64_t>(places[static_cast<std::size_t>(a)].y) -
                                places[static_cast<std::size_t>(b)].y);
        return std::sqrt(dx * dx + dy * dy);
    }
    Index next(Index a) const {
        Index p = pos[static_cast<std::size_t>(a)] + 1;
        return tour[static_cast<std::size_t>(p == ends ? 0 : p)];
    }
    Index prev(Index a) const {
        Index p = pos[static_cast<std::size_t>(a)];
        return tour[static_cast<std::size_t>(p == 0 ? ends - 1 : p - 1)];
    }
    // The end across a's pen-up move.
    Index partner(Index a) const {
        const Index s = next(a);
        return s == mate(a) ? prev(a) : s;
    }
    // The candidate list of an end; both ends of a flash share the first's.
    std::pair<const Index*, const Index*> candidates(Index a) const {
        const Index b = isPoint(a) ? (a & ~1) : a;
        return {list.data() + listStart[static_cast<std::size_t>(b)],
                list.data() + listStart[static_cast<std::size_t>(b) + 1]};
    }

    // The free end and the pen's start follow the elements as one more.
    void setUp(std::span<const TourElement> elements, TourStart start) {
        n = static_cast<Index>(elements.size());
        ends = 2 * (n + 1);
        fixedStart = start.fixed;
        places.elements = elements;
        places.extra = {0, 0, start.x, start.y};
        point.assign(static_cast<std::size_t>(n) + 1, 0);
        for (Index e = 0; e < n; ++e) {
            const TourElement& t = elements[static_cast<std::size_t>(e)];
            point[static_cast<std::size_t>(e)] = t.x1 == t.x2 && t.y1 == t.y2;
        }
    }

    // The ends that stand for places: both ends of a line, the first end of
    // a flash, and the pen's start when it is fixed (and asked for).
    bool isSite(Index a, bool withStart) const {
        if (a >= freeEnd()) {
            return withStart && fixedStart && a == startEnd();
        }
        return (a & 1) == 0 || !isPoint(a);
    }
    std::vector<Index> sites(bool withStart) const {
        std::vector<Index> s;
        s.reserve(static_cast<std::size_t>(ends));
        for (Index a = 0; a < ends; ++a) {
            if (isSite(a, withStart)) {
                s.push_back(a);
            }
        }
        return s;
    }

    double squared(Index a, std::int64_t x, std::int64_t y) const {
        const auto dx = static_cast<double>(places[static_cast<std::size_t>(a)].x - x);
        const auto dy = static_cast<double>(places[static_cast<std::size_t>(a)].y - y);
        return dx * dx + dy * dy;
    }

    // The k nearest other places of every place, nearest first.
    void buildCandidates(int k) {
        Grid grid;
        std::size_t siteCount = 0;
        {
            const std::vector<Index> s = sites(true);
            grid.build(s, places, static_cast<std::size_t>(ends), false);
            siteCount = s.size();
        }
        // Each end's count first, then (summed) where its list starts.
        listStart.assign(static_cast<std::size_t>(ends) + 1, 0);
        std::vector<std::pair<double, Index>> best;
        best.reserve(static_cast<std::size_t>(k) + 1);
        list.clear();
        list.reserve(siteCount * static_cast<std::size_t>(k));
        std::size_t i = 0;
        for (Index a = 0; a < ends; ++a) {
            if (!isSite(a, true)) {
                continue;
            }
            if ((i & 1023) == 0) {
                tick(0.2 * static_cast<double>(i) / static_cast<double>(siteCount));
            }
            ++i;
            const std::int64_t x = places[static_cast<std::size_t>(a)].x;
            const std::int64_t y = places[static_cast<std::size_t>(a)].y;
            const Index cx = grid.column(x);
            const Index cy = grid.row(y);
            best.clear();
            for (Index r = 0;; ++r) {
                if (!grid.ring(cx, cy, r, [&](Index b) {
                        if (b == a || b == mate(a)) {
                            return;
                        }
                        const double d = squared(b, x, y);
                        if (best.size() == static_cast<std::size_t>(k) &&
                            !(std::make_pair(d, b) < best.back())) {
                            return;
                        }
                        const auto at =
                            std::upper_bound(best.begin(), best.end(), std::make_pair(d, b));
                        best.insert(at, {d, b});
                        if (best.size() > static_cast<std::size_t>(k)) {
                            best.pop_back();
                        }
                    })) {
                    break;
                }
                const double reach = static_cast<double>(r) * grid.cell;
                if (best.size() == static_cast<std::size_t>(k) &&
                    best.back().first <= reach * reach) {
                    break;
                }
            }
            listStart[static_cast<std::size_t>(a) + 1] = static_cast<Index>(best.size());
            for (const auto& [d, b] : best) {
                list.push_back(b);
            }
        }
        // The lists were found in end order.
        for (std::size_t a = 0; a < static_cast<std::size_t>(ends); ++a) {
            listStart[a + 1] += listStart[a];
        }
    }

    // The greedy walk: from the pen's place always to the nearest end of an
    // element not yet drawn, that element drawn from it.
    void greedy() {
        tour.clear();
        tour.reserve(static_cast<std::size_t>(ends));
        tour.push_back(freeEnd());
        tour.push_back(startEnd());
        walk();
        pos.assign(static_cast<std::size_t>(ends), 0);
        for (Index i = 0; i < ends; ++i) {
            pos[static_cast<std::size_t>(tour[static_cast<std::size_t>(i)])] = i;
        }
    }

    // The walk itself, its grid gone when it returns. An element is drawn
    // once the grid no longer holds its first end; the pair of the free end
    // and the start never is in it.
    void walk() {
        Grid grid;
        grid.build(sites(false), places, static_cast<std::size_t>(ends), true);
        auto visited = [&](Index e) { return !grid.holds(2 * e); };
        std::int64_t x = 0, y = 0;
        if (fixedStart) {
            x = places[static_cast<std::size_t>(startEnd())].x;
            y = places[static_cast<std::size_t>(startEnd())].y;
        } else {
            x = grid.minX;
            y = grid.minY;
        }
        Index last = fixedStart ? startEnd() : -1;
        for (Index step = 0; step < n; ++step) {
            if ((step & 1023) == 0) {
                tick(0.2 + 0.1 * static_cast<double>(step) / static_cast<double>(n));
            }
            Index chosen = -1;
            if (last >= 0) {
                const auto [lo, hi] = candidates(last);
                for (const Index* c = lo; c != hi; ++c) {
                    if (!visited(elementOf(*c))) {
                        chosen = *c;
                        break;
                    }
                }
            }
            if (chosen < 0) {
                if (grid.aliveCount * 8 < grid.cellCount() && grid.cellCount() > 64) {
                    std::vector<Index> left;
                    left.reserve(static_cast<std::size_t>(grid.aliveCount));
                    for (Index c = 0; c < grid.cellCount(); ++c) {
                        const Index lo = grid.start[static_cast<std::size_t>(c)];
                        for (Index i = lo; i < lo + grid.alive[static_cast<std::size_t>(c)]; ++i) {
                            left.push_back(grid.items[static_cast<std::size_t>(i)]);
                        }
                    }
                    std::sort(left.begin(), left.end());
                    grid.build(left, places, static_cast<std::size_t>(ends), true);
                }
                double bestD = 0.0;
                const Index cx = grid.column(x);
                const Index cy = grid.row(y);
                for (Index r = 0;; ++r) {
                    if (!grid.ring(cx, cy, r, [&](Index b) {
                            const double d = squared(b, x, y);
                            if (chosen < 0 || d < bestD || (d == bestD && b < chosen)) {
                                chosen = b;
                                bestD = d;
                            }
                        })) {
                        break;
                    }
                    const double reach = static_cast<double>(r) * grid.cell;
                    if (chosen >= 0 && bestD <= reach * reach) {
                        break;
                    }
                }
            }
            const Index e = elementOf(chosen);
            grid.remove(2 * e);
            grid.remove(2 * e + 1);
            const Index entry = point[static_cast<std::size_t>(e)] != 0 ? 2 * e : chosen;
            tour.push_back(entry);
            tour.push_back(mate(entry));
            last = mate(entry);
            x = places[static_cast<std::size_t>(last)].x;
            y = places[static_cast<std::size_t>(last)].y;
        }
    }

    // Reverses the stretch of the cycle from `from` forward to `to`, or the
    // rest of the cycle when that is shorter (the same cycle, read the other
    // way round).
    void reverse(Index from, Index to) {
        Index i = pos[static_cast<std::size_t>(from)];
        Index j = pos[static_cast<std::size_t>(to)];
        Index len = j - i;
        if (len < 0) {
            len += ends;
        }
        len += 1;
        if (2 * len > ends) {
            const Index ni = j + 1 == ends ? 0 : j + 1;
            const Index nj = i == 0 ? ends - 1 : i - 1;
            i = ni;
            j = nj;
            len = ends - len;
        }
        if (logging) {
            undo.push_back({false, i, j, len});
        }
        swapRange(i, j, len);
    }

    // Swaps the positions i, j inward, len positions in all, round the
    // cycle: reversing them. Doing it twice restores them.
    void swapRange(Index i, Index j, Index len) {
        for (Index k = 0; k < len / 2; ++k) {
            const Index a = tour[static_cast<std::size_t>(i)];
            const Index b = tour[static_cast<std::size_t>(j)];
            tour[static_cast<std::size_t>(i)] = b;
            pos[static_cast<std::size_t>(b)] = i;
            tour[static_cast<std::size_t>(j)] = a;
            pos[static_cast<std::size_t>(a)] = j;
            i = i + 1 == ends ? 0 : i + 1;
            j = j == 0 ? ends - 1 : j - 1;
        }
    }

    // Pen-up moves a-b and c-d, running the same way round, become a-c and
    // b-d.
    void exchange(Index a, Index b, Index c, Index d) {
        if (next(a) == b) {
            reverse(b, c);
        } else {
            reverse(a, d);
        }
    }

    // ------------------------------------------------------ local search

    // A change of the array that can be taken back: a reversal of len
    // positions from i inward to j, or a rotation of the positions i..len-1
    // that brings position j to the front.
    struct Change {
        bool rotation;
        Index i, j, len;
    };
    bool logging = false;
    std::vector<Change> undo;
    double gained = 0.0;  // by the moves made since it was last cleared

    std::vector<Index> queue;
    std::vector<std::uint8_t> queued;
    std::size_t head = 0, tail = 0, waiting = 0;

    void push(Index a) {
        if (isFree(a) || queued[static_cast<std::size_t>(a)] != 0) {
            return;
        }
        queued[static_cast<std::size_t>(a)] = 1;
        queue[tail] = a;
        tail = tail + 1 == queue.size() ? 0 : tail + 1;
        ++waiting;
    }
    Index pop() {
        const Index a = queue[head];
        head = head + 1 == queue.size() ? 0 : head + 1;
        --waiting;
        queued[static_cast<std::size_t>(a)] = 0;
        return a;
    }

    // Moves reverse a stretch of the cycle as long as the distance along it
    // between the ends they join: at most `reach` positions, which keeps a
    // long run's work in proportion to its length.
    Index reach = 0;
    bool near(Index a, Index b) const {
        Index d = pos[static_cast<std::size_t>(a)] - pos[static_cast<std::size_t>(b)];
        d = d < 0 ? -d : d;
        return (d < ends - d ? d : ends - d) <= reach;
    }

    // The end of flash c whose pen-up move leaves it forward (or backward).
    Index outward(Index c, bool forward) const {
        if (!isPoint(c)) {
            return c;
        }
        const Index c0 = c & ~1;
        const Index beside = forward ? next(c0) : prev(c0);
        return beside == mate(c0) ? mate(c0) : c0;
    }

    bool twoOpt(Index a) {
        const Index b = partner(a);
        const double ab = dist(a, b);
        if (ab <= kGain) {
            return false;
        }
        const bool forward = next(a) == b;
        double bestGain = kGain;
        Index bestC = -1, bestD = -1;
        const auto [lo, hi] = candidates(a);
        for (const Index* p = lo; p != hi; ++p) {
            const double ac = dist(a, *p);
            if (ac >= ab) {
                break;
            }
            const Index c = outward(*p, forward);
            const Index d = forward ? next(c) : prev(c);
            if (c == b || d == mate(c) || d == a || !near(a, c)) {
                continue;
            }
            const double gain = ab - ac + dist(c, d) - dist(b, d);
            if (gain > bestGain) {
                bestGain = gain;
                bestC = c;
                bestD = d;
            }
        }
        if (bestC < 0) {
            return false;
        }
        exchange(a, b, bestC, bestD);
        gained += bestGain;
        push(b);
        push(bestC);
        push(bestD);
        return true;
    }

    bool orOpt(Index s1) {
        const Index p = partner(s1);
        const bool forward = prev(s1) == p;  // the run goes on away from p
        auto step = [&](Index x) { return forward ? next(x) : prev(x); };
        Index members[3] = {-1, -1, -1};
        auto inRun = [&](Index x, int k) {
            const Index e = elementOf(x);
            for (int i = 0; i < k; ++i) {
                if (members[i] == e) {
                    return true;
                }
            }
            return false;
        };
        double bestGain = kGain;
        Index bestS2 = -1, bestN = -1, bestU = -1, bestV = -1;  // s1 joins bestU, s2 bestV
        Index s2 = s1;
        for (int k = 1; k <= 3; ++k) {
            s2 = k == 1 ? mate(s1) : mate(step(s2));
            members[k - 1] = elementOf(s2);
            const Index nx = step(s2);
            if (inRun(nx, k) || elementOf(nx) == elementOf(p)) {
                break;
            }
            const double removed = dist(p, s1) + dist(s2, nx) - dist(p, nx);
            if (removed <= kGain) {
                continue;
            }
            for (int side = 0; side < 2; ++side) {
                const Index x = side == 0 ? s1 : s2;  // the end that joins the candidate
                const Index y = side == 0 ? s2 : s1;
                const auto [lo, hi] = candidates(x);
                for (const Index* q = lo; q != hi; ++q) {
                    const double xc = dist(x, *q);
                    if (xc >= removed) {
                        break;
                    }
                    if (inRun(*q, k) || !near(x, *q)) {
                        continue;
                    }
                    const int choices = isPoint(*q) ? 2 : 1;
                    for (int h = 0; h < choices; ++h) {
                        const Index c = choices == 2 ? ((*q & ~1) | h) : *q;
                        const Index e = partner(c);
                        if (inRun(e, k)) {
                            continue;
                        }
                        const double gain = removed - (xc + dist(y, e) - dist(c, e));
                        if (gain > bestGain) {
                            bestGain = gain;
                            bestS2 = s2;
                            bestN = nx;
                            bestU = side == 0 ? c : e;
                            bestV = side == 0 ? e : c;
                        }
                    }
                }
            }
        }
        if (bestS2 < 0) {
            return false;
        }
        moveRun(p, s1, bestS2, bestN, bestU, bestV);
        gained += bestGain;
        return true;
    }

    // The run s1..s2 between p and n moves into the pen-up move between j1
    // and j2, s1 joining j1 and s2 joining j2; p and n meet.
    void moveRun(Index p, Index s1, Index s2, Index n, Index j1, Index j2) {
        // Seen with p before s1 the cycle runs p s1..s2 n ... u v ..., the
        // pen-up move u-v running the same way round.
        const bool ahead = next(p) == s1;
        const bool j1First = ahead ? next(j1) == j2 : prev(j1) == j2;
        const Index u = j1First ? j1 : j2;
        const Index v = j1First ? j2 : j1;
        exchange(p, s1, u, v);  // p-u, s1-v
        exchange(p, u, n, s2);  // p-n, u-s2
        if (j1 != v) {          // s1 must join u: the run turned round
            exchange(u, s2, s1, v);
        }
        push(p);
        push(n);
        push(s1);
        push(s2);
        push(u);
        push(v);
    }

    // With a free start the path may begin and end anywhere: the pen-up
    // move from a becomes its two ends, and its old ends are joined.
    bool moveEnds(Index a) {
        const Index b = partner(a);
        const Index first = partner(startEnd());
        const Index last = partner(freeEnd());
        if (isFree(b) || first == freeEnd() || !near(a, startEnd())) {
            return false;
        }
        const double gain = dist(a, b) - dist(first, last);
        if (gain <= kGain) {
            return false;
        }
        moveRun(first, startEnd(), freeEnd(), last, a, b);
        gained += gain;
        return true;
    }

    std::int64_t moves = 0;
    std::int64_t moveLimit = 0;

    // Improving moves from the ends waiting, until none gains.
    void descend() {
        std::int64_t pops = 0;
        while (waiting > 0 && moves < moveLimit) {
            if ((++pops & 1023) == 0) {
                checkBreak();
            }
            const Index a = pop();
            if (twoOpt(a) || orOpt(a) || (!fixedStart && moveEnds(a))) {
                ++moves;
                push(a);
            }
        }
    }

    void rotate(Index lo, Index mid, Index hi) {
        std::rotate(tour.begin() + lo, tour.begin() + mid, tour.begin() + hi);
        for (Index k = lo; k < hi; ++k) {
            pos[static_cast<std::size_t>(tour[static_cast<std::size_t>(k)])] = k;
        }
    }

    void improve(std::int64_t kicksPerElement, std::int64_t kickLimit) {
        queue.assign(static_cast<std::size_t>(ends), 0);
        queued.assign(static_cast<std::size_t>(ends), 0);
        head = tail = waiting = 0;
        for (const Index a : tour) {
            push(a);
        }
        moves = 0;
        moveLimit = kTourMovesPerElement * (static_cast<std::int64_t>(n) + 1);
        reach = std::max<Index>(
            kReachFloor, static_cast<Index>(kReachScale * std::sqrt(static_cast<double>(ends))));
        descend();
        tick(0.4);

        // Kicks: two neighbouring runs of the path change places (which
        // neither 2-opt nor Or-opt undoes at once), the moves go on from the
        // six ends, and all of it is taken back unless the path got shorter.
        // Element k of the cycle stands at positions 2k and 2k + 1.
        const Index slots = ends / 2;
        if (slots < 8) {
            return;
        }
        std::uint64_t random = 0x9E3779B97F4A7C15ULL;
        auto draw = [&](std::uint64_t bound) {
            random ^= random << 13;
            random ^= random >> 7;
            random ^= random << 17;
            return static_cast<Index>(random % bound);
        };
        constexpr Index kRun = 30;
        std::int64_t kicks = tourKicks(static_cast<std::int64_t>(n), kicksPerElement);
        if (kickLimit >= 0 && kicks > kickLimit) {
            kicks = kickLimit;
        }
        for (std::int64_t k = 0; k < kicks && moves < moveLimit; ++k) {
            if ((k & 255) == 0) {
                tick(0.4 + 0.6 * static_cast<double>(k) / static_cast<double>(kicks));
            }
            const Index s1 = 1 + draw(static_cast<std::uint64_t>(slots - 3));
            const Index s2 = s1 + 1 + draw(kRun);
            const Index s3 = s2 + 1 + draw(kRun);
            if (s3 >= slots) {
                continue;
            }
            auto at = [&](Index p) { return tour[static_cast<std::size_t>(p)]; };
            const Index a1 = at(2 * s1 - 1), b1 = at(2 * s1);
            const Index a2 = at(2 * s2 - 1), b2 = at(2 * s2);
            const Index a3 = at(2 * s3 - 1), b3 = at(2 * s3);
            const double change = dist(a1, b2) + dist(a3, b1) + dist(a2, b3) - dist(a1, b1) -
                                  dist(a2, b2) - dist(a3, b3);
            rotate(2 * s1, 2 * s2, 2 * s3);
            logging = true;
            undo.clear();
            undo.push_back({true, 2 * s1, 2 * s1 + 2 * (s3 - s2), 2 * s3});
            gained = 0.0;
            for (const Index e : {a1, b1, a2, b2, a3, b3}) {
                push(e);
            }
            descend();
            logging = false;
            if (change - gained < -kGain) {
                continue;
            }
            while (waiting > 0) {
                pop();
            }
            for (auto c = undo.rbegin(); c != undo.rend(); ++c) {
                if (c->rotation) {
                    rotate(c->i, c->j, c->len);
                } else {
                    swapRange(c->i, c->j, c->len);
                }
            }
        }
    }

    // Frees all but the cycle, before the path is read from it.
    void release() {
        for (auto* v : {&list, &listStart, &queue}) {
            std::vector<Index>().swap(*v);
        }
        std::vector<std::uint8_t>().swap(queued);
        std::vector<Change>().swap(undo);
    }

    std::vector<TourStep> path() const {
        std::vector<TourStep> out;
        out.reserve(static_cast<std::size_t>(n));
        const bool forward = next(startEnd()) != freeEnd();
        auto step = [&](Index x) { return forward ? next(x) : prev(x); };
        for (Index x = step(startEnd()); x != freeEnd(); x = step(mate(x))) {
            const Index e = elementOf(x);
            out.push_back({e, point[static_cast<std::size_t>(e)] == 0 && (x & 1) != 0});
        }
        return out;
    }
};

}  // namespace

double tourTravel(const std::vector<TourElement>& elements, const std::vector<TourStep>& path,
                  TourStart start) {
    double sum = 0.0;
    bool have = start.fixed;
    std::int64_t x = start.x, y = start.y;
    for (const TourStep& s : path) {
        const TourElement& e = elements[static_cast<std::size_t>(s.element)];
        const std::int64_t ex = s.reversed ? e.x2 : e.x1;
        const std::int64_t ey = s.reversed ? e.y2 : e.y1;
        if (have) {
            const auto dx = static_cast<double>(ex - x);
            const auto dy = static_cast<double>(ey - y);
            sum += std::sqrt(dx * dx + dy * dy);
        }
        have = true;
        x = s.reversed ? e.x1 : e.x2;
        y = s.reversed ? e.y1 : e.y2;
    }
    return sum;
}

namespace {

// Runs this short are toured exactly: over every subset of the elements
// drawn so far, the shortest travel that ends with each element drawn
// either way.
constexpr std::size_t kExactLimit = 9;

std::vector<TourStep> exactTour(std::span<const TourElement> el, TourStart start) {
    const std::size_t n = el.size();
    const std::size_t states = (std::size_t{1} << n) * n * 2;
    std::vector<double> cost(states, INFINITY);
    std::vector<std::int16_t> from(states, -1);
    auto at = [n](std::size_t mask, std::size_t e, std::size_t way) {
        return (mask * n + e) * 2 + way;
    };
    auto entry = [&](std::size_t e, std::size_t way) {
        const TourElement& t = el[e];
        return way == 0 ? std::pair<std::int64_t, std::int64_t>{t.x1, t.y1}
                        : std::pair<std::int64_t, std::int64_t>{t.x2, t.y2};
    };
    auto gap = [](std::pair<std::int64_t, std::int64_t> a,
                  std::pair<std::int64_t, std::int64_t> b) {
        const auto dx = static_cast<double>(b.first - a.first);
        const auto dy = static_cast<double>(b.second - a.second);
        return std::sqrt(dx * dx + dy * dy);
    };
    for (std::size_t e = 0; e < n; ++e) {
        for (std::size_t w = 0; w < 2; ++w) {
            cost[at(std::size_t{1} << e, e, w)] =
                start.fixed ? gap({start.x, start.y}, entry(e, w)) : 0.0;
        }
    }
    for (std::size_t mask = 1; mask < (std::size_t{1} << n); ++mask) {
        for (std::size_t e = 0; e < n; ++e) {
            for (std::size_t w = 0; w < 2; ++w) {
                const double c = cost[at(mask, e, w)];
                if (!(mask >> e & 1) || c == INFINITY) {
                    continue;
                }
                const auto exit = entry(e, 1 - w);
                for (std::size_t f = 0; f < n; ++f) {
                    if (mask >> f & 1) {
                        continue;
                    }
                    for (std::size_t v = 0; v < 2; ++v) {
                        const std::size_t to = at(mask | std::size_t{1} << f, f, v);
                        const double d = c + gap(exit, entry(f, v));
                        if (d < cost[to]) {
                            cost[to] = d;
                            from[to] = static_cast<std::int16_t>(e * 2 + w);
                        }
                    }
                }
            }
        }
    }
    std::size_t mask = (std::size_t{1} << n) - 1;
    std::size_t best = 0;
    for (std::size_t k = 1; k < 2 * n; ++k) {
        if (cost[at(mask, k / 2, k % 2)] < cost[at(mask, best / 2, best % 2)]) {
            best = k;
        }
    }
    std::vector<TourStep> path;
    for (std::int32_t k = static_cast<std::int32_t>(best); k >= 0;) {
        const std::size_t e = static_cast<std::size_t>(k) / 2;
        const std::size_t w = static_cast<std::size_t>(k) % 2;
        const bool isPoint = el[e].x1 == el[e].x2 && el[e].y1 == el[e].y2;
        path.push_back({static_cast<std::int32_t>(e), w == 1 && !isPoint});
        const std::int16_t prev = from[at(mask, e, w)];
        mask &= ~(std::size_t{1} << e);
        k = prev;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace

std::int64_t tourKicks(std::int64_t elements, std::int64_t kicksPerElement) {
    // Runs toured exactly, or too short to kick, get none.
    if (kicksPerElement <= 0 || elements <= static_cast<std::int64_t>(kExactLimit)) {
        return 0;
    }
    // Past kKickTaper elements a run gets half a kick an element more.
    const std::int64_t share =
        elements <= kKickTaper ? elements : kKickTaper + (elements - kKickTaper) / 2;
    return std::max(kicksPerElement * share, std::min<std::int64_t>(kTourKickFloor, 50 * elements));
}

std::vector<TourStep> thoroughTour(std::span<const TourElement> elements, TourStart start,
                                   const TourOptions& options) {
    if (elements.empty()) {
        return {};
    }
    if (options.improve && elements.size() <= kExactLimit) {
        return exactTour(elements, start);
    }
    Solver s;
    s.setUp(elements, start);
    s.progress = &options.progress;
    s.buildCandidates(std::max(options.neighbours, 1));
    s.greedy();
    if (options.improve && s.n >= 2) {
        s.improve(options.kicksPerElement, options.kickLimit);
    }
    s.release();
    return s.path();
}

}  // namespace pcad::slimpath
