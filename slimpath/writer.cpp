#include "slimpath/writer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/background.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/signals.h"
#include "slimpath/failure.h"

namespace pcad::slimpath {

namespace {

// What the text of an element is made from: its aperture and its ends.
struct Element {
    std::int32_t x1, y1, x2, y2;
    std::int32_t dcode;
};

Element elementOf(const ElementRecord& r) { return {r.x1, r.y1, r.x2, r.y2, r.dcode}; }

bool isPoint(const Element& e) { return e.x1 == e.x2 && e.y1 == e.y2; }

// The form of the text, the same for the whole file.
struct TextForm {
    explicit TextForm(const WriterJob& j)
        : absolute(j.options->absoluteMode),
          both(j.format.bothCoordinates),
          g54(j.format.g54),
          digits(j.format.digitCount) {
        if (j.format.cr) {
            eol += '\r';
        }
        if (j.format.lf) {
            eol += '\n';
        }
        star = "*" + eol;
        d01 = "D01*" + eol;
        d02 = "D02*" + eol;
        d03 = "D03*" + eol;
    }
    bool absolute, both, g54;
    unsigned digits;
    std::string eol;
    std::string star, d01, d02, d03;  // block ends with the line end
};

// What the text of an element takes from the text before it. That is all
// of the element just before (or nothing, for the first one), so a run of
// elements can be made apart from the rest once the one before it is known.
struct TextState {
    int lastDcode = 0;
    int drawState = 0;  // 0 just selected, 1 drawing, 2 moved, 3 flashed
    std::int32_t lastX = 0, lastY = 0;
    bool first = true;

    static TextState after(const Element& e) {
        TextState s;
        s.lastDcode = e.dcode;
        s.drawState = isPoint(e) ? 3 : 1;
        s.lastX = e.x2;
        s.lastY = e.y2;
        s.first = false;
        return s;
    }
};

// Whether the pen travels to the start of the element: a flash always, a
// line when it starts away from where the pen is, or comes first.
bool travelsTo(const TextState& s, const Element& e, bool point) {
    return point || e.x1 != s.lastX || e.y1 != s.lastY || s.first;
}

// The coordinate text of a point, then the block end `tail`.
template <class Out>
void coordinates(Out& out, const TextForm& f, const TextState& s, std::int32_t x, std::int32_t y,
                 const std::string& tail) {
    char* at = out.reserve(2 * (13 + f.digits) + tail.size());
    std::size_t n = 0;
    if (!(x == s.lastX && !f.both && !s.first)) {
        at[n++] = 'X';
        n += formatCoordinate(
            f.absolute ? x
                       : static_cast<std::int32_t>(static_cast<std::uint32_t>(x) -
                                                   static_cast<std::uint32_t>(s.lastX)),
            f.digits, at + n);
    }
    if (!(y == s.lastY && !f.both && !s.first)) {
        at[n++] = 'Y';
        n += formatCoordinate(
            f.absolute ? y
                       : static_cast<std::int32_t>(static_cast<std::uint32_t>(y) -
                                                   static_cast<std::uint32_t>(s.lastY)),
            f.digits, at + n);
    }
    std::memcpy(at + n, tail.data(), tail.size());
    out.commit(n + tail.size());
}

// The text of one element. The pen's moves go to `moves` as they happen
// (apertureChange, travel, flash, draw), in the order the plotter makes
// them, for whoever sums the path and the plotting time.
template <class Out, class Moves>
void elementText(Out& out, const TextForm& f, TextState& s, const Element& r, Moves& moves) {
    const bool point = isPoint(r);
    if (r.dcode != s.lastDcode) {
        out.write(f.g54 ? "G54D" : "D");
        char text[16];
        out.write(std::string_view(text, formatCoordinate(r.dcode, 0, text)));  // plain decimal
        out.write(f.star);
        s.lastDcode = r.dcode;
        moves.apertureChange();
        s.drawState = 0;
    } else if (s.drawState == 3 && !point && r.x1 == s.lastX && r.y1 == s.lastY) {
        out.write(f.d02);
    }
    auto travel = [&](std::int32_t x, std::int32_t y) {
        moves.travel(x, y, s.first);
        s.first = false;
        s.lastX = x;
        s.lastY = y;
    };
    if (point) {
        coordinates(out, f, s, r.x1, r.y1, f.d03);
        s.drawState = 3;
        travel(r.x1, r.y1);
        moves.flash();
        return;
    }
    if (travelsTo(s, r, false)) {
        coordinates(out, f, s, r.x1, r.y1, f.d02);
        travel(r.x1, r.y1);
        s.drawState = 2;
    }
    coordinates(out, f, s, r.x2, r.y2, s.drawState == 1 ? f.star : f.d01);
    s.drawState = 1;
    moves.draw(r.x2, r.y2);
    s.lastX = r.x2;
    s.lastY = r.y2;
}

// The moves of the file written on this thread: with plotting time the
// path is summed at once, since every step's time needs its length;
// without, on a thread of its own (sums).
struct SerialMoves {
    PathTotal& path;
    FileStats& chg;
    const TimeEstimate& est;
    PointSums<1>* sums;

