// The writer makes the same file whether the text is made on this thread
// or a batch at a time on several: each batch starts from the element
// before it, and the path, the box and the count come out the same.
#include "slimpath/writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "platform/signals.h"
#include "platform/testkit/testkit.h"
#include "slimpath/failure.h"

namespace pcad::slimpath {
namespace {

ElementRecord element(int dcode, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                      std::int32_t y2) {
    return makeElement(static_cast<std::uint8_t>(dcode), x1, y1, x2, y2);
}

struct Written {
    std::string failure;
    std::string text;  // SLIMPATH.TM2
    FileStats changed;
};

struct Layout {
    FormatSpec format;
    bool absolute = true;
    bool timed = false;  // with plotting time
    std::int32_t chainStart = 0;
};

// batch 0: the text made on this thread.
Written writeWith(const std::vector<ElementRecord>& records, const Layout& layout,
                  std::size_t batch, int threads) {
    testkit::ScratchDir dir;
    ElementStore store;
    store.allocate();
    store.files.elementFile = dir.file("SLIMPATH.TMP");
    store.files.outputFile = dir.file("SLIMPATH.TM2");
    std::string bytes;
    std::int32_t live = 0;
    for (const ElementRecord& r : records) {
        std::uint8_t raw[kRecordSize];
        encodeRecord(r, raw);
        bytes.append(reinterpret_cast<const char*>(raw), kRecordSize);
        live += r.link != LinkDeleted;
    }
    dir.write("SLIMPATH.TMP", bytes);
    store.files.elementMarked = true;
    OptionSet options;
    options.absoluteMode = layout.absolute;
    const Timing timing{1.5L, 0.25L, 7, 30, layout.timed};
    const TimeEstimate estimate = TimeEstimate::from(timing, 1.0L);
    ProgressLine progress;
    TextWriter output(store.buffers.second.get());
    Written w;
    WriterJob job;
    job.options = &options;
    job.store = &store;
    job.output = &output;
    job.changed = &w.changed;
    job.estimate = &estimate;
    job.progress = &progress;
    job.format = layout.format;
    job.liveCount = live;
    job.chainStart = layout.chainStart;
    job.batchSize = batch;
    job.batchThreads = threads;
    try {
        writeElements(job);
        w.text = dir.read("SLIMPATH.TM2");
    } catch (const Failure& f) {
        w.failure = f.message;
    }
    output.abandon();
    store.cleanUp();
    return w;
}

void expectSame(const Written& serial, const Written& batched, const std::string& what) {
    EXPECT_EQ(serial.failure, batched.failure) << what;
    EXPECT_EQ(serial.text, batched.text) << what;
    const FileStats& a = serial.changed;
    const FileStats& b = batched.changed;
    EXPECT_EQ(a.elementCount, b.elementCount) << what;
    EXPECT_EQ(a.pathLength, b.pathLength) << what;  // bit for bit
    EXPECT_EQ(a.pathStarted, b.pathStarted) << what;
    EXPECT_EQ(a.pathLastX, b.pathLastX) << what;
    EXPECT_EQ(a.pathLastY, b.pathLastY) << what;
    EXPECT_EQ(a.minXValid && a.minYValid && a.maxXValid && a.maxYValid,
              b.minXValid && b.minYValid && b.maxXValid && b.maxYValid)
        << what;
    EXPECT_EQ(a.minX, b.minX) << what;
    EXPECT_EQ(a.minY, b.minY) << what;
    EXPECT_EQ(a.maxX, b.maxX) << what;
    EXPECT_EQ(a.maxY, b.maxY) << what;
}

const Layout kLayouts[] = {
    {{false, 0, true, true, true}},           // X and Y always, CR LF
    {{true, 5, false, false, true}},          // G54, 5 digits, unchanged coordinates left out, LF
    {{false, 9, false, true, false}, false},  // incremental, 9 digits, CR
    {{true, 0, true, false, false}, false},   // incremental, no line ends
};

// Small files made so that a batch boundary falls on every rule of the
// state: the aperture, the draw state (a D02 after a flash, "*" after a
// drawn line), where the pen stands, and the first element.
TEST(SlimpathWriterBatches, EveryStateRuleAcrossABatchStart) {
    struct Case {
        const char* name;
        std::vector<ElementRecord> records;
    };
    const Case cases[] = {
        {"apertures change and come back",
         {element(10, 0, 0, 5, 5), element(11, 5, 5, 9, 9), element(11, 9, 9, 9, 9),
          element(10, 9, 9, 1, 1), element(10, 1, 1, 1, 1)}},
        {"a line from the last flash",
         {element(10, 3, 4, 3, 4), element(10, 3, 4, 8, 4), element(10, 8, 4, 8, 4),
          element(10, 8, 4, 8, 9), element(10, 8, 9, 2, 2)}},
        {"lines on from the last end and from elsewhere",
         {element(12, 0, 0, 10, 0), element(12, 10, 0, 10, 10), element(12, 10, 10, 0, 10),
          element(12, 7, 7, 0, 10), element(12, 0, 10, 0, 0), element(12, 0, 0, 10, 0)}},
        {"flashes and zero-length lines",
         {element(10, 5, 5, 5, 5), element(10, 5, 5, 5, 5), element(10, 6, 5, 6, 5),
          element(11, 6, 5, 6, 5), element(11, 6, 7, 6, 7)}},
        {"the first line at the origin, then the same X or Y",
         {element(10, 0, 0, 0, 9), element(10, 0, 9, 4, 9), element(10, 4, 9, 4, 0),
          element(10, 4, 0, 4, 0), element(10, 0, 0, 0, 0)}},
        {"negative and wrapping increments",
         {element(10, -2147483647, 2147483647, 2147483647, -2147483647),
          element(10, 2147483647, -2147483647, -5, -5), element(10, -5, -5, -5, -5),
          element(11, 100, -100, -100, 100)}},
    };
    for (const Case& c : cases) {
        for (const Layout& layout : kLayouts) {
            const Written serial = writeWith(c.records, layout, 0, 0);
            ASSERT_EQ(serial.failure, "") << c.name;
            for (std::size_t batch = 1; batch < c.records.size(); ++batch) {
                for (int threads : {1, 3}) {
                    expectSame(serial, writeWith(c.records, layout, batch, threads),
                               std::string(c.name) + " batch " + std::to_string(batch) +
                                   " threads " + std::to_string(threads) + " digits " +
                                   std::to_string(layout.format.digitCount));
                }
            }
        }
    }
}

// Random files along links from a chain start, with deleted records, over
// many batch sizes; and the path summed with plotting time (on this
// thread, at once) equals the one summed apart.
TEST(SlimpathWriterBatches, RandomFilesOverManyBatchSizes) {
    std::mt19937 rng(17);
    auto coordinate = [&] { return static_cast<std::int32_t>(rng() % 9) * 1000 - 4000; };
    for (int file = 0; file < 60; ++file) {
        const int n = 2 + static_cast<int>(rng() % 300);
        std::vector<ElementRecord> records;
        std::int32_t x = 0, y = 0;
        for (int i = 0; i < n; ++i) {
            const int dcode = 10 + static_cast<int>(rng() % 3);
            const unsigned shape = rng() % 10;
            std::int32_t x1 = shape < 5 ? x : coordinate();  // often on from the last end
            std::int32_t y1 = shape < 5 ? y : coordinate();
            std::int32_t x2 = shape % 3 == 0 ? x1 : coordinate();  // flashes, straight lines
            std::int32_t y2 = shape == 0 || shape == 3 ? y1 : coordinate();
            if (rng() % 50 == 0) {  // far apart: the distance is not a small step
                x2 = static_cast<std::int32_t>(rng());
            }
            ElementRecord r = element(dcode, x1, y1, x2, y2);
            if (rng() % 8 == 0) {
                r.link = LinkDeleted;
            } else if (rng() % 6 == 0) {
                r.link = 1 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(n));
            }
            records.push_back(r);
            x = x2;
            y = y2;
        }
        Layout layout = kLayouts[file % 4];
        layout.chainStart = file % 3 == 0 ? 1 + static_cast<std::int32_t>(rng() % n) : 0;
        const Written serial = writeWith(records, layout, 0, 0);
        ASSERT_EQ(serial.failure, "");
        for (std::size_t batch : {1, 2, 7, 64, 299}) {
            expectSame(serial, writeWith(records, layout, batch, 1 + file % 4),
                       "file " + std::to_string(file) + " batch " + std::to_string(batch));
        }
        layout.timed = true;
        const Written timed = writeWith(records, layout, 64, 3);
        EXPECT_EQ(timed.text, serial.text) << file;
        EXPECT_EQ(timed.changed.pathLength, serial.changed.pathLength) << file;
        EXPECT_GT(timed.changed.plottingTime, 0.0L) << file;
    }
}

// Every way out of a writing in batches stops its threads: Ctrl-C before
// the first batch, and a full disk while the workers are busy.
TEST(SlimpathWriterBatches, AFailureStopsTheThreads) {
    std::vector<ElementRecord> records;
    for (int i = 0; i < 30000; ++i) {
        records.push_back(element(10, i, 7 * i, i + 3, 7 * i + 5));
    }
    const Layout layout{{false, 0, true, true, true}};
    platform::requestBreak();
    const Written broken = writeWith(records, layout, 100, 3);
    platform::clearBreak();
    EXPECT_NE(broken.failure.find("Ctrl-Break"), std::string::npos);

    testkit::ScratchDir dir;
    ElementStore store;
    store.allocate();
    store.files.elementFile = dir.file("SLIMPATH.TMP");
    store.files.outputFile = dir.file("SLIMPATH.TM2");
    std::string bytes;
    for (const ElementRecord& r : records) {
        std::uint8_t raw[kRecordSize];
        encodeRecord(r, raw);
        bytes.append(reinterpret_cast<const char*>(raw), kRecordSize);
    }
    dir.write("SLIMPATH.TMP", bytes);
    store.files.elementMarked = true;
    // The new text cannot grow past 64 KB: its writes fail as on a full disk.
    // (A work file is this run's own new file, so a name planted in its
    // place is not written through.)
    rlimit oldLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    auto* const oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = oldLimit;
    small.rlim_cur = 65536;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    OptionSet options;
    const TimeEstimate estimate;
    ProgressLine progress;
    FileStats changed;
    TextWriter output(store.buffers.second.get());
    WriterJob job;
    job.options = &options;
    job.store = &store;
    job.output = &output;
    job.changed = &changed;
    job.estimate = &estimate;
    job.progress = &progress;
    job.format = layout.format;
    job.liveCount = static_cast<std::int32_t>(records.size());
    job.batchSize = 100;
    job.batchThreads = 3;
    try {
        writeElements(job);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.message, std::string("Не могу записать SLIMPATH.TM2!\n"_cp866));
    }
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    ::signal(SIGXFSZ, oldSignal);
    EXPECT_LT(changed.elementCount, static_cast<std::int32_t>(records.size()));
    output.abandon();
    store.cleanUp();
}

}  // namespace
}  // namespace pcad::slimpath
