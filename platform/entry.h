// The words every program answers before it reads its own command line:
// -h and --help (the usage, exit 0) and --version (one line, exit 0).
// Only the whole first argument counts, so a file named -h given later (or
// as ./-h) reaches the program unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pcad::platform {

enum class EntryWord { None, Help, Version };

EntryWord entryWord(const std::vector<std::string>& args);

// The suite's version, from the build's project version ("1.0.0").
std::string_view suiteVersion();

// "slimpath 2.80 (pcad-suite 1.0.0)\n"; without a version of its own the
// program's name stands alone before the suite's.
std::string versionLine(std::string_view program, std::string_view version);

}  // namespace pcad::platform
