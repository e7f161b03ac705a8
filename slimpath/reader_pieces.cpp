// A report or a rewrite read in pieces.
//
// The file is cut after block ends that end a line, near every multiple of
// the piece size. Worker threads read the pieces with the scanner, the
// rules and a sink of their own, each piece as if nothing were known of
// the text before it: its draw state is unknown, its coordinates count
// from an unknown point (in absolute mode only until the piece gives an X
// and a Y of its own), its line numbers from the line before it. What a
// piece cannot know it tells in terms of that state: the points still
// relative, the blocks ended in the unknown draw state, the records that
// need the state before (fix-ups), its errors in its own line numbers.
// This thread takes the pieces in file order and joins them at the seams:
// it puts in the state the pieces before have left, raises the first
// error with its true position, and writes the text and the records; two
// more threads sum the paths. The result is that of one reading from the
// start, errors and their positions included.
#include "slimpath/reader_pieces.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/background.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "slimpath/failure.h"
#include "slimpath/reader_rules.h"
#include "slimpath/reader_scan.h"
#include "slimpath/reader_sinks.h"

namespace pcad::slimpath {
namespace {

using namespace reader;

// A parse error found in a piece: where, in the piece's own line numbers;
// the message is made once the lines before the piece are known.
struct PieceError {
    Reason reason;
    std::int32_t line, block;
};

// A piece denser than this in points or new text would take more memory
// than the pieces are given; the file is then read in one piece.
constexpr std::size_t kPieceMaxPoints = 32768;
constexpr std::size_t kPieceMaxText = 512u << 10;
constexpr std::size_t kPieceMaxRecords = 12288;
struct PieceTooDense {};

// The points of a piece: room for as many as a piece may have, taken once
// and kept from piece to piece (pages never used are never touched), so
// that adding a point is a store and a count.
class PointList {
  public:
    static constexpr std::size_t kRoom = 4 * kPieceMaxPoints;  // ints
    std::size_t size() const { return size_; }
    const std::int32_t* data() const { return data_.get(); }
    void clear() {
        if (!data_) {
            data_ = std::make_unique_for_overwrite<std::int32_t[]>(kRoom);
        }
        size_ = 0;
    }
    // A point of n ints (2 or 4); false when there is no room for it.
    template <std::size_t N>
    SLIMPATH_HOT bool add(const std::int32_t (&v)[N]) {
        if (size_ + N > kRoom) {
            return false;
        }
        std::memcpy(data_.get() + size_, v, sizeof v);
        size_ += N;
        return true;
    }
    void swap(PointList& o) noexcept {
        data_.swap(o.data_);
        std::swap(size_, o.size_);
    }

  private:
    std::unique_ptr<std::int32_t[]> data_;
    std::size_t size_ = 0;
};

// A piece of a file: it starts right after a block end and its line end
// ("*" LF or "*" CR LF), or at the start of the file.
struct PieceInput {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool first = false;  // the start of the file: the state before is known
    // Streaming: the coordinate length detection before the piece, as far
    // as it was known when the piece began (the text is written with it; a
    // wrong guess makes the piece be read again).
    bool lengthSeen = false, lengthsEqual = true;
    std::uint8_t digitCount = 0;
};

// What a piece tells, in terms of the state before it where that is not
// known: the draw state (D01/D02/D03) and the current point.
struct PieceOutput {
    // x, y of every completed point, in order; streaming, x, y of the
    // changed point too
    PointList points;
    TextBuffer text;  // streaming: the new text of the piece
    // Points whose X (Y) is still the one before the piece plus the given
    // value: the first relX (relY) points; in incremental mode all of them.
    std::size_t relX = 0, relY = 0;
    std::int32_t endX = 0, endY = 0;  // the current point at the end, relative as above
    bool endXRel = true, endYRel = true;
    FileStats stats;  // elementCount, the length detection and the format flags
    std::int32_t pointCount = 0;
    std::int32_t lines = 0;  // line number at the end, counted from the line before the piece
    int endD = -1;           // the draw state at the end, -1 while the piece set none
    // Block ends met before the piece set a draw state: they count by the
    // state before it; the first of them is an error when that state is none.
    std::int32_t inheritedBlocks = 0;
    std::int32_t inheritedLine = 0, inheritedBlock = 0;
    bool failed = false;
    PieceError error{};

