// The thorough tour: small cases whose best path is known, the path against
// an exhaustive search, the ordering pass on work files, and the real boards.
#include "slimpath/optimise/tour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <span>
#include <string>

#include "platform/files.h"
#include "platform/signals.h"
#include "slimpath/aperture_file.h"
#include "slimpath/optimise/board_file.h"
#include "slimpath/optimise/stage_fixture.h"
#include "slimpath/reader.h"
#include "slimpath/transforms.h"

namespace pcad::slimpath {
namespace {

using testing::Drawn;
using testing::flash;
using testing::line;
using testing::BoardFile;
using testing::StageFixture;

TourElement point(std::int32_t x, std::int32_t y) {
    return {x, y, x, y};
}

// Every element exactly once.
bool isPermutation(const std::vector<TourStep>& path, std::size_t n) {
    std::vector<int> seen(n, 0);
    for (const TourStep& s : path) {
        if (s.element < 0 || static_cast<std::size_t>(s.element) >= n || seen[s.element]++ != 0) {
            return false;
        }
    }
    return path.size() == n;
}

// The shortest travel over every order and every direction of the lines.
double bestByExhaustion(const std::vector<TourElement>& el, TourStart start) {
    std::vector<std::int32_t> order(el.size());
    for (std::size_t i = 0; i < el.size(); ++i) {
        order[i] = static_cast<std::int32_t>(i);
    }
    double best = INFINITY;
    do {
        for (unsigned mask = 0; mask < (1u << el.size()); ++mask) {
            std::vector<TourStep> path;
            for (std::size_t i = 0; i < el.size(); ++i) {
                path.push_back({order[i], ((mask >> i) & 1u) != 0});
            }
            best = std::min(best, tourTravel(el, path, start));
        }
    } while (std::next_permutation(order.begin(), order.end()));
    return best;
}

TEST(ThoroughTour, CasesKnownByHand) {
    struct Case {
        const char* name;
        std::vector<TourElement> elements;
        TourStart start;
        double travel;  // the best path's, worked out by hand
    };
    const Case cases[] = {
        // Flashes on a line, given out of order: visited from one end to the other.
        {"flashes on a line",
         {point(30, 0), point(0, 0), point(90, 0), point(50, 0), point(10, 0), point(70, 0),
          point(20, 0), point(80, 0), point(40, 0), point(60, 0)},
         {},
         90.0},
        // The pen stands beyond one end: it starts there and runs to the other.
        {"flashes on a line from the pen",
         {point(30, 0), point(0, 0), point(90, 0), point(50, 0), point(10, 0)},
         {true, 95, 0},
         95.0},
        // Two parallel lines given the same way: one is drawn back.
        {"parallel lines", {{0, 0, 100, 0}, {0, 10, 100, 10}}, {}, 10.0},
        {"parallel lines from the pen", {{0, 0, 100, 0}, {0, 10, 100, 10}}, {true, 100, 20}, 20.0},
        // A line whose far end is nearer the pen is drawn from that end.
        {"one line drawn back", {{0, 0, 1000, 0}}, {true, 1000, 5}, 5.0},
        // The pen zig-zags: the nearest flash first leaves one behind.
        {"zig-zag", {point(3, 0), point(-4, 0), point(5, 0)}, {true, 0, 0}, 13.0},
    };
    for (const Case& c : cases) {
        const std::vector<TourStep> path = thoroughTour(c.elements, c.start);
        ASSERT_TRUE(isPermutation(path, c.elements.size())) << c.name;
        EXPECT_NEAR(tourTravel(c.elements, path, c.start), c.travel, 1e-9) << c.name;
    }
    // The zig-zag is one where the greedy walk alone goes wrong.
    TourOptions greedy;
    greedy.improve = false;
    const std::vector<TourElement> zig = {point(3, 0), point(-4, 0), point(5, 0)};
    EXPECT_NEAR(tourTravel(zig, thoroughTour(zig, {true, 0, 0}, greedy), {true, 0, 0}), 14.0, 1e-9);
}

TEST(ThoroughTour, MatchesAnExhaustiveSearchOnSmallRuns) {
    std::mt19937 rng(20261225);
    int greedyWorse = 0;
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<TourElement> el;
        const int n = 3 + trial % 4;
        for (int i = 0; i < n; ++i) {
            const std::int32_t x = static_cast<std::int32_t>(rng() % 200);
            const std::int32_t y = static_cast<std::int32_t>(rng() % 200);
            if (rng() % 3 == 0) {
                el.push_back(point(x, y));
            } else {
                el.push_back({x, y, static_cast<std::int32_t>(rng() % 200),
                              static_cast<std::int32_t>(rng() % 200)});
            }
        }
        const TourStart start = trial % 2 == 0 ? TourStart{} : TourStart{true, 100, 100};
        const double best = bestByExhaustion(el, start);
        const std::vector<TourStep> path = thoroughTour(el, start);
        ASSERT_TRUE(isPermutation(path, el.size())) << trial;
        EXPECT_NEAR(tourTravel(el, path, start), best, 1e-6 * (1.0 + best)) << trial;
        TourOptions greedy;
        greedy.improve = false;
        if (tourTravel(el, thoroughTour(el, start, greedy), start) > best + 1e-6) {
            ++greedyWorse;
        }
    }
    EXPECT_GT(greedyWorse, 5);  // the cases are ones that need the improvement
}

TEST(ThoroughTour, LargeRunIsAShorterPermutationAndTheSameEveryTime) {
    // Tracks of joined lines, pads on a grid and many coincident ends.
    std::mt19937 rng(7);
    std::vector<TourElement> el;
    for (int t = 0; t < 300; ++t) {
        std::int32_t x = static_cast<std::int32_t>(rng() % 100000);
        std::int32_t y = static_cast<std::int32_t>(rng() % 100000);
        for (int k = 0; k < 10; ++k) {
            const std::int32_t nx = x + static_cast<std::int32_t>(rng() % 2001) - 1000;
            const std::int32_t ny = y + static_cast<std::int32_t>(rng() % 2001) - 1000;
            el.push_back(rng() % 2 == 0 ? TourElement{x, y, nx, ny} : TourElement{nx, ny, x, y});
            x = nx;
            y = ny;
        }
    }
    for (int i = 0; i < 3000; ++i) {
        el.push_back(point(static_cast<std::int32_t>(rng() % 100) * 1000,
                           static_cast<std::int32_t>(rng() % 100) * 1000));
    }
    std::shuffle(el.begin(), el.end(), rng);
    const TourStart start{true, -5000, 3};
    std::vector<double> shares;
    TourOptions told;
    told.progress = [&](double share) { shares.push_back(share); };
    const std::vector<TourStep> path = thoroughTour(el, start, told);
    ASSERT_TRUE(isPermutation(path, el.size()));
    // The share of the work done grows through the run.
    EXPECT_GE(shares.size(), 4u);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_GE(shares.front(), 0.0);
    EXPECT_LE(shares.back(), 1.0);
    TourOptions greedy;
    greedy.improve = false;
    const double greedyTravel = tourTravel(el, thoroughTour(el, start, greedy), start);
    const double travel = tourTravel(el, path, start);
    EXPECT_LT(travel, 0.95 * greedyTravel);
    const std::vector<TourStep> again = thoroughTour(el, start);
    ASSERT_EQ(again.size(), path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        ASSERT_EQ(again[i].element, path[i].element) << i;
        ASSERT_EQ(again[i].reversed, path[i].reversed) << i;
    }
}

// A kick limit bounds the kicks and nothing else: no kicks at all is the
// tour without kicks, a limit at the kicks the run gets is no limit, and a
// limit between gives a tour between the two.
TEST(ThoroughTour, KickLimitBoundsTheKicksOnly) {
    std::mt19937 rng(11);
    std::vector<TourElement> el;
    for (int i = 0; i < 2000; ++i) {
        const auto x = static_cast<std::int32_t>(rng() % 50000);
        const auto y = static_cast<std::int32_t>(rng() % 50000);
        el.push_back(i % 3 == 0 ? point(x, y) : TourElement{x, y, x + 300, y - 200});
    }
    const TourStart start{true, 0, 0};
    auto travelWith = [&](std::int64_t kicksPerElement, std::int64_t limit) {
        TourOptions o;
        o.kicksPerElement = kicksPerElement;
        o.kickLimit = limit;
        const std::vector<TourStep> path = thoroughTour(el, start, o);
        EXPECT_TRUE(isPermutation(path, el.size()));
        return tourTravel(el, path, start);
    };
    const std::int64_t all = tourKicks(static_cast<std::int64_t>(el.size()), 1);
    ASSERT_GT(all, 0);
    const double none = travelWith(0, -1);
    const double full = travelWith(1, -1);
    EXPECT_EQ(travelWith(1, 0), none);
    EXPECT_EQ(travelWith(1, all), full);
    EXPECT_LT(full, none);
    const double some = travelWith(1, all / 4);
    EXPECT_LE(some, none);
    EXPECT_GE(some, full);
}

// A stretch of a longer array is toured as if it stood alone: the
// elements around it (here beside the start, where they would be the
// nearest ends) are never read, with a fixed start and a free one.
TEST(ThoroughTour, StretchOfALongerArrayIsTouredAsAlone) {
    std::mt19937 rng(5);
    std::vector<TourElement> all;
    for (int i = 0; i < 1200; ++i) {
        const auto x = static_cast<std::int32_t>(rng() % 40000);
        const auto y = static_cast<std::int32_t>(rng() % 40000);
        all.push_back(i % 4 == 0 ? point(x, y) : TourElement{x, y, x - 500, y + 700});
    }
    const std::size_t from = 300, count = 600;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i < from || i >= from + count) {
            all[i] = {static_cast<std::int32_t>(i), 1, 1, static_cast<std::int32_t>(i)};
        }
    }
    const std::vector<TourElement> alone(all.begin() + from, all.begin() + from + count);
    for (const TourStart start : {TourStart{}, TourStart{true, 0, 0}}) {
        const std::vector<TourStep> a = thoroughTour(alone, start);
        const std::vector<TourStep> b =
            thoroughTour(std::span<const TourElement>(all).subspan(from, count), start);
        ASSERT_TRUE(isPermutation(b, count));
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].element, b[i].element) << i;
            ASSERT_EQ(a[i].reversed, b[i].reversed) << i;
        }
    }
}

