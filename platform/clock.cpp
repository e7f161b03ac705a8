/*
 * Reads the steady clock as seconds for measuring spans and the wall clock as local time of day.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace pcad::platform {

double SystemClock::seconds() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Clock& systemClock() {
    static SystemClock c;
    return c;
}

TimeOfDay localTimeOfDay() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    // Cut, not rounded: 999999999 ns give 99, never 100.
    return TimeOfDay{tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ts.tv_nsec / 10000000)};
}

}  // namespace pcad::platform
