// latka: installs the Cyrillic adaptation into a P-CAD 8.x directory and
// takes it back (latka/installer.h).
#include <string>
#include <vector>

#include "latka/installer.h"
#include "latka/output.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
    pcad::platform::initConsole();
    pcad::platform::installBreakHandler();
    const std::vector<std::string> args = pcad::platform::commandLineArguments(argc, argv);
    pcad::latka::Output output;
    output.terminal = pcad::platform::isTerminal(pcad::platform::Stream::Out);
    if (output.terminal) {
        pcad::platform::installResizeHandler();  // the start screen follows the terminal
    }
    pcad::latka::PcadIo io{
        output, []() -> pcad::platform::Keyboard& { return pcad::platform::standardKeyboard(); }};
    return pcad::latka::runLatka(args, io, pcad::platform::environment("PATH"));
}
