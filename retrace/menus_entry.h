// The interactive side of retrace: started when no plot file is named.
#pragma once

#include <string>

#include "retrace/settings.h"

namespace pcad::retrace {

// Runs the menus on the text screen until the user leaves them; returns the
// exit code of the program (0 after "Выход" or Esc in the main menu). The
// menus clear run.batch, edit run.settings and the names, and start
// readConfiguration / writeConfiguration / readPlotHeader / processPlotFile.
int runRetraceMenus(RetraceRun& run);

// The two banner lines (CP866), each ended by a line break; the menus print
// it when they end.
std::string retraceBanner();

}  // namespace pcad::retrace
