// glypher's main flow: banner, command line, import, then either the
// conversion (an export name was given) or the editor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "glypher/run.h"

namespace pcad::glypher {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The two banner lines and the usage text, each line ending with CR LF.
std::string_view bannerText();
std::string_view usageText();

enum class ArgsOutcome {
    Ok,      // the run is set up
    Usage,   // a malformed argument: show the usage text
    Failed,  // recognition of the import file failed: `status` says why
};

struct ArgsResult {
    ArgsOutcome outcome = ArgsOutcome::Ok;
    font::FontStatus status;
    std::string badWord;  // Usage: the argument that made the command line invalid, as typed
};

// Takes the arguments (in the programs' CP866 form) left to right into the
// run. File names keep their spelling; keys and settings are read upper-cased.
// An import file named without a kind is recognised at once.
ArgsResult processArguments(const std::vector<std::string>& args, GlypherRun& run);

// The whole program after the console is set up; returns the exit code.
// Without an export name the run is handed to `editor` (runGlyphEditor in
// the program).
using EditorEntry = int (*)(GlypherRun&);
int glypherMain(const std::vector<std::string>& args, EditorEntry editor);

}  // namespace pcad::glypher
