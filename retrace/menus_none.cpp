// Built when the menus are not part of this build: without a plot file name
// retrace shows how it is called.
#include "common/cp866.h"
#include "platform/console.h"
#include "retrace/cmdline.h"
#include "retrace/menus_entry.h"

namespace pcad::retrace {

int runRetraceMenus(RetraceRun&) {
    pcad::platform::out(usageText());
    pcad::platform::out("\n");
    return 0;
}

}  // namespace pcad::retrace