TEST(ThoroughTour, CoordinatesAcrossTheWholeRange) {
    std::mt19937 rng(11);
    std::vector<TourElement> el = {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                                   point(INT32_MAX, INT32_MIN),
                                   point(INT32_MIN, INT32_MAX)};
    for (int i = 0; i < 2000; ++i) {
        const auto x = static_cast<std::int32_t>(rng());
        const auto y = static_cast<std::int32_t>(rng());
        el.push_back(i % 3 == 0 ? point(x, y)
                                : TourElement{x, y, static_cast<std::int32_t>(rng()), y});
    }
    for (const TourStart start : {TourStart{}, TourStart{true, INT32_MAX, INT32_MAX}}) {
        const std::vector<TourStep> path = thoroughTour(el, start);
        ASSERT_TRUE(isPermutation(path, el.size()));
        TourOptions greedy;
        greedy.improve = false;
        EXPECT_LT(tourTravel(el, path, start),
                  tourTravel(el, thoroughTour(el, start, greedy), start));
    }
}

TEST(ThoroughTour, CtrlCEndsIt) {
    std::vector<TourElement> el;
    for (int i = 0; i < 5000; ++i) {
        el.push_back(point(i * 7919 % 10007, i * 104729 % 10009));
    }
    platform::requestBreak();
    try {
        thoroughTour(el, {});
        ADD_FAILURE() << "no break";
    } catch (const Failure& e) {
        EXPECT_EQ(e.exitCode, platform::kBreakExitCode);
    }
    platform::clearBreak();
}