    // Element records. A record that needs the state before the piece (its
    // draw state, a point or the point before it) is told by a fix-up, and
    // so are all before it; the rest are encoded in `records`, in order.
    // Records before the dcodeFrom-th have the aperture of before the piece
    // (0 in their bytes).
    struct Fixup {
        std::int32_t point;  // index of the current point; -1: the one before the piece
        std::int8_t state;   // 1 or 3, -1: the draw state of before the piece
        std::uint8_t dcode;
    };
    std::vector<Fixup> fixups;
    TextBuffer records;
    std::int32_t dcodeFrom = 0;
    bool dcodeSet = false;  // the piece selects an aperture: endDcode is the one at its end
    std::uint8_t endDcode = 0;
    PointBox extent;                    // of the encoded records' end points
    std::int32_t dcodeCount[256] = {};  // of the encoded records from dcodeFrom on
};

// A piece builds its points, text and records in the thread's own memory
// (away from the slots other threads look at) and hands them over at its
// end, also when it fails.
struct PieceWork {
    PieceOutput& result;
    PointList points;
    TextBuffer text;
    TextBuffer records;
    std::vector<PieceOutput::Fixup> fixups;
    std::int32_t dcodeCount[256] = {};
    explicit PieceWork(PieceOutput& r) : result(r) { swapWith(r); }
    ~PieceWork() { swapWith(result); }
    PieceWork(const PieceWork&) = delete;
    PieceWork& operator=(const PieceWork&) = delete;
    void swapWith(PieceOutput& r) {
        points.swap(r.points);
        std::swap(text, r.text);
        std::swap(records, r.records);
        fixups.swap(r.fixups);
    }
};

// The sink of a piece: points kept for the merger, the text in memory
// (written with the length detection guessed before the piece), records
// encoded where they need nothing of the state before the piece.
template <ProcessingMode Mode>
struct PieceSink : std::conditional_t<Mode == ModeStream, StreamText<TextBuffer>, NoText> {
    static constexpr ProcessingMode kMode = Mode;
    static constexpr bool kMayStartUnknown = true;
    static constexpr bool kStream = Mode == ModeStream;
    static constexpr bool kFull = Mode == ModeFull;
    using Text = std::conditional_t<kStream, StreamText<TextBuffer>, NoText>;

    PieceWork* work = nullptr;
    // X (Y) no longer counts from the point before the piece: from the
    // relX-th (relY-th) point on.
    bool xKnown = false, yKnown = false;
    std::size_t relX = 0, relY = 0;
    // Records from here on need nothing of the state before the piece; the
    // aperture is one the piece chose from the dcodeFrom-th record on.
    bool recordsKnown = false, dcodeKnown = false;
    std::int32_t dcodeFrom = 0;
    PointBox extent;
    // Streaming: the length detection that the text is written with.
    bool guessSeen = false, guessEqual = true;
    std::uint8_t guessDigits = 0;

    [[noreturn]] static void fail(Reason r, std::int32_t line, std::int32_t block) {
        throw PieceError{r, line, block};
    }
    SLIMPATH_HOT void blockEnded(std::uint64_t) {}
    SLIMPATH_HOT std::size_t pointsDone() const { return work->points.size() / (kStream ? 4 : 2); }
    SLIMPATH_HOT std::int32_t recordsDone() const {
        return static_cast<std::int32_t>(work->fixups.size() +
                                         work->records.text().size() / kRecordSize);
    }

