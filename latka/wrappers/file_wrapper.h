// The file wrappers: each stands in for one P-CAD program (PDIFOUT, PDIFIN,
// DXFOUT, DXFIN, PCFORM), runs the real one (its ".BIN" beside the wrapper)
// with the same arguments and recodes the file that the program writes
// (export) or reads (import) between CP866 and P-CAD's coding.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "latka/wrappers/recoders.h"

namespace pcad::wrappers {

enum class FileProgram { PdifOut, PdifIn, DxfOut, DxfIn, PcForm };

// The program's name without extension ("PDIFOUT"), upper-case.
std::string_view fileProgramName(FileProgram p);
// The program a wrapper stands for, from a file name such as "pdifout.exe".
std::optional<FileProgram> fileProgramFor(std::string_view fileName);
bool isImport(FileProgram p);

// One file to recode after (export) or for (import) the run.
struct RecodeJob {
    std::string file;    // as the command line or configuration named it
    ReportKind report;   // part reports: which report it is
    bool named = false;  // named by a configuration: may be absent when not made
};

struct WrapPlan {
    std::vector<RecodeJob> jobs;  // none, one, or (PCFORM) up to three
    std::string unreadConfig;     // a configuration file that could not be read
};

// Reads a configuration file's text; false when it cannot be read.
using ConfigReader = std::function<bool(const std::string& name, std::string& text)>;

// Works out from the arguments (CP866) which files the run concerns.
WrapPlan planFileWrap(FileProgram p, const std::vector<std::string>& params,
                      const ConfigReader& readConfig);

// The whole program: `args` are passed on to the ".BIN" unchanged. Returns
// the exit code: the program's own, 1 when it could not be run or a file could
// not be recoded, 130 after Ctrl-C.
int runFileWrapper(FileProgram p, const std::vector<std::string>& args);

}  // namespace pcad::wrappers