// ------------------------------------------------- the ordering pass

double travelOf(const std::vector<Drawn>& v) {
    double s = 0.0;
    for (std::size_t i = 1; i < v.size(); ++i) {
        s += std::hypot(static_cast<double>(v[i].x1) - v[i - 1].x2,
                        static_cast<double>(v[i].y1) - v[i - 1].y2);
    }
    return s;
}

// The elements with their ends in one order, sorted: what is drawn.
std::vector<Drawn> picture(std::vector<Drawn> v) {
    for (Drawn& d : v) {
        if (std::make_pair(d.x2, d.y2) < std::make_pair(d.x1, d.y1)) {
            std::swap(d.x1, d.x2);
            std::swap(d.y1, d.y2);
        }
    }
    std::sort(v.begin(), v.end(), [](const Drawn& a, const Drawn& b) {
        return std::tie(a.dcode, a.x1, a.y1, a.x2, a.y2) <
               std::tie(b.dcode, b.x1, b.y1, b.x2, b.y2);
    });
    return v;
}

// The D-codes in the order their runs come.
std::vector<int> apertureRuns(const std::vector<Drawn>& v) {
    std::vector<int> runs;
    for (const Drawn& d : v) {
        if (runs.empty() || runs.back() != d.dcode) {
            runs.push_back(d.dcode);
        }
    }
    return runs;
}

