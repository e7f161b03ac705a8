// Where the programs keep what outlives a run and what a run leaves behind:
// the user's configuration folder and the temporary directory.
#pragma once

#include <string>

namespace pcad::platform {

// The suite's folder of user settings: $XDG_CONFIG_HOME/pcad-suite/, or
// ~/.config/pcad-suite/ when XDG_CONFIG_HOME is unset, empty or relative.
// Ends with "/"; "" when neither that variable nor HOME gives a place.
std::string configHome();

// Creates configHome() (and the folders above it) with mode 0700 when it
// is missing. False when it cannot be made or is not a directory.
bool makeConfigHome();

// The temporary directory named by TMP, then TEMP, then TMPDIR (the first
// that is set and not empty); "" when none is.
std::string temporaryDirectory();

}  // namespace pcad::platform
