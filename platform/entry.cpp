/*
 * Sorts the first argument into help, version or neither, and builds the version line from the
 * program's own version and the suite's, which the build passes in as a macro.
 */
#include "platform/entry.h"

#ifndef PCAD_SUITE_VERSION
#error "PCAD_SUITE_VERSION comes from the build"
#endif

namespace pcad::platform {

EntryWord entryWord(const std::vector<std::string>& args) {
    // args[0] below needs at least one argument.
    if (args.empty()) {
        return EntryWord::None;
    }
    if (args[0] == "-h" || args[0] == "--help") {
        return EntryWord::Help;
    }
    if (args[0] == "--version") {
        return EntryWord::Version;
    }
    return EntryWord::None;
}

std::string_view suiteVersion() {
    return PCAD_SUITE_VERSION;
}

std::string versionLine(std::string_view program, std::string_view version) {
    std::string line(program);
    if (!version.empty()) {
        line += ' ';
        line += version;
    }
    line += " (pcad-suite ";
    line += suiteVersion();
    line += ")\n";
    return line;
}

}  // namespace pcad::platform