std::vector<ElementRecord> scatteredBoard() {
    std::mt19937 rng(3);
    std::vector<ElementRecord> els;
    for (int i = 0; i < 600; ++i) {
        const int d = 10 + static_cast<int>(rng() % 3);
        const std::int32_t x = static_cast<std::int32_t>(rng() % 5000);
        const std::int32_t y = static_cast<std::int32_t>(rng() % 5000);
        if (rng() % 2 == 0) {
            els.push_back(flash(d, x, y));
        } else {
            els.push_back(line(d, x, y, x + static_cast<std::int32_t>(rng() % 300),
                               y + static_cast<std::int32_t>(rng() % 7)));
        }
    }
    return els;
}

std::vector<Drawn> emittedWith(const std::vector<ElementRecord>& els, DcodeSort sort,
                               bool thorough) {
    StageFixture f;
    f.options.dcodeSort = sort;
    f.options.thoroughPath = thorough;
    f.load(els);
    f.run();
    return f.emitted();
}

TEST(ThoroughOrder, KeepsThePictureAndTheApertureRunsOfThePlainOrder) {
    const std::vector<ElementRecord> els = scatteredBoard();
    for (const DcodeSort sort : {SortAscending, SortDescending, SortNone}) {
        const std::vector<Drawn> plain = emittedWith(els, sort, false);
        const std::vector<Drawn> thorough = emittedWith(els, sort, true);
        EXPECT_EQ(picture(thorough), picture(plain)) << sort;
        EXPECT_EQ(apertureRuns(thorough), apertureRuns(plain)) << sort;
        // Unsorted, the runs are short and the plain chain's order of them is
        // kept: the tour may gain little, but never loses.
        EXPECT_LE(travelOf(thorough), (sort == SortNone ? 1.0 : 0.9) * travelOf(plain)) << sort;
        EXPECT_EQ(emittedWith(els, sort, true), thorough) << sort;
    }
}

