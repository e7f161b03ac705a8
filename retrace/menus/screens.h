// The screens of retrace's menus: the main menu, the work screen, the
// configuration menu with reading and writing, the replacement screen and
// the fonts screen. They edit the run's settings block and names and start
// the configuration operations and the plot-file pass.
#pragma once

#include <string>

#include "platform/keys.h"
#include "platform/textscreen/textscreen.h"
#include "retrace/settings.h"

namespace pcad::retrace::menus {

// Runs the menus on a screen with a keyboard until the user leaves the main
// menu. Leaves the screen cleared; returns 0, or 130 after Ctrl-C.
int runMenus(RetraceRun& run, platform::TextScreen& screen, platform::Keyboard& keys);

// A text size as the slot table shows it: three decimals for millimetres,
// none otherwise, halves away from zero, right-aligned in 6 columns and cut
// to 6 characters.
std::string formatSize(long double value, char fontUnit);

}  // namespace pcad::retrace::menus
