// Times the optimisation passes one by one on a board, with default options:
// the read into the work file, preparation, joining, removal of covered
// elements, ordering and the writer; with the group count and the time of
// every grouping run. Usage:
//   slimpath_optimise_passes BOARD.GBR [BOARD.GAP [CAPTURE_COEFFICIENT]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "slimpath/aperture_file.h"
#include "slimpath/failure.h"
#include "slimpath/optimise/optimise.h"
#include "slimpath/reader.h"
#include "slimpath/stats.h"
#include "slimpath/transforms.h"
#include "slimpath/writer.h"

using namespace pcad;
using namespace pcad::slimpath;

namespace {

void printGroupings(const Optimiser& o, std::size_t from) {
    for (std::size_t i = from; i < o.groupings.size(); ++i) {
        const GroupingRun& g = o.groupings[i];
        std::printf("    grouping (%s): %zu groups, %.3f s\n", g.sameDcode ? "same D-code" : "any D-code",
                    g.groups, g.seconds);
    }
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
    const platform::Clock& clock = platform::systemClock();

    OptionSet options;
    options.configFile.clear();
    if (argc > 3) {
        options.captureCoefficient = std::strtold(argv[3], nullptr);
    }
    // -P2: the thorough tour in place of the default ordering.
    options.thoroughPath = argc > 4 && std::string(argv[4]) == "-P2";
    Settings settings;
    ApertureTable apertures;
    apertures.clear();
    ElementStore store;
    FileStats source, changed;
    ProgressLine progress;
    int code = 0;
    try {
        store.allocate();
        store.files.elementFile = dir + "/SLIMPATH.TMP";
        store.files.spareFile = dir + "/SLIMPATH._MP";
        store.files.outputFile = dir + "/SLIMPATH.TM2";
        if (argc > 2) {
            const std::string err = readApertureFile(argv[2], apertures, options, store.buffers.first.get(),
                                                     kBufferSize);
            if (!err.empty()) {
                std::fprintf(stderr, "bad aperture file\n");
                return 1;
            }
            computeApertureSizes(apertures);
        }
        const TimeEstimate estimate = TimeEstimate::from(settings.timing, 1.0L);
        ReaderJob job;
        job.mode = ModeFull;
        job.inputPath = argv[1];
        job.options = &options;
        job.apertures = &apertures;
        job.estimate = &estimate;
        job.source = &source;
        job.changed = &changed;
        job.store = &store;
        job.transform = PointTransform::from(options);
        job.inputBufferSize = kBufferSize;
        double t0 = clock.seconds();
        readGerber(job);
        double t1 = clock.seconds();
        std::printf("read into SLIMPATH.TMP: %.3f s, %d elements\n", t1 - t0, source.elementCount);

        StageContext ctx{options, settings, apertures, store, source, changed, progress};
        ctx.pointCount = job.pointCount;
        ctx.summary = &job.summary;  // as the program hands it on
        const double stageStart = clock.seconds();
        ctx.captureDistance = computeCaptureDistance(source, ctx.pointCount, options.captureCoefficient);
        std::printf("capture distance: %d\n", ctx.captureDistance);
        store.openElements();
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
        if (options.thoroughPath) {
            noteInputOrder(o);
        }
        pass("join", joinLines);
        pass("cover", removeCovered);
        pass("order", orderElements);
        o.window.close();
        const double stageEnd = clock.seconds();
        std::printf("stage: %.3f s\n", stageEnd - stageStart);

        TextWriter output(store.buffers.second.get());
        WriterJob wj;
        wj.options = &options;
        wj.store = &store;
        wj.output = &output;
        wj.changed = &changed;
        wj.estimate = &estimate;
        wj.progress = &progress;
        wj.format = source.format;
        wj.liveCount = source.elementCount - ctx.removedCount;
        wj.chainStart = ctx.chainStart;
        writeElements(wj);
        const double written = clock.seconds();
        std::printf("write: %.3f s\n", written - stageEnd);
        std::printf("path length: %.0f before, %.0f after\n", static_cast<double>(source.pathLength),
                    static_cast<double>(changed.pathLength));
    } catch (const Failure& f) {
        std::fprintf(stderr, "failure: %s\n", f.message.c_str());
        code = 1;
    }
    store.cleanUp();
    platform::removeFile(dir + "/SLIMPATH.TM2");
    ::rmdir(dir.c_str());
    return code;
}