    // ------------------------------------------------------------ points
    SLIMPATH_HOT void point(FileStats&, int, std::int32_t rx, std::int32_t ry, std::int32_t cx,
                            std::int32_t cy) {
        if constexpr (kStream) {
            if (work->text.text().size() > kPieceMaxText || !work->points.add({rx, ry, cx, cy})) {
                throw PieceTooDense{};
            }
        } else {
            (void)cx;
            (void)cy;
            if (work->points.size() >= 2 * kPieceMaxPoints || !work->points.add({rx, ry})) {
                throw PieceTooDense{};
            }
        }
    }
    SLIMPATH_HOT void drawing(FileStats&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                              std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
    SLIMPATH_HOT void flash(FileStats&) {}
    SLIMPATH_HOT void apertureChange(FileStats&) {}
    SLIMPATH_HOT void element() {}
    template <bool kX>
    SLIMPATH_HOT void absoluteCoordinate() {
        bool& known = kX ? xKnown : yKnown;
        if (!known) {
            known = true;
            (kX ? relX : relY) = pointsDone();
        }
    }

    // -------------------------------------------------------------- text
    SLIMPATH_HOT void noteLength(std::uint8_t len) {
        if constexpr (kStream) {
            if (!guessSeen) {
                guessSeen = true;
                guessDigits = len;
            } else if (guessEqual && len != guessDigits) {
                guessEqual = false;
                guessDigits = 0;
            }
        }
    }
    SLIMPATH_HOT void coordinate(char letter, std::int32_t v, unsigned) {
        Text::coordinate(letter, v, guessDigits);
    }

    // ----------------------------------------------------------- records
    // The aperture is the piece's own from the next record on.
    SLIMPATH_HOT void apertureChosen() {
        if constexpr (kFull) {
            if (!dcodeKnown) {
                dcodeKnown = true;
                dcodeFrom = recordsDone();
            }
        }
    }
    // A record in the draw state `state`.
    SLIMPATH_HOT void record(int state, std::uint8_t dcode, std::int32_t px, std::int32_t py,
                             std::int32_t cx, std::int32_t cy) {
        if constexpr (kFull) {
            const auto current = static_cast<std::int32_t>(pointsDone()) - 1;
            if (!recordsKnown) {
                // Both points of the record must come from absolute X and Y
                // words of the piece.
                const std::size_t from = std::max(relX, relY);
                recordsKnown = state > 0 && xKnown && yKnown && current >= 1 &&
                               static_cast<std::size_t>(current - 1) >= from;
            }
            if (!recordsKnown) {
                fixup(current, state, dcode);
                return;
            }
            if (work->records.text().size() >= kPieceMaxRecords * kRecordSize) {
                throw PieceTooDense{};
            }
            const ElementRecord r =
                makeElement(dcode, state == 1 ? px : cx, state == 1 ? py : cy, cx, cy);
            encodeRecord(r, reinterpret_cast<std::uint8_t*>(work->records.reserve(kRecordSize)));
            work->records.commit(kRecordSize);
            extent.extend(r.x1, r.y1);
            extent.extend(r.x2, r.y2);
            if (dcodeKnown) {
                work->dcodeCount[dcode] += 1;
            }
        } else {
            (void)state, (void)dcode, (void)px, (void)py, (void)cx, (void)cy;
        }
    }
    void fixup(std::int32_t current, int state, std::uint8_t dcode) {
        if (work->fixups.size() >= kPieceMaxRecords) {
            throw PieceTooDense{};
        }
        work->fixups.push_back({current, static_cast<std::int8_t>(state), dcode});
    }
    // A block end before the piece set a draw state: it counts by the state
    // before the piece.
    void unknownStateBlock(std::int32_t line, std::int32_t block, std::uint8_t dcode) {
        PieceOutput& r = work->result;
        if (r.inheritedBlocks++ == 0) {
            r.inheritedLine = line;
            r.inheritedBlock = block;
        }
        if constexpr (kFull) {
            fixup(static_cast<std::int32_t>(pointsDone()) - 1, -1, dcode);
        }
    }
};

// Reads one piece (see PieceInput) into `result`.
template <ProcessingMode Mode>
void readPiece(const ReaderJob& job, const ReaderSetup& setup, const PieceInput& piece,
               PieceOutput& result) {
    using Sink = PieceSink<Mode>;
    PieceWork work(result);
    work.points.clear();
    Sink sink;
    sink.work = &work;
    if constexpr (Mode == ModeStream) {
        work.text.clear();
        sink.out = &work.text;
        sink.guessSeen = piece.lengthSeen;
        sink.guessEqual = piece.lengthsEqual;
        sink.guessDigits = piece.digitCount;
    }
    if constexpr (Mode == ModeFull) {
        work.records.clear();
        work.fixups.clear();
    }
    Scanner<Rules<Sink>> r(setup, sink, FileStats{});
    r.atOnce = job.wordsAtOnce;
    if (!piece.first) {
        r.startUnknown();
        r.startAfterLineEnd();
    }
    r.scan(piece.data, piece.data + piece.size, 0);

    const Sink& s = r.sink;
    const std::size_t done = s.pointsDone();
    result.relX = s.xKnown ? s.relX : done;
    result.relY = s.yKnown ? s.relY : done;
    result.endX = r.rawX;
    result.endY = r.rawY;
    result.endXRel = !s.xKnown;
    result.endYRel = !s.yKnown;
    result.stats = r.src;
    result.pointCount = r.points;
    result.lines = r.line;
    result.endD = r.dState;
    if constexpr (Mode == ModeFull) {
        result.dcodeFrom = s.dcodeKnown ? s.dcodeFrom : s.recordsDone();
        result.dcodeSet = s.dcodeKnown;
        result.endDcode = r.dcode;
        result.extent = s.extent;
        std::memcpy(result.dcodeCount, work.dcodeCount, sizeof result.dcodeCount);
    }
}

// Is the offset `at` of the bytes (which start at file offset `from`) just
// after "*" LF or "*" CR LF, and the next line starts with a word (so that
// nothing of the line before, such as an M, still counts)? The byte at `at`
// must be there.
bool pieceBoundary(const std::uint8_t* bytes, std::uint64_t from, std::uint64_t at) {
    if (at < from + 2 || bytes[at - from - 1] != '\n' || kSpecial[bytes[at - from]] != 0) {
        return false;
    }
    const std::uint8_t b = bytes[at - from - 2];
    return b == '*' || (b == '\r' && at >= from + 3 && bytes[at - from - 3] == '*');
}

template <ProcessingMode Mode>
class PieceReader {
    static constexpr bool kStream = Mode == ModeStream;
    static constexpr bool kFull = Mode == ModeFull;
    static constexpr int kInts = kStream ? 4 : 2;  // ints per point in a piece

