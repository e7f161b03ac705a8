// The state of one glypher run, shared by the command-line conversion and
// the graphic editor.
//
// main() fills a GlypherRun from the command line and imports the font; with
// an export name it writes the font and ends, otherwise it hands the run to
// runGlyphEditor. The editor works on the same record: it imports and
// exports through importFont / exportFont and shows fontMessage() for every
// status that is not ok.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fontlib/kinds.h"
#include "fontlib/model.h"

namespace pcad::glypher {

struct GlypherRun {
    // The one font of the run: the empty font until something is loaded.
    font::StrokeFont font;

    // File names keep the spelling typed for the file system; they are shown
    // upper-cased.
    std::string importName;
    font::FontKind importKind = font::FontKind::Unknown;
    std::string exportName;
    font::FontKind exportKind = font::FontKind::Unknown;

    // +S: the specimen picture to draw instead of writing a font, "" none.
    std::string specimenName;

    // The twelve import and export settings records.
    font::FontSettings settings;

    // Glyph tables are packed unless /P was given.
    bool packing = true;
    // Width of the strokes as the editor draws them, in percent of the
    // character height (at most 25).
    std::uint8_t lineWidthPercent = 10;
    // Set from start until the editor opens: while set, every failure ends
    // the program with its message.
    bool conversion = true;
};

inline constexpr std::uint8_t kDefaultLineWidthPercent = 10;
inline constexpr std::uint8_t kMaxLineWidthPercent = 25;

// Reads run.importName with the reader of run.importKind into run.font. An
// unknown kind reads nothing and is ok.
font::FontStatus importFont(GlypherRun& run);

// Writes run.font to run.exportName (the kind's default extension is added
// first, and kept in run.exportName) with the writer of run.exportKind. The
// caller checks that the export kind is known.
font::FontStatus exportFont(GlypherRun& run);

// The English message of a failed status, as glypher shows it ("Can't read
// FONT.FNT!"). An executable whose table position is unknown reads as "The
// incorrect format of the font!" in a conversion run and as "Unknown font
// (try to change of set-up of import)!" in the editor.
std::string fontMessage(const font::FontStatus& status, bool conversion);

// The graphic editor: runs until the user leaves it and returns the exit
// code of the program (0 after a normal end). Built in glypher/editor/; a
// build without it reports that the editor is not built and returns 1.
int runGlyphEditor(GlypherRun& run);

}  // namespace pcad::glypher
