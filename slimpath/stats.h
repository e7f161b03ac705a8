// Path length and plotting-time updates of the statistics.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/real48.h"
#include "platform/background.h"
#include "slimpath/element_store.h"
#include "slimpath/options.h"

namespace pcad::slimpath {

// roundToReal48 without the detour through the bytes, for the hot loops:
// the 64-bit mantissa of the extended value is rounded to 40 bits, halves
// away from zero. Values outside the 6-byte range take the exact routine.
inline long double round48(long double v) {
    static_assert(sizeof(long double) >= 10);
    std::uint64_t m;
    std::uint16_t se;
    std::memcpy(&m, &v, 8);
    std::memcpy(&se, reinterpret_cast<const char*>(&v) + 8, 2);
    const int e = (se & 0x7FFF) - 16383;
    if (e < -126 || e > 125 || (m >> 63) == 0) {
        return roundToReal48(v);
    }
    std::uint64_t r = m + (std::uint64_t{1} << 23);
    if (r < m) {  // carried out of the top: the next power of two
        r = std::uint64_t{1} << 63;
        se = static_cast<std::uint16_t>(se + 1);
    }
    r &= ~((std::uint64_t{1} << 24) - 1);
    long double out = 0;
    std::memcpy(&out, &r, 8);
    std::memcpy(reinterpret_cast<char*>(&out) + 8, &se, 2);
    return out;
}

namespace detail {
// A double rounded to 40 significant bits, halves away from zero; false when
// the double lies so near a halfway point that its own rounding may have
// decided the result (then the caller computes in extended precision).
inline bool round40(double v, double& out) {
    std::uint64_t b;
    std::memcpy(&b, &v, 8);
    const unsigned low = static_cast<unsigned>(b & 0x1FFF);
    const unsigned e = static_cast<unsigned>((b >> 52) & 0x7FF);
    if (low - 0x0FFFu <= 2u || e < 1023 - 120 || e > 1023 + 120) {
        return false;
    }
    b = (b + 0x1000) & ~std::uint64_t{0x1FFF};
    std::memcpy(&out, &b, 8);
    return true;
}
// round40 for values known to lie well inside the 6-byte range (distances
// of small steps, sums of them): only the halfway test remains.
inline bool round40InRange(double v, double& out) {
    std::uint64_t b;
    std::memcpy(&b, &v, 8);
    if (static_cast<unsigned>(b & 0x1FFF) - 0x0FFFu <= 2u) {
        return false;
    }
    b = (b + 0x1000) & ~std::uint64_t{0x1FFF};
    std::memcpy(&out, &b, 8);
    return true;
}
}  // namespace detail

// Distance between two points: the square root in extended precision,
// rounded to a 6-byte real (which a double holds exactly). Small
// differences take a double square root, which rounds alike unless it lands
// next to a halfway point.
__attribute__((always_inline)) inline double distance40(std::int32_t x1, std::int32_t y1,
                                                        std::int32_t x2, std::int32_t y2) {
    const std::int64_t ix = static_cast<std::int64_t>(x2) - x1;
    const std::int64_t iy = static_cast<std::int64_t>(y2) - y1;
    if (ix == 0 && iy == 0) {
        return 0.0;
    }
    if (ix > -(std::int64_t{1} << 26) && ix < (std::int64_t{1} << 26) &&
        iy > -(std::int64_t{1} << 26) && iy < (std::int64_t{1} << 26)) {
        const double sq = static_cast<double>(ix * ix + iy * iy);  // exact below 2^53
        double r;
        if (detail::round40(std::sqrt(sq), r)) {
            return r;
        }
    }
    const long double dx = static_cast<long double>(ix);
    const long double dy = static_cast<long double>(iy);
    return static_cast<double>(round48(std::sqrt(dx * dx + dy * dy)));
}

inline long double distance48(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    return distance40(x1, y1, x2, y2);
}

// a + b for two values that hold 6-byte reals (non-negative), rounded to a
// 6-byte real as the extended sum would be.
inline double sum40(double a, double b) {
    double r;
    if (detail::round40(a + b, r)) {
        return r;
    }
    return static_cast<double>(round48(static_cast<long double>(a) + static_cast<long double>(b)));
}

// A path-length total kept in registers by hot loops: its sum, its last
// point, and whether it has one yet.
struct PathTotal {
    double length = 0.0;
    bool started = false;
    std::int32_t lastX = 0, lastY = 0;

