// The installer's main flow: the start screen with its menu, the choice from
// the first parameter or from the keyboard, install, restore and help.
//
//     latka        the choice is read from the keyboard (0 to 3)
//     latka 1      install the adaptation
//     latka 2      restore P-CAD as shipped
//     latka 3      help
//     latka 0      leave
//
//     latka -h, --help, --version   the usage or the version line
//
// Exit code: 0, or 1 when a file error was reported; 2 for a choice that
// is none of 0 to 3; 130 after Ctrl-C.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "latka/output.h"
#include "platform/keys.h"

namespace pcad::latka {

struct PcadIo {
    Output& output;
    // The keyboard, opened when it is first needed (a run from the command
    // line may never read a key).
    std::function<platform::Keyboard&()> keyboard;
};

// Clears the screen and shows the banner (column 5 of row 1) and the menu
// (row 9); the cursor stays after the last menu line.
void showStartScreen(Output& output);

// The P-CAD directory: where PCCARDS.EXE of a known size lies, in the
// current directory or on PATH (entries separated by ":"), else what the
// user types. "" (the current directory) or ending with a separator.
std::string findPcadDirectory(PcadIo& io, std::string_view pathVariable);

// One run; `args` are the command-line arguments in CP866.
int runLatka(const std::vector<std::string>& args, PcadIo& io, std::string_view pathVariable);

// The usage lines (CR LF between them, none after the last).
std::string_view usageText();

}  // namespace pcad::latka
