// Running another program: no shell, the arguments passed unchanged.
#pragma once

#include <string>
#include <vector>

namespace pcad::platform {

struct RunOutcome {
    bool started = false;  // false: the program could not be run at all
    int exitCode = 0;      // its exit status; 128 + signal when a signal ended it
};

// Runs `program` with `args` (not including argv[0]) and waits for it. A
// program whose file starts with "MZ" (a DOS program) is run through the
// command in the environment variable PCAD_DOS_RUNNER when it is set: the
// runner's words, then the program's path, then the arguments.
RunOutcome runProgram(const std::string& program, const std::vector<std::string>& args);

// True when `program`'s file starts with "MZ" (a DOS program) and no
// PCAD_DOS_RUNNER is set to start it: the one line a caller adds to "could
// not run it" names the variable.
bool needsDosRunner(const std::string& program);

// Splits a command setting into words at blanks (no quoting, no shell).
std::vector<std::string> splitWords(const std::string& text);

}  // namespace pcad::platform
