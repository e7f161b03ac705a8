// The path picture's reading of a Gerber text, in both coordinate modes, and
// its drawing: every input gives a trace and a picture, whatever the text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "slimpath/picture.h"

using namespace pcad;
using namespace pcad::slimpath;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const PathTrace a = tracePath(text, true);
    const PathTrace b = tracePath(text, false);
    for (const PathTrace* t : {&a, &b}) {
        if (!std::isfinite(t->drawn) || !std::isfinite(t->travelled) || t->drawn < 0 ||
            t->travelled < 0) {
            std::abort();
        }
    }
    ApertureTable apertures;
    apertures[10].type = 2;
    apertures[10].size1 = 30;
    apertures[10].size2 = 10;
    apertures[10].size = 30;
    apertures[11].type = 3;
    apertures[11].size = 40;
    PathPicture p;
    p.apertures = &apertures;
    p.halves.push_back({&a, "A", 0, 0.0L, LengthUnit::RussianMil, 1.0});
    p.halves.push_back({&b, "B", 0, 0.0L, LengthUnit::Micrometre, 0.04});
    const PathLayout l = pathLayout(p);
    if (l.width <= 0 || l.height <= 0 || l.width > 4 * kLongSide || l.height > 4 * kLongSide) {
        std::abort();
    }
    // Drawing costs time a raster at a time: small traces only.
    if (a.elements.size() + b.elements.size() < 64) {
        p.format = pcad::platform::picture::Format::Svg;
        if (drawPathPicture(p).empty()) {
            std::abort();
        }
    }
    return 0;
}