  public:
    PieceReader(ReaderJob& job, platform::File& in, std::uint64_t size, int threads)
        : job_(job),
          pieceJob_(job),
          in_(in),
          size_(size),
          pieceSize_(job.pieceSize),
          count_((size + pieceSize_ - 1) / pieceSize_) {
        // A piece may end up to `reach` bytes past its nominal end.
        reach_ = pieceSize_ < 65536 ? pieceSize_ : 65536;
        slots_.resize(static_cast<std::size_t>(threads) + 2);
        for (Slot& s : slots_) {
            s.capacity = static_cast<std::size_t>(pieceSize_ + reach_ + 3);
            s.bytes = std::make_unique<std::uint8_t[]>(s.capacity);
        }
        try {
            for (int i = 0; i < threads; ++i) {
                workers_.push_back(platform::startBackgroundThread([this] { work(); }));
            }
        } catch (...) {
            stopWorkers();  // the destructor does not run for a reader not made
            throw;
        }
    }
    ~PieceReader() { stopWorkers(); }
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // False when a piece has no line-ending block end near its ends (the
    // file is then read in one piece instead).
    bool run();

  private:
    void stopWorkers() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wakeAll();
        for (std::thread& t : workers_) {
            t.join();
        }
        workers_.clear();
    }
    enum class State { Free, Busy, Done };
    struct alignas(64) Slot {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t capacity = 0;
        std::uint64_t index = 0;
        State state = State::Free;
        bool readFailed = false;
        bool unbounded = false;
        bool noMemory = false;
        int users = 0;                       // path summers still reading the points
        std::uint32_t baseX = 0, baseY = 0;  // the current point before the piece
        PieceInput in;
        PieceOutput out;
    };
    static constexpr int kSummers = kStream ? 2 : 1;  // the source path, the changed one

    // What the records of the pieces before have left: the draw state, the
    // aperture, the current point and the one before it (0 before the
    // first point), and the raw current point.
    struct RecordState {
        int dState = 0;
        std::uint8_t dcode = 0;
        std::int32_t curX = 0, curY = 0, prevX = 0, prevY = 0;
        std::uint32_t baseX = 0, baseY = 0;
    };
    void takeRecords(Slot& slot, RecordState& st, ElementSummary& summary, PointBox& extent);

    // What the pieces joined so far have left.
    struct Joined {
        FileStats src, chg;
        PathTotal paths[2];
        PointBox boxes[2];
        std::int32_t points = 0;
        std::int32_t lineBase = 0;  // the line on which the piece before ended
        int dState = 0;
        std::uint32_t baseX = 0, baseY = 0;  // the current point before the piece
        RecordState records;                 // the full mode's records
        PointBox extent;
    };
    void join(std::uint64_t k, Slot& slot, Joined& j);
    void finish(Joined& j);

