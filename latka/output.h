// What latka shows: its screen and report lines on standard output, file
// errors on standard error, all of it CP866 text.
//
// Clearing the screen is drawn only when standard output is a terminal;
// elsewhere it only ends a line that was left open, so that what follows
// starts on a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace pcad::latka {

struct Output {
    bool capture = false;   // keep the text in `out` and `err` instead of writing it (tests)
    bool terminal = false;  // standard output is a terminal
    std::string out;
    std::string err;
    bool atLineStart = true;

    void print(std::string_view cp866);
    // One line on standard error (CR LF added).
    void errorLine(std::string_view cp866);
    void clearScreen();
};

// The screen codes for clearing the screen and putting the cursor top left.
inline constexpr std::string_view kClearScreen = "\x1b[2J\x1b[H";

}  // namespace pcad::latka
