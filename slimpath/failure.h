// Failures of slimpath. Every failure, however deep, is thrown as a Failure
// and caught once by the main flow, which stops the clock, clears the
// progress line, prints the message to standard error, sounds the bell when
// asked, runs the one clean-up (deleting this run's work files) and exits
// with the failure's exit code.
//
// Code deep inside (reader, work files, optimisation passes) reports through
// the helpers below; none of them returns.
// Changes since the first version, compatible: Failure::afterBell (after
// exitCode).
#pragma once

#include <string>
#include <string_view>

namespace pcad::slimpath {

struct Failure {
    std::string message;    // CP866 text with its line end, "" for none
    bool bell = true;       // a bell (07h) follows the message
    int exitCode = 1;       // 1 reported failure, 2 bad command line, 130 break
    std::string afterBell;  // printed after the bell (a parse error's reason)
};

// "Не могу прочитать NAME!" with the file's name and extension, upper-cased.
[[noreturn]] void failRead(std::string_view path);
// "Не могу записать NAME!".
[[noreturn]] void failWrite(std::string_view path);
// "Мало памяти!".
[[noreturn]] void failMemory();
// Any other message, given complete (CP866, with its line end); the bell is
// sounded after it.
[[noreturn]] void failWith(std::string message, bool bell = true);
// "Нажатие Ctrl-Break", exit code 130.
[[noreturn]] void failBreak();

// Ends the run through failBreak() when Ctrl-C (SIGINT, SIGTERM, SIGHUP) has
// come. Long loops call it now and then (the stage bar updates call it too).
void checkBreak();

}  // namespace pcad::slimpath
