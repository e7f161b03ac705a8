// A small program on the terminal screen for the end-to-end test: glyphs of
// the control codes, colours, the last cell, and the keys as they come.
#include <cstdio>

#include "common/cp866.h"
#include "platform/console.h"
#include "platform/textscreen/textscreen.h"

using namespace pcad;
using namespace pcad::platform;

int main() {
    initConsole();
    std::string message;
    auto screen = openTerminalScreen(message);
    if (!screen) {
        err(message + "\n");
        return 1;
    }
    screen->clear();
    for (int c = 0; c < 32; ++c) {
        screen->put(1 + c, 1, static_cast<std::uint8_t>(c), textAttr(colour::LightGreen));
    }
    screen->write(5, 2, "Привет"_cp866, textAttr(colour::Yellow));
    screen->put(80, 25, 'X', textAttr(colour::LightRed));
    screen->setCursor(10, 3);
    Keyboard& kb = standardKeyboard();
    for (;;) {
        KeyWord k = readKey(*screen, kb);
        if (k == key::Esc) {
            break;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "key %04X", k);
        screen->write(1, 4, buf, textAttr(colour::LightGrey));
    }
    return 0;
}
