// A board file read into the work file as the full mode reads it, with
// everything the optimisation stage needs around it: for the tests and the
// benchmarks that run the passes on a real board.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "slimpath/aperture_file.h"
#include "slimpath/optimise/optimise.h"
#include "slimpath/reader.h"
#include "slimpath/stats.h"
#include "slimpath/transforms.h"

namespace pcad::slimpath::testing {

// The records of a work file's bytes.
inline std::vector<ElementRecord> decodeRecords(const std::string& bytes) {
    std::vector<ElementRecord> out;
    for (std::size_t i = 0; i + kRecordSize <= bytes.size(); i += kRecordSize) {
        out.push_back(decodeRecord(reinterpret_cast<const std::uint8_t*>(bytes.data() + i)));
    }
    return out;
}

// The records in the order the writer emits them: from chainStart (or
// record 1) along the links, the file walked round, deleted records
// skipped, until `live` are out (or the walk has gone round too often).
inline std::vector<ElementRecord> writerOrder(const std::vector<ElementRecord>& recs,
                                              std::int64_t chainStart, std::int64_t live) {
    std::vector<ElementRecord> out;
    if (recs.empty() || live <= 0) {
        return out;
    }
    std::vector<bool> done(recs.size(), false);
    std::int64_t n = chainStart > 1 ? chainStart : 1;
    std::int64_t guard = 0;
    while (static_cast<std::int64_t>(out.size()) < live &&
           guard++ < 4 * static_cast<std::int64_t>(recs.size()) + 4) {
        const ElementRecord& r = recs[static_cast<std::size_t>(n - 1)];
        if (!done[static_cast<std::size_t>(n - 1)] && r.link != LinkDeleted) {
            out.push_back(r);
            done[static_cast<std::size_t>(n - 1)] = true;
            if (r.link != LinkNone && r.link != n + 1) {
                n = r.link;
                continue;
            }
        }
        n = n >= static_cast<std::int64_t>(recs.size()) ? 1 : n + 1;
    }
    return out;
}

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
