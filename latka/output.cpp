#include "latka/output.h"

#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/files.h"

namespace pcad::latka {

namespace {

// Screen codes must reach the terminal as they are; the console would show
// ESC as a glyph in a UTF-8 locale.
void writeScreenCodes(std::string_view codes) {
    (void)platform::writeAll(1, codes.data(), codes.size());
}

}  // namespace

void Output::print(std::string_view cp866) {
    if (cp866.empty()) {
        return;
    }
    if (capture) {
        out += cp866;
    } else {
        platform::out(cp866);
    }
    atLineStart = cp866.back() == '\n' || cp866.back() == '\r';
}

void Output::errorLine(std::string_view cp866) {
    std::string line(cp866);
    line += "\r\n";
    if (capture) {
        err += line;
    } else {
        platform::err(line);
    }
}

void Output::clearScreen() {
    if (terminal) {
        if (capture) {
            out += kClearScreen;
        } else {
            writeScreenCodes(kClearScreen);
        }
        atLineStart = true;
    } else if (!atLineStart) {
        print("\r\n");
    }
}

}  // namespace pcad::latka
