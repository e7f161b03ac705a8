// The aperture file reader on any text, in batch mode and in the menus.
#include <cstdint>

#include "retrace/textdraw.h"
#include "scratch.h"

using namespace pcad::retrace;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RetraceRun run;
    run.settings.setApertureFileName(retrace_fuzz::writeScratch("FUZZ.GAP", data, size));
    run.batch = size > 0 && (data[0] & 1);
    ApertureSizes sizes;
    readApertureFile(
        run, [](MessageKind, std::string_view) {}, sizes);
    TextDrawing td;
    prepareTextDrawing(td, run.settings, 6, size > 1 && (data[1] & 1), sizes);
    (void)nearestAperture(td.apertures, static_cast<std::uint16_t>(size));
    return 0;
}