    static PathTotal of(const FileStats& s) {
        PathTotal t;
        t.length = static_cast<double>(s.pathLength);
        t.started = s.pathStarted;
        t.lastX = s.pathLastX;
        t.lastY = s.pathLastY;
        return t;
    }
    void storeInto(FileStats& s) {
        flush();
        s.pathLength = length;
        s.pathStarted = started;
        s.pathLastX = lastX;
        s.pathLastY = lastY;
    }
    // Adds the distance from the last point, except for the first point;
    // returns the distance added.
    __attribute__((always_inline)) double add(std::int32_t x, std::int32_t y) {
        double d = 0.0;
        if (started) {
            d = distance40(lastX, lastY, x, y);
            if (d != 0.0) {
                length = sum40(length, d);
            }
        }
        started = true;
        lastX = x;
        lastY = y;
        return d;
    }

    // Like add, when nobody needs the distance at once: small steps are
    // kept as squares and summed a batch at a time, in the same order, so
    // that the square roots of a batch overlap.
    __attribute__((always_inline)) void addLater(std::int32_t x, std::int32_t y) {
        if (started) {
            const std::int64_t ix = static_cast<std::int64_t>(x) - lastX;
            const std::int64_t iy = static_cast<std::int64_t>(y) - lastY;
            if (ix > -(std::int64_t{1} << 26) && ix < (std::int64_t{1} << 26) &&
                iy > -(std::int64_t{1} << 26) && iy < (std::int64_t{1} << 26)) {
                squares[count++] = ix * ix + iy * iy;
                if (count == kBatch) {
                    flush();
                }
            } else {
                flush();
                const double d = distance40(lastX, lastY, x, y);
                length = sum40(length, d);
            }
        }
        started = true;
        lastX = x;
        lastY = y;
    }
    // Sums the kept squares' distances.
    void flush() {
        for (int i = 0; i < count; ++i) {
            const std::int64_t sq = squares[i];
            if (sq == 0) {
                continue;
            }
            // 1 <= d < 2^27 and the sum stays far below the top of the range.
            double d;
            if (!detail::round40InRange(std::sqrt(static_cast<double>(sq)), d)) {
                d = static_cast<double>(round48(std::sqrt(static_cast<long double>(sq))));
            }
            double sum;
            if (length < 1e30 && detail::round40InRange(length + d, sum)) {
                length = sum;
            } else {
                length = sum40(length, d);
            }
        }
        count = 0;
    }

    static constexpr int kBatch = 64;
    int count = 0;
    std::int64_t squares[kBatch];
};

// Path totals and boxes of N point streams (the source points, and while
// streaming the changed ones too), summed on a thread of their own: the hot
// loop only stores each point, and the thread takes the points in the same
// order through the same PathTotal and PointBox, so the sums are the same.
// Used where nobody needs a distance at once (no plotting time).
template <int N>
class PointSums {
  public:
    struct Point {
        std::int32_t v[2 * N];
    };
    static constexpr std::size_t kBlockPoints = 4096;

