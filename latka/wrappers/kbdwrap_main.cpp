// A keyboard wrapper. Built once per image (PCCAPS and PCCARDS for either
// P-CAD version, PCAD_KBDWRAP_IMAGE choosing the call-site list); built
// without it, the wrapper has no list of its own. Either way it starts the
// ".BIN" of its own name with every argument unchanged; only the general
// build run as kbdwrap itself answers -h, --help and --version.
#include <string>
#include <vector>

#include "common/cp866.h"
#include "latka/wrappers/keyboard.h"
#include "latka/wrappers/own_path.h"
#include "platform/console.h"
#include "platform/entry.h"
#include "platform/names.h"

namespace {

[[maybe_unused]] constexpr const char* kUsage =
    "kbdwrap: the keyboard wrapper of the Cyrillic adaptation of PCAD 8.x.\n"
    "Usage: PCCAPS.EXE [arguments], PCCARDS.EXE [arguments]   (installed under that name)\n"
    "It runs the .BIN of its own name beside it with the same arguments and puts the keys\n"
    "typed on the terminal through the keyboard table; latka installs it.\n";

// The general build under its own name: kbdwrap, not a program it stands for.
[[maybe_unused]] bool underOwnName() {
    const std::string self = pcad::wrappers::ownExecutable();
    std::string base = pcad::upperLatin(self.substr(pcad::platform::directoryPart(self).size()));
    return base == "KBDWRAP";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pcad::wrappers;
    std::vector<std::string> args(argv + 1, argv + argc);
#ifdef PCAD_KBDWRAP_IMAGE
    // Only this image's list goes into the executable.
    static constexpr KeyboardImage kImage = kKeyboardImages[PCAD_KBDWRAP_IMAGE];
    return runKeyboardWrapper(&kImage, args);
#else
    const pcad::platform::EntryWord entry = pcad::platform::entryWord(args);
    if (entry != pcad::platform::EntryWord::None && underOwnName()) {
        pcad::platform::initConsole();
        pcad::platform::out(entry == pcad::platform::EntryWord::Help
                                ? std::string(kUsage)
                                : pcad::platform::versionLine("kbdwrap", ""));
        return 0;
    }
    return runKeyboardWrapper(nullptr, args);
#endif
}
