/*
 * Builds the Failure for each kind of error and throws it; the two file helpers poll for a break
 * before building theirs, so a pending break leaves with its own message and exit code.
 */
#include "slimpath/failure.h"

#include "common/cp866.h"
#include "platform/names.h"
#include "platform/signals.h"

namespace pcad::slimpath {

// A call that Ctrl-C interrupted fails too; that is a break, not a file error.
void failRead(std::string_view path) {
    checkBreak();
    throw Failure{
        std::string("Не могу прочитать "_cp866) + platform::shownName(path) + "!\n", true, 1, {}};
}

void failWrite(std::string_view path) {
    checkBreak();
    throw Failure{
        std::string("Не могу записать "_cp866) + platform::shownName(path) + "!\n", true, 1, {}};
}

void failMemory() {
    throw Failure{std::string("Мало памяти!\n"_cp866), true, 1, {}};
}

void failWith(std::string message, bool bell) {
    throw Failure{std::move(message), bell, 1, {}};
}

void failBreak() {
    // Not exit code 1, so runSlimpath adds no hint about the file after a break.
    throw Failure{std::string("Нажатие Ctrl-Break\n"_cp866), false, platform::kBreakExitCode, {}};
}

void checkBreak() {
    if (platform::breakRequested()) {
        failBreak();
    }
}

}  // namespace pcad::slimpath
