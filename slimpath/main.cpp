#include <clocale>
#include <string>
#include <vector>

#include "platform/console.h"
#include "slimpath/flow.h"

int main(int argc, char** argv) {
    pcad::platform::initConsole();
    std::setlocale(LC_NUMERIC, "C");  // numbers are read and written with "."
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(pcad::platform::fromConsole(argv[i]));
    }
    return pcad::slimpath::runSlimpath(args);
}
