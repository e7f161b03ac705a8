// The indexed candidate searches against plain scans, over random boards of
// varied density, D-codes and options: the same groups, the same joins and
// deletions, the same tour.
#include <gtest/gtest.h>

#include <climits>

#include "slimpath/optimise/stage_fixture.h"
#include "slimpath/stats.h"

namespace pcad::slimpath {
namespace {

using testing::flash;
using testing::line;
using testing::StageFixture;

struct Lcg {
    std::uint64_t s;
    std::uint32_t next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(s >> 33);
    }
    std::int32_t range(std::int32_t lo, std::int32_t hi) {
        return lo + static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(hi - lo + 1));
    }
};

struct Board {
    std::vector<ElementRecord> elements;
    std::vector<std::pair<int, int>> sizes;
};

// Pads, traces with bends, lines along others, copies and flashes on lines,
// in clusters, on a board of the given extent.
Board randomBoard(Lcg& rng, std::int32_t extent) {
    Board b;
    const int codes = rng.range(1, 4);
    for (int d = 0; d < codes; ++d) {
        b.sizes.push_back({10 + d, rng.range(0, 3) == 0 ? 0 : rng.range(1, extent / 20 + 2)});
    }
    const int count = rng.range(60, 700);
    const int clusters = rng.range(1, 8);
    std::vector<std::pair<std::int32_t, std::int32_t>> centres;
    for (int k = 0; k < clusters; ++k) {
        centres.push_back({rng.range(0, extent), rng.range(0, extent)});
    }
    const std::int32_t spread = rng.range(1, extent / 4 + 1);
    std::int32_t x = 0, y = 0;
    for (int i = 0; i < count; ++i) {
        const int dcode = 10 + rng.range(0, codes - 1);
        const auto& c = centres[static_cast<std::size_t>(rng.range(0, clusters - 1))];
        const std::int32_t px = c.first + rng.range(-spread, spread);
        const std::int32_t py = c.second + rng.range(-spread, spread);
        const std::int32_t step = rng.range(0, spread / 4 + 1);
        switch (rng.range(0, 7)) {
            case 0:
            case 1:
                b.elements.push_back(flash(dcode, px, py));
                x = px;
                y = py;
                break;
            case 2:  // a trace goes on from the last point
                b.elements.push_back(line(dcode, x, y, x + step, y));
                x += step;
                break;
            case 3:
                b.elements.push_back(line(dcode, x, y, x, y - step));
                y -= step;
                break;
            case 4:
                b.elements.push_back(line(dcode, x, y, x + step, y + step));
                x += step;
                y += step;
                break;
            case 5:  // a copy of an earlier element, perhaps of another D-code
                if (!b.elements.empty()) {
                    ElementRecord e = b.elements[static_cast<std::size_t>(
                        rng.range(0, static_cast<std::int32_t>(b.elements.size()) - 1))];
                    if (rng.range(0, 1) == 0) {
                        e.dcode = static_cast<std::uint8_t>(dcode);
                    }
                    b.elements.push_back(e);
                }
                break;
            case 6:  // a line along an earlier one, overlapping it
                if (!b.elements.empty()) {
                    const ElementRecord& e = b.elements[static_cast<std::size_t>(
                        rng.range(0, static_cast<std::int32_t>(b.elements.size()) - 1))];
                    b.elements.push_back(line(e.dcode, (e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2,
                                              e.x2 + (e.x2 - e.x1), e.y2 + (e.y2 - e.y1)));
                }
                break;
            default:
                b.elements.push_back(
                    line(dcode, px, py, px + rng.range(-step, step), py + rng.range(-step, step)));
                break;
        }
    }
    return b;
}

// ------------------------------------------------------------ grouping

// The grouping as a plain scan: each seed reads every later record.
struct PlainGroups {
    std::vector<std::int32_t> order;  // record numbers in the new file's order
    std::vector<GroupEntry> groups;
};

PlainGroups plainGrouping(const std::vector<ElementRecord>& recs, std::int32_t c, bool sameDcode,
                          std::int32_t live) {
    PlainGroups out;
    const std::size_t total = recs.size();
    std::vector<bool> taken(total + 1, false);
    auto box = [&](std::size_t n) {
        ElementRecord e = recs[n - 1];
        setElementBox(e, c);
        return elementBox(e);
    };
    for (std::size_t n = 1; n <= total; ++n) {
        taken[n] = recs[n - 1].link != LinkNone;
    }
    std::int32_t placed = 0;
    for (std::size_t seed = 1; seed <= total && placed < live; ++seed) {
        if (taken[seed]) {
            continue;
        }
        taken[seed] = true;
        const ElementRecord& s = recs[seed - 1];
        const Box seedBox = box(seed);
        GroupEntry g;
        g.first = placed + 1;
        g.centerX = add32(seedBox.minX, seedBox.maxX) / 2;
        g.centerY = add32(seedBox.minY, seedBox.maxY) / 2;
        g.dcode = s.dcode;
        out.order.push_back(static_cast<std::int32_t>(seed));
        ++placed;
        Box first = pointBox(s.x1, s.y1, c);
        Box second = pointBox(s.x2, s.y2, c);
        const bool seedPoint = s.kind == KindPoint;
        for (std::size_t n = seed + 1; n <= total; ++n) {
            const ElementRecord& r = recs[n - 1];
            if (taken[n] || (sameDcode && r.dcode != s.dcode) || !intersects(box(n), seedBox)) {
                continue;
            }
            const bool point = r.kind == KindPoint;
            const Box c1 = pointBox(r.x1, r.y1, c);
            const Box c2 = pointBox(r.x2, r.y2, c);
            bool joins = intersects(c1, first) || (!seedPoint && intersects(c1, second));
            if (!point) {
                joins = joins || intersects(c2, first) || (!seedPoint && intersects(c2, second));
            }
            if (!joins) {
                continue;
            }
            first = unite(first, c1);
            if (!point && !seedPoint) {
                second = unite(second, c2);
            }
            taken[n] = true;
            out.order.push_back(static_cast<std::int32_t>(n));
            ++placed;
        }
        g.last = placed;
        out.groups.push_back(g);
    }
    return out;
}

TEST(IndexedSearches, GroupingMatchesThePlainScan) {
    Lcg rng{7};
    const std::int32_t extents[] = {300, 20000, 2000000};
    int compared = 0;
    for (int round = 0; round < 60; ++round) {
        Board b = randomBoard(rng, extents[round % 3]);
        if (round % 4 == 3) {  // many D-codes, the highest among them, side by side
            const std::uint8_t spread[] = {1, 10, 11, 12, 13, 99, 254, 255};
            for (ElementRecord& e : b.elements) {
                e.dcode = spread[rng.range(0, 7)];
            }
            for (const std::uint8_t d : spread) {
                b.sizes.push_back({d, rng.range(0, 9)});
            }
        }
        const bool sameDcode = rng.range(0, 1) == 1;
        // Capture distances from none to the whole board, and negative ones,
        // whose boxes meet nothing the ordinary way.
        const std::int32_t scale = extents[round % 3];
        const std::int32_t capture =
            round % 10 == 9 ? -rng.range(1, 50) : rng.range(0, scale / (1 << rng.range(1, 12)));
        StageFixture f;
        f.sizes(b.sizes);
        f.load(b.elements);
        StageContext& c = f.context();
        c.captureDistance = capture;
        f.store.openElements();
        Optimiser o(c);
        prepareElements(o);
        // A few records deleted as a pass would.
        for (int k = 0; k < 3; ++k) {
            const std::int64_t n = rng.range(1, static_cast<std::int32_t>(b.elements.size()));
            ElementRecord r = f.store.window->readRecord(n);
            if (r.link != LinkDeleted) {
                r.link = LinkDeleted;
                f.store.window->writeRecord(n, r);
                c.removedCount += 1;
            }
        }
        f.store.window->close();
        const std::vector<ElementRecord> before = f.records();
        const PlainGroups want = plainGrouping(before, capture, sameDcode, o.liveCount());
        f.store.openElements();
        buildGroups(o, sameDcode);
        f.store.window->close();
        const std::vector<ElementRecord> after = f.records();
        ASSERT_EQ(after.size(), want.order.size()) << round;
        for (std::size_t k = 0; k < after.size(); ++k) {
            ElementRecord e = before[static_cast<std::size_t>(want.order[k] - 1)];
            setElementBox(e, capture);
            ASSERT_EQ(after[k], e) << "round " << round << " place " << k;
        }
        ASSERT_EQ(o.groups.size(), want.groups.size()) << round;
        for (std::size_t k = 0; k < want.groups.size(); ++k) {
            EXPECT_EQ(o.groups[k].first, want.groups[k].first) << round;
            EXPECT_EQ(o.groups[k].last, want.groups[k].last) << round;
            EXPECT_EQ(o.groups[k].centerX, want.groups[k].centerX) << round;
            EXPECT_EQ(o.groups[k].centerY, want.groups[k].centerY) << round;
            EXPECT_EQ(o.groups[k].dcode, want.groups[k].dcode) << round;
        }
        compared += want.groups.size() > 1 && want.groups.size() < want.order.size() ? 1 : 0;
    }
    // Most boards had groups both of one record and of several.
    EXPECT_GT(compared, 30);
}

TEST(IndexedSearches, GroupingOfTinyBoxesAcrossTheWholeRange) {
    // Flashes at the far corners of the coordinate range with no margin: a
    // grid of cells the size of a box would need 2^64 cells.
    StageFixture f;
    f.load({flash(10, INT32_MIN + 1, INT32_MIN + 1), flash(10, INT32_MAX - 1, INT32_MAX - 1),
            flash(10, 0, 0), flash(10, INT32_MIN + 1, INT32_MIN + 1), flash(10, 5, 0)});
    StageContext& c = f.context();
    c.captureDistance = 0;
    f.store.openElements();
    Optimiser o(c);
    prepareElements(o);
    f.store.window->close();
    const PlainGroups want = plainGrouping(f.records(), 0, false, o.liveCount());
    f.store.openElements();
    buildGroups(o, false);
    f.store.window->close();
    ASSERT_EQ(o.groups.size(), want.groups.size());
    EXPECT_EQ(o.groups.size(), 4u);  // the two flashes at one corner make one group
    for (std::size_t k = 0; k < want.groups.size(); ++k) {
        EXPECT_EQ(o.groups[k].last, want.groups[k].last);
    }
}

// ------------------------------------------------------------ group tour

// The tour as a plain scan: each step compares every remaining group.
void plainTour(std::vector<GroupEntry>& groups) {
    std::int32_t x = 0, y = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        std::size_t best = i;
        long double bestDistance = distance48(x, y, groups[i].centerX, groups[i].centerY);
        for (std::size_t j = i + 1; j < groups.size(); ++j) {
            const long double d = distance48(x, y, groups[j].centerX, groups[j].centerY);
            if (d < bestDistance) {
                bestDistance = d;
                best = j;
            }
        }
        std::swap(groups[i], groups[best]);
        x = groups[i].centerX;
        y = groups[i].centerY;
    }
}

