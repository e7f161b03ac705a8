// The Gerber reader over the whole file: the scanner (reader_scan.h) turns
// the bytes into words, the rules (reader_rules.h) check them and keep the
// state of the file, and the mode's sink (reader_sinks.h) takes the points,
// the text and the records. A large file may be read in pieces instead
// (reader_pieces.cpp), with the same three steps.
#include "slimpath/reader.h"

#include <cstdint>
#include <optional>
#include <string>

#include "common/cp866.h"
#include "platform/background.h"
#include "platform/files.h"
#include "slimpath/failure.h"
#include "slimpath/reader_pieces.h"
#include "slimpath/reader_rules.h"
#include "slimpath/reader_scan.h"
#include "slimpath/reader_sinks.h"

namespace pcad::slimpath {

std::string parseErrorPosition(std::int32_t line, std::int32_t block) {
    std::string s(std::string("Ошибка в "_cp866));
    if (line != 1) {
        s += "строке: "_cp866;
        s += std::to_string(line);
        if (block != 1) {
            s += ", ";
            s += "кадре: "_cp866;
            s += std::to_string(block);
        }
    } else {
        s += "кадре: "_cp866;
        s += std::to_string(block);
    }
    return s;
}

namespace reader {

[[noreturn]] void parseError(Reason r, std::int32_t line, std::int32_t block) {
    std::string_view why;
    switch (r) {
        case Reason::BigNumber:
            why = " (Большое число)."_cp866;
            break;
        case Reason::UnknownDcode:
            why = " (Неизвестный D-код)."_cp866;
            break;
        case Reason::UnknownChar:
            why = " (Неизвестный символ)."_cp866;
            break;
        case Reason::BadNumber:
            why = " (Плохое число)."_cp866;
            break;
        case Reason::UnknownCommand:
            why = " (Неизвестная команда)."_cp866;
            break;
    }
    throw Failure{parseErrorPosition(line, block), true, 1, std::string(why) + "\n"};
}

}  // namespace reader

namespace {

using namespace reader;

// The blocks of the file, read a few ahead on a thread of their own,
// through the scanner R.
template <class R>
void scanFile(R& r, platform::File& in, const ReaderJob& job) {
    platform::ReadAhead ahead(in, job.inputBufferSize);
    std::uint64_t base = 0;
    for (;;) {
        const std::uint8_t* buf = nullptr;
        checkBreak();
        const long n = ahead.next(buf);
        checkBreak();
        if (n < 0) {
            failRead(job.inputPath);
        }
        if (n == 0) {
            break;
        }
        r.scan(buf, buf + n, base);
        base += static_cast<std::uint64_t>(n);
    }
}

template <ProcessingMode Mode>
void readWhole(ReaderJob& job) {
    constexpr bool kStream = Mode == ModeStream;
    constexpr bool kFull = Mode == ModeFull;
    platform::File in;
    std::uint64_t size = 0;
    if (!in.openRead(job.inputPath) || !in.size(size)) {
        failRead(job.inputPath);
    }
    using Sink = WholeSink<Mode>;
    Sink sink;
    ElementStore* store = job.store;
    if constexpr (kStream) {
        sink.out = job.output;
        store->files.claimOutput();
        sink.out->create(store->files.outputFile);
    }
    if constexpr (kFull) {
        sink.records = store->append.get();
        store->files.claimElement();
        sink.records->open(store->files.elementFile);
        sink.summary = &job.summary;
    }
    job.summary = ElementSummary{};
    const ReaderSetup setup =
        ReaderSetup::of(*job.options, *job.apertures, *job.estimate, job.transform);
    const FileStats chg = kStream ? *job.changed : FileStats{};
    // Path totals and boxes: [0] of the source points, [1] of the changed
    // ones. Without plotting time they are summed on a thread of their own.
    PathTotal paths[2] = {PathTotal::of(*job.source), PathTotal::of(chg)};
    PointBox boxes[2];
    std::optional<PointSums<kStream ? 2 : 1>> sums;
    if (!setup.timed) {
        sums.emplace(paths, boxes);
    }
    sink.est = job.estimate;
    sink.timed = setup.timed;
    sink.paths = paths;
    sink.boxes = boxes;
    sink.sums = sums ? &*sums : nullptr;
    sink.chg = chg;
    sink.progress = job.progress;
    sink.size = static_cast<std::int64_t>(size);
    if (job.progress != nullptr) {
        sink.drawAt = job.progress->nextDrawAt(sink.size);
    }

    Scanner<Rules<Sink>> r(setup, sink, *job.source);
    r.atOnce = job.wordsAtOnce;
    scanFile(r, in, job);
    in.close(false);

    FileStats src = r.src;
    if constexpr (kStream) {
        TextWriter& out = *job.output;
        writeFileEnd(out, src.format);
        out.close();
    }
    if constexpr (kFull) {
        const FileRecords& f = r.sink;
        f.records->close();
        finishSummary(job.summary, src.elementCount,
                      PointBox{f.extMinX, f.extMinY, f.extMaxX, f.extMaxY});
    }
    if (sums) {
        sums->finish();
    }
    if constexpr (kStream) {
        FileStats changed = r.sink.chg;
        paths[1].storeInto(changed);
        boxes[1].mergeInto(changed);
        *job.changed = changed;
    }
    paths[0].storeInto(src);
    boxes[0].mergeInto(src);
    *job.source = src;
    if (job.progress != nullptr) {
        job.progress->stageFinish();
    }
    job.pointCount = r.points;
}

}  // namespace

void readGerber(ReaderJob& job) {
    switch (job.mode) {
        case ModeReport:
            if (!readInPieces<ModeReport>(job)) {
                readWhole<ModeReport>(job);
            }
            break;
        case ModeStream:
            if (!readInPieces<ModeStream>(job)) {
                readWhole<ModeStream>(job);
            }
            break;
        case ModeFull:
            if (!readInPieces<ModeFull>(job)) {
                readWhole<ModeFull>(job);
            }
            break;
    }
}

}  // namespace pcad::slimpath
