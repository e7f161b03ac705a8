// The configuration file SLIMPATH.CFG: finding it, reading it, and the
// dialogue that creates it when it is missing.
#pragma once

#include <string>

#include "platform/keys.h"
#include "slimpath/options.h"

namespace pcad::slimpath {

struct ConfigJob {
    std::string name;              // in: the first-pass name; out: the path read
    OptionSet* options = nullptr;  // the effective set
    Settings* settings = nullptr;
    platform::Keyboard* keyboard = nullptr;  // nullptr: the standard keyboard, when asked
    std::uint8_t* readBuffer = nullptr;      // first buffer
    std::size_t readBufferSize = 0;
};

// Finds (or creates through the dialogue) and reads the file. Returns the
// error text, "" when good. File errors and a declined dialogue end the run.
std::string readConfiguration(ConfigJob& job);

// Reads the statements of one file's text lines into the job's sets; the
// error text, "" when good. (The part of readConfiguration after opening.)
std::string applyConfigurationLine(const std::string& path, const std::string& line, ConfigJob& job,
                                   bool& configured);

// Digits after the "." of a typed number, trailing zeros (and the "."
// itself) not counted.
int countDecimals(std::string_view text);
// Fixed point with `decimals` digits, no padding.
std::string fixedText(long double v, int decimals);

}  // namespace pcad::slimpath