    void apertureChange() { est.addApertureChange(chg); }
    void travel(std::int32_t x, std::int32_t y, bool first) {
        if (est.possible) {
            const double d = path.add(x, y);
            if (!first) {
                est.addTravel(chg, d, true);
            }
        } else {
            sums->add({{x, y}});
        }
    }
    void flash() { est.addFlash(chg); }
    void draw(std::int32_t x, std::int32_t y) {
        if (est.possible) {
            const double d = path.add(x, y);
            est.addDrawing(chg, d, true, false);
        } else {
            sums->add({{x, y}});
        }
    }
};

// The moves of a batch made on a worker: its path is summed elsewhere.
struct NoMoves {
    void apertureChange() {}
    void travel(std::int32_t, std::int32_t, bool) {}
    void flash() {}
    void draw(std::int32_t, std::int32_t) {}
};

// The record at the cursor as WindowChannel::recordAtCursor gives it, but
// only the fields that the walk and the text use (the element boxes are
// left as they are).
bool recordAtCursor(WindowChannel& win, ElementRecord& r) {
    if (win.fill() - win.cursor() >= kRecordSize && win.cursor() <= win.fill()) {
        decodeElement(win.at(), r);
        return true;
    }
    return win.recordAtCursor(r);
}

// Walks SLIMPATH.TMP from the chain start along the links and hands every
// live element to take(), once, in the order of the new file. Returns how
// many it handed on: fewer than the live count when the file is short.
template <class Take>
std::int32_t walkElements(WriterJob& job, Take&& take) {
    WindowChannel& win = *job.store->window;
    FileStats& chg = *job.changed;
    const std::int64_t records = win.recordCount();
    const std::int32_t live = job.liveCount;
    if (records <= 0 || live <= 0) {
        return 0;
    }
    std::int64_t current = job.chainStart > 1 && job.chainStart <= records ? job.chainStart : 1;
    ElementRecord rec = win.readRecord(current);
    std::int32_t successor = rec.link;
    std::int32_t written = 0;
    std::int64_t idle = 0;  // records passed without writing: the walk has gone round
    // Every record before `done` is written or deleted: records that the
    // walk takes in file order from the first one need no mark.
    std::int64_t done = 1;
    std::int64_t drawAt = 0;  // the bar is drawn only when it grows
    // On to the record at the cursor, which is the next one (step) or the
    // one `current` already names, and from the end of the file back to the
    // first; false when the file has none.
    auto onward = [&](bool step) {
        if (win.atEnd()) {
            win.seek(0);
            current = 1;
        } else if (step) {
            ++current;
        }
        if (!recordAtCursor(win, rec)) {
            win.seek(0);
            current = 1;
            if (!recordAtCursor(win, rec)) {
                return false;
            }
        }
        successor = rec.link;
        return true;
    };
    while (written < live) {
        if (current == done && rec.kind != KindWritten && rec.link != LinkDeleted) {
            // The usual walk: live records in file order, each one followed
            // by the next, are taken straight from the window, a run at a
            // time, up to the first record that is anything else.
            const std::uint8_t* p = win.at();
            const std::size_t inWindow =
                win.cursor() <= win.fill() ? (win.fill() - win.cursor()) / kRecordSize : 0;
            const auto most = std::min<std::size_t>(inWindow, static_cast<std::size_t>(live - written));
            std::size_t n = 0;
            for (; n < most; ++n, p += kRecordSize) {
                const std::int32_t link = detail::loadI32(p + 18);
                const std::int64_t number = current + static_cast<std::int64_t>(n);
                if (p[0] == KindWritten || link == LinkDeleted ||
                    (link != LinkNone && link != number + 1 && link >= 1 && link <= records)) {
                    break;
                }
            }
            if (n > 1) {
                if (written >= drawAt) {
                    job.progress->stageProgress(written, live);
                    drawAt = job.progress->nextDrawAt(live);
                } else {
                    checkBreak();
                }
                p = win.at();
                for (std::size_t i = 0; i < n; ++i, p += kRecordSize) {
                    ElementRecord r;
                    decodeElement(p, r);
                    take(r);
                }
                chg.elementCount += static_cast<std::int32_t>(n);
                written += static_cast<std::int32_t>(n);
                done += static_cast<std::int64_t>(n);
                current += static_cast<std::int64_t>(n);
                idle = 0;
                win.advance(n * kRecordSize);
                if (!onward(false)) {
                    break;
                }
                continue;
            }
        }
        if (current >= done && rec.kind != KindWritten && rec.link != LinkDeleted) {
            if (written >= drawAt) {
                job.progress->stageProgress(written, live);
                drawAt = job.progress->nextDrawAt(live);
            } else {
                checkBreak();
            }
            ++chg.elementCount;
            take(rec);
            if (current == done) {
                ++done;
            } else {
                win.at()[0] = KindWritten;
                win.markDirty();
            }
            win.advance(kRecordSize);
            ++written;
            idle = 0;
            if (successor != LinkNone && successor != current + 1 && successor >= 1 &&
                successor <= records) {
                current = successor;
                rec = win.readRecord(current);
                successor = rec.link;
                continue;
            }
        } else {
            if (current == done) {
                ++done;
            }
            win.advance(kRecordSize);
            if (++idle > records) {
                break;  // fewer live records than counted
            }
        }
        if (!onward(true)) {
            break;
        }
    }
    return written;
}

// ------------------------------------------- the text made in batches
//
// The walk stays on this thread and only copies each element into the
// current batch; worker threads make the text of the batches, each from
// the element before its batch; this thread writes the texts in file order,
// and one more thread sums the path straight from the batches, in the same
// order as the text goes, so that the sums are those of one writer.

class BatchWriter {
  public:
    BatchWriter(WriterJob& job, const TextForm& form, int workers, const PathTotal& path)
        : out_(*job.output), form_(form), path_(path) {
        slots_.resize(static_cast<std::size_t>(workers) + 2);
        for (Slot& s : slots_) {
            s.elements = std::make_unique<Element[]>(job.batchSize);
        }
        filling_.at = slots_[0].elements.get();
        filling_.batch = job.batchSize;
        workers_.reserve(static_cast<std::size_t>(workers));
        try {
            summer_ = platform::startBackgroundThread([this] { sum(); });
            for (int i = 0; i < workers; ++i) {
                workers_.push_back(platform::startBackgroundThread([this] { work(); }));
            }
        } catch (...) {
            stop();  // the destructor does not run for a writer not made
            throw;
        }
    }
    ~BatchWriter() { stop(); }
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    void take(const ElementRecord& r) {
        Filling& f = filling_;
        Element& e = f.at[f.count++];
#if defined(__SSE2__)
        // Stored past the cache: the lines of a slot were last read by a
        // worker and the summer, and taking each of them back one at a time
        // costs this thread about as much as the walk itself.
        _mm_stream_si32(&e.x1, r.x1);
        _mm_stream_si32(&e.y1, r.y1);
        _mm_stream_si32(&e.x2, r.x2);
        _mm_stream_si32(&e.y2, r.y2);
        _mm_stream_si32(&e.dcode, r.dcode);
#else
        e = elementOf(r);
#endif
        if (f.count == f.batch) {
            handOn();
        }
    }
    // Hands on the last batch, writes every text and gives back the path
    // total and the box with every element in them.
    void finish(PathTotal& path, PointBox& box);

