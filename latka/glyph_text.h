// Glyphs written as text, one character a line, the way the font images of
// the adaptation are kept in the sources:
//
//     # a comment (a line that begins with "#")
//     68 D: 0,2 0,8 2,8 4,6 4,4 2,2 0,2
//     100 Ж: 0,2 0,3 4,7 4,8 | 2,8 2,2 | 4,2 4,3 0,7 | 0,8 0,7
//     32 space:
//     winplot 110 n: 0,6 0,2 0,5 1,6 3,6 4,5 4,2
//
// The character code, a label (one word ending with ":"), then the strokes
// separated by "|", each a run of points x,y on the font grid (y upward).
// Nothing after ":" is a blank glyph. A line may begin with a tag word (a
// Latin letter first) that names the table it is meant for; lines without a
// tag are for every table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fontlib/model.h"

namespace pcad::latka {

struct GlyphLine {
    std::string tag;                    // "" for every table
    int code = 0;                       // 0..255
    std::vector<font::Stroke> strokes;  // empty: a blank glyph
    int lineNumber = 0;
};

// Parses the whole text. On a fault, `error` names the line and what is wrong
// and the result is false; `out` then holds the lines before it.
bool parseGlyphText(std::string_view text, std::vector<GlyphLine>& out, std::string& error);

// Puts the glyphs of `lines` that are meant for `tag` (untagged lines, then
// the lines of that tag over them) into the font: each named glyph gets its
// strokes (or becomes blank); the others stay.
void applyGlyphLines(const std::vector<GlyphLine>& lines, std::string_view tag,
                     font::StrokeFont& font);

}  // namespace pcad::latka
