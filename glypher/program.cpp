/*
 * Turns the argument list into a run, imports the font it names, and then draws a specimen, starts
 * the editor or writes the export file, in that order of preference. processArguments fills one
 * GlypherRun from left to right, and glypherMain passes that same object on, so kinds and settings
 * found early steer the later steps. The order of arguments matters, because an import or export
 * key needs a known kind to act on. Conversions and specimens finish through endWith, while an
 * interrupted run returns the break code with no final message.
 */
#include "glypher/program.h"

#include <memory>
#include <new>

#include "common/cp866.h"
#include "fontlib/glyph_table.h"
#include "glypher/specimen.h"
#include "platform/console.h"
#include "platform/entry.h"
#include "platform/names.h"
#include "platform/picture/picture.h"
#include "platform/signals.h"

namespace pcad::glypher {

namespace {

using font::Direction;
using font::FontKind;

constexpr std::string_view kBanner =
    "Glypher Ver. 2.80 _________________________________ P-CAD companion suite\r\n"
    "Free software for the users of PCAD; copy it and pass it on with its source.\r\n";

// The tests hold their own full copy of this text and count its lines, so a change here must be
// made there too.
constexpr std::string_view kUsage =
    "Editing of fonts of the system PCAD 4.5, 8.x.\r\n"
    "Call: (in brackets a default value)\r\n"
    " glypher import[,type] [export][,type] [/settings] [options]\r\n"
    " glypher import[,type] +Sname[.PNG|.SVG] - picture of the font\r\n"
    "Type: 0 - PCAD 4.5 (EXE)  3 - GLYPHER  (FNT)\r\n"
    "      1 - PCAD 8.x (EXE)  4 - STROKY   (GBR)\r\n"
    "      2 - PCAD 8.x (FNT)  5 - PCGERBER (FNT)\r\n"
    " Indication of a type disables auto recognition\r\n"
    "Settings: number - visible line width in % from height (10)\r\n"
    "          P      - export unpacked (def. with pack.)\r\n"
    "Options: -|+value \r\n"
    "         | |___ - Apply to export\r\n"
    "         |_____ - Apply to import\r\n"
    "Value: Onumber - offset in the file  (0)\r\n"
    "       Bnumber - beginning character (0)\r\n"
    "       Enumber - ending character    (255)\r\n"
    "       Wnumber - width of character  (128)\r\n"
    "       Hnumber - height of character (128)\r\n"
    " The significances of keys act only on allowed\r\n"
    "for change parameters of the indicated type of the font\r\n"
    " The name such as  4 type is set without numbers, for example: c.gbr\r\n";

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNoExportKind = "Type of the font of export is not indicated!";
constexpr std::string_view kNoMemory = "Not enough of memory!";
constexpr std::string_view kPressKey = "Press any key or mouse button";
constexpr std::string_view kIsWritten = " is written";

// "/" and a number: the line width percent, at most 25.
bool parseLineWidth(std::string_view digits, std::uint8_t& out) {
    // A lone "/" arrives here as an empty string; without this test the loop would accept it as 0.
    if (digits.empty()) {
        return false;
    }
    long v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
        // Capping inside the loop keeps v from overflowing on long input while later characters
        // are still checked. With a cap of 25, "300" goes 3, then 30 cut to 25, then 250 cut to
        // 25.
        if (v > kMaxLineWidthPercent) {
            v = kMaxLineWidthPercent;
        }
    }
    out = static_cast<std::uint8_t>(v);
    return true;
}

// An argument that starts with "/" and holds a further separator is an
// absolute path, not a setting.
bool isAbsolutePath(std::string_view arg) {
    // The search starts at index 1 to skip the leading slash. "/fonts/a.fnt" is a path, but "/30"
    // and "/P" have no second separator and stay settings.
    return arg.size() > 1 && arg[0] == '/' && arg.find_first_of("/\\", 1) != std::string_view::npos;
}

// Every end of a conversion run shows the banner and an empty line again,
// then the final message.
int endWith(std::string_view message, int code) {
    platform::out(std::string(kBanner) + std::string(kLineEnd));
    // Just the message changes stream with the exit code; the banner above goes to standard output
    // even on failure.
    platform::write(code == kExitOk ? platform::Stream::Out : platform::Stream::Err,
                    std::string(message) + std::string(kLineEnd));
    platform::flush();
    return code;
}

// +S: the specimen of the font read, and no font written.
int writeSpecimen(GlypherRun& run) {
    std::string& name = run.specimenName;
    // The extension has to be settled before drawing, because formatOf picks the picture format
    // from the name. "+Sspec" writes spec.PNG and reports it as SPEC.PNG, since upper-casing is
    // for the message alone.
    if (!platform::hasExtension(name)) {
        name += ".PNG";
    }
    const std::string bytes =
        drawSpecimen(run.font, run.lineWidthPercent, platform::picture::formatOf(name));
    if (!platform::picture::writePicture(name, bytes)) {
        return endWith("Can't write " + upperLatin(name) + "!", kExitFailed);
    }
    return endWith(upperLatin(name) + std::string(kIsWritten), kExitOk);
}

}  // namespace

