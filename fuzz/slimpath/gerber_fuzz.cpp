// The Gerber reader in its three modes: every input ends in statistics or in
// one of the program's messages. Without plotting time, reading in pieces
// on several threads gives what one reading from the start gives: the
// statistics, the new text, the element records.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_common.h"
#include "slimpath/element_store.h"
#include "slimpath/failure.h"
#include "slimpath/reader.h"

using namespace pcad::slimpath;

namespace {

// One store serves the whole process: allocate runs on the first call and later readings reuse its
// buffers. The three file names are set again on each call, whatever an earlier reading left in
// them.
ElementStore& workStore() {
    static ElementStore store;
    static bool ready = false;
    if (!ready) {
        store.allocate();
        ready = true;
    }
    store.files.elementFile = slimpath_fuzz::scratch() + "/SLIMPATH.TMP";
    store.files.outputFile = slimpath_fuzz::scratch() + "/SLIMPATH.TM2";
    store.files.spareFile = slimpath_fuzz::scratch() + "/SLIMPATH._MP";
    return store;
}

// One reading of the input: its statistics (and, streaming, the new text),
// or its message.
std::string readOnce(const std::string& input, ProcessingMode mode, const OptionSet& options,
                     const ApertureTable& apertures, const Timing& timing, std::size_t pieceSize) {
    ElementStore& store = workStore();
    // The reader gets its own copy, so nothing it does to the table reaches the caller's, which
    // the comparison uses for a second reading.
    ApertureTable table = apertures;
    const TimeEstimate estimate = TimeEstimate::from(timing, 1.0L);
    FileStats source, changed;
    TextWriter output(store.buffers.second.get());
    ReaderJob job;
    job.mode = mode;
    job.inputPath = input;
    job.options = &options;
    job.apertures = &table;
    job.estimate = &estimate;
    job.source = &source;
    job.changed = &changed;
    job.store = &store;
    job.output = &output;
    job.transform = PointTransform::from(options);
    job.inputBufferSize = 4096;  // small blocks: words across block ends
    // The callers pass 0 for the reading in one piece and 16 for the one in pieces.
    job.pieceSize = pieceSize;
    job.pieceThreads = 2;
    std::string r;
    try {
        readGerber(job);
        // Both sets of statistics go into one string, so a single comparison covers them. Length
        // and time are narrowed to double first; a difference that double cannot hold goes unseen.
        for (const FileStats* s : {&source, &changed}) {
            r += std::to_string(s->elementCount) + " " +
                 std::to_string(static_cast<double>(s->pathLength)) + " " +
                 std::to_string(static_cast<double>(s->plottingTime)) + " " +
                 std::to_string(s->minX) + " " + std::to_string(s->maxY) + " " +
                 std::to_string(s->format.digitCount) + " ";
        }
        r += std::to_string(job.pointCount);
        output.abandon();
        if (mode == ModeStream) {
            r += slimpath_fuzz::readFile(store.files.outputFile);
        } else if (mode == ModeFull) {
            r += slimpath_fuzz::readFile(store.files.elementFile);
            const ElementSummary& m = job.summary;
            r += " " + std::to_string(m.extent.minX) + " " + std::to_string(m.extent.minY) + " " +
                 std::to_string(m.extent.maxX) + " " + std::to_string(m.extent.maxY);
            // Only codes that occur are added, as code:count, so ten uses of code 12 append "
            // 12:10".
            for (int d = 0; d < 256; ++d) {
                r += m.dcodeCount[d] != 0 ? " " + std::to_string(d) + ":" +
                                                std::to_string(m.dcodeCount[d])
                                          : "";
            }
        }
    } catch (const Failure& f) {
        // The assignment drops what was gathered so far, so a failed reading is compared by its
        // message alone.
        r = f.message + f.afterBell;
    }
    // A Failure skips the call inside the try block, so the writer is abandoned here as well;
    // after a normal reading this is the second call.
    output.abandon();
    store.cleanUp();
    // Both work files are marked whatever the mode, so that removeMarked takes them and the next
    // reading does not meet old contents. This has to follow the read-back above.
    store.files.elementMarked = store.files.outputMarked = true;
    store.files.removeMarked();
    return r;
}

}  // namespace

// The first loop sets plotting times and ignores the result: a reading only has to end. The second
// loop compares two readings. The input's size also picks options, without using up any bytes: an
// even size means absolute mode, a multiple of 3 sets fileRead in the first loop, so size 6 gives
// both and size 9 only fileRead.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = slimpath_fuzz::writeInput("BOARD.GBR", data, size);
    for (ProcessingMode mode : {ModeReport, ModeStream, ModeFull}) {
        OptionSet options;
        options.absoluteMode = (size & 1) == 0;
        options.apertureScale = 2.0L;
        options.scaleX = mode == ModeStream ? 1.5L : 1.0L;
        options.offsetY = 7;
        ApertureTable table;
        table.clear();
        table.fileRead = size % 3 == 0;
        table.highestDcode = 12;
        table[10].type = 1;
        table[10].size = 10;
        table[12].type = 1;
        table[12].size = 30;
        readOnce(input, mode, options, table, Timing{1, 1, 100, 1000, true}, 0);
    }
    for (ProcessingMode mode : {ModeReport, ModeStream, ModeFull}) {
        OptionSet options;
        options.absoluteMode = (size & 1) == 0;
        options.scaleX = 1.5L;
        options.offsetY = -7;
        ApertureTable table;
        table.clear();
        const std::string whole = readOnce(input, mode, options, table, Timing{}, 0);
        const std::string pieces = readOnce(input, mode, options, table, Timing{}, 16);
        if (whole != pieces) {
            // Both results are printed before the abort, as the process ends there and the strings
            // with it.
            std::fprintf(stderr, "in one piece:\n%s\nin pieces:\n%s\n", whole.c_str(),
                         pieces.c_str());
            std::abort();
        }
    }
    return 0;
}
