// Times the optimisation passes one by one on a board, with default options:
// the read into the work file, preparation, joining, removal of covered
// elements, ordering and the writer; with the group count and the time of
// every grouping run. With -P2, the thorough tour orders. Usage:
//   slimpath_optimise_passes BOARD.GBR [BOARD.GAP [CAPTURE_COEFFICIENT [-P2]]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "slimpath/failure.h"
#include "slimpath/optimise/board_file.h"
#include "slimpath/optimise/optimise.h"
#include "slimpath/writer.h"

using namespace pcad;
using namespace pcad::slimpath;

namespace {

void printGroupings(const Optimiser& o, std::size_t from) {
    for (std::size_t i = from; i < o.groupings.size(); ++i) {
        const GroupingRun& g = o.groupings[i];
        std::printf("    grouping (%s): %zu groups, %.3f s\n",
                    g.sameDcode ? "same D-code" : "any D-code", g.groups, g.seconds);
    }
}

// The stage, pass by pass, on the board read; the time of each.
double timePasses(StageContext& ctx, const platform::Clock& clock) {
    const double stageStart = clock.seconds();
    ctx.captureDistance =
        computeCaptureDistance(ctx.source, ctx.pointCount, ctx.options.captureCoefficient);
    std::printf("capture distance: %d\n", ctx.captureDistance);
    ctx.store.openElements();
    Optimiser o(ctx);
    o.clock = &clock;
    auto pass = [&](const char* name, void (*fn)(Optimiser&)) {
        const std::size_t before = o.groupings.size();
        const double a = clock.seconds();
        fn(o);
        const double b = clock.seconds();
        std::printf("  %-10s %.3f s, live %d\n", name, b - a, o.liveCount());
        printGroupings(o, before);
    };
    pass("prepare", prepareElements);
    if (ctx.options.thoroughPath) {
        noteInputOrder(o);
    }
    pass("join", joinLines);
    pass("cover", removeCovered);
    pass("order", orderElements);
    o.window.close();
    const double stageEnd = clock.seconds();
    std::printf("stage: %.3f s\n", stageEnd - stageStart);
    return stageEnd;
}

// Reads the board, times the passes and the writer; 1 on a failure.
int run(testing::BoardFile& board, const std::string& gbr, const std::string& gap,
        const platform::Clock& clock) {
    try {
        const double t0 = clock.seconds();
        if (!board.read(gbr, gap)) {
            std::fprintf(stderr, "bad aperture file\n");
            return 1;
        }
        std::printf("read into SLIMPATH.TMP: %.3f s, %d elements\n", clock.seconds() - t0,
                    board.source.elementCount);
        StageContext ctx = board.context();
        const double stageEnd = timePasses(ctx, clock);

        TextWriter output(board.store.buffers.second.get());
        WriterJob wj;
        wj.options = &board.options;
        wj.store = &board.store;
        wj.output = &output;
        wj.changed = &board.changed;
        wj.estimate = &board.estimate;
        wj.progress = &board.progress;
        wj.format = board.source.format;
        wj.liveCount = board.source.elementCount - ctx.removedCount;
        wj.chainStart = ctx.chainStart;
        writeElements(wj);
        std::printf("write: %.3f s\n", clock.seconds() - stageEnd);
        std::printf("path length: %.0f before, %.0f after\n",
                    static_cast<double>(board.source.pathLength),
                    static_cast<double>(board.changed.pathLength));
    } catch (const Failure& f) {
        std::fprintf(stderr, "failure: %s\n", f.message.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BOARD.GBR [BOARD.GAP [CAPTURE [-P2]]]\n", argv[0]);
        return 2;
    }
    char dirTemplate[] = "/tmp/optimise-bench-XXXXXX";
    if (::mkdtemp(dirTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dirTemplate;
    int code = 0;
    {
        testing::BoardFile board(dir);
        if (argc > 3) {
            board.options.captureCoefficient = std::strtold(argv[3], nullptr);
        }
        // -P2: the thorough tour in place of the default ordering.
        board.options.thoroughPath = argc > 4 && std::string(argv[4]) == "-P2";
        code = run(board, argv[1], argc > 2 ? argv[2] : "", platform::systemClock());
    }
    platform::removeFile(dir + "/SLIMPATH.TM2");
    ::rmdir(dir.c_str());
    return code;
}
