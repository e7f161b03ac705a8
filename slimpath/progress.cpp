/*
 * Keeps the bar and the clock text as strings and repaints the whole console line whenever either
 * changes. The main flow fills the bar stage by stage, while a background thread renews the clock
 * text. Both take mutex_ before they touch these strings or call redraw(), so their output does
 * not mix. stage_ starts at 1, so beginStage() is for moving on to the second and later stages.
 */
#include "slimpath/progress.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "common/cp866.h"
#include "platform/background.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "slimpath/failure.h"

namespace pcad::slimpath {

namespace {
// Row n-1 holds the spans for n stages. Each span starts where the one before it ends, and the
// widths add up to 44: for three stages 10+6=16, 16+33=49, 49+5=54.
constexpr StageSpan kSpans[5][5] = {
    {{10, 44}},
    {{10, 25}, {35, 19}},
    {{10, 6}, {16, 33}, {49, 5}},
    {{10, 5}, {15, 17}, {32, 18}, {50, 4}},
    {{10, 4}, {14, 10}, {24, 11}, {35, 16}, {51, 3}},
};

}  // namespace

// An impossible stage gets width 0, so nothing is drawn for it. The k > n test matters because
// unlisted table entries hold the default span of full width.
StageSpan stageSpan(int n, int k) {
    if (n < 1 || n > 5 || k < 1 || k > n) {
        return {10, 0};
    }
    return kSpans[n - 1][k - 1];
}

void clearLine() {
    if (platform::isTerminal(platform::Stream::Out)) {
        platform::out("\r" + std::string(79, ' ') + "\r");
    } else {
        platform::out("\n");
    }
}

// The caller holds mutex_. Label, bar and timer caption take 9+44+8=61 columns, so after the space
// the clock starts at column 63. Repeating the label at the end leaves the cursor at the bar's
// first column.
void ProgressLine::redraw() {
    std::string s(std::string("\rПроцесс: "_cp866));
    s += bar_;
    s += " Таймер:"_cp866;
    if (!clockText_.empty()) {
        s += ' ';
        s += clockText_;
    }
    s += "\rПроцесс: "_cp866;
    platform::out(s);
}

void ProgressLine::draw() {
    if (!enabled_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    bar_.assign(44, ':');
    redraw();
}

void ProgressLine::beginStage() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stage_;
    lastLength_ = 0;
}

void ProgressLine::stageProgress(std::int64_t done, std::int64_t total) {
    // Comes before the early returns so that Ctrl-C is noticed even when nothing is drawn.
    checkBreak();
    if (!enabled_ || suppressed_ || total <= 0) {
        return;
    }
    const StageSpan span = stageSpan(stageCount_, stage_);
    int len = static_cast<int>(static_cast<std::int64_t>(span.width) * done / total);
    len = len < 0 ? 0 : (len > span.width ? span.width : len);
    if (len == lastLength_) {
        return;
    }
    fillStage(span, len);
}

// With width 33, total 100 and nothing drawn yet, the result is (100+32)/33=4: 33*4/100 gives one
// character, 33*3/100 none.
std::int64_t ProgressLine::nextDrawAt(std::int64_t total) const {
    if (!enabled_ || suppressed_ || total <= 0) {
        return INT64_MAX;
    }
    const std::int64_t w = stageSpan(stageCount_, stage_).width;
    if (w <= 0 || lastLength_ >= w) {
        return INT64_MAX;
    }
    // w * done / total > lastLength  <=>  done >= ceil((lastLength + 1) * total / w)
    return ((lastLength_ + 1) * total + w - 1) / w;
}

void ProgressLine::stageFinish() {
    if (!enabled_ || suppressed_) {
        return;
    }
    const StageSpan span = stageSpan(stageCount_, stage_);
    fillStage(span, span.width);
}

void ProgressLine::fillStage(const StageSpan& span, int len) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastLength_ = len;
    for (int i = 0; i < len; ++i) {
        // Column 10 is index 0 of bar_, so the span {16, 33} covers indexes 6 to 38.
        bar_[static_cast<std::size_t>(span.column - 10 + i)] = '\x04';
    }
    redraw();
}

void ProgressLine::clear() {
    if (enabled_) {
        platform::out("\r" + std::string(79, ' ') + "\r");
    }
}

void ProgressLine::startClock() {
    if (!enabled_ || clock_) {
        return;
    }
    clock_ = std::make_unique<Clock>();
    Clock* c = clock_.get();
    clockStart_ = platform::systemClock().seconds();
    try {
        c->thread = platform::startBackgroundThread([this, c] {
            // No elapsed time equals -1, so the first pass shows the clock at once.
            long shown = -1;
            std::unique_lock<std::mutex> lock(mutex_);
            while (!c->stop) {
                const long elapsed =
                    static_cast<long>(platform::systemClock().seconds() - clockStart_);
                if (elapsed != shown) {
                    shown = elapsed;
                    char text[32];
                    // 3725 seconds become 01:02:05; the hours wrap at 100.
                    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", elapsed / 3600 % 100,
                                  elapsed / 60 % 60, elapsed % 60);
                    clockText_ = text;
                    redraw();
                }
                // Waiting releases mutex_, which lets the main flow draw. The short wait catches
                // each change of second soon, and stopClock() can cut it short.
                c->wake.wait_for(lock, std::chrono::milliseconds(100));
            }
        });
    } catch (const std::system_error&) {
        clock_.reset();  // no clock then; the run goes on
    }
}

void ProgressLine::stopClock() {
    if (!clock_) {
        return;
    }
    {
        // The lock ends before the join, because the thread needs mutex_ to wake and see stop. The
        // Clock is freed only after the join, as the thread still uses it.
        std::lock_guard<std::mutex> lock(mutex_);
        clock_->stop = true;
    }
    clock_->wake.notify_all();
    if (clock_->thread.joinable()) {
        clock_->thread.join();
    }
    clock_.reset();
}

}  // namespace pcad::slimpath