  private:
    enum class State { Free, Ready, Busy, Done };
    struct alignas(64) Slot {
        std::unique_ptr<Element[]> elements;
        std::size_t count = 0;
        TextState before;  // after the element before the batch
        TextBuffer text;
        PointBox box;  // of every point of the batch's elements
        State state = State::Free;
        int users = 0;  // the merger and the summer, until both are done with it
        bool noMemory = false;
    };

    Slot& slot(std::uint64_t k) { return slots_[k % slots_.size()]; }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        workReady_.notify_all();
        sumReady_.notify_all();
        for (std::thread& t : workers_) {
            t.join();
        }
        workers_.clear();
        if (summer_.joinable()) {
            summer_.join();
        }
    }

    void handOn() {
#if defined(__SSE2__)
        _mm_sfence();  // the batch is whole before anyone is told of it
#endif
        Filling& f = filling_;
        Slot& s = slot(published_);
        s.count = f.count;
        s.before = f.before;
        f.before = TextState::after(f.at[f.count - 1]);
        f.count = 0;
        {
            std::lock_guard lock(mutex_);
            s.state = State::Ready;
            s.users = 2;
            ++published_;
        }
        workReady_.notify_one();
        sumReady_.notify_one();
        // The next batch goes where the oldest one was: its text must be out
        // and its path summed.
        Slot& next = slot(published_);
        std::unique_lock lock(mutex_);
        while (next.state != State::Free) {
            waitAndWrite(lock);
        }
        f.at = next.elements.get();
    }

