/*
 * Carries CP866 text to the console and console text back, converting only when the locale says
 * UTF-8. initConsole stores that answer in gUtf8, and consoleIsUtf8 runs it on first need, so the
 * conversions work without a prior call. Output goes straight to descriptors 1 and 2, and its
 * failures are ignored.
 */
#include "platform/console.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "common/cp866.h"
#include "platform/files.h"

namespace pcad::platform {

namespace {
bool gUtf8 = false;
bool gInitialised = false;

// A closed console is not the program's failure.
void writeAll(int fd, std::string_view s) {
    (void)platform::writeAll(fd, s.data(), s.size());
}
}  // namespace

void initConsole() {
    std::setlocale(LC_ALL, "");
    // nl_langinfo answers for the locale just set, so setlocale has to come first; a C locale
    // leaves the flag false.
    const char* cs = nl_langinfo(CODESET);
    gUtf8 = cs != nullptr && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
    gInitialised = true;
}

bool consoleIsUtf8() {
    if (!gInitialised) {
        initConsole();
    }
    return gUtf8;
}

std::string toConsole(std::string_view cp866) {
    return consoleIsUtf8() ? cp866ToConsoleUtf8(cp866) : std::string(cp866);
}

std::string fromConsole(std::string_view bytes) {
    return consoleIsUtf8() ? utf8ToCp866(bytes) : std::string(bytes);
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(fromConsole(argv[i]));
    }
    return args;
}

void write(Stream s, std::string_view cp866) {
    writeAll(s == Stream::Out ? 1 : 2, toConsole(cp866));
}

// write keeps no buffer, so nothing waits here.
void flush() {}

bool isTerminal(Stream s) { return ::isatty(s == Stream::Out ? 1 : 2) == 1; }

bool terminalSize(int& columns, int& lines) {
    winsize ws{};
    // A size of 0 counts as unknown, and the arguments then keep their values.
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
        return false;
    }
    columns = ws.ws_col;
    lines = ws.ws_row;
    return true;
}

std::string screenTooSmallText(int columns, int lines) {
    return std::string("Нужен терминал не меньше 80 x 25 знаков, а этот "_cp866) +
           std::to_string(columns) + " x " + std::to_string(lines) + ".";
}

void bell(Stream s) {
    if (isTerminal(s)) {
        writeAll(s == Stream::Out ? 1 : 2, "\a");
    }
}

}  // namespace pcad::platform
