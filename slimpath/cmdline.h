// Reading options: the command line and the OPTIONS line of the
// configuration file share one parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/keys.h"
#include "slimpath/options.h"

namespace pcad::slimpath {

// Words separated by blanks, tabs and ^Z (26).
std::vector<std::string> splitWords(std::string_view text);

// A decimal real: optional sign, digits, optional fraction, optional
// exponent. nullopt when malformed.
std::optional<long double> parseReal(std::string_view text);

// Stores the options of `text` into `set`; letters and arguments count
// without case, the names of -A and -C keep their spelling.
// commandLine: word 1 is skipped when an input file name was given;
// otherwise (an OPTIONS line) word 1 is the keyword and word 2 counts only
// when it begins with "-". False at the first invalid word, which is put
// into *badWord as typed when badWord is given.
bool parseOptions(std::string_view text, OptionSet& set, bool commandLine, bool haveInputName,
                  std::string* badWord = nullptr);
// The same over words already apart: each argument of the command line is
// one word as given (a file name may hold blanks); what is said above of a
// word holds within it.
bool parseOptions(const std::vector<std::string>& words, OptionSet& set, bool commandLine,
                  bool haveInputName, std::string* badWord = nullptr);
// The words of the command line: its arguments, those of nothing but
// blanks left out.
std::vector<std::string> commandWords(const std::vector<std::string>& args);

// Reads the -F argument into a format; false when it does not fit
// [G][digits][+][C][L].
bool parseFormat(std::string_view arg, FormatSpec& out);

// The usage pages. With the heading, Esc at a prompt ends the program
// (returns false); without it Esc skips the remaining pages.
bool showUsage(platform::Keyboard& kb, bool withHeading);

// The usage pages with their heading, all at once (no prompts), each line
// ended, to `stream`.
void printUsage(platform::Stream stream);

}  // namespace pcad::slimpath
