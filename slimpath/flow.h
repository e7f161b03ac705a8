// The main flow of slimpath: start-up, setup, the main sequence and the one
// clean-up on every way out.
#pragma once

#include <string>
#include <vector>

namespace pcad::slimpath {

// Runs the program on its arguments (program form, CP866); the exit code.
int runSlimpath(const std::vector<std::string>& args);

}  // namespace pcad::slimpath
