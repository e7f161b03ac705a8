// A file wrapper. Built once per P-CAD program that it stands for (the
// program chosen by PCAD_FILEWRAP_PROGRAM); built without it, the wrapper
// takes the program from its own file name (PDIFOUT.EXE, pcform, ...).
#include <string>
#include <vector>

#include "latka/wrappers/file_wrapper.h"
#include "latka/wrappers/own_path.h"
#include "platform/console.h"

int main(int argc, char** argv) {
    using namespace pcad::wrappers;
    std::vector<std::string> args(argv + 1, argv + argc);
#ifdef PCAD_FILEWRAP_PROGRAM
    return runFileWrapper(FileProgram::PCAD_FILEWRAP_PROGRAM, args);
#else
    auto program = fileProgramFor(ownExecutable());
    if (!program) {
        pcad::platform::initConsole();
        pcad::platform::err(
            "filewrap: run it under the name of the program it stands for: PDIFOUT.EXE, "
            "PDIFIN.EXE, DXFOUT.EXE, DXFIN.EXE or PCFORM.EXE, with that program as .BIN beside "
            "it.\n");
        return 1;
    }
    return runFileWrapper(*program, args);
#endif
}
