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
    std::int32_t apply(std::int32_t v) const {
        return offset == 0.0L && scale == 1.0L ? v : applySlow(v);
    }
    std::int32_t applySlow(std::int32_t v) const;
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
