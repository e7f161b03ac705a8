// Line joining: lines of one D-code on one straight line that overlap or
// touch become one line. The earlier line is deleted, the later one takes the
// union of both.
#include <algorithm>

#include "common/real48.h"
#include "slimpath/optimise/box_grid.h"
#include "slimpath/optimise/optimise.h"
#include "slimpath/stats.h"

namespace pcad::slimpath {

namespace {

// (xa - xb) / (ya - yb) as a 6-byte real; ya differs from yb.
long double directionRatio(std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb) {
    const long double dx = static_cast<long double>(static_cast<std::int64_t>(xa) - xb);
    const long double dy = static_cast<long double>(static_cast<std::int64_t>(ya) - yb);
    return round48(dx / dy);
}

bool sameEnd(std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb) {
    return xa == xb && ya == yb;
}

}  // namespace

int classifyPair(const ElementRecord& s, const ElementRecord& b) {
    if (s.kind == KindVertical && b.kind == KindVertical) {
        return PairVertical;
    }
    if (s.kind == KindHorizontal && b.kind == KindHorizontal) {
        return PairHorizontal;
    }
    if (sameEnd(s.x1, s.y1, b.x1, b.y1) && sameEnd(s.x2, s.y2, b.x2, b.y2)) {
        return PairSame;
    }
    if (sameEnd(s.x1, s.y1, b.x2, b.y2) && sameEnd(s.x2, s.y2, b.x1, b.y1)) {
        return PairSame;
    }
    return PairNone;
}

void mergeAlong(const ElementRecord& s, ElementRecord& b, char axis) {
    const std::int32_t px[4] = {s.x1, s.x2, b.x1, b.x2};
    const std::int32_t py[4] = {s.y1, s.y2, b.y1, b.y2};
    const std::int32_t* key = axis == 'X' ? px : py;
    int lo = 0;
    int hi = 0;
    for (int i = 1; i < 4; ++i) {
        if (key[i] < key[lo]) {
            lo = i;
        }
        if (key[i] > key[hi]) {
            hi = i;
        }
    }
    b.x1 = px[lo];
    b.y1 = py[lo];
    b.x2 = px[hi];
    b.y2 = py[hi];
}

namespace {

// Whether S absorbs into B; B is lengthened when the two lines differ.
// Returns 0 for no join, 1 for a join that leaves B as it is, 2 for a join
// that merged B.
int tryJoin(const ElementRecord& s, long double ratioS, ElementRecord& b) {
    if (b.dcode != s.dcode || b.link == LinkDeleted || b.kind == KindPoint || b.kind != s.kind ||
        !intersects(elementBox(b), elementBox(s))) {
        return 0;
    }
    switch (classifyPair(s, b)) {
        case PairVertical:
            mergeAlong(s, b, 'Y');
            return 2;
        case PairHorizontal:
            mergeAlong(s, b, 'X');
            return 2;
        case PairSame:
            return 1;
        default:
            break;
    }
    if (directionRatio(b.x1, b.y1, b.x2, b.y2) != ratioS) {
        return 0;
    }
    if (sameEnd(s.x1, s.y1, b.x1, b.y1) || sameEnd(s.x1, s.y1, b.x2, b.y2) ||
        sameEnd(s.x2, s.y2, b.x1, b.y1) || sameEnd(s.x2, s.y2, b.x2, b.y2)) {
        mergeAlong(s, b, 'X');
        return 2;
    }
    if (s.y1 == b.y1 || s.x1 == b.x1 || s.y2 == b.y2 || s.x2 == b.x2) {
        return 0;
    }
    if (directionRatio(s.x1, s.y1, b.x1, b.y1) == ratioS) {
        mergeAlong(s, b, 'X');
        return 2;
    }
    return 0;
}

}  // namespace

void joinLines(Optimiser& o) {
    if (!groupsForPass(o, true)) {
        return;
    }
    const std::int32_t total = o.ctx.source.elementCount;
    GroupRecords recs(o.window);
    // The grid holds the boxes as they were when it was built; a line that
    // a join has lengthened since is looked at through `moved` instead, and
    // the grid is built afresh once that list grows long.
    BoxGrid grid;
    std::vector<std::uint8_t> moved;
    std::vector<std::int32_t> movedList;
    std::vector<std::int32_t> candidates;
    for (const GroupEntry& g : o.groups) {
        recs.load(g.first, g.last);
        for (std::int32_t n = g.first; n <= g.last; ++n) {
            ElementRecord r = recs.get(n);
            setElementBox(r, 0);
            recs.put(n, r);
        }
        const std::int32_t size = g.last - g.first + 1;
        const bool indexed = recs.held() && size > o.indexAbove;
        auto index = [&](std::int32_t after) {
            moved.assign(static_cast<std::size_t>(size), 0);
            movedList.clear();
            grid.build(static_cast<std::uint32_t>(size), [&](std::uint32_t i) {
                const std::int32_t n = g.first + static_cast<std::int32_t>(i);
                const ElementRecord& r = recs.get(n);
                return n <= after || r.link == LinkDeleted || r.kind == KindPoint ? Box{1, 1, 0, 0}
                                                                                  : elementBox(r);
            });
        };
        if (indexed) {
            index(g.first);
        }
        for (std::int32_t a = g.first; a <= g.last; ++a) {
            o.ctx.progress.stageProgress(a - 1, total);
            const ElementRecord& ra = recs.get(a);
            if (ra.link == LinkDeleted || ra.kind == KindPoint) {
                continue;
            }
            ElementRecord s = ra;
            const long double ratioS =
                s.kind == KindOblique ? directionRatio(s.x1, s.y1, s.x2, s.y2) : 0.0L;
            // The candidates in record order: later live lines of the same
            // D-code and kind whose boxes meet the line's box.
            auto candidate = [&](std::int32_t n) {
                const ElementRecord& b = recs.get(n);
                return n > a && b.link != LinkDeleted && b.dcode == s.dcode && b.kind == s.kind &&
                       intersects(elementBox(b), elementBox(s));
            };
            if (indexed) {
                candidates.clear();
                grid.search(
                    elementBox(s),
                    [&](std::uint32_t i) {
                        const std::int32_t n = g.first + static_cast<std::int32_t>(i);
                        return n > a && moved[i] == 0 && recs.get(n).link != LinkDeleted;
                    },
                    [&](std::uint32_t i) {
                        const std::int32_t n = g.first + static_cast<std::int32_t>(i);
                        if (candidate(n)) {
                            candidates.push_back(n);
                        }
                    });
                for (const std::int32_t n : movedList) {
                    if (candidate(n)) {
                        candidates.push_back(n);
                    }
                }
                std::sort(candidates.begin(), candidates.end());
                candidates.erase(std::unique(candidates.begin(), candidates.end()),
                                 candidates.end());
            }
            auto attempt = [&](std::int32_t bn) {  // true when s has joined b
                ElementRecord b = recs.get(bn);
                const int how = tryJoin(s, ratioS, b);
                if (how == 0) {
                    return false;
                }
                o.deleteElement(s);
                if (how == 2) {
                    classifyElement(b);
                    setElementBox(b, 0);
                    recs.put(bn, b);
                    if (indexed && moved[static_cast<std::size_t>(bn - g.first)] == 0) {
                        moved[static_cast<std::size_t>(bn - g.first)] = 1;
                        movedList.push_back(bn);
                    }
                }
                recs.put(a, s);
                return true;
            };
            if (indexed) {
                for (const std::int32_t bn : candidates) {
                    if (attempt(bn)) {
                        break;
                    }
                }
                if (static_cast<std::int32_t>(movedList.size()) > 64 + size / 16) {
                    index(a);
                }
            } else {
                for (std::int32_t bn = a + 1; bn <= g.last; ++bn) {
                    if (attempt(bn)) {
                        break;
                    }
                }
            }
        }
        recs.storeBack();
    }
    o.window.seek(0);
}

}  // namespace pcad::slimpath
