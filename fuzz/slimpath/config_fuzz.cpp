// The configuration reader on a file that exists (no dialogue).
#include <cstdint>
#include <vector>

#include "fuzz_common.h"
#include "platform/keys.h"
#include "slimpath/config.h"
#include "slimpath/failure.h"

using namespace pcad::slimpath;

// A reading may end in two accepted ways, with a returned text or a thrown Failure; an exception
// of another type escapes and ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = slimpath_fuzz::writeInput("SLIMPATH.CFG", data, size);
    OptionSet options;
    Settings settings;
    pcad::platform::ScriptedKeyboard keys;
    std::vector<std::uint8_t> buffer(4096);
    ConfigJob job;
    job.name = path;
    // The job holds bare pointers to these locals, so they must outlive the readConfiguration
    // call.
    job.options = &options;
    job.settings = &settings;
    job.keyboard = &keys;
    job.readBuffer = buffer.data();
    job.readBufferSize = buffer.size();
    try {
        const std::string error = readConfiguration(job);
        (void)error;
    } catch (const Failure&) {
    }
    return 0;
}