// Both texts are views of string literals, so they stay valid for the whole run.
std::string_view bannerText() {
    return kBanner;
}
std::string_view usageText() {
    return kUsage;
}

ArgsResult processArguments(const std::vector<std::string>& args, GlypherRun& run) {
    ArgsResult result;
    // Separates the first plain argument, the import file, from later ones, which name the export
    // file.
    bool importGiven = false;
    auto usage = [&]() {
        result.outcome = ArgsOutcome::Usage;
        return result;
    };
    for (const std::string& arg : args) {
        // Set before anything is checked, so that usage() has nothing to do but mark the outcome.
        result.badWord = arg;
        const std::string upper = upperLatin(arg);
        if (!upper.empty() && upper[0] == '-') {
            // The kind must be known by now, so "-B32" ahead of the import file is refused.
            if (!font::isKnownKind(run.importKind) ||
                !font::applyOptionKey(std::string_view(upper).substr(1), Direction::Import,
                                      run.importKind, run.settings)) {
                return usage();
            }
        } else if (upper.size() >= 2 && upper[0] == '+' && upper[1] == 'S') {
            // This branch has to stand before the general "+" branch, which would pass "Sname" to
            // applyOptionKey as an export key.
            if (upper.size() == 2) {
                return usage();
            }
            run.specimenName = arg.substr(2);
        } else if (!upper.empty() && upper[0] == '+') {
            // The kind borrowed here stays in the run, not just for this key. A later export name
            // with its own kind still replaces it.
            if (!font::isKnownKind(run.exportKind)) {
                run.exportKind = run.importKind;
            }
            if (!font::isKnownKind(run.exportKind) ||
                !font::applyOptionKey(std::string_view(upper).substr(1), Direction::Export,
                                      run.exportKind, run.settings)) {
                return usage();
            }
        } else if (!upper.empty() && upper[0] == '/' && !isAbsolutePath(upper)) {
            // Tested before the number, because parseLineWidth would reject the letter.
            if (upper == "/P") {
                run.packing = false;
            } else if (!parseLineWidth(std::string_view(upper).substr(1), run.lineWidthPercent)) {
                return usage();
            }
        } else if (!importGiven) {
            importGiven = true;
            std::string name = arg;
            FontKind kind = FontKind::Unknown;
            // splitKind takes the kind off the name: "a.fnt,3" leaves "a.fnt" and kind 3. A kind
            // still Unknown afterwards has to be found by recognition.
            if (!font::splitKind(name, kind)) {
                return usage();
            }
            run.importName = name;
            run.importKind = kind;
            if (kind == FontKind::Unknown) {
                // Done at once because import keys further right need the kind. Recognition can
                // succeed and still leave the kind Unknown; glypherMain deals with that case.
                font::FontStatus st =
                    font::recognizeKind(run.importName, run.importKind, run.settings);
                if (!st.ok()) {
                    result.outcome = ArgsOutcome::Failed;
                    result.status = st;
                    return result;
                }
            }
        } else {
            std::string name = arg;
            FontKind kind = FontKind::Unknown;
            if (!font::splitKind(name, kind)) {
                return usage();
            }
            run.exportName = name;
            // A name without a kind keeps the kind set earlier: "b,2" followed by "c" exports to c
            // as kind 2.
            if (kind != FontKind::Unknown) {
                run.exportKind = kind;
            }
        }
    }
    // The loop leaves the last argument here, which must not be reported when all were accepted.
    result.badWord.clear();
    return result;
}