    // A summer takes the pieces' points in file order straight from their
    // slots (the merger has put in the point before each piece) and frees
    // a slot when the last summer is done with it.
    void sum(int which, PathTotal& path, PointBox& box) {
        const AxisTransform tx = pieceJob_.transform.x;
        const AxisTransform ty = pieceJob_.transform.y;
        const std::int64_t kx = tx.wholeScale();
        const std::int64_t ky = ty.wholeScale();
        const bool plainX = tx.identity();
        const bool plainY = ty.identity();
        PathTotal total = path;
        PointBox extent = box;
        for (std::uint64_t k = 0;; ++k) {
            Slot* slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                handedOn_.wait(lock, [&] { return stop_ || handed_ > k || ended_; });
                if (stop_ || handed_ <= k) {
                    break;
                }
                slot = &slots_[k % slots_.size()];
            }
            const PieceOutput& o = slot->out;
            const std::size_t n = o.points.size() / kInts;
            const std::int32_t* p = o.points.data();
            const std::uint32_t bx = slot->baseX, by = slot->baseY;
            for (std::size_t i = 0; i < n; ++i, p += kInts) {
                const auto x =
                    i < o.relX ? static_cast<std::int32_t>(bx + static_cast<std::uint32_t>(p[0]))
                               : p[0];
                const auto y =
                    i < o.relY ? static_cast<std::int32_t>(by + static_cast<std::uint32_t>(p[1]))
                               : p[1];
                if (which == 0) {
                    total.addLater(x, y);
                    extent.extend(x, y);
                } else {
                    // The changed point of a point still relative: from the whole one.
                    const std::int32_t cx = i >= o.relX ? p[2] : plainX ? x : tx.applyWhole(kx, x);
                    const std::int32_t cy = i >= o.relY ? p[3] : plainY ? y : ty.applyWhole(ky, y);
                    total.addLater(cx, cy);
                    extent.extend(cx, cy);
                }
            }
            {
                std::lock_guard lock(mutex_);
                if (--slot->users == 0) {
                    slot->state = State::Free;
                }
            }
            slotFree_.notify_all();
        }
        total.flush();
        path = total;
        box = extent;
    }

    void work() {
        ReaderJob job = pieceJob_;  // the worker's own copy
        for (;;) {
            Slot* slot = nullptr;
            std::uint64_t k = 0;
            {
                std::unique_lock lock(mutex_);
                slotFree_.wait(lock, [&] {
                    return stop_ ||
                           (next_ < count_ && slots_[next_ % slots_.size()].state == State::Free);
                });
                if (stop_) {
                    return;
                }
                k = next_++;
                slot = &slots_[k % slots_.size()];
                slot->state = State::Busy;
                slot->index = k;
                slot->in.lengthSeen = knownSeen_;
                slot->in.lengthsEqual = knownEqual_;
                slot->in.digitCount = knownDigits_;
            }
            parsePiece(job, k, *slot);
            {
                std::lock_guard lock(mutex_);
                slot->state = State::Done;
            }
            pieceDone_.notify_one();  // only the merger waits for it
        }
    }

    void parsePiece(ReaderJob& job, std::uint64_t k, Slot& slot) {
        slot.readFailed = slot.unbounded = slot.noMemory = false;
        slot.out.failed = false;
        slot.out.inheritedBlocks = 0;
        const std::uint64_t nominal = k * pieceSize_;
        const std::uint64_t from = k == 0 ? 0 : nominal - 3;
        const std::uint64_t to = std::min(size_, (k + 1) * pieceSize_ + reach_);
        const long n = in_.readAt(slot.bytes.get(), static_cast<std::size_t>(to - from), from);
        if (n != static_cast<long>(to - from)) {
            slot.readFailed = true;
            return;
        }
        const std::uint8_t* b = slot.bytes.get();
        auto boundaryFrom = [&](std::uint64_t at) -> std::uint64_t {
            if (at >= size_) {
                return size_;
            }
            for (; at <= to; ++at) {
                if (at == size_ || (at < to && pieceBoundary(b, from, at))) {
                    return at;
                }
            }
            return UINT64_MAX;
        };
        const std::uint64_t start = k == 0 ? 0 : boundaryFrom(nominal);
        const std::uint64_t end = boundaryFrom((k + 1) * pieceSize_);
        if (start == UINT64_MAX || end == UINT64_MAX) {
            slot.unbounded = true;
            return;
        }
        slot.in.data = b + (start - from);
        slot.in.size = static_cast<std::size_t>(end - start);
        slot.in.first = k == 0;
        try {
            const ReaderSetup setup =
                ReaderSetup::of(*job.options, *job.apertures, *job.estimate, job.transform);
            readPiece<Mode>(job, setup, slot.in, slot.out);
        } catch (const PieceError& e) {
            slot.out.failed = true;
            slot.out.error = e;
        } catch (const PieceTooDense&) {
            slot.unbounded = true;
        } catch (const std::bad_alloc&) {
            slot.noMemory = true;
        }
    }

