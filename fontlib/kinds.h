// Font kinds: the six kinds of storage a stroke font is imported from and
// exported to, their import and export settings with defaults, the option
// keys that change them, and the recognition of an import file's kind.
//
// Nothing here prints: every failure comes back as a FontStatus, and each
// program turns it into its own text in its own language.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pcad::font {

enum class FontKind : std::uint8_t {
    Pcad4Exe = 0,     // font table inside a P-CAD 4.5 executable
    Pcad8Exe = 1,     // font table inside a P-CAD 8.x executable
    Pcad8Fnt = 2,     // P-CAD 8.x font source text
    GlypherFnt = 3,   // the program's own binary font file
    StrokyGbr = 4,    // one Gerber file per character
    PcgerberFnt = 5,  // PCGERBER's binary font file
    Unknown = 255,
};

constexpr int kKindCount = 6;

constexpr bool isKnownKind(FontKind k) {
    return static_cast<std::uint8_t>(k) < kKindCount;
}
constexpr std::size_t kindIndex(FontKind k) {
    return static_cast<std::size_t>(k);
}
constexpr FontKind kindFromIndex(int i) {
    return static_cast<FontKind>(i);
}

// "PCAD4-EXE", ... ("" for an unknown kind).
std::string_view menuLabel(FontKind kind);
// "PCAD 4.5 (EXE)", ... as the usage text lists them.
std::string_view usageLabel(FontKind kind);
// ".EXE", ".FNT", ".GBR" ("" for an unknown kind).
std::string_view kindExtension(FontKind kind);

// The settings that steer one reader or writer.
struct KindSettings {
    bool offsetSet = false;
    bool firstSet = false;
    bool lastSet = false;
    bool widthSet = false;
    bool heightSet = false;
    std::int32_t offset = 0;  // byte position of the font table in the file
    bool wideIndex = false;   // index entries of 4 bytes
    std::uint8_t first = 0;   // first character code of the table
    std::uint8_t last = 0;    // last character code
    std::uint8_t width = 0;   // grid width of the stored font
    std::uint8_t height = 0;  // grid height of the stored font

    friend bool operator==(const KindSettings&, const KindSettings&) = default;
};

// The defaults of a kind (the same for import and export). These are also the
// values an import record of kind 0 or 1 is reset to when its font is found in
// a known executable.
KindSettings defaultSettings(FontKind kind);

enum class Direction : std::uint8_t { Import, Export };

// The twelve records of a run: one per kind for import, one for export.
struct FontSettings {
    std::array<KindSettings, kKindCount> importSettings;
    std::array<KindSettings, kKindCount> exportSettings;

    FontSettings();
    KindSettings& of(Direction d, FontKind k) {
        return d == Direction::Import ? importSettings[kindIndex(k)] : exportSettings[kindIndex(k)];
    }
    const KindSettings& of(Direction d, FontKind k) const {
        return d == Direction::Import ? importSettings[kindIndex(k)] : exportSettings[kindIndex(k)];
    }
    KindSettings& importOf(FontKind k) { return importSettings[kindIndex(k)]; }
    KindSettings& exportOf(FontKind k) { return exportSettings[kindIndex(k)]; }
    const KindSettings& importOf(FontKind k) const { return importSettings[kindIndex(k)]; }
    const KindSettings& exportOf(FontKind k) const { return exportSettings[kindIndex(k)]; }
};

// A font just read gives the export settings of `kind` its cell size where
// the user has not set the width or the height.
void takeCellSizeForExport(FontSettings& settings, FontKind kind, std::uint8_t cellWidth,
                           std::uint8_t cellHeight);

// Whether the user may set a value for a kind in a direction. Keys: 'O'
// offset, 'B' first, 'E' last, 'W' width, 'H' height.
bool keyAllowed(FontKind kind, Direction direction, char key);

// Applies one option key, the text after its leading "-" or "+": a key letter
// and a signed 32-bit decimal number ("B32", "O1048552"). A key that is not
// allowed for the kind in that direction is ignored. False when the text is
// malformed (too short, not a number, not one of O B E W H): the caller shows
// its usage text.
bool applyOptionKey(std::string_view text, Direction direction, FontKind kind,
                    FontSettings& settings);

// Splits a trailing ",k" kind off a file argument: the one character after the
// first comma is the kind, the comma and everything after it leave the name.
// Without a comma the kind is Unknown. False for a comma at the very end, a
// character that is not a digit or a digit above 5.
bool splitKind(std::string& name, FontKind& kind);

// Appends the kind's default extension when the name is not empty and its
// last component holds no ".". The name keeps its spelling for the file
// system; it is shown upper-cased.
std::string defaultExtension(std::string_view name, FontKind kind);

// How an operation on a font file ended. Each program maps these to its own
// messages; `file` is the name the message speaks of.
enum class FontError : std::uint8_t {
    None,
    CannotRead,         // a file could not be opened, searched or read
    CannotWrite,        // a file could not be created, written or closed
    NoMemory,           // an allocation failed, or a rebuilt table passed the buffer
    BadFormat,          // the file's content is not a font of the kind
    TableNotFound,      // an executable whose table position is not known (import)
    UnknownExecutable,  // recognition: an executable that is in no table
    TooLarge,           // an encoded table passes the allowed size
    NoCapitalA,         // PCGERBER export: glyph 65 holds no point above y = 0
    PositionUnknown,    // export into an existing file whose table position is not known
    Interrupted,        // Ctrl-C during a long read or write; nothing was changed
};

struct FontStatus {
    FontError error = FontError::None;
    std::string file;  // the file concerned, as spelled

    bool ok() const { return error == FontError::None; }
    static FontStatus success() { return {}; }
    static FontStatus fail(FontError e, std::string_view f = {}) {
        return FontStatus{e, std::string(f)};
    }
};

// What the first bytes of a file say about its kind. `executable` is set for
// a file that starts with "MZ" (its kind then comes from the executable
// tables); otherwise `kind` is the kind the bytes show, or Unknown.
struct HeaderClass {
    bool executable = false;
    FontKind kind = FontKind::Unknown;
};

constexpr std::size_t kRecognitionBytes = 320;

// Classifies the first bytes of a file. Bytes the file does not supply count
// as FFh (a shorter span is padded so).
HeaderClass classifyHeader(std::span<const std::uint8_t> head);

// Automatic recognition of an import file named without a kind. Completes the
// name (NAME.EXE, NAME.FNT, then the numbered Gerber set NAME0.GBR ...
// NAME255.GBR; for NAME.GBR the numbered set only), reads the first bytes and
// decides the kind. For a Gerber set the name becomes the set's name with its
// extension (NAME.GBR), so that the kind-4 reader finds NAME0.GBR, NAME1.GBR,
// ... . A known executable resets the import settings of its kind. Unknown is
// a valid answer (status ok); failures are CannotRead and UnknownExecutable.
FontStatus recognizeKind(std::string& name, FontKind& kind, FontSettings& settings);

}  // namespace pcad::font