TEST(IndexedSearches, GroupTourMatchesThePlainScan) {
    Lcg rng{11};
    for (int round = 0; round < 40; ++round) {
        // Centres on a coarse lattice give many ties; wide ones none.
        const std::int32_t step = round % 2 == 0 ? 1 : rng.range(1, 100000);
        const int side = rng.range(1, 30);
        std::vector<GroupEntry> groups(static_cast<std::size_t>(rng.range(1, 2000)));
        for (std::size_t i = 0; i < groups.size(); ++i) {
            groups[i].first = static_cast<std::int32_t>(i + 1);
            groups[i].centerX = rng.range(-side, side) * step;
            groups[i].centerY = rng.range(-side, side) * step;
        }
        std::vector<GroupEntry> want = groups;
        plainTour(want);
        tourGroups(groups);
        ASSERT_EQ(groups.size(), want.size());
        for (std::size_t i = 0; i < groups.size(); ++i) {
            ASSERT_EQ(groups[i].first, want[i].first) << "round " << round << " step " << i;
        }
    }
}

// ------------------------------------------------------------ D-code order

TEST(IndexedSearches, DcodeOrderMatchesThePlainSearch) {
    Lcg rng{13};
    for (int round = 0; round < 30; ++round) {
        StageFixture f;
        Optimiser o(f.context());
        const int codes = rng.range(1, 6);
        o.groups.resize(static_cast<std::size_t>(rng.range(1, 3000)));
        for (std::size_t i = 0; i < o.groups.size(); ++i) {
            o.groups[i].first = static_cast<std::int32_t>(i + 1);
            o.groups[i].dcode = static_cast<std::uint8_t>(10 + rng.range(0, codes - 1));
            f.apertures[o.groups[i].dcode].liveCount += 1;
        }
        const bool ascending = rng.range(0, 1) == 1;
        // The plain search: for each D-code in turn, each later group of it
        // is found from the next place on and swapped in.
        std::vector<GroupEntry> want = o.groups;
        std::size_t i = 0;
        for (int k = 0; k < codes && i < want.size(); ++k) {
            const int d = ascending ? 10 + k : 10 + codes - 1 - k;
            while (i < want.size()) {
                if (want[i].dcode == d) {
                    ++i;
                    continue;
                }
                std::size_t j = i + 1;
                while (j < want.size() && want[j].dcode != d) {
                    ++j;
                }
                if (j == want.size()) {
                    break;
                }
                std::swap(want[i], want[j]);
                ++i;
            }
        }
        sortGroupsByDcode(o, ascending);
        for (std::size_t k = 0; k < want.size(); ++k) {
            ASSERT_EQ(o.groups[k].first, want[k].first) << "round " << round << " place " << k;
        }
    }
}

