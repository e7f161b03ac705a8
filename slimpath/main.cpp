#include <clocale>

#include "platform/console.h"
#include "slimpath/flow.h"

int main(int argc, char** argv) {
    pcad::platform::initConsole();
    std::setlocale(LC_NUMERIC, "C");  // numbers are read and written with "."
    return pcad::slimpath::runSlimpath(pcad::platform::commandLineArguments(argc, argv));
}
