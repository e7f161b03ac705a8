#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "retrace/app.h"

int main(int argc, char** argv) {
    pcad::platform::initConsole();
    pcad::platform::installBreakHandler();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(pcad::platform::fromConsole(argv[i]));
    }
    const std::string dir = pcad::platform::programPath(pcad::platform::programDirectory());
    const int code = pcad::retrace::runRetrace(args, dir);
    pcad::platform::flush();
    return code;
}
