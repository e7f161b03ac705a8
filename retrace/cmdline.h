// retrace's command line: the two passes over the parameters, the -U and -F
// descriptions, the usage text and the banner.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "retrace/settings.h"

namespace pcad::retrace {

// One pass over the parameters (CP866, as typed; each is upper-cased first).
// `pass` is 1 or 2: -C takes effect only in the first, -F only in the second.
// usageAsked is set when the first pass meets a one-character parameter.
// False on a usage error.
bool parseCommandLine(const std::vector<std::string>& args, int pass, RetraceRun& run,
                      bool& usageAsked);

// "-U" rest: [p][:f][:a]. The first pass also remembers the font unit as the
// command line's font unit.
bool parseUnits(std::string_view rest, RetraceRun& run, bool firstPass);

// "-F" rest: name[,kind][,offset][,first][,last][:smallest,largest][:thickness]
// [:width,height,indent]. Inserts a slot at run.currentSlot (unless the
// description is empty or begins with ":") and fills the fields given.
bool parseFontDescription(std::string_view description, RetraceRun& run);

// After the second pass: ".PLT", ".CFG" and ".GAP" for names without
// extension; all three names upper-cased.
void completeNames(RetraceRun& run);

// The usage text, 25 lines; the last has no line break.
std::string usageText();

}  // namespace pcad::retrace
