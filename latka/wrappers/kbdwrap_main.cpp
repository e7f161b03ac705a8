// A keyboard wrapper. Built once per image (PCCAPS and PCCARDS for either
// P-CAD version, PCAD_KBDWRAP_IMAGE choosing the call-site list); built
// without it, the wrapper has no list of its own. Either way it starts the
// ".BIN" of its own name.
#include <string>
#include <vector>

#include "latka/wrappers/keyboard.h"

int main(int argc, char** argv) {
    using namespace pcad::wrappers;
    std::vector<std::string> args(argv + 1, argv + argc);
#ifdef PCAD_KBDWRAP_IMAGE
    // Only this image's list goes into the executable.
    static constexpr KeyboardImage kImage = kKeyboardImages[PCAD_KBDWRAP_IMAGE];
    return runKeyboardWrapper(&kImage, args);
#else
    return runKeyboardWrapper(nullptr, args);
#endif
}
