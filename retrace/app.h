// The batch flow of retrace from its command line to its exit code.
#pragma once

#include <string>
#include <vector>

#include "retrace/settings.h"

namespace pcad::retrace {

// Exit codes of a run.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitAnswerFailure = 3;  // -V / -S could not give their answer

// The sink of batch mode: notices on standard output, failures on standard
// error, the progress text only on a terminal.
MessageSink consoleSink();

// Runs retrace on its parameters (CP866, without the program name).
// programDirectory is where a configuration without directory is looked for
// when it is not in the current directory.
int runRetrace(const std::vector<std::string>& args, const std::string& programDirectory);

}  // namespace pcad::retrace
