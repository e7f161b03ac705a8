/*
 * Sets up the console and the break handler before any work, runs retrace with the arguments and
 * program directory, then flushes output and returns its code.
 */
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "retrace/app.h"

int main(int argc, char** argv) {
    pcad::platform::initConsole();
    pcad::platform::installBreakHandler();
    const std::vector<std::string> args = pcad::platform::commandLineArguments(argc, argv);
    const std::string dir = pcad::platform::programPath(pcad::platform::programDirectory());
    const int code = pcad::retrace::runRetrace(args, dir);
    pcad::platform::flush();
    return code;
}