    // totals and boxes: N of each, in the order of the point's pairs; they
    // are taken over now and given back by finish().
    PointSums(PathTotal* totals, PointBox* boxes)
        : totals_(totals), boxes_(boxes), ring_(kBlockPoints * sizeof(Point), 4) {
        for (int k = 0; k < N; ++k) {
            work_.totals[k] = totals[k];
            work_.boxes[k] = boxes[k];
        }
        thread_ = platform::startBackgroundThread([this] { run(); });
        block_ = reinterpret_cast<Point*>(ring_.acquire());
    }
    // Stops without caring for the sums (a failure ends the run).
    ~PointSums() {
        ring_.cancel();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    PointSums(const PointSums&) = delete;
    PointSums& operator=(const PointSums&) = delete;

    __attribute__((always_inline)) void add(const Point& p) {
        block_[fill_++] = p;
        if (fill_ == kBlockPoints) {
            handOn();
        }
    }
    // Waits for the thread and gives the totals and boxes back with every
    // point in them.
    void finish() {
        if (fill_ > 0) {
            ring_.publish(fill_ * sizeof(Point));
            fill_ = 0;
        }
        ring_.close();
        thread_.join();
        for (int k = 0; k < N; ++k) {
            totals_[k] = work_.totals[k];
            boxes_[k] = work_.boxes[k];
        }
    }

  private:
    void handOn() {
        ring_.publish(fill_ * sizeof(Point));
        fill_ = 0;
        block_ = reinterpret_cast<Point*>(ring_.acquire());
    }
    void run() {
        // The thread's own copies, away from the producer's cache lines.
        PathTotal totals[N];
        PointBox boxes[N];
        for (int k = 0; k < N; ++k) {
            totals[k] = work_.totals[k];
            boxes[k] = work_.boxes[k];
        }
        std::size_t bytes = 0;
        while (std::uint8_t* b = ring_.take(bytes)) {
            const Point* p = reinterpret_cast<const Point*>(b);
            const std::size_t n = bytes / sizeof(Point);
            for (std::size_t i = 0; i < n; ++i) {
                for (int k = 0; k < N; ++k) {
                    totals[k].addLater(p[i].v[2 * k], p[i].v[2 * k + 1]);
                    boxes[k].extend(p[i].v[2 * k], p[i].v[2 * k + 1]);
                }
            }
            ring_.release();
        }
        for (int k = 0; k < N; ++k) {
            work_.totals[k] = totals[k];
            work_.boxes[k] = boxes[k];
        }
    }

    PathTotal* totals_;
    PointBox* boxes_;
    platform::BlockRing ring_;
    // The producer's side, on cache lines of its own.
    alignas(64) Point* block_ = nullptr;
    std::size_t fill_ = 0;
    struct alignas(64) Work {
        PathTotal totals[N];
        PointBox boxes[N];
    } work_;
    std::thread thread_;
};

inline long double sum48(long double a, long double b) {
    return sum40(static_cast<double>(a), static_cast<double>(b));
}

// Adds the distance from the total's last point to (x, y), except for its
// first point; returns the distance added.
inline long double addPathPoint(FileStats& s, std::int32_t x, std::int32_t y) {
    long double d = 0.0L;
    if (s.pathStarted) {
        d = distance48(s.pathLastX, s.pathLastY, x, y);
        if (d != 0.0L) {
            s.pathLength = sum48(s.pathLength, d);
        }
    }
    s.pathStarted = true;
    s.pathLastX = x;
    s.pathLastY = y;
    return d;
}

// The timing parameters ready for use: for the changed statistics (points in
// write units) the speeds are multiplied by the unit factor.
struct TimeEstimate {
    bool possible = false;
    long double changeTime = 0, flashTime = 0;
    long double drawSpeed = 0, travelSpeed = 0;          // read units
    long double drawSpeedConv = 0, travelSpeedConv = 0;  // write units

    static TimeEstimate from(const Timing& t, long double unitFactor) {
        TimeEstimate e;
        e.possible = t.possible;
        e.changeTime = t.changeTime;
        e.flashTime = t.flashTime;
        e.drawSpeed = t.drawSpeed;
        e.travelSpeed = t.travelSpeed;
        e.drawSpeedConv = round48(t.drawSpeed * unitFactor);
        e.travelSpeedConv = round48(t.travelSpeed * unitFactor);
        return e;
    }

    __attribute__((always_inline)) void addTravel(FileStats& s, long double d,
                                                  bool converted) const {
        if (possible && d != 0.0L) {
            s.plottingTime =
                round48(s.plottingTime + d / (converted ? travelSpeedConv : travelSpeed));
        }
    }
    // A drawn segment; with replaceTravel its travel time, counted before,
    // is taken back.
    __attribute__((always_inline)) void addDrawing(FileStats& s, long double d, bool converted,
                                                   bool replaceTravel) const {
        if (possible && d != 0.0L) {
            long double t = s.plottingTime + d / (converted ? drawSpeedConv : drawSpeed);
            if (replaceTravel) {
                t -= d / (converted ? travelSpeedConv : travelSpeed);
            }
            s.plottingTime = round48(t);
        }
    }
    __attribute__((always_inline)) void addFlash(FileStats& s) const {
        if (possible) {
            s.plottingTime = round48(s.plottingTime + flashTime);
        }
    }
    __attribute__((always_inline)) void addApertureChange(FileStats& s) const {
        if (possible) {
            s.plottingTime = round48(s.plottingTime + changeTime);
        }
    }
};

}  // namespace pcad::slimpath
