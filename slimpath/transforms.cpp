#include "slimpath/transforms.h"

#include <cmath>

#include "common/real48.h"
#include "common/rounding.h"

namespace pcad::slimpath {

long double unitFactor(LengthUnit from, LengthUnit to) {
    if (from == to) {
        return 1.0L;
    }
    auto base = [](LengthUnit u) { return u == LengthUnit::Micrometre ? LengthUnit::Micrometre : LengthUnit::InchMil; };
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

std::int32_t AxisTransform::applySlow(std::int32_t v) const {
    if (offset != 0.0L) {
        v = truncToInt32Wrapped(roundToReal48(static_cast<long double>(v) + offset));
    }
    if (scale != 1.0L) {
        v = roundToInt32Wrapped(roundToReal48(static_cast<long double>(v) * scale));
    }
    return v;
}

int remapAperture(ApertureTable& table, int d, long double apertureScale) {
    const int t = table.typeOf(d);
    const long double target =
        roundHalfEven(truncateTowardZero(table.sizeOf(d)) * apertureScale);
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
