// The progress line: "Процесс: " with the stage bar of code-4 characters
// (columns 10..53, shared by the stages) and the elapsed-time clock at
// column 63. Drawn only when standard output is a terminal, by carriage
// returns and text alone (no cursor control sequences).
// Changes since the first version, all compatible: clearLine(),
// ProgressLine::nextDrawAt(); the line is drawn without control sequences.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pcad::slimpath {

// Start column (1-based) and width of stage k (1-based) of n stages.
struct StageSpan {
    int column = 10;
    int width = 44;
};
StageSpan stageSpan(int stageCount, int stage);

// Clears the current console line (carriage return, clear to its end) on a
// terminal; elsewhere ends the line, so that no text runs into the next.
void clearLine();

class ProgressLine {
  public:
    // Whether anything is drawn (standard output is a terminal).
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    // Drawing suppressed (aperture and shape files are read).
    void setSuppressed(bool on) { suppressed_ = on; }

    void setStageCount(int n) { stageCount_ = n; }
    int stageCount() const { return stageCount_; }
    int currentStage() const { return stage_; }
    // Writes the empty line: "\rПроцесс: ", 44 ":", " Таймер:", "\rПроцесс: ".
    void draw();
    // The next stage begins (its bar starts empty).
    void beginStage();
    // Draws w * done / total characters of the current stage when that
    // length changed. Also looks for Ctrl-C.
    void stageProgress(std::int64_t done, std::int64_t total);
    // The smallest `done` at which stageProgress would draw anything new
    // (INT64_MAX when nothing is drawn), so that hot loops call it only then.
    std::int64_t nextDrawAt(std::int64_t total) const;
    // Fills the current stage's part of the bar.
    void stageFinish();
    // Carriage return and clear to the end of the line.
    void clear();

    // The elapsed-time clock at column 63, refreshed once a second from a
    // thread of its own while running.
    void startClock();
    void stopClock();
    ~ProgressLine() { stopClock(); }

  private:
    bool enabled_ = false;
    bool suppressed_ = false;
    int stageCount_ = 1;
    int stage_ = 1;
    int lastLength_ = 0;
    // The whole line is drawn anew each time (carriage return, text), from
    // the main flow and from the clock, one at a time.
    void redraw();
    // The first len characters of the stage's part of the bar, drawn.
    void fillStage(const StageSpan& span, int len);
    struct Clock {
        std::thread thread;
        std::condition_variable wake;
        bool stop = false;
    };
    std::unique_ptr<Clock> clock_;
    std::mutex mutex_;
    std::string bar_ = std::string(44, ':');
    std::string clockText_;
    double clockStart_ = 0.0;
};

}  // namespace pcad::slimpath
