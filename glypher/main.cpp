/*
 * Sets up the console first, then hands the converted arguments to glypherMain together with the
 * editor.
 */
#include <string>
#include <vector>

#include "glypher/program.h"
#include "platform/console.h"

int main(int argc, char** argv) {
    pcad::platform::initConsole();
    const std::vector<std::string> args = pcad::platform::commandLineArguments(argc, argv);
    return pcad::glypher::glypherMain(args, pcad::glypher::runGlyphEditor);
}
