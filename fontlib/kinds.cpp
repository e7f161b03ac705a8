/*
 * Keeps one table row of labels, extension, default settings and permitted option keys per font
 * kind, and works out which kind a file is. Settings start as copies of the table's defaults;
 * option keys then change them where the table permits, and an import later fills in export sizes
 * that no key has set. Recognition first turns the given name into an existing file, then judges
 * its leading bytes, and searches executables further for a font. Table rows are found by kind
 * index, so their order must follow the numbering of FontKind.
 */
#include "fontlib/kinds.h"

#include <charconv>
#include <cstring>

#include "common/cp866.h"
#include "fontlib/exe_font.h"
#include "platform/files.h"
#include "platform/names.h"

namespace pcad::font {

namespace {

// The defaults serve import and export alike, while each direction has its own key list. With an
// empty list well-formed keys are accepted but change nothing.
struct KindInfo {
    std::string_view menu;
    std::string_view usage;
    std::string_view extension;
    KindSettings defaults;
    // Allowed keys, as letters of "OBEWH".
    std::string_view importKeys;
    std::string_view exportKeys;
};

// Offset and the "set" flags keep the initial values of KindSettings; only applyOptionKey raises
// those flags.
constexpr KindSettings makeDefaults(std::uint8_t first, std::uint8_t last, std::uint8_t width,
                                    std::uint8_t height, bool wide) {
    KindSettings s;
    s.first = first;
    s.last = last;
    s.width = width;
    s.height = height;
    s.wideIndex = wide;
    return s;
}

// Row 3 is GLYPHER, matching the suffix ",3" in a file name. splitKind accepts the digits 0 to 5
// for these six rows, so a new row needs a change there as well.
const std::array<KindInfo, kKindCount> kKinds = {{
    {"PCAD4-EXE", "PCAD 4.5 (EXE)", ".EXE", makeDefaults(32, 129, 6, 8, false), "OBE", "OBE"},
    {"PCAD8-EXE", "PCAD 8.x (EXE)", ".EXE", makeDefaults(32, 132, 6, 8, true), "OBE", "OBE"},
    {"PCAD8-FNT", "PCAD 8.x (FNT)", ".FNT", makeDefaults(1, 254, 8, 8, false), "", "BEWH"},
    {"GLYPHER-FNT", "GLYPHER  (FNT)", ".FNT", makeDefaults(0, 255, 18, 24, false), "O", "OBEWH"},
    {"STROKY-GBR", "STROKY   (GBR)", ".GBR", makeDefaults(0, 127, 128, 128, false), "BE", "BE"},
    {"PCGERBER-FNT", "PCGERBER (FNT)", ".FNT", makeDefaults(0, 127, 128, 128, false), "", ""},
}};

// Signed 32-bit decimal with an optional sign; the whole text must be used.
bool parseInt32(std::string_view text, std::int32_t& out) {
    if (text.empty()) {
        return false;
    }
    std::size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    // A sign without digits is not a number.
    if (i == text.size()) {
        return false;
    }
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
        // Checked after each digit, so v stays far below the 64-bit limit however long the text
        // is. The bound is one above INT32_MAX to let -2147483648 through; the same digits without
        // the minus are refused by the range check below.
        if (v > 2147483648LL) {
            return false;
        }
    }
    if (negative) {
        v = -v;
    }
    if (v > INT32_MAX || v < INT32_MIN) {
        return false;
    }
    out = static_cast<std::int32_t>(v);
    return true;
}

// A false result means either "no such file" or "lookup failed", and only searchFailed tells them
// apart. It is set but never cleared here, so the caller must start it at false. A directory does
// not count as a file.
bool fileExists(std::string_view name, bool& searchFailed) {
    platform::FileInfo info = platform::lookupFile(name);
    if (info.status == platform::LookupStatus::Error) {
        searchFailed = true;
        return false;
    }
    return info.status == platform::LookupStatus::Found && !info.isDirectory;
}

// The first existing file of the numbered set BASE0.EXT ... BASE255.EXT, or "".
std::string findNumberedFile(std::string_view base, std::string_view ext, bool& searchFailed,
                             std::string& failedName) {
    for (int k = 0; k <= 255; ++k) {
        std::string candidate = std::string(base) + std::to_string(k) + std::string(ext);
        bool failed = false;
        if (fileExists(candidate, failed)) {
            return candidate;
        }
        // The search stops at a failed lookup instead of going on to a higher number, which might
        // not be the first file of the set. The empty result is then explained by searchFailed.
        if (failed) {
            searchFailed = true;
            failedName = candidate;
            return {};
        }
    }
    return {};
}

}  // namespace

// This and the next three lookups test the kind before indexing, because an unknown kind has no
// row; they return an empty text or plain KindSettings instead.
std::string_view menuLabel(FontKind kind) {
    return isKnownKind(kind) ? kKinds[kindIndex(kind)].menu : std::string_view{};
}

