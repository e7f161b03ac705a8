// Any keys into retrace's menus: no crash, no hang, no read outside a table.
// The menus may write configurations and run the pass; they do so in a
// scratch directory of their own (names cannot leave it: separators are
// dropped from the input).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/keys.h"
#include "platform/textscreen/textscreen.h"
#include "retrace/menus/screens.h"

namespace {

std::string gDir;

void removeDir() {
    std::error_code ec;
    std::filesystem::remove_all(gDir, ec);
}

void enterScratchDir() {
    if (!gDir.empty()) {
        return;
    }
    char tmpl[] = "/tmp/pcad-fuzz-menus-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr || ::chdir(tmpl) != 0) {
        std::abort();
    }
    gDir = tmpl;
    std::atexit(removeDir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterScratchDir();
    std::string bytes;
    for (std::size_t i = 0; i < size && i < 4096; ++i) {
        if (data[i] != '/' && data[i] != '\\') {
            bytes.push_back(static_cast<char>(data[i]));
        }
    }
    pcad::platform::ScriptedKeyboard keys(bytes);
    pcad::platform::HeadlessScreen screen;
    pcad::retrace::RetraceRun run;
    run.configName = "FUZZ.CFG";
    run.programDirectory.clear();
    pcad::retrace::menus::runMenus(run, screen, keys);
    return 0;
}