    ReaderJob& job_;
    const ReaderJob pieceJob_;  // taken before the workers start; only read after
    platform::File& in_;
    std::uint64_t size_;
    std::uint64_t pieceSize_;
    std::uint64_t reach_ = 0;
    std::uint64_t count_;
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    // Each side waits on its own: workers for a free slot, the merger for
    // the piece it takes next, the summers for pieces handed on; so that a
    // change wakes only those it concerns.
    std::condition_variable slotFree_, pieceDone_, handedOn_;
    void wakeAll() {
        slotFree_.notify_all();
        pieceDone_.notify_all();
        handedOn_.notify_all();
    }
    std::uint64_t next_ = 0;    // the next piece for a worker
    std::uint64_t handed_ = 0;  // pieces merged and handed to the summers
    bool ended_ = false;        // every piece is handed on
    bool stop_ = false;
    // The length detection as far as the pieces taken in so far tell it.
    bool knownSeen_ = false, knownEqual_ = true;
    std::uint8_t knownDigits_ = 0;
};

// The records of a piece, the state before it put in, to the work file.
template <ProcessingMode Mode>
void PieceReader<Mode>::takeRecords(Slot& slot, RecordState& st, ElementSummary& summary,
                                    PointBox& extent) {
    PieceOutput& o = slot.out;
    const AxisTransform tx = pieceJob_.transform.x;
    const AxisTransform ty = pieceJob_.transform.y;
    const bool plainX = tx.identity();
    const bool plainY = ty.identity();
    const std::int64_t kx = tx.wholeScale();
    const std::int64_t ky = ty.wholeScale();
    AppendChannel& records = *job_.store->append;
    const std::int32_t* pts = o.points.data();
    // Point i of the piece as the records take it; -1 and -2 are the two
    // points before the piece.
    auto point = [&](std::int32_t i, std::int32_t& x, std::int32_t& y) {
        if (i == -1 || i == -2) {
            x = i == -1 ? st.curX : st.prevX;
            y = i == -1 ? st.curY : st.prevY;
            return;
        }
        const auto k = static_cast<std::size_t>(i);
        const std::int32_t rx =
            k < o.relX
                ? static_cast<std::int32_t>(st.baseX + static_cast<std::uint32_t>(pts[2 * k]))
                : pts[2 * k];
        const std::int32_t ry =
            k < o.relY
                ? static_cast<std::int32_t>(st.baseY + static_cast<std::uint32_t>(pts[2 * k + 1]))
                : pts[2 * k + 1];
        x = plainX ? rx : tx.applyWhole(kx, rx);
        y = plainY ? ry : ty.applyWhole(ky, ry);
    };
    std::int32_t index = 0;
    for (const PieceOutput::Fixup& f : o.fixups) {
        const int state = f.state < 0 ? st.dState : f.state;
        if (state == 1 || state == 3) {  // in draw state 2 the block draws nothing
            std::int32_t x1, y1, x2, y2;
            point(f.point, x2, y2);
            if (state == 1) {
                point(f.point - 1, x1, y1);
            } else {
                x1 = x2;
                y1 = y2;
            }
            const ElementRecord r =
                makeElement(index < o.dcodeFrom ? st.dcode : f.dcode, x1, y1, x2, y2);
            records.appendRecord(r);
            extent.extend(r.x1, r.y1);
            extent.extend(r.x2, r.y2);
            summary.dcodeCount[r.dcode] += 1;
        }
        ++index;
    }
    const std::size_t encoded = o.records.text().size() / kRecordSize;
    const auto fixed = static_cast<std::int32_t>(o.fixups.size());
    if (o.dcodeFrom > fixed) {
        // The aperture of before the piece, put into the records that use it.
        const std::size_t n = std::min(encoded, static_cast<std::size_t>(o.dcodeFrom - fixed));
        char* b = o.records.data();
        for (std::size_t i = 0; i < n; ++i) {
            b[i * kRecordSize + 1] = static_cast<char>(st.dcode);
        }
        summary.dcodeCount[st.dcode] += static_cast<std::int32_t>(n);
    }
    if (encoded > 0) {
        records.append(o.records.text().data(), encoded * kRecordSize);
        extent.extend(o.extent.minX, o.extent.minY);
        extent.extend(o.extent.maxX, o.extent.maxY);
        for (int d = 0; d < 256; ++d) {
            summary.dcodeCount[d] += o.dcodeCount[d];
        }
    }
    const std::size_t n = o.points.size() / 2;
    if (n >= 2) {
        point(static_cast<std::int32_t>(n - 2), st.prevX, st.prevY);
        point(static_cast<std::int32_t>(n - 1), st.curX, st.curY);
    } else if (n == 1) {
        st.prevX = st.curX;
        st.prevY = st.curY;
        point(0, st.curX, st.curY);
    }
    if (o.dcodeSet) {
        st.dcode = o.endDcode;
    }
}

template <ProcessingMode Mode>
bool PieceReader<Mode>::run() {
    Joined j;
    j.src = *job_.source;
    j.chg = kStream ? *job_.changed : FileStats{};
    j.paths[0] = PathTotal::of(j.src);
    j.paths[1] = PathTotal::of(j.chg);
    job_.summary = ElementSummary{};
    ProgressLine* progress = job_.progress;
    const auto total = static_cast<std::int64_t>(size_);
    std::int64_t drawAt = progress != nullptr ? progress->nextDrawAt(total) : INT64_MAX;
    // The source and the changed path are each summed on a thread of their own.
    struct Summers {
        PieceReader& r;
        std::vector<std::thread> threads;
        ~Summers() {
            {
                std::lock_guard lock(r.mutex_);
                r.stop_ = true;
            }
            r.wakeAll();
            join();
        }
        void join() {
            for (std::thread& t : threads) {
                t.join();
            }
            threads.clear();
        }
    } summers{*this, {}};
    for (int w = 0; w < kSummers; ++w) {
        summers.threads.push_back(
            platform::startBackgroundThread([this, w, &j] { sum(w, j.paths[w], j.boxes[w]); }));
    }
    for (std::uint64_t k = 0; k < count_; ++k) {
        Slot& slot = slots_[k % slots_.size()];
        {
            std::unique_lock lock(mutex_);
            while (!(slot.state == State::Done && slot.index == k)) {
                pieceDone_.wait_for(lock, std::chrono::milliseconds(50));
                if (platform::breakRequested()) {
                    lock.unlock();
                    checkBreak();
                }
            }
        }
        if constexpr (kStream) {
            const FileStats& src = j.src;
            if (!slot.unbounded && !slot.readFailed &&
                (slot.in.lengthSeen != src.lengthSeen || slot.in.lengthsEqual != src.lengthsEqual ||
                 slot.in.digitCount != src.format.digitCount)) {
                // The text was written with a length detection that the
                // pieces before have since changed: once more, rightly.
                slot.in.lengthSeen = src.lengthSeen;
                slot.in.lengthsEqual = src.lengthsEqual;
                slot.in.digitCount = src.format.digitCount;
                ReaderJob job = pieceJob_;
                parsePiece(job, k, slot);
            }
        }
        if (slot.unbounded) {
            return false;
        }
        if (slot.readFailed) {
            failRead(job_.inputPath);
        }
        if (slot.noMemory) {
            failMemory();
        }
        join(k, slot, j);
        {
            std::lock_guard lock(mutex_);
            slot.users = kSummers;
            ++handed_;
            knownSeen_ = j.src.lengthSeen;
            knownEqual_ = j.src.lengthsEqual;
            knownDigits_ = j.src.format.digitCount;
        }
        handedOn_.notify_all();
        const auto done = static_cast<std::int64_t>(std::min(size_, (k + 1) * pieceSize_));
        if (done >= drawAt) {
            progress->stageProgress(done, total);
            drawAt = progress->nextDrawAt(total);
        } else {
            checkBreak();
        }
    }
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    handedOn_.notify_all();
    summers.join();
    finish(j);
    return true;
}

// The k-th piece joined at its seam: what it left to the state before it
// put in, its first error raised at its true position.
template <ProcessingMode Mode>
void PieceReader<Mode>::join(std::uint64_t k, Slot& slot, Joined& j) {
    const PieceOutput& o = slot.out;
    FileStats& src = j.src;
    auto lineOf = [&](std::int32_t local) { return k == 0 ? local : j.lineBase + local; };
    if (o.inheritedBlocks > 0) {
        if (j.dState == 0) {
            parseError(Reason::UnknownCommand, lineOf(o.inheritedLine), o.inheritedBlock);
        }
        if (j.dState == 1 || j.dState == 3) {
            src.elementCount += o.inheritedBlocks;
            j.points += (j.dState == 1 ? 2 : 1) * o.inheritedBlocks;
        }
    }
    if (o.failed) {
        parseError(o.error.reason, lineOf(o.error.line), o.error.block);
    }
    const FileStats& s = o.stats;
    src.elementCount += s.elementCount;
    j.points += o.pointCount;
    src.format.cr = src.format.cr || s.format.cr;
    src.format.lf = src.format.lf || s.format.lf;
    src.format.g54 = src.format.g54 || s.format.g54;
    src.format.bothCoordinates = src.format.bothCoordinates && s.format.bothCoordinates;
    if (s.lengthSeen) {
        if (!src.lengthSeen) {
            src.lengthSeen = true;
            src.lengthsEqual = s.lengthsEqual;
            src.format.digitCount = s.format.digitCount;
        } else if (src.lengthsEqual &&
                   (!s.lengthsEqual || s.format.digitCount != src.format.digitCount)) {
            src.lengthsEqual = false;
            src.format.digitCount = 0;
        }
    }
    if constexpr (kStream) {
        job_.output->write(o.text.text());
    }
    if constexpr (kFull) {
        j.records.dState = j.dState;
        j.records.baseX = j.baseX;
        j.records.baseY = j.baseY;
        takeRecords(slot, j.records, job_.summary, j.extent);
    }
    slot.baseX = j.baseX;
    slot.baseY = j.baseY;
    j.baseX = o.endXRel ? j.baseX + static_cast<std::uint32_t>(o.endX)
                        : static_cast<std::uint32_t>(o.endX);
    j.baseY = o.endYRel ? j.baseY + static_cast<std::uint32_t>(o.endY)
                        : static_cast<std::uint32_t>(o.endY);
    if (o.endD >= 0) {
        j.dState = o.endD;
    }
    j.lineBase = lineOf(o.lines);
}

// Every piece is joined: the end of the text, the records and the totals.
template <ProcessingMode Mode>
void PieceReader<Mode>::finish(Joined& j) {
    FileStats& src = j.src;
    if constexpr (kStream) {
        TextWriter& out = *job_.output;
        writeFileEnd(out, src.format);
        out.close();
        FileStats& chg = j.chg;
        chg.elementCount += src.elementCount - job_.source->elementCount;
        j.paths[1].storeInto(chg);
        j.boxes[1].mergeInto(chg);
        *job_.changed = chg;
    }
    if constexpr (kFull) {
        job_.store->append->close();
        finishSummary(job_.summary, src.elementCount, j.extent);
    }
    j.paths[0].storeInto(src);
    j.boxes[0].mergeInto(src);
    *job_.source = src;
    if (job_.progress != nullptr) {
        job_.progress->stageFinish();
    }
    job_.pointCount = j.points;
}

}  // namespace