// ------------------------------------------------- join, cover and element tour

struct Outcome {
    std::string work;  // the work file's bytes
    std::int32_t removed = 0;
    std::int32_t chainStart = 0;
};

// The passes as the stage runs them, with every group searched through its
// index (indexAbove 0) or every group scanned (indexAbove INT32_MAX).
Outcome runPasses(const Board& b, const OptionSet& options, std::int32_t indexAbove) {
    StageFixture f;
    f.options = options;
    f.sizes(b.sizes);
    f.load(b.elements);
    StageContext& c = f.context();
    c.captureDistance = computeCaptureDistance(c.source, c.pointCount, options.captureCoefficient);
    f.store.openElements();
    Optimiser o(c);
    o.indexAbove = indexAbove;
    prepareElements(o);
    if (options.joinLines) {
        joinLines(o);
    }
    if (options.removeCovered) {
        removeCovered(o);
    }
    if (options.optimisePath || options.dcodeSort != SortNone) {
        orderElements(o);
    }
    f.store.window->close();
    return {f.dir.read("SLIMPATH.TMP"), c.removedCount, c.chainStart};
}

TEST(IndexedSearches, JoinCoverAndTourMatchThePlainScans) {
    Lcg rng{5};
    const long double coefficients[] = {0.0L, 0.05L, 0.25L, 1.0L, 10.0L};
    const std::int32_t extents[] = {500, 40000, 3000000};
    int removals = 0;
    for (int round = 0; round < 60; ++round) {
        const Board b = randomBoard(rng, extents[round % 3]);
        OptionSet options;
        options.joinLines = rng.range(0, 3) != 0;
        options.removeCovered = rng.range(0, 3) != 0;
        options.optimisePath = rng.range(0, 3) != 0;
        options.dcodeSort = static_cast<DcodeSort>(rng.range(0, 2));
        options.captureCoefficient = coefficients[rng.range(0, 4)];
        const Outcome indexed = runPasses(b, options, 0);
        const Outcome plain = runPasses(b, options, INT32_MAX);
        ASSERT_EQ(indexed.removed, plain.removed) << round;
        ASSERT_EQ(indexed.chainStart, plain.chainStart) << round;
        ASSERT_TRUE(indexed.work == plain.work) << "round " << round;
        removals += plain.removed > 0 ? 1 : 0;
    }
    EXPECT_GT(removals, 20);  // joins and covers did happen
}