    // Writes the oldest text when it is made, else waits a little; looks
    // for Ctrl-C meanwhile, since a worker may take long.
    void waitAndWrite(std::unique_lock<std::mutex>& lock) {
        if (written_ < published_ && slot(written_).state == State::Done) {
            Slot& s = slot(written_);
            lock.unlock();
            writeText(s);
            lock.lock();
            return;
        }
        mainWake_.wait_for(lock, std::chrono::milliseconds(50));
        if (platform::breakRequested()) {
            lock.unlock();
            checkBreak();
            lock.lock();
        }
    }

    void writeText(Slot& s) {
        if (s.noMemory) {
            failMemory();
        }
        out_.write(s.text.text());
        if (s.box.minX <= s.box.maxX) {
            box_.extend(s.box.minX, s.box.minY);
            box_.extend(s.box.maxX, s.box.maxY);
        }
        ++written_;
        {
            std::lock_guard lock(mutex_);
            if (--s.users == 0) {
                s.state = State::Free;
            }
        }
    }

    void work() {
        // The worker's own copy, away from what the main thread changes
        // all the time.
        const TextForm form = form_;
        for (;;) {
            Slot* s = nullptr;
            {
                std::unique_lock lock(mutex_);
                workReady_.wait(lock, [&] { return stop_ || next_ < published_; });
                if (stop_) {
                    return;
                }
                s = &slot(next_++);
                s->state = State::Busy;
            }
            makeText(form, *s);
            {
                std::lock_guard lock(mutex_);
                s->state = State::Done;
            }
            mainWake_.notify_one();
        }
    }

    void makeText(const TextForm& form, Slot& s) {
        s.noMemory = false;
        s.text.clear();
        TextState state = s.before;
        PointBox box;
        NoMoves moves;
        try {
            for (std::size_t i = 0; i < s.count; ++i) {
                const Element& e = s.elements[i];
                elementText(s.text, form, state, e, moves);
                box.extend(e.x1, e.y1);
                box.extend(e.x2, e.y2);
            }
        } catch (const std::bad_alloc&) {
            s.noMemory = true;
        }
        s.box = box;
    }

    // The path of the batches in file order, with the pen's moves as the
    // text makes them: the start of an element where it travels there,
    // then the end of a line.
    void sum() {
        PathTotal total = path_;
        TextState pen;
        for (std::uint64_t k = 0;; ++k) {
            Slot* s = nullptr;
            {
                std::unique_lock lock(mutex_);
                sumReady_.wait(lock, [&] { return stop_ || published_ > k || ended_; });
                if (stop_ || published_ <= k) {
                    break;
                }
                s = &slot(k);
            }
            const Element* e = s->elements.get();
            for (std::size_t i = 0; i < s->count; ++i, ++e) {
                const bool point = isPoint(*e);
                if (travelsTo(pen, *e, point)) {
                    total.addLater(e->x1, e->y1);
                }
                if (!point) {
                    total.addLater(e->x2, e->y2);
                }
                pen.first = false;
                pen.lastX = e->x2;
                pen.lastY = e->y2;
            }
            {
                std::lock_guard lock(mutex_);
                if (--s->users == 0) {
                    s->state = State::Free;
                }
            }
            mainWake_.notify_one();
        }
        path_ = total;
    }

