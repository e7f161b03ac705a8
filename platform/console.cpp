#include "platform/console.h"

#include <langinfo.h>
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

void flush() {}

bool isTerminal(Stream s) { return ::isatty(s == Stream::Out ? 1 : 2) == 1; }

void bell(Stream s) {
    if (isTerminal(s)) {
        writeAll(s == Stream::Out ? 1 : 2, "\a");
    }
}

}  // namespace pcad::platform
