#include <string>
#include <vector>

#include "glypher/program.h"
#include "platform/console.h"

int main(int argc, char** argv) {
    pcad::platform::initConsole();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(pcad::platform::fromConsole(argv[i]));
    }
    return pcad::glypher::glypherMain(args, pcad::glypher::runGlyphEditor);
}