int glypherMain(const std::vector<std::string>& args, EditorEntry editor) {
    const platform::EntryWord entry = platform::entryWord(args);
    // Answered before the banner and the break handler, so the version line is the whole output.
    if (entry == platform::EntryWord::Version) {
        platform::out(platform::versionLine("glypher", "2.80"));
        return kExitOk;
    }
    platform::installBreakHandler();
    platform::out(kBanner);
    platform::out(kLineEnd);
    if (entry == platform::EntryWord::Help) {
        platform::out(kUsage);
        platform::flush();
        return kExitOk;
    }

    // The memory check of the start: room for the two 32000-byte work
    // buffers of the glyph tables (the readers and writers take theirs as
    // they go).
    std::unique_ptr<std::uint8_t[]> readBuffer(new (std::nothrow)
                                                   std::uint8_t[font::kGlyphTableBufferSize]);
    std::unique_ptr<std::uint8_t[]> writeBuffer(new (std::nothrow)
                                                    std::uint8_t[font::kGlyphTableBufferSize]);
    // The nothrow form of new gives null instead of throwing, so a shortage can be reported as a
    // message.
    if (!readBuffer || !writeBuffer) {
        platform::err(std::string(kNoMemory) + std::string(kLineEnd));
        return endWith(kPressKey, kExitFailed);
    }
    readBuffer.reset();
    writeBuffer.reset();

    auto run = std::make_unique<GlypherRun>();
    ArgsResult parsed = processArguments(args, *run);
    if (parsed.outcome == ArgsOutcome::Usage) {
        // Flushing first puts the banner ahead of the error text when both streams go to the same
        // place.
        platform::flush();
        platform::err("Invalid argument: " + parsed.badWord + std::string(kLineEnd));
        platform::err(kUsage);
        return kExitUsage;
    }
    if (parsed.outcome == ArgsOutcome::Failed) {
        return endWith(fontMessage(parsed.status, true), kExitFailed);
    }

    // With no import file the run goes on with the font it was created with.
    if (!run->importName.empty()) {
        font::FontStatus st = importFont(*run);
        // Tested before ok(), since an interrupted import is not ok either and would otherwise
        // print a failure message.
        if (st.error == font::FontError::Interrupted) {
            return platform::kBreakExitCode;
        }
        if (!st.ok()) {
            return endWith(fontMessage(st, true), kExitFailed);
        }
    }
    // Catches a break that the import did not report, before any picture, editor or export begins.
    if (platform::breakRequested()) {
        return platform::kBreakExitCode;
    }

    // Placed ahead of the export, so an export name given beside +S writes no font.
    if (!run->specimenName.empty()) {
        return writeSpecimen(*run);
    }
    if (run->exportName.empty()) {
        run->conversion = false;
        platform::flush();
        return editor(*run);
    }

    if (!font::isKnownKind(run->exportKind)) {
        run->exportKind = run->importKind;
    }
    // After the fallback above this can fail only when the import kind is unknown too, so this
    // message wins over the format error below.
    if (!font::isKnownKind(run->exportKind)) {
        return endWith(kNoExportKind, kExitFailed);
    }
    // A conversion writes only a font it has read: an import file of no
    // known kind would give the empty font, and that would wipe the target.
    if (!font::isKnownKind(run->importKind)) {
        return endWith(
            fontMessage(font::FontStatus::fail(font::FontError::BadFormat, run->importName), true),
            kExitFailed);
    }
    font::FontStatus st = exportFont(*run);
    if (st.error == font::FontError::Interrupted) {
        return platform::kBreakExitCode;  // the target as it was, no work file left
    }
    if (!st.ok()) {
        return endWith(fontMessage(st, true), kExitFailed);
    }
    // The name is read after the export, which may have completed it: "out" is reported as
    // OUT.FNT.
    return endWith(upperLatin(run->exportName) + std::string(kIsWritten), kExitOk);
}

}  // namespace pcad::glypher
