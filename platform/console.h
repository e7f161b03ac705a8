// The console: CP866 text out, in the terminal's encoding.
//
// When the locale's character set is UTF-8, CP866 bytes are shown as their
// Unicode characters and the codes below 20h as the classic PC glyphs; CR,
// LF, BS, BEL and TAB stay control. In any other locale the bytes go out raw.
// Error and failure messages go to standard error, everything else to
// standard output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pcad::platform {

enum class Stream { Out, Err };

// Reads the locale once (setlocale(LC_ALL, "") and its CODESET). Programs
// call it first thing; tests may call it again after changing the locale.
void initConsole();
bool consoleIsUtf8();

// Converts CP866 text for the console as it is set up.
std::string toConsole(std::string_view cp866);
// The command-line arguments in the programs' form (CP866): from UTF-8 in a
// UTF-8 locale, raw otherwise.
std::string fromConsole(std::string_view bytes);
// argv[1..] in the programs' form.
std::vector<std::string> commandLineArguments(int argc, char** argv);

void write(Stream s, std::string_view cp866);
inline void out(std::string_view cp866) { write(Stream::Out, cp866); }
inline void err(std::string_view cp866) { write(Stream::Err, cp866); }
void flush();

// Whether a stream is a terminal. Screen-only output (progress lines, cursor
// moves, clearing a line, the bell) is drawn only when it is.
bool isTerminal(Stream s);
// The size of the terminal on standard output; false when it is not known.
bool terminalSize(int& columns, int& lines);
// What a screen of 80 x 25 cells shows on a smaller terminal (CP866).
std::string screenTooSmallText(int columns, int lines);
// The bell (07h), only on a terminal.
void bell(Stream s = Stream::Err);

}  // namespace pcad::platform
