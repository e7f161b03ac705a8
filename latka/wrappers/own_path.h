// Where a wrapper is and which program it starts.
#pragma once

#include <string>
#include <string_view>

namespace pcad::wrappers {

// The path of the running executable (/proc/self/exe), in the programs'
// form; "" when it cannot be found.
std::string ownExecutable();

// The real program beside a wrapper: the wrapper's path with the extension of
// its last component replaced by ".BIN" (PDIFOUT.EXE -> PDIFOUT.BIN).
std::string binBeside(std::string_view wrapperPath);

}  // namespace pcad::wrappers
