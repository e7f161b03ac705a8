// A board file read into the work file as the full mode reads it, with
// everything the optimisation stage needs around it: for the tests and the
// benchmarks that run the passes on a real board.
#pragma once

#include <string>

#include "slimpath/aperture_file.h"
#include "slimpath/optimise/optimise.h"
#include "slimpath/reader.h"
#include "slimpath/stats.h"
#include "slimpath/transforms.h"

namespace pcad::slimpath::testing {

struct BoardFile {
    OptionSet options;  // without a configuration file; set the rest before read()
    Settings settings;
    ApertureTable apertures;
    ElementStore store;
    FileStats source, changed;
    ProgressLine progress;
    TimeEstimate estimate;
    ReaderJob job;

    // The work files go into the folder `dir`.
    explicit BoardFile(const std::string& dir) {
        options.configFile.clear();
        apertures.clear();
        store.allocate();
        store.files.elementFile = dir + "/SLIMPATH.TMP";
        store.files.spareFile = dir + "/SLIMPATH._MP";
        store.files.outputFile = dir + "/SLIMPATH.TM2";
    }
    BoardFile(const BoardFile&) = delete;
    BoardFile& operator=(const BoardFile&) = delete;
    ~BoardFile() { store.cleanUp(); }

    // Reads the aperture file, when one is named, and then the board into
    // SLIMPATH.TMP. False when the aperture file is not valid; a board that
    // cannot be read throws the reader's Failure.
    bool read(const std::string& gbr, const std::string& gap) {
        if (!gap.empty()) {
            if (!readApertureFile(gap, apertures, options, store.buffers.first.get(), kBufferSize)
                     .empty()) {
                return false;
            }
            computeApertureSizes(apertures);
        }
        estimate = TimeEstimate::from(settings.timing, 1.0L);
        job = ReaderJob{};
        job.mode = ModeFull;
        job.inputPath = gbr;
        job.options = &options;
        job.apertures = &apertures;
        job.estimate = &estimate;
        job.source = &source;
        job.changed = &changed;
        job.store = &store;
        job.transform = PointTransform::from(options);
        job.inputBufferSize = kBufferSize;
        readGerber(job);
        return true;
    }

    // The stage's context over the board read, as the program hands it on.
    StageContext context() {
        StageContext ctx{options, settings, apertures, store, source, changed, progress};
        ctx.pointCount = job.pointCount;
        ctx.summary = &job.summary;
        return ctx;
    }
};

}  // namespace pcad::slimpath::testing
