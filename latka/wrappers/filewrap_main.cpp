// A file wrapper. Built once per P-CAD program that it stands for (the
// program chosen by PCAD_FILEWRAP_PROGRAM); built without it, the wrapper
// takes the program from its own file name (PDIFOUT.EXE, pcform, ...).
// Standing for a program, it passes every argument on unchanged; only under
// a name of its own does it answer -h, --help and --version.
#include <string>
#include <vector>

#include "latka/wrappers/file_wrapper.h"
#include "latka/wrappers/own_path.h"
#include "platform/console.h"
#include "platform/entry.h"

namespace {

[[maybe_unused]] constexpr const char* kUsage =
    "filewrap: the file wrapper of the Cyrillic adaptation of PCAD 8.x.\n"
    "Usage: PROGRAM.EXE [arguments]   (filewrap installed under the program's name)\n"
    "  PDIFOUT.EXE, PDIFIN.EXE  recode the texts of a PDIF file (.PDF)\n"
    "  DXFOUT.EXE, DXFIN.EXE    recode the texts of a DXF file (-a name)\n"
    "  PCFORM.EXE               recode the part reports (.CMP, .PKL, .MAT)\n"
    "It runs PROGRAM.BIN beside it with the same arguments; latka installs it.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace pcad::wrappers;
    std::vector<std::string> args(argv + 1, argv + argc);
#ifdef PCAD_FILEWRAP_PROGRAM
    return runFileWrapper(FileProgram::PCAD_FILEWRAP_PROGRAM, args);
#else
    auto program = fileProgramFor(ownExecutable());
    if (!program) {
        pcad::platform::initConsole();
        switch (pcad::platform::entryWord(args)) {
            case pcad::platform::EntryWord::Help:
                pcad::platform::out(kUsage);
                return 0;
            case pcad::platform::EntryWord::Version:
                pcad::platform::out(pcad::platform::versionLine("filewrap", ""));
                return 0;
            case pcad::platform::EntryWord::None:
                break;
        }
        pcad::platform::err(
            "filewrap: run it under the name of the program it stands for: PDIFOUT.EXE, "
            "PDIFIN.EXE, DXFOUT.EXE, DXFIN.EXE or PCFORM.EXE, with that program as .BIN beside "
            "it.\n");
        return 1;
    }
    return runFileWrapper(*program, args);
#endif
}
