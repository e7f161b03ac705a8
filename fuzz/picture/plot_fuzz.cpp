// The plot preview's walk over a PLT file and its drawing: every input gives
// a picture, whatever the bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "retrace/preview.h"

using namespace pcad::retrace;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const PlotPicture p = readPlotPicture(bytes);
    if (p.version != 0 && p.version != 4 && p.version != 6) {
        std::abort();
    }
    const PlotLayout l = plotLayout(p);
    if (l.width <= 0 || l.height <= 0 || l.width > 4 * kPlotLongSide ||
        l.height > 4 * kPlotLongSide) {
        std::abort();
    }
    if (p.items.size() < 64 &&
        drawPlotPicture(p, "F", pcad::platform::picture::Format::Svg).empty()) {
        std::abort();
    }
    return 0;
}
