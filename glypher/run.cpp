/*
 * Picks the fontlib reader or writer that matches the font kind recorded in a run, and turns the
 * status that comes back into text. Import and export share one record: a reader fills run.font, a
 * writer takes it from there, and the settings go along where the call takes them. Failures are
 * passed up unchanged, so the caller decides whether to show fontMessage and whether to stop.
 */
#include "glypher/run.h"

#include "common/cp866.h"
#include "fontlib/exe_font.h"
#include "fontlib/fnt_file.h"
#include "fontlib/gerber_font.h"
#include "fontlib/glypher_file.h"

namespace pcad::glypher {

using font::FontError;
using font::FontKind;
using font::FontStatus;

FontStatus importFont(GlypherRun& run) {
    switch (run.importKind) {
        // One reader serves both kinds of executable, so it is given the kind as well; each reader
        // below handles a single kind.
        case FontKind::Pcad4Exe:
        case FontKind::Pcad8Exe:
            return font::readExeFont(run.font, run.importKind, run.importName, run.settings);
        case FontKind::Pcad8Fnt:
            return font::readPcadFnt(run.font, run.importName, run.settings);
        case FontKind::GlypherFnt:
            return font::readGlypherFnt(run.font, run.importName, run.settings);
        case FontKind::StrokyGbr:
            return font::readGerberSet(run.font, run.importName, run.settings);
        case FontKind::PcgerberFnt:
            return font::readPcgerberFnt(run.font, run.importName);
        case FontKind::Unknown:
            break;
    }
    return FontStatus::success();
}

FontStatus exportFont(GlypherRun& run) {
    // The completed name is stored before the writer runs, so it stays in the run even when
    // writing fails, and a later export starts from it.
    run.exportName = font::defaultExtension(run.exportName, run.exportKind);
    switch (run.exportKind) {
        case FontKind::Pcad4Exe:
        case FontKind::Pcad8Exe:
            return font::writeExeFont(run.font, run.exportKind, run.exportName, run.settings,
                                      run.packing);
        case FontKind::Pcad8Fnt:
            return font::writePcadFnt(run.font, run.exportName, run.settings);
        case FontKind::GlypherFnt:
            return font::writeGlypherFnt(run.font, run.exportName, run.settings, run.packing);
        case FontKind::StrokyGbr:
            return font::writeGerberSet(run.font, run.exportName, run.settings);
        case FontKind::PcgerberFnt:
            return font::writePcgerberFnt(run.font, run.exportName, run.settings, run.packing);
        case FontKind::Unknown:
            break;
    }
    return FontStatus::success();
}

// None and Interrupted both give an empty string, so an empty result means that there is nothing
// to show, not that the run went well.
std::string fontMessage(const FontStatus& status, bool conversion) {
    const std::string name = upperLatin(status.file);
    switch (status.error) {
        case FontError::None:
            return {};
        case FontError::CannotRead:
            return "Can't read " + name + "!";
        case FontError::CannotWrite:
            return "Can't write " + name + "!";
        case FontError::NoMemory:
            return "Not enough of memory!";
        case FontError::BadFormat:
            return "The incorrect format of the font!";
        case FontError::TableNotFound:
            return conversion ? "The incorrect format of the font!"
                              : "Unknown font (try to change of set-up of import)!";
        // Unlike TableNotFound, this error reads the same in both modes; conversion matters for
        // that one case only.
        case FontError::UnknownExecutable:
            return "Unknown font (try to change of set-up of import)!";
        case FontError::TooLarge:
            return "The font exceeds the allowable size (see documentation)!";
        case FontError::NoCapitalA:
            return "The font should contain the nonblank character with the code 65 (\"A\")!";
        case FontError::PositionUnknown:
            return "Unknown position of the font in the file " + name + " (give it with +O)!";
        case FontError::Interrupted:
            return {};  // Ctrl-C ends the run without a message
    }
    return {};
}

}  // namespace pcad::glypher