TEST(IndexedSearches, CoverOfDenseOverlapsMatchesThePlainScan) {
    // Boards where most elements lie on or beside others: pieces and copies
    // of lines, flashes on them, points just off long lines at large
    // coordinates, with sizes that are often equal. The indexed cover pass
    // leaves out the pairs that cannot cover one another; what it deletes,
    // and in which order, must be what the scan of every pair deletes.
    Lcg rng{11};
    const std::int32_t extents[] = {60, 2000, 1 << 29};
    const std::int32_t sizeChoices[] = {0, 4, 6, 6, 10, 20};
    int removals = 0;
    for (int round = 0; round < 45; ++round) {
        const std::int32_t extent = extents[round % 3];
        Board b;
        const int codes = rng.range(1, 4);
        for (int d = 0; d < codes; ++d) {
            b.sizes.push_back({10 + d, sizeChoices[rng.range(0, 5)]});
        }
        const int count = rng.range(100, 600);
        for (int i = 0; i < count; ++i) {
            const int dcode = 10 + rng.range(0, codes - 1);
            const std::int32_t x = rng.range(0, extent), y = rng.range(0, extent);
            const std::int32_t len = rng.range(0, extent / 2);
            const ElementRecord* earlier =
                b.elements.empty() ? nullptr
                                   : &b.elements[static_cast<std::size_t>(rng.range(
                                         0, static_cast<std::int32_t>(b.elements.size()) - 1))];
            switch (earlier == nullptr ? 0 : rng.range(0, 5)) {
                case 0:  // a new line across, down or aslant
                    b.elements.push_back(rng.range(0, 2) == 0 ? line(dcode, x, y, x + len, y)
                                         : rng.range(0, 1) == 0
                                             ? line(dcode, x, y, x, y + len)
                                             : line(dcode, x, y, x + len, y + len));
                    break;
                case 1:  // a copy
                    b.elements.push_back(*earlier);
                    b.elements.back().dcode = static_cast<std::uint8_t>(dcode);
                    break;
                case 2:  // a flash at an end or the middle
                    b.elements.push_back(flash(dcode, earlier->x1 / 2 + earlier->x2 / 2,
                                               earlier->y1 / 2 + earlier->y2 / 2));
                    break;
                case 3: {  // a piece of an earlier line
                    const std::int32_t mx = earlier->x1 / 2 + earlier->x2 / 2;
                    const std::int32_t my = earlier->y1 / 2 + earlier->y2 / 2;
                    b.elements.push_back(line(dcode, earlier->x1, earlier->y1, mx, my));
                    break;
                }
                default: {  // a point a little off an earlier element's middle
                    const std::int32_t off = rng.range(-40, 40);
                    b.elements.push_back(flash(dcode, earlier->x1 / 2 + earlier->x2 / 2 + off,
                                               earlier->y1 / 2 + earlier->y2 / 2 - off / 2));
                    break;
                }
            }
        }
        OptionSet options;
        options.joinLines = false;
        options.removeCovered = true;
        options.optimisePath = false;
        options.dcodeSort = SortNone;
        options.captureCoefficient = round % 2 == 0 ? 0.25L : 10.0L;
        const Outcome indexed = runPasses(b, options, 0);
        const Outcome plain = runPasses(b, options, INT32_MAX);
        ASSERT_EQ(indexed.removed, plain.removed) << round;
        ASSERT_TRUE(indexed.work == plain.work) << "round " << round;
        removals += plain.removed > count / 10 ? 1 : 0;
    }
    EXPECT_GT(removals, 30);  // most boards lost a good part of their elements
}

}  // namespace
}  // namespace pcad::slimpath
