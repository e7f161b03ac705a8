// Units, offsets and scales, and aperture re-mapping.
#pragma once

#include <cstdint>

#include "common/units.h"
#include "slimpath/apertures.h"
#include "slimpath/options.h"

namespace pcad::slimpath {

// The factor that converts a length in unit `from` into unit `to`; every
// intermediate result is rounded to a 6-byte real.
long double unitFactor(LengthUnit from, LengthUnit to);

// Offset, then scale, of one axis.
struct AxisTransform {
    long double offset = 0.0L;
    long double scale = 1.0L;
    // Neither an offset nor a scale: every value stays as it is.
    bool identity() const { return offset == 0.0L && scale == 1.0L; }
    std::int32_t apply(std::int32_t v) const { return identity() ? v : applySlow(v); }
    std::int32_t applySlow(std::int32_t v) const;

    // Without an offset and with a whole-number scale of at most 2^20, the
    // product is exact and so are its roundings, as long as it stays below
    // 2^39: the scale then, else 0.
    std::int64_t wholeScale() const {
        if (offset != 0.0L || !(scale > -1048577.0L && scale < 1048577.0L)) {
            return 0;
        }
        const auto k = static_cast<std::int64_t>(scale);
        return static_cast<long double>(k) == scale ? k : 0;
    }
    // apply(), the product taken at once when k (from wholeScale) allows.
    std::int32_t applyWhole(std::int64_t k, std::int32_t v) const {
        if (k != 0) {
            const std::int64_t p = k * v;
            if (p > -(std::int64_t{1} << 39) && p < (std::int64_t{1} << 39)) {
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(p));
            }
        }
        return apply(v);
    }
};

struct PointTransform {
    AxisTransform x, y;
    static PointTransform from(const OptionSet& o) {
        PointTransform t;
        t.x.offset = o.offsetX;
        t.x.scale = o.scaleX;
        t.y.offset = o.offsetY;
        t.y.scale = o.scaleY;
        return t;
    }
};

// The D-code to use for a selected D-code under aperture scaling; may note
// the selection in the chosen entry's remappedFrom.
int remapAperture(ApertureTable& table, int dcode, long double apertureScale);

}  // namespace pcad::slimpath
