#include "slimpath/progress.h"

#include <chrono>
#include <cstdio>

#include "common/cp866.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "slimpath/failure.h"

namespace pcad::slimpath {

namespace {
constexpr StageSpan kSpans[5][5] = {
    {{10, 44}},
    {{10, 25}, {35, 19}},
    {{10, 6}, {16, 33}, {49, 5}},
    {{10, 5}, {15, 17}, {32, 18}, {50, 4}},
    {{10, 4}, {14, 10}, {24, 11}, {35, 16}, {51, 3}},
};

std::string moveToColumn(int column) {
    std::string s = "\r";
    if (column > 1) {
        s += "\x1b[" + std::to_string(column - 1) + "C";
    }
    return s;
}
}  // namespace

StageSpan stageSpan(int n, int k) {
    if (n < 1 || n > 5 || k < 1 || k > n) {
        return {10, 0};
    }
    return kSpans[n - 1][k - 1];
}

void clearLine() {
    if (platform::isTerminal(platform::Stream::Out)) {
        platform::out("\r\x1b[K");
    } else {
        platform::out("\n");
    }
}

void ProgressLine::draw() {
    if (!enabled_) {
        return;
    }
    std::string s(std::string("\rПроцесс: "_cp866));
    s.append(44, ':');
    s += " Таймер:"_cp866;
    s += "\rПроцесс: "_cp866;
    platform::out(s);
}

void ProgressLine::beginStage() {
    ++stage_;
    lastLength_ = 0;
}

void ProgressLine::stageProgress(std::int64_t done, std::int64_t total) {
    checkBreak();
    if (!enabled_ || suppressed_ || total <= 0) {
        return;
    }
    const StageSpan span = stageSpan(stageCount_, stage_);
    const int len = static_cast<int>(static_cast<std::int64_t>(span.width) * done / total);
    if (len == lastLength_) {
        return;
    }
    lastLength_ = len;
    std::string s = moveToColumn(span.column);
    s.append(static_cast<std::size_t>(len < 0 ? 0 : len), '\x04');
    s += "\rПроцесс: "_cp866;
    platform::out(s);
}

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
    lastLength_ = span.width;
    std::string s = moveToColumn(span.column);
    s.append(static_cast<std::size_t>(span.width), '\x04');
    s += "\rПроцесс: "_cp866;
    platform::out(s);
}

void ProgressLine::clear() {
    if (enabled_) {
        platform::out("\r\x1b[K");
    }
}

void ProgressLine::startClock() {
    if (!enabled_ || clock_) {
        return;
    }
    clock_ = std::make_unique<Clock>();
    Clock* c = clock_.get();
    const double start = platform::systemClock().seconds();
    c->thread = std::thread([c, start] {
        long shown = -1;
        std::unique_lock<std::mutex> lock(c->mutex);
        while (!c->stop) {
            const long elapsed = static_cast<long>(platform::systemClock().seconds() - start);
            if (elapsed != shown) {
                shown = elapsed;
                char text[64];
                std::snprintf(text, sizeof text, "\x1b" "7\r\x1b[62C%02ld:%02ld:%02ld\x1b" "8", elapsed / 3600 % 100,
                              elapsed / 60 % 60, elapsed % 60);
                platform::out(text);
            }
            c->wake.wait_for(lock, std::chrono::milliseconds(100));
        }
    });
}

void ProgressLine::stopClock() {
    if (!clock_) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(clock_->mutex);
        clock_->stop = true;
    }
    clock_->wake.notify_all();
    if (clock_->thread.joinable()) {
        clock_->thread.join();
    }
    clock_.reset();
}

}  // namespace pcad::slimpath
