#include "slimpath/writer.h"

#include <optional>

#include "platform/files.h"
#include "platform/names.h"
#include "slimpath/failure.h"

namespace pcad::slimpath {

namespace {

class Writer {
  public:
    explicit Writer(WriterJob& j) : job_(j), out_(*j.output), chg_(*j.changed), est_(*j.estimate) {
        if (j.format.cr) {
            eol_ += '\r';
        }
        if (j.format.lf) {
            eol_ += '\n';
        }
        star_ = "*" + eol_;
        d01_ = "D01*" + eol_;
        d02_ = "D02*" + eol_;
        d03_ = "D03*" + eol_;
    }

    void element(const ElementRecord& r);
    // The changed path length, kept here while writing; without plotting
    // time it is summed on a thread of its own (sums_).
    PathTotal path_;
    PointSums<1>* sums_ = nullptr;

  private:
    // The coordinate text of a point, then the block end `tail`.
    void coordinates(std::int32_t x, std::int32_t y, const std::string& tail) {
        const bool absolute = job_.options->absoluteMode;
        const bool both = job_.format.bothCoordinates;
        const unsigned digits = job_.format.digitCount;
        char* at = out_.reserve(2 * (13 + digits) + tail.size());
        std::size_t n = 0;
        if (!(x == lastX_ && !both && !first_)) {
            at[n++] = 'X';
            n += formatCoordinate(
                absolute ? x
                         : static_cast<std::int32_t>(static_cast<std::uint32_t>(x) -
                                                     static_cast<std::uint32_t>(lastX_)),
                digits, at + n);
        }
        if (!(y == lastY_ && !both && !first_)) {
            at[n++] = 'Y';
            n += formatCoordinate(
                absolute ? y
                         : static_cast<std::int32_t>(static_cast<std::uint32_t>(y) -
                                                     static_cast<std::uint32_t>(lastY_)),
                digits, at + n);
        }
        std::memcpy(at + n, tail.data(), tail.size());
        out_.commit(n + tail.size());
    }
    void block(const std::string& s) { out_.write(s); }
    void travelTo(std::int32_t x, std::int32_t y) {
        if (est_.possible) {
            const double d = path_.add(x, y);
            if (!first_) {
                est_.addTravel(chg_, d, true);
            }
        } else {
            sums_->add({{x, y}});
        }
        first_ = false;
        lastX_ = x;
        lastY_ = y;
    }

    WriterJob& job_;
    TextWriter& out_;
    FileStats& chg_;
    const TimeEstimate& est_;
    std::string eol_;
    std::string star_, d01_, d02_, d03_;  // block ends with the line end
    int lastDcode_ = 0;
    int drawState_ = 0;
    std::int32_t lastX_ = 0, lastY_ = 0;
    bool first_ = true;
};

void Writer::element(const ElementRecord& r) {
    const bool point = r.x1 == r.x2 && r.y1 == r.y2;
    if (r.dcode != lastDcode_) {
        out_.write(job_.format.g54 ? "G54D" : "D");
        char text[16];
        out_.write(std::string_view(text, formatCoordinate(r.dcode, 0, text)));  // plain decimal
        block(star_);
        lastDcode_ = r.dcode;
        est_.addApertureChange(chg_);
        drawState_ = 0;
    } else if (drawState_ == 3 && !point && r.x1 == lastX_ && r.y1 == lastY_) {
        block(d02_);
    }
    if (point) {
        coordinates(r.x1, r.y1, d03_);
        drawState_ = 3;
        travelTo(r.x1, r.y1);
        est_.addFlash(chg_);
        return;
    }
    if (r.x1 != lastX_ || r.y1 != lastY_ || first_) {
        coordinates(r.x1, r.y1, d02_);
        travelTo(r.x1, r.y1);
        drawState_ = 2;
    }
    coordinates(r.x2, r.y2, drawState_ == 1 ? star_ : d01_);
    drawState_ = 1;
    if (est_.possible) {
        const double d = path_.add(r.x2, r.y2);
        est_.addDrawing(chg_, d, true, false);
    } else {
        sums_->add({{r.x2, r.y2}});
    }
    lastX_ = r.x2;
    lastY_ = r.y2;
}

}  // namespace

void writeElements(WriterJob& job) {
    ElementStore& store = *job.store;
    WindowChannel& win = *store.window;
    win.open(store.files.elementFile);
    store.files.outputMarked = true;
    job.output->create(store.files.outputFile);
    job.progress->beginStage();

    Writer w(job);
    FileStats& chg = *job.changed;
    chg.pathStarted = false;
    w.path_ = PathTotal::of(chg);
    PointBox box;  // the changed bounding box
    PointBox unused;
    std::optional<PointSums<1>> sums;
    if (!job.estimate->possible) {
        sums.emplace(&w.path_, &unused);
        w.sums_ = &*sums;
    }
    const std::int64_t records = win.recordCount();
    const std::int32_t live = job.liveCount;
    if (records > 0 && live > 0) {
        std::int64_t current = job.chainStart > 1 && job.chainStart <= records ? job.chainStart : 1;
        ElementRecord rec = win.readRecord(current);
        std::int32_t successor = rec.link;
        std::int32_t written = 0;
        std::int64_t idle = 0;  // records passed without writing: the walk has gone round
        // Every record before `done` is written or deleted: records that the
        // walk takes in file order from the first one need no mark.
        std::int64_t done = 1;
        std::int64_t drawAt = 0;  // the bar is drawn only when it grows
        while (written < live) {
            if (current >= done && rec.kind != KindWritten && rec.link != LinkDeleted) {
                if (written >= drawAt) {
                    job.progress->stageProgress(written, live);
                    drawAt = job.progress->nextDrawAt(live);
                } else {
                    checkBreak();
                }
                ++chg.elementCount;
                w.element(rec);
                box.extend(rec.x1, rec.y1);  // the points of every element written
                box.extend(rec.x2, rec.y2);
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
            if (win.atEnd()) {
                win.seek(0);
                current = 1;
            } else {
                ++current;
            }
            if (!win.recordAtCursor(rec)) {
                win.seek(0);
                current = 1;
                if (!win.recordAtCursor(rec)) {
                    break;
                }
            }
            successor = rec.link;
        }
    }
    if (sums) {
        sums->finish();
    }
    w.path_.storeInto(chg);
    box.mergeInto(chg);
    job.output->write("M02*");
    if (job.format.cr) {
        job.output->put('\r');
    }
    if (job.format.lf) {
        job.output->put('\n');
    }
    win.close();
    if (!platform::removeFile(store.files.elementFile)) {
        failWrite(store.files.elementFile);
    }
    store.files.elementMarked = false;
    job.output->close();
    job.progress->stageFinish();
}

void replaceInput(const std::string& input, WorkFiles& files, bool backup,
                  const std::string& backupExtension) {
    std::string backupName;
    if (backup) {
        backupName = platform::replaceExtension(input, backupExtension);
    }
    if (!platform::replaceFile(files.outputFile, input, backupName)) {
        if (backup && platform::lookupFile(backupName).status != platform::LookupStatus::Found) {
            failWrite(backupName);
        }
        failWrite(input);
    }
    files.outputMarked = false;
}

}  // namespace pcad::slimpath
