// The configuration reader on any bytes (as RETRACE.CFG, so that short files
// are taken too), then the slot operations on what it read.
#include <cstdint>
#include <string>

#include "retrace/settings.h"
#include "retrace/textdraw.h"
#include "scratch.h"

using namespace pcad::retrace;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // RETRACE.CFG in the current directory is the name under which a short
    // file is taken too.
    static const bool inScratch = ::chdir(retrace_fuzz::scratchDir()) == 0;
    RetraceRun run;
    run.programDirectory = "";
    retrace_fuzz::writeScratch("RETRACE.CFG", data, size);
    run.configName =
        inScratch ? "RETRACE.CFG" : std::string(retrace_fuzz::scratchDir()) + "/RETRACE.CFG";
    const MessageSink quiet = [](MessageKind, std::string_view) {};
    if (!readConfiguration(run, quiet)) {
        return 0;
    }
    SettingsBlock& b = run.settings;
    for (int i = 1; i <= kSlotCount; ++i) {
        FontSlot s = b.slot(i);
        b.setSlot(i, s);
    }
    const int index = size > 0 ? 1 + data[0] % kSlotCount : 1;
    insertSlot(b, index);
    deleteSlot(b, index);
    convertSlotSizes(b, b.fontUnit(), 'I');
    (void)chooseSlot(b, size > 1 ? data[1] * 0.5L : 1.0L);
    (void)b.apertureFileName();
    return 0;
}
