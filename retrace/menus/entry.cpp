// runRetraceMenus: the menus on the terminal, or, when standard output is
// not a terminal, on a screen that is not shown, with the keys of standard
// input (so that a script can drive them). The banner follows the menus.
#include "common/cp866.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/signals.h"
#include "platform/textscreen/textscreen.h"
#include "retrace/menus/screens.h"
#include "retrace/menus_entry.h"

namespace pcad::retrace {

int runRetraceMenus(RetraceRun& run) {
    platform::Keyboard& keys = platform::standardKeyboard();
    int code = 0;
    if (platform::isTerminal(platform::Stream::Out)) {
        std::string message;
        std::unique_ptr<platform::TextScreen> screen =
            platform::openTerminalScreen(message, platform::TerminalExit::Clear, true);
        if (!screen) {
            platform::err(message + "\n");
            return 1;
        }
        code = menus::runMenus(run, *screen, keys);
    } else {
        platform::HeadlessScreen screen;
        code = menus::runMenus(run, screen, keys);
    }
    if (code == 0) {
        platform::out(retraceBanner() + "\n");
    }
    platform::flush();
    return code;
}

}  // namespace pcad::retrace