std::string_view usageLabel(FontKind kind) {
    return isKnownKind(kind) ? kKinds[kindIndex(kind)].usage : std::string_view{};
}

std::string_view kindExtension(FontKind kind) {
    return isKnownKind(kind) ? kKinds[kindIndex(kind)].extension : std::string_view{};
}

KindSettings defaultSettings(FontKind kind) {
    return isKnownKind(kind) ? kKinds[kindIndex(kind)].defaults : KindSettings{};
}

FontSettings::FontSettings() {
    for (int i = 0; i < kKindCount; ++i) {
        importSettings[static_cast<std::size_t>(i)] = kKinds[static_cast<std::size_t>(i)].defaults;
        exportSettings[static_cast<std::size_t>(i)] = kKinds[static_cast<std::size_t>(i)].defaults;
    }
}

// The comparison is case-sensitive and the lists hold capitals, so the key must be in upper case
// already, as applyOptionKey makes it.
bool keyAllowed(FontKind kind, Direction direction, char key) {
    if (!isKnownKind(kind)) {
        return false;
    }
    const KindInfo& info = kKinds[kindIndex(kind)];
    std::string_view keys = direction == Direction::Import ? info.importKeys : info.exportKeys;
    return keys.find(key) != std::string_view::npos;
}

// False means malformed text: no number, a number outside 32 bits, or an unknown letter. A
// well-formed key that the kind does not permit returns true and changes nothing; "W6" for a
// GLYPHER import is such a case, as only O is listed there.
bool applyOptionKey(std::string_view text, Direction direction, FontKind kind,
                    FontSettings& settings) {
    if (text.size() < 2) {
        return false;
    }
    char key = upperLatin(text[0]);
    if (std::string_view("OBEWH").find(key) == std::string_view::npos) {
        return false;
    }
    std::int32_t value = 0;
    if (!parseInt32(text.substr(1), value)) {
        return false;
    }
    if (!keyAllowed(kind, direction, key)) {
        return true;
    }
    KindSettings& s = settings.of(direction, kind);
    // Every key but O keeps just the low byte: 321 becomes 65 and -1 becomes 255. The offset keeps
    // its full signed value.
    const auto low8 = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
    switch (key) {
        case 'O':
            s.offset = value;
            s.offsetSet = true;
            break;
        case 'B':
            s.first = low8;
            s.firstSet = true;
            break;
        case 'E':
            s.last = low8;
            s.lastSet = true;
            break;
        case 'W':
            s.width = low8;
            s.widthSet = true;
            break;
        case 'H':
            s.height = low8;
            s.heightSet = true;
            break;
        default:
            break;
    }
    return true;
}

// "A,3" leaves "A" in name and selects kind 3. Without a comma the name stays whole, the kind is
// Unknown and the result is still true. When the result is false, neither argument has been
// changed.
bool splitKind(std::string& name, FontKind& kind) {
    std::size_t comma = name.find(',');
    if (comma == std::string::npos) {
        kind = FontKind::Unknown;
        return true;
    }
    if (comma + 1 >= name.size()) {
        return false;
    }
    char c = name[comma + 1];
    if (c < '0' || c > '5') {
        return false;
    }
    kind = kindFromIndex(c - '0');
    name.erase(comma);
    return true;
}

// An empty name stays empty instead of becoming a bare extension, and an unknown kind adds
// nothing.
std::string defaultExtension(std::string_view name, FontKind kind) {
    std::string out(name);
    if (!out.empty() && !platform::hasExtension(out)) {
        out += kindExtension(kind);
    }
    return out;
}

// The tests run from the most specific to the loosest: two signatures, the zero bytes at 316 to
// 319, then a guess from the text. A file that matches an earlier test never reaches the later
// ones.
HeaderClass classifyHeader(std::span<const std::uint8_t> head) {
    std::array<std::uint8_t, kRecognitionBytes> b;
    // Bytes beyond a short head read as 0xFF. Zeros would make a file that ends before byte 316
    // pass the zero test below.
    b.fill(0xFF);
    if (!head.empty()) {
        std::memcpy(b.data(), head.data(), head.size() < b.size() ? head.size() : b.size());
    }

    HeaderClass result;
    if (b[0] == 'M' && b[1] == 'Z') {
        result.executable = true;
        return result;
    }
    if (b[0] == 'G' && b[1] == 'L') {
        result.kind = FontKind::GlypherFnt;
        return result;
    }
    if (b[316] == 0 && b[317] == 0 && b[318] == 0 && b[319] == 0) {
        result.kind = FontKind::PcgerberFnt;
        return result;
    }
    bool allFF = true;
    for (std::uint8_t c : b) {
        if (c != 0xFF) {
            allFF = false;
            break;
        }
    }
    if (allFF) {
        return result;
    }
    bool lineEnd = false;
    for (std::size_t i = 0; i < 256; ++i) {
        if (b[i] == 0x0D || b[i] == 0x0A) {
            lineEnd = true;
            break;
        }
    }
    // Without a line end in the first 256 bytes the content is not treated as text, and the kind
    // is left unset.
    if (!lineEnd) {
        return result;
    }
    // The first telling character among 21 bytes decides. In "X0Y0D02*" the characters X, 0, Y and
    // 0 are passed over and D selects the Gerber kind; a space or slash before it would have
    // selected PCAD 8. Control characters other than CR and LF end the guess.
    for (std::size_t i = 0; i <= 20; ++i) {
        std::uint8_t c = b[i];
        if (c < 0x20 && c != 0x0D && c != 0x0A) {
            return result;
        }
        if (c == ' ' || c == '/') {
            result.kind = FontKind::Pcad8Fnt;
            return result;
        }
        if (c == 'D' || c == 'M') {
            result.kind = FontKind::StrokyGbr;
            return result;
        }
    }
    result.kind = FontKind::Pcad8Fnt;
    return result;
}