    TextWriter& out_;
    const TextForm& form_;
    std::vector<Slot> slots_;
    // The main thread's side, on cache lines of its own: the batch being
    // filled and the element before it.
    struct alignas(64) Filling {
        Element* at = nullptr;
        std::size_t count = 0;
        std::size_t batch = 0;
        TextState before;
    } filling_;
    std::uint64_t written_ = 0;  // batches whose text is out
    PointBox box_;
    // The summer's total, handed over when it starts and when it ends.
    PathTotal path_;
    std::vector<std::thread> workers_;
    std::thread summer_;
    alignas(64) std::mutex mutex_;
    // Each side waits on its own, so that a batch handed on or done wakes
    // only the one who has something to do with it.
    std::condition_variable workReady_;  // the workers
    std::condition_variable sumReady_;   // the summer
    std::condition_variable mainWake_;   // the main thread
    std::uint64_t published_ = 0;  // batches handed on
    std::uint64_t next_ = 0;       // the next batch for a worker
    bool ended_ = false;           // every batch is handed on
    bool stop_ = false;
};

void BatchWriter::finish(PathTotal& path, PointBox& box) {
    if (filling_.count > 0) {
        handOn();
    }
    std::unique_lock lock(mutex_);
    ended_ = true;
    sumReady_.notify_one();
    while (written_ < published_) {
        waitAndWrite(lock);
    }
    lock.unlock();
    summer_.join();
    path = path_;
    box = box_;
}

// How many workers make the text in batches; 0: it is made on this thread.
int batchWorkers(const WriterJob& job) {
    // Plotting time adds up along the whole file in order: that stays on
    // one thread, as does a file of one batch or less.
    if (job.estimate->possible || job.batchSize == 0 ||
        static_cast<std::size_t>(job.liveCount) <= job.batchSize) {
        return 0;
    }
    if (job.batchThreads > 0) {
        return job.batchThreads;
    }
    return platform::workerThreads(6);
}

}  // namespace

void writeElements(WriterJob& job) {
    ElementStore& store = *job.store;
    WindowChannel& win = *store.window;
    win.open(store.files.elementFile);
    store.files.claimOutput();
    job.output->create(store.files.outputFile);
    job.progress->beginStage();

    FileStats& chg = *job.changed;
    chg.pathStarted = false;
    PathTotal path = PathTotal::of(chg);  // the changed path length
    PointBox box;                         // the changed bounding box
    const TextForm form(job);
    std::int32_t written = 0;
    if (const int workers = batchWorkers(job); workers > 0) {
        BatchWriter batches(job, form, workers, path);
        written = walkElements(job, [&](const ElementRecord& r) { batches.take(r); });
        batches.finish(path, box);
    } else {
        TextState state;
        PointBox unused;
        std::optional<PointSums<1>> sums;
        if (!job.estimate->possible) {
            sums.emplace(&path, &unused);
        }
        SerialMoves moves{path, chg, *job.estimate, sums ? &*sums : nullptr};
        TextWriter& out = *job.output;
        written = walkElements(job, [&](const ElementRecord& r) {
            elementText(out, form, state, elementOf(r), moves);
            box.extend(r.x1, r.y1);  // the points of every element written
            box.extend(r.x2, r.y2);
        });
        if (sums) {
            sums->finish();
        }
    }
    // A work file that holds fewer records than were put into it cannot
    // give the board back: it is a failed read, and the board stays.
    if (written != std::max<std::int32_t>(job.liveCount, 0)) {
        failRead(store.files.elementFile);
    }
    path.storeInto(chg);
    box.mergeInto(chg);
    job.output->write("M02*");
    job.output->write(form.eol);
    win.close();
    // The work file is deleted while the new text is flushed to disk: both
    // keep the system busy for a while, and neither needs the other.
    bool removed = false;
    {
        struct Remover {
            std::thread thread;
            ~Remover() {
                if (thread.joinable()) {
                    thread.join();
                }
            }
        } remover;
        const std::string& name = store.files.elementFile;
        // The file's blocks are freed when its last descriptor, the lock,
        // closes: that too is work for the other thread. The lock goes only
        // after the name, which no other run may take before.
        auto remove = [&] {
            removed = platform::removeFile(name);
            if (removed) {
                store.files.elementLock.release();
            }
        };
        try {
            remover.thread = platform::startBackgroundThread(remove);
        } catch (const std::system_error&) {
            remove();  // no thread for it: here, first
        }
        job.output->close();
    }
    if (!removed) {
        failWrite(store.files.elementFile);
    }
    store.files.elementMarked = false;
    job.progress->stageFinish();
}

void replaceInput(const std::string& input, WorkFiles& files, bool backup,
                  const std::string& backupExtension) {
    // A link stays a link: the file it names is replaced, and the backup
    // lies beside that file.
    const std::string target = platform::followLinks(input);
    if (!platform::mayWrite(target)) {
        failWrite(input);
    }
    std::string backupName;
    if (backup) {
        backupName = platform::replaceExtension(target, backupExtension);
    }
    if (!platform::replaceFile(files.outputFile, input, backupName)) {
        // Nothing of the input has changed; the backup was made when it is
        // a plain file of the input's size.
        if (backup) {
            const platform::FileInfo made = platform::lookupFile(backupName);
            if (made.status != platform::LookupStatus::Found || !made.isRegular ||
                made.size != platform::lookupFile(input).size) {
                failWrite(backupName);
            }
        }
        failWrite(input);
    }
    files.outputMarked = false;
}

}  // namespace pcad::slimpath
