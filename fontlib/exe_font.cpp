/*
 * Finds, reads and rewrites the font table inside a known executable, whose position comes from
 * the file's name and exact size or from an offset in the settings. Reading goes from
 * locateExeFont through readFontBytes to decodeExeTable; writing locates first, encodes the whole
 * table in memory and changes the file last. The search has a side effect: a match resets the
 * import settings of its kind, so the import path reads them for decoding after it.
 */
#include "fontlib/exe_font.h"

#include <vector>

#include "common/cp866.h"
#include "fontlib/font_files.h"
#include "fontlib/glyph_table.h"
#include "platform/files.h"
#include "platform/names.h"

namespace pcad::font {

// Row 0 serves Pcad4Exe, rows 1 and 2 Pcad8Exe. Names are in capitals because they are compared
// with the upper-cased file name. PCPHOTO and PCPLOTS share size and position in rows 1 and 2, so
// size alone does not tell the program.
const std::array<std::array<ExeEntry, 5>, 3> kExeTables = {{
    {{
        {"PCCAPS.EXE", 386352, 374568},
        {"PCCARDS.EXE", 438112, 426634},
        {"PCPHOTO.EXE", 275152, 248264},
        {"PCPLOTS.EXE", 294672, 246408},
        {"PCPRINT.EXE", 266352, 201396},
    }},
    {{
        {"PCCAPS.EXE", 1067796, 1001564},
        {"PCCARDS.EXE", 1569700, 1479160},
        {"PCPHOTO.EXE", 480546, 468368},
        {"PCPLOTS.EXE", 480546, 468368},
        {"PCPRINT.EXE", 479698, 467520},
    }},
    {{
        {"PCCAPS.EXE", 1116116, 1048552},
        {"PCCARDS.EXE", 1625556, 1533984},
        {"PCPHOTO.EXE", 481314, 469136},
        {"PCPLOTS.EXE", 481314, 469136},
        {"PCPRINT.EXE", 480466, 468288},
    }},
}};

const std::array<ExeEntry, 2> kWinplotEntries = {{
    {"WINPLOT.EXE", 258048, 222306},
    {"WINPLOT.EXE", 306688, 267436},
}};

namespace {

constexpr std::string_view kWinplotName = "WINPLOT.EXE";

bool isWinplot(std::string_view name) {
    return platform::shownName(name) == kWinplotName;
}

FontKind kindOfTable(int table) {
    return table == 0 ? FontKind::Pcad4Exe : FontKind::Pcad8Exe;
}

}  // namespace

ExeLocation locateExeFont(std::string_view name, int table, bool mustExist,
                          FontSettings& settings) {
    ExeLocation result;
    if (table < 0 || table > 2) {
        return result;
    }
    // -1 equals no listed size, so a missing file that need not exist runs through the search and
    // ends as kExeNotFound.
    std::int64_t size = -1;
    bool exists = false;
    FontStatus st = fontFileExists(name, exists);
    if (!st.ok()) {
        result.position = kExeError;
        result.status = st;
        return result;
    }
    // With mustExist the lookup runs for a missing file too, and its failure becomes CannotRead.
    if (exists || mustExist) {
        platform::FileInfo info = platform::lookupFile(name);
        if (info.status != platform::LookupStatus::Found) {
            result.position = kExeError;
            result.status = FontStatus::fail(FontError::CannotRead, name);
            return result;
        }
        size = static_cast<std::int64_t>(info.size);
    }

    if (table == 0 && isWinplot(name)) {
        for (const ExeEntry& e : kWinplotEntries) {
            if (size == e.size) {
                settings.importOf(FontKind::Pcad4Exe) = defaultSettings(FontKind::Pcad4Exe);
                // Must follow the reset, which would otherwise put the kind's default back.
                settings.importOf(FontKind::Pcad4Exe).last = kWinplotLast;
                result.position = e.position;
                return result;
            }
        }
    }

    const std::string fileExt = upperLatin(platform::extensionOf(name));
    const std::string fileBase =
        upperLatin(platform::withoutExtension(platform::lastComponent(name)));
    // Size is compared first, then extension and base name. The base need only contain the listed
    // name: OLDPCCAPS.BIN with 386352 bytes matches PCCAPS.EXE in table 0 and gives 374568.
    for (const ExeEntry& e : kExeTables[static_cast<std::size_t>(table)]) {
        if (size != e.size) {
            continue;
        }
        std::string_view entryExt = platform::extensionOf(e.name);
        std::string_view entryBase = platform::withoutExtension(e.name);
        if (fileExt != entryExt && fileExt != ".BIN") {
            continue;
        }
        if (fileBase.find(entryBase) == std::string::npos) {
            continue;
        }
        FontKind kind = kindOfTable(table);
        settings.importOf(kind) = defaultSettings(kind);
        result.position = e.position;
        return result;
    }
    return result;
}

FontStatus decodeExeTable(StrokeFont& font, FontKind kind, std::span<const std::uint8_t> bytes,
                          std::string_view name, const KindSettings& importSettings) {
    // Turned down before decoding, so the font is still untouched.
    if (importSettings.width == 0 || importSettings.height == 0) {
        return FontStatus::fail(FontError::BadFormat, name);
    }
    DecodeSettings d;
    d.first = importSettings.first;
    d.last = importSettings.last;
    d.entryWidth = kind == FontKind::Pcad4Exe ? 2 : 4;
    TableStatus ts = decodeGlyphTable(font, bytes, d);
    // OutOfMemory does not return here: cell size, borders, name and metrics are still set, and
    // the failure is reported at the end.
    if (ts == TableStatus::BadFormat || ts == TableStatus::TooLarge) {
        return FontStatus::fail(FontError::BadFormat, name);
    }
    font.cellWidth = importSettings.width;
    font.cellHeight = importSettings.height;
    font.centered = false;
    setFullCellBorders(font);
    normalizeBlankBorders(font);
    setFontFileName(font, name);
    computeCapMetrics(font, kExeDefaultBaseline);
    if (ts == TableStatus::OutOfMemory) {
        return FontStatus::fail(FontError::NoMemory, name);
    }
    return FontStatus::success();
}

FontStatus readExeFont(StrokeFont& font, FontKind kind, std::string_view name,
                       FontSettings& settings) {
    if (kind != FontKind::Pcad4Exe && kind != FontKind::Pcad8Exe) {
        return FontStatus::fail(FontError::BadFormat, name);
    }
    std::int64_t position;
    // A set offset skips the search and with it the name and size checks and the reset, so the
    // import range and grid stay as they were given.
    if (settings.importOf(kind).offsetSet) {
        position = settings.importOf(kind).offset;
    } else {
        ExeLocation loc = locateExeFont(name, kind == FontKind::Pcad4Exe ? 0 : 1, true, settings);
        // A PCCAPS.EXE of 1116116 bytes misses in table 1 and is found in table 2 at 1048552. An
        // error is kept and not tried again.
        if (kind == FontKind::Pcad8Exe && loc.position == kExeNotFound) {
            loc = locateExeFont(name, 2, true, settings);
        }
        if (loc.position == kExeError) {
            return loc.status;
        }
        if (loc.position == kExeNotFound) {
            return FontStatus::fail(FontError::TableNotFound, name);
        }
        position = loc.position;
    }
    if (position < 0) {
        position = 0;
    }
    std::vector<std::uint8_t> bytes;
    // Nothing here knows the table's length beforehand, so a whole buffer is asked for and bytes
    // after the table may come along.
    FontStatus st = readFontBytes(name, position, kGlyphTableBufferSize, bytes);
    if (!st.ok()) {
        return st;
    }
    return decodeExeTable(font, kind, bytes, name, settings.importOf(kind));
}

FontStatus writeExeFont(StrokeFont& font, FontKind kind, std::string_view name,
                        FontSettings& settings, bool packing) {
    if (kind != FontKind::Pcad4Exe && kind != FontKind::Pcad8Exe) {
        return FontStatus::fail(FontError::CannotWrite, name);
    }
    // Before the executable is searched: a pipe is never read here.
    if (FontStatus st = refuseUnlessPlainFile(name); !st.ok()) {
        return st;
    }
    // Held by reference: a last character filled in further down stays in the caller's settings.
    KindSettings& ex = settings.exportOf(kind);
    std::int64_t position;
    bool positionKnown = true;
    if (ex.offsetSet) {
        position = ex.offset;
    } else {
        // mustExist is false, since a missing file is a valid target and is created further down.
        ExeLocation loc = locateExeFont(name, kind == FontKind::Pcad4Exe ? 0 : 1, false, settings);
        if (kind == FontKind::Pcad8Exe && loc.position == kExeNotFound) {
            loc = locateExeFont(name, 2, false, settings);
        }
        if (loc.position == kExeError) {
            return loc.status;
        }
        positionKnown = loc.position != kExeNotFound;
        position = loc.position;
    }

    std::size_t limit = kPcad8TableLimit;
    if (kind == FontKind::Pcad4Exe) {
        const bool winplot = isWinplot(name);
        if (!ex.lastSet) {
            ex.last = winplot ? kWinplotLast : defaultSettings(FontKind::Pcad4Exe).last;
        }
        limit = winplot ? kWinplotTableLimit : kPcad4TableLimit;
    }
    // Also turns kExeNotFound into 0, the start of a new file; positionKnown keeps the difference
    // for an existing one.
    if (position < 0) {
        position = 0;
    }

    EncodeSettings e = encodeSettingsOf(ex, packing);
    e.wideIndex = ex.wideIndex;
    std::vector<std::uint8_t> table;
    TableStatus ts = encodeGlyphTable(font, e, table);
    if (ts != TableStatus::Ok) {
        return fontStatusOf(ts, name);
    }
    // The limit applies to the default range at the default place; any of these keys lifts it,
    // while failures of encodeGlyphTable itself still count. For P-CAD 4.5 exactly 1764 bytes pass
    // and 1765 do not.
    const bool checked =
        !ex.offsetSet && !ex.firstSet && !ex.lastSet && !settings.importOf(kind).offsetSet;
    if (checked && table.size() > limit) {
        return FontStatus::fail(FontError::TooLarge, name);
    }

    // Asked here because the search, which also checks, is skipped when an offset is set.
    bool exists = false;
    FontStatus st = fontFileExists(name, exists);
    if (!st.ok()) {
        return st;
    }
    if (exists) {
        // Never replace an executable by the bare table: an existing file is
        // only patched where its table is known to lie.
        if (!positionKnown) {
            return FontStatus::fail(FontError::PositionUnknown, name);
        }
        st = patchFontFile(name, static_cast<std::uint64_t>(position), table);
    } else {
        st = writeNewFontFile(name, table, static_cast<std::uint64_t>(position));
    }
    if (!st.ok()) {
        return st;
    }
    // Reached only after a successful write, so a failed export leaves the flag as it was.
    font.modified = false;
    return FontStatus::success();
}

}  // namespace pcad::font
