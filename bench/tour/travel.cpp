// Pen-up travel on a board, over the elements that survive joining and
// covering with default options: the input as written, the plain tour, a
// yardstick tour (per aperture run, in the plain tour's order of runs: a
// greedy nearest-end walk, then 2-opt of two sweeps over a window of 50
// elements), and the thorough tour (-P2), with the time of each stage.
// Usage: slimpath_tour_travel BOARD.GBR BOARD.GAP
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "slimpath/aperture_file.h"
#include "slimpath/failure.h"
#include "slimpath/optimise/board_file.h"
#include "slimpath/optimise/optimise.h"
#include "slimpath/optimise/tour.h"
#include "slimpath/reader.h"
#include "slimpath/transforms.h"

using namespace pcad;
using namespace pcad::slimpath;

namespace {

struct Drawn {
    int dcode;
    std::int32_t x1, y1, x2, y2;
};

double gap(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    const auto dx = static_cast<double>(x2 - x1);
    const auto dy = static_cast<double>(y2 - y1);
    return std::sqrt(dx * dx + dy * dy);
}

double travel(const std::vector<Drawn>& v) {
    double s = 0.0;
    for (std::size_t i = 1; i < v.size(); ++i) {
        s += gap(v[i - 1].x2, v[i - 1].y2, v[i].x1, v[i].y1);
    }
    return s;
}

struct Outcome {
    std::vector<Drawn> input;    // live elements after the preparation, file order
    std::vector<Drawn> written;  // the writer's order
    double stageSeconds = 0.0;
};

// The reader and the optimisation stage in this process; the elements in
// the order the writer would take them.
Outcome runStage(const char* gbr, const char* gap, bool thorough, const std::string& dir) {
    const platform::Clock& clock = platform::systemClock();
    testing::BoardFile board(dir);
    board.options.thoroughPath = thorough;
    Outcome out;
    if (!board.read(gbr, gap)) {
        throw Failure{"bad aperture file\n", false, 1, {}};
    }
    std::string bytes;
    platform::readWholeFile(board.store.files.elementFile, bytes);
    for (const ElementRecord& r : testing::decodeRecords(bytes)) {
        out.input.push_back({r.dcode, r.x1, r.y1, r.x2, r.y2});
    }
    StageContext ctx = board.context();
    const double t0 = clock.seconds();
    runOptimisationStage(ctx);
    out.stageSeconds = clock.seconds() - t0;
    platform::readWholeFile(board.store.files.elementFile, bytes);
    for (const ElementRecord& r :
         testing::writerOrder(testing::decodeRecords(bytes), ctx.chainStart,
                              board.source.elementCount - ctx.removedCount)) {
        out.written.push_back({r.dcode, r.x1, r.y1, r.x2, r.y2});
    }
    return out;
}

// The yardstick on one run: greedy nearest end from (x, y) (fixed when
// `from`), then two sweeps of 2-opt over a window of 50 elements.
std::vector<Drawn> yardstickRun(const std::vector<Drawn>& run, bool from, std::int32_t x,
                                std::int32_t y) {
    std::vector<TourElement> elems;
    for (const Drawn& d : run) {
        elems.push_back({d.x1, d.y1, d.x2, d.y2});
    }
    TourOptions greedyOnly;
    greedyOnly.improve = false;
    const std::vector<TourStep> path = thoroughTour(elems, {from, x, y}, greedyOnly);
    std::vector<Drawn> t;
    for (const TourStep& s : path) {
        Drawn d = run[static_cast<std::size_t>(s.element)];
        if (s.reversed) {
            std::swap(d.x1, d.x2);
            std::swap(d.y1, d.y2);
        }
        t.push_back(d);
    }
    // Reversing t[i..j] replaces the moves into t[i] and out of t[j].
    const std::size_t m = t.size();
    for (int sweep = 0; sweep < 2; ++sweep) {
        for (std::size_t i = 0; i < m; ++i) {
            for (std::size_t j = i + 1; j < m && j <= i + 50; ++j) {
                const bool hasPrev = i > 0 || from;
                const std::int32_t px = i > 0 ? t[i - 1].x2 : x;
                const std::int32_t py = i > 0 ? t[i - 1].y2 : y;
                double before = 0.0, after = 0.0;
                if (hasPrev) {
                    before += gap(px, py, t[i].x1, t[i].y1);
                    after += gap(px, py, t[j].x2, t[j].y2);
                }
                if (j + 1 < m) {
                    before += gap(t[j].x2, t[j].y2, t[j + 1].x1, t[j + 1].y1);
                    after += gap(t[i].x1, t[i].y1, t[j + 1].x1, t[j + 1].y1);
                }
                if (after < before - 1e-9) {
                    for (std::size_t a = i, b = j; a < b; ++a, --b) {
                        std::swap(t[a], t[b]);
                    }
                    for (std::size_t k = i; k <= j; ++k) {
                        std::swap(t[k].x1, t[k].x2);
                        std::swap(t[k].y1, t[k].y2);
                    }
                }
            }
        }
    }
    return t;
}

std::vector<Drawn> yardstick(const std::vector<Drawn>& plain) {
    std::vector<Drawn> out;
    for (std::size_t i = 0; i < plain.size();) {
        std::size_t j = i;
        std::vector<Drawn> run;
        while (j < plain.size() && plain[j].dcode == plain[i].dcode) {
            run.push_back(plain[j++]);
        }
        const bool from = !out.empty();
        const std::vector<Drawn> t =
            yardstickRun(run, from, from ? out.back().x2 : 0, from ? out.back().y2 : 0);
        out.insert(out.end(), t.begin(), t.end());
        i = j;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BOARD.GBR BOARD.GAP\n", argv[0]);
        return 2;
    }
    char dirTemplate[] = "/tmp/tour-bench-XXXXXX";
    if (::mkdtemp(dirTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dirTemplate;
    int code = 0;
    try {
        const Outcome plain = runStage(argv[1], argv[2], false, dir);
        const Outcome thorough = runStage(argv[1], argv[2], true, dir);
        const std::vector<Drawn> yard = yardstick(plain.written);
        const double yt = travel(yard);
        const double tt = travel(thorough.written);
        std::printf(
            "elements %zu  input %.0f  default %.0f  yardstick %.0f  -P2 %.0f  (-P2/yardstick %.3f)"
            "  stage %.3f s default, %.3f s -P2\n",
            plain.written.size(), travel(plain.input), travel(plain.written), yt, tt, tt / yt,
            plain.stageSeconds, thorough.stageSeconds);
    } catch (const Failure& f) {
        std::fprintf(stderr, "failure: %s\n", f.message.c_str());
        code = 1;
    }
    platform::removeFile(dir + "/SLIMPATH.TM2");
    ::rmdir(dir.c_str());
    return code;
}
