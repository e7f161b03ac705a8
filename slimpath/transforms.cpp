#include "slimpath/transforms.h"

#include <cmath>

#include "common/real48.h"
#include "common/rounding.h"
#include "slimpath/stats.h"

namespace pcad::slimpath {

long double unitFactor(LengthUnit from, LengthUnit to) {
    if (from == to) {
        return 1.0L;
    }
    auto base = [](LengthUnit u) {
        return u == LengthUnit::Micrometre ? LengthUnit::Micrometre : LengthUnit::InchMil;
    };
    long double f = 1.0L;
    if (base(from) == LengthUnit::InchMil && base(to) == LengthUnit::Micrometre) {
        f = roundToReal48(25.4L);
    } else if (base(from) == LengthUnit::Micrometre && base(to) == LengthUnit::InchMil) {
        f = roundToReal48(1.0L / 25.4L);
    }
    if (from == LengthUnit::RussianMil) {
        f = roundToReal48(f * roundToReal48(0.9842519685L));
    }
    if (to == LengthUnit::RussianMil) {
        f = roundToReal48(f * roundToReal48(1.016L));
    }
    return f;
}

namespace {
// Nearest integer, halves to even (the default rounding of the FPU), and
// toward zero; the low 32 bits are kept as a 32-bit register would.
std::int32_t roundEven32(double v) {
    if (std::fabs(v) < 4.0e18) {
        return wrap32(std::llrint(v));
    }
    return roundToInt32Wrapped(v);
}
std::int32_t trunc32(double v) {
    if (std::fabs(v) < 4.0e18) {
        return wrap32(static_cast<long long>(v));
    }
    return truncToInt32Wrapped(v);
}
}  // namespace

std::int32_t AxisTransform::applySlow(std::int32_t v) const {
    if (offset != 0.0L) {
        // The sum of two integers is exact in a double; its rounding to a
        // 6-byte real is then decided on the exact value.
        const double sum = static_cast<double>(v) + static_cast<double>(offset);
        const double r = std::fabs(sum) < 1099511627776.0
                             ? sum
                             : static_cast<double>(round48(static_cast<long double>(v) + offset));
        v = trunc32(r);
    }
    if (scale != 1.0L) {
        // A double product rounds like the extended one unless it lands next
        // to a halfway point of the 6-byte real.
        const double product = static_cast<double>(v) * static_cast<double>(scale);
        double r;
        if (!detail::round40(product, r)) {
            r = static_cast<double>(round48(static_cast<long double>(v) * scale));
        }
        v = roundEven32(r);
    }
    return v;
}

int remapAperture(ApertureTable& table, int d, long double apertureScale) {
    const int t = table.typeOf(d);
    const long double target = roundHalfEven(truncateTowardZero(table.sizeOf(d)) * apertureScale);
    int kept = 0;
    long double best = 0.0L;
    for (int i = kFirstDcode; i <= table.highestDcode && i <= kLastDcode; ++i) {
        const ApertureEntry& e = table[i];
        if (e.type == 0) {
            continue;
        }
        if (t != 0) {
            if (e.type != t) {
                continue;
            }
        } else if (e.remappedFrom == d) {
            return i;
        } else if (e.remappedFrom != 0) {
            continue;
        }
        const long double diff = roundHalfEven(std::fabs(target - e.size));
        if (diff == 0.0L) {
            kept = i;
            break;
        }
        if (kept == 0 || diff < best) {
            kept = i;
            best = diff;
        }
    }
    if (kept == 0) {
        return d;
    }
    if (t == 0 && table[kept].remappedFrom == 0) {
        table[kept].remappedFrom = static_cast<std::uint8_t>(d);
    }
    return kept;
}

}  // namespace pcad::slimpath
