// Removal of covered elements: a line or flash whose whole drawn area lies
// inside the drawn area of another element is deleted. Every aperture counts
// as a circle of its size.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/real48.h"
#include "common/rounding.h"
#include "slimpath/optimise/box_grid.h"
#include "slimpath/optimise/optimise.h"
#include "slimpath/stats.h"

namespace pcad::slimpath {

bool covers(const ElementRecord& e, long double sizeE, std::int32_t px, std::int32_t py,
            long double sizeP, int dcodeP) {
    const long double rE = round48(sizeE / 2.0L);
    const long double halfP = sizeP / 2.0L;
    bool inside = false;
    const long double d1 = distance48(px, py, e.x1, e.y1);
    if (d1 + halfP <= rE) {
        inside = true;
    } else {
        if (e.kind == KindPoint) {
            return false;
        }
        const long double d2 = distance48(px, py, e.x2, e.y2);
        if (d2 + halfP <= rE) {
            inside = true;
        } else {
            const long double len = distance48(e.x1, e.y1, e.x2, e.y2);
            const long double s = round48((d1 + d2 + len) / 2.0L);
            long double product = s * (s - d1) * (s - d2) * (s - len);
            if (product < 0.0L) {
                product = 0.0L;  // on or next to the straight line through e
            }
            const long double h = len != 0.0L ? round48(2.0L * std::sqrt(product) / len) : d1;
            // The foot of the perpendicular must lie on the segment. A zero
            // distance puts it on an end, which is on the segment.
            const long double den1 = 2.0L * d1 * len;
            const long double den2 = 2.0L * d2 * len;
            if (den1 != 0.0L && (d1 * d1 + len * len - d2 * d2) / den1 < 0.0L) {
                return false;
            }
            if (den2 != 0.0L && (d2 * d2 + len * len - d1 * d1) / den2 < 0.0L) {
                return false;
            }
            if (h + halfP > rE) {
                return false;
            }
            inside = true;
        }
    }
    if (!inside) {
        return false;
    }
    if (rE == 0.0L || sizeP == 0.0L) {
        return dcodeP == e.dcode;
    }
    return true;
}

namespace {

// For each pair of D-codes (e, p), the reach of an element of e over the
// discs of p for beyondReach(), negative when p's aperture is the larger.
struct CoverSizes {
    std::vector<double> reach;

    explicit CoverSizes(const ApertureTable& ap) : reach(256 * 256) {
        for (int e = 0; e < 256; ++e) {
            const long double sizeE = ap.sizeOf(e);
            for (int p = 0; p < 256; ++p) {
                const long double sizeP = ap.sizeOf(p);
                reach[static_cast<std::size_t>(e * 256 + p)] =
                    sizeE >= sizeP ? coverReach(round48(sizeE / 2.0L), sizeP / 2.0L) : -1.0;
            }
        }
    }
    // Whether e may cover p: a cheap test that only passes over pairs that
    // covers() would refuse, or that are not tried for the sizes.
    bool mayCover(const ElementRecord& e, const ElementRecord& p) const {
        const double r = reach[static_cast<std::size_t>(e.dcode * 256 + p.dcode)];
        return !beyondReach(e, r, p.x1, p.y1) &&
               (p.kind == KindPoint || !beyondReach(e, r, p.x2, p.y2));
    }
    // Whether either of a and b may cover the other; consider() passes over
    // the pairs for which neither may, so the searches leave them out.
    bool mayMeet(const ElementRecord& a, const ElementRecord& b) const {
        return mayCover(a, b) || mayCover(b, a);
    }
};

bool coversElement(const ElementRecord& e, long double sizeE, const ElementRecord& p,
                   long double sizeP) {
    if (!covers(e, sizeE, p.x1, p.y1, sizeP, p.dcode)) {
        return false;
    }
    return p.kind == KindPoint || covers(e, sizeE, p.x2, p.y2, sizeP, p.dcode);
}

}  // namespace

void removeCovered(Optimiser& o) {
    if (!groupsForPass(o, false)) {
        return;
    }
    const ApertureTable& ap = o.ctx.apertures;
    const std::int32_t total = o.ctx.source.elementCount;
    const CoverSizes sizes(ap);
    GroupRecords recs(o.window);
    BoxGrid grid;
    std::vector<std::int32_t> candidates;
    for (const GroupEntry& g : o.groups) {
        recs.load(g.first, g.last);
        for (std::int32_t n = g.first; n <= g.last; ++n) {
            ElementRecord r = recs.get(n);
            setElementBox(r, roundToInt32Clamped(ap.sizeOf(r.dcode) / 2.0L));
            recs.put(n, r);
        }
        // The boxes stay as they are for the rest of the pass: a record's
        // candidates are the later live records whose boxes meet its own
        // and of which one may cover the other.
        const bool indexed = recs.held() && g.last - g.first + 1 > o.indexAbove;
        if (indexed) {
            grid.build(static_cast<std::uint32_t>(g.last - g.first + 1), [&](std::uint32_t i) {
                return elementBox(recs.get(g.first + static_cast<std::int32_t>(i)));
            });
        }
        for (std::int32_t a = g.first; a <= g.last; ++a) {
            o.ctx.progress.stageProgress(a - 1, total);
            const ElementRecord& ra = recs.get(a);
            if (ra.link == LinkDeleted) {
                continue;
            }
            ElementRecord s = ra;
            const long double sizeS = ap.sizeOf(s.dcode);
            const Box boxS = elementBox(s);
            if (indexed) {
                candidates.clear();
                grid.search(
                    boxS,
                    [&](std::uint32_t i) {
                        const std::int32_t n = g.first + static_cast<std::int32_t>(i);
                        return n > a && recs.get(n).link != LinkDeleted;
                    },
                    [&](std::uint32_t i) {
                        const std::int32_t n = g.first + static_cast<std::int32_t>(i);
                        const ElementRecord& rb = recs.get(n);
                        if (intersects(elementBox(rb), boxS) && sizes.mayMeet(s, rb)) {
                            candidates.push_back(n);
                        }
                    });
                std::sort(candidates.begin(), candidates.end());
                candidates.erase(std::unique(candidates.begin(), candidates.end()),
                                 candidates.end());
            }
            auto consider = [&](std::int32_t bn) {  // true when s is deleted
                const ElementRecord& rb = recs.get(bn);
                if (rb.link == LinkDeleted || !intersects(elementBox(rb), boxS)) {
                    return false;
                }
                ElementRecord b = rb;
                const long double sizeB = ap.sizeOf(b.dcode);
                if (sizeS >= sizeB && sizes.mayCover(s, b) && coversElement(s, sizeS, b, sizeB)) {
                    o.deleteElement(b);
                    recs.put(bn, b);
                    return false;
                }
                if (sizeB >= sizeS && sizes.mayCover(b, s) && coversElement(b, sizeB, s, sizeS)) {
                    o.deleteElement(s);
                    recs.put(a, s);
                    return true;
                }
                return false;
            };
            if (indexed) {
                for (const std::int32_t bn : candidates) {
                    if (consider(bn)) {
                        break;
                    }
                }
            } else {
                for (std::int32_t bn = a + 1; bn <= g.last; ++bn) {
                    if (consider(bn)) {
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