// A name without extension is tried with .EXE, then .FNT, then as a numbered .GBR set. If nothing
// is found the name is opened as given. The caller's name is replaced by the file chosen, and
// success does not promise a known kind, since an undecided header is passed on too.
FontStatus recognizeKind(std::string& name, FontKind& kind, FontSettings& settings) {
    kind = FontKind::Unknown;
    const std::string given = name;
    std::string setName;  // the Gerber set's name, when the numbered set was searched
    bool searchFailed = false;
    std::string failedName;

    std::string ext = upperLatin(platform::extensionOf(name));
    if (!platform::hasExtension(name)) {
        for (std::string_view e : {std::string_view(".EXE"), std::string_view(".FNT")}) {
            std::string candidate = name + std::string(e);
            bool failed = false;
            if (fileExists(candidate, failed)) {
                name = candidate;
                break;
            }
            if (failed) {
                return FontStatus::fail(FontError::CannotRead, candidate);
            }
        }
        // Both candidates are longer than the given name, so an unchanged name proves that neither
        // file exists.
        if (name == given) {
            std::string found = findNumberedFile(name, ".GBR", searchFailed, failedName);
            if (searchFailed) {
                return FontStatus::fail(FontError::CannotRead, failedName);
            }
            if (!found.empty()) {
                setName = given + ".GBR";
                name = found;
            }
        }
    } else if (ext == ".GBR") {
        // The upper-case ext serves only for the comparison; the search keeps the spelling given,
        // which matters where file names are case-sensitive.
        std::string_view spelledExt = platform::extensionOf(given);
        std::string found = findNumberedFile(platform::withoutExtension(given), spelledExt,
                                             searchFailed, failedName);
        if (searchFailed) {
            return FontStatus::fail(FontError::CannotRead, failedName);
        }
        if (!found.empty()) {
            setName = given;
            name = found;
        }
    }

    platform::File file;
    if (!file.openRead(name)) {
        return FontStatus::fail(FontError::CannotRead, name);
    }
    std::array<std::uint8_t, kRecognitionBytes> head;
    long got = file.read(head.data(), head.size());
    file.close(false);
    if (got < 0) {
        return FontStatus::fail(FontError::CannotRead, name);
    }
    HeaderClass cls =
        classifyHeader(std::span<const std::uint8_t>(head.data(), static_cast<std::size_t>(got)));
    if (cls.executable) {
        // The result has three outcomes: kExeError ends recognition with its status, a position of
        // 0 or more is a find, and other negative values move on. Table 0 stands for PCAD 4,
        // tables 1 and 2 for PCAD 8.
        ExeLocation loc = locateExeFont(name, 0, true, settings);
        if (loc.position == kExeError) {
            return loc.status;
        }
        if (loc.position >= 0) {
            kind = FontKind::Pcad4Exe;
            return FontStatus::success();
        }
        for (int table = 1; table <= 2; ++table) {
            loc = locateExeFont(name, table, true, settings);
            if (loc.position == kExeError) {
                return loc.status;
            }
            if (loc.position >= 0) {
                kind = FontKind::Pcad8Exe;
                return FontStatus::success();
            }
        }
        return FontStatus::fail(FontError::UnknownExecutable, name);
    }
    kind = cls.kind;
    if (kind == FontKind::StrokyGbr) {
        // The reader starts from the set's base name, not from the numbered
        // file that was examined.
        name = setName.empty() ? given : setName;
    }
    return FontStatus::success();
}

// Sizes given by a key win: after W6 the width stays 6 and only the height follows the font. The
// flags are not raised here, so the next import can replace the values again.
void takeCellSizeForExport(FontSettings& settings, FontKind kind, std::uint8_t cellWidth,
                           std::uint8_t cellHeight) {
    KindSettings& ex = settings.exportOf(kind);
    if (!ex.widthSet) {
        ex.width = cellWidth;
    }
    if (!ex.heightSet) {
        ex.height = cellHeight;
    }
}

}  // namespace pcad::font
