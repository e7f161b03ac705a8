// Clocks: the timer tick of 18.2 Hz and wall time, behind one small
// interface with a manual twin for tests.
#pragma once

#include <cstdint>

namespace pcad::platform {

constexpr double kTicksPerSecond = 1193180.0 / 65536.0;  // 18.2065 Hz

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary start, monotonic.
    virtual double seconds() const = 0;
    // Timer ticks since the same start.
    std::uint32_t ticks() const { return static_cast<std::uint32_t>(seconds() * kTicksPerSecond); }
};

class SystemClock : public Clock {
public:
    double seconds() const override;
};

class ManualClock : public Clock {
public:
    double seconds() const override { return now_; }
    void set(double s) { now_ = s; }
    void advance(double s) { now_ += s; }
    void advanceTicks(std::uint32_t n) { now_ += n / kTicksPerSecond; }

private:
    double now_ = 0.0;
};

Clock& systemClock();

// Local time of day, for texts that show it.
struct TimeOfDay {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};
TimeOfDay localTimeOfDay();

}  // namespace pcad::platform