template <ProcessingMode Mode>
bool readInPieces(ReaderJob& job) {
    // Plotting time is summed along the whole file, an incremental
    // coordinate depends on all before it, and re-mapping apertures takes
    // note of the apertures chosen so far: those are read in one piece.
    if (job.estimate->possible || job.pieceSize == 0 ||
        (Mode != ModeReport && (!job.options->absoluteMode ||
                                (job.options->apertureScale != 1.0L && job.apertures->fileRead)))) {
        return false;
    }
    int threads = job.pieceThreads;
    if (threads <= 0) {
        threads = platform::workerThreads(6);
    }
    if (threads <= 0) {
        return false;
    }
    // Only a large plain file is worth it. A pipe is not even opened here:
    // opened and closed again, it would leave its writer a moment with no
    // reader, and the writer's data would be refused.
    const platform::FileInfo info = platform::lookupFile(job.inputPath);
    if (info.status != platform::LookupStatus::Found || !info.isRegular ||
        info.size < 2 * job.pieceSize) {
        return false;
    }
    platform::File in;
    if (!in.openRead(job.inputPath)) {
        failRead(job.inputPath);
    }
    std::uint64_t size = 0;
    if (!in.size(size)) {
        failRead(job.inputPath);
    }
    if (!in.isRegular() || size < 2 * job.pieceSize) {
        return false;
    }
    if constexpr (Mode == ModeStream) {
        job.store->files.claimOutput();
        job.output->create(job.store->files.outputFile);
    } else if constexpr (Mode == ModeFull) {
        job.store->files.claimElement();
        job.store->append->open(job.store->files.elementFile);
    }
    PieceReader<Mode> reader(job, in, size, threads);
    if (reader.run()) {
        return true;
    }
    // begun anew in one piece
    if constexpr (Mode == ModeStream) {
        job.output->abandon();
    } else if constexpr (Mode == ModeFull) {
        job.store->append->abandon();
    }
    return false;
}

template bool readInPieces<ModeReport>(ReaderJob&);
template bool readInPieces<ModeStream>(ReaderJob&);
template bool readInPieces<ModeFull>(ReaderJob&);

}  // namespace pcad::slimpath