TEST(ThoroughOrder, InputOrderWhenTheTourWouldTravelMore) {
    // Flashes of two apertures taken in turn along a row: sorted by D-code,
    // every tour goes along the row twice, the input once. Lines that the
    // joining merges and a duplicate that the covering removes are still
    // merged and removed.
    std::vector<ElementRecord> els;
    for (int i = 0; i < 40; ++i) {
        els.push_back(flash(10 + i % 2, i * 100, 0));
        if (i == 38) {
            els.push_back(flash(10, i * 100, 0));
        }
    }
    els.push_back(line(12, 4000, 0, 4050, 0));
    els.push_back(line(12, 4050, 0, 4100, 0));
    StageFixture f;
    f.options.thoroughPath = true;
    f.load(els);
    f.run();
    std::vector<Drawn> expected;
    for (int i = 0; i < 40; ++i) {
        expected.push_back({10 + i % 2, i * 100, 0, i * 100, 0});
    }
    const std::vector<Drawn> got = f.emitted();
    ASSERT_EQ(got.size(), expected.size() + 1) << "joined and covered as always";
    EXPECT_EQ(std::vector<Drawn>(got.begin(), got.begin() + 40), expected);
    EXPECT_EQ(picture({got.back()}), picture({{12, 4000, 0, 4100, 0}}));
}

TEST(ThoroughOrder, BreakDuringTheTourLeavesNoWorkFile) {
    StageFixture f;
    f.options.thoroughPath = true;
    f.load(scatteredBoard());
    StageContext& c = f.context();
    c.captureDistance = 3;
    f.store.openElements();
    Optimiser o(c);
    prepareElements(o);
    noteInputOrder(o);
    ASSERT_TRUE(groupsForPass(o, true));
    platform::requestBreak();
    try {
        orderThoroughly(o);
        ADD_FAILURE() << "no break";
    } catch (const Failure& e) {
        EXPECT_EQ(e.exitCode, platform::kBreakExitCode);
    }
    platform::clearBreak();
    f.store.cleanUp();
    EXPECT_EQ(f.dir.list(), std::vector<std::string>{});
}

// ------------------------------------------------------ real boards

std::string boardsFolder() {
    for (const std::string& d : {std::string(PCAD_SOURCE_DIR) + "/../shared/data/boards",
                                 std::string("/work/shared/data/boards")}) {
        if (std::filesystem::is_directory(d)) {
            return d;
        }
    }
    return {};
}

struct BoardOrder {
    std::vector<Drawn> input;    // as read, in file order
    std::vector<Drawn> emitted;  // as the writer takes them
};

BoardOrder orderBoard(const std::string& folder, bool thorough) {
    pcad::testkit::ScratchDir dir;
    BoardFile board(dir.path());
    board.options.thoroughPath = thorough;
    EXPECT_TRUE(board.read(folder + "/BOARD.GBR", folder + "/BOARD.GAP"));
    BoardOrder out;
    for (const ElementRecord& r : testing::decodeRecords(dir.read("SLIMPATH.TMP"))) {
        out.input.push_back(testing::drawn(r));
    }
    StageContext ctx = board.context();
    runOptimisationStage(ctx);
    // The writer's walk, as the fixture takes it.
    StageFixture walk;
    walk.source = board.source;
    walk.removedCount = ctx.removedCount;
    walk.chainStart = ctx.chainStart;
    walk.dir.write("SLIMPATH.TMP", dir.read("SLIMPATH.TMP"));
    out.emitted = walk.emitted();
    return out;
}

TEST(ThoroughOrder, RealBoards) {
    const std::string root = boardsFolder();
    if (root.empty()) {
        GTEST_SKIP() << "no real boards here";
    }
    for (const char* name : {"teres-io", "pararf", "a13-wifi", "limesdr-usb", "limesdr-qpcie"}) {
        const std::string folder = root + "/" + name;
        if (!std::filesystem::exists(folder + "/BOARD.GBR")) {
            continue;
        }
        const BoardOrder plain = orderBoard(folder, false);
        const BoardOrder thorough = orderBoard(folder, true);
        ASSERT_FALSE(thorough.emitted.empty()) << name;
        EXPECT_EQ(picture(thorough.emitted), picture(plain.emitted)) << name;
        EXPECT_EQ(apertureRuns(thorough.emitted), apertureRuns(plain.emitted)) << name;
        EXPECT_LE(travelOf(thorough.emitted), travelOf(thorough.input)) << name;
        EXPECT_LT(travelOf(thorough.emitted), travelOf(plain.emitted)) << name;
    }
}

}  // namespace
}  // namespace pcad::slimpath
