/*
 * Keeps the program's settings as one fixed-size byte block and gives typed access to it, so
 * reading or writing the configuration file is a plain copy of the bytes. The accessors decode and
 * encode fields at fixed offsets, and the slot functions move whole font slots within the block or
 * rescale their sizes. readConfiguration finds the file, fills the block and repairs bad values;
 * writeConfiguration saves the block under the name the reader settled on. Both report failures
 * through the sink and return false, and both clear the settingsChanged flag on success.
 */
#include "retrace/settings.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/cp866.h"
#include "common/pascal_text.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/places.h"

namespace pcad::retrace {

namespace {

// Fifteen bytes, one for each of the colours 1 to 15, at offsets 256 to 270.
constexpr std::size_t kColourTable = 256;
constexpr std::size_t kApertureName = 275;
// Both field sizes include the length byte of the Pascal string. In a slot the name takes bytes 0
// to 34, so the kind follows at 35.
constexpr std::size_t kApertureNameField = 65;
constexpr std::size_t kNameField = 35;

// Slots count from 1, so slot 1 starts exactly at kSlotOffset. There is no range check here:
// callers test validIndex first or loop from 1 to kSlotCount.
std::uint8_t* slotBytes(SettingsBlock& b, int index) {
    return b.bytes.data() + kSlotOffset + kSlotSize * static_cast<std::size_t>(index - 1);
}
const std::uint8_t* slotBytes(const SettingsBlock& b, int index) {
    return b.bytes.data() + kSlotOffset + kSlotSize * static_cast<std::size_t>(index - 1);
}

// Numbers are stored low byte first, whatever the byte order of the machine: 0x2C 0x01 reads as
// 300.
std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
std::int32_t get32(const std::uint8_t* p) {
    // Assembled as unsigned, because shifting a large top byte by 24 could overflow a signed int;
    // the sign comes back with the final cast.
    std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                      (static_cast<std::uint32_t>(p[2]) << 16) |
                      (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}
void put32(std::uint8_t* p, std::int32_t s) {
    std::uint32_t v = static_cast<std::uint32_t>(s);
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// 50 mm in the font unit of the block, as a new slot gets it.
long double fiftyMillimetres(char fontUnit) {
    // Inch units are thousandths: 50 / 0.0254 = 1968.5, rounded to 1969. A Russian unit is 0.025
    // mm, which gives 2000.
    switch (fontUnit) {
        case kUnitInch:
            return 1969;
        case kUnitRussian:
            return 2000;
        default:
            return 50;
    }
}

// A new slot that keeps the kind and character codes of `old`.
FontSlot freshSlot(const FontSlot& old, char fontUnit) {
    // The name, offset and remaining fields keep the defaults of FontSlot; the upper size limit is
    // the one value computed here.
    FontSlot s;
    s.kind = old.kind;
    s.firstChar = old.firstChar;
    s.lastChar = old.lastChar;
    s.largest = Real48::fromLongDouble(fiftyMillimetres(fontUnit));
    return s;
}

bool validIndex(int index) {
    return index >= 1 && index <= kSlotCount;
}

}  // namespace

SettingsBlock SettingsBlock::defaults() {
    SettingsBlock b;
    // An identity table: byte 65 holds 65, and so on through the first 256 bytes.
    for (int c = 0; c < 256; ++c) {
        b.bytes[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
    }
    for (int c = 1; c <= 15; ++c) {
        b.bytes[kColourTable + static_cast<std::size_t>(c - 1)] = static_cast<std::uint8_t>(c);
    }
    b.bytes[271] = 0;
    b.setPltUnit(kUnitRussian);
    b.setApertureUnit(kUnitRussian);
    b.setFontUnit(kUnitMetric);
    FontSlot s;
    // 50 means 50 mm because the font unit was set to metric just above. Changing that default
    // means changing this number too.
    s.largest = Real48::fromLongDouble(50);
    for (int i = 1; i <= kSlotCount; ++i) {
        b.setSlot(i, s);
    }
    return b;
}

std::uint8_t SettingsBlock::colourMap(std::uint8_t colour) const {
    // Colours without a table entry, 0 included, map to themselves. Colour 3 is read from byte 256
    // + 3 - 1 = 258.
    if (colour < 1 || colour > 15) {
        return colour;
    }
    return bytes[kColourTable + colour - 1];
}

void SettingsBlock::setColourMap(std::uint8_t colour, std::uint8_t to) {
    if (colour >= 1 && colour <= 15) {
        bytes[kColourTable + colour - 1] = to;
    }
}

std::string SettingsBlock::apertureFileName() const {
    return readPascalText(bytes.data() + kApertureName, kApertureNameField);
}

void SettingsBlock::setApertureFileName(std::string_view name) {
    writePascalText(bytes.data() + kApertureName, kApertureNameField, name);
}

// The offsets here and in setSlot describe the same file layout and must change together. An index
// out of range yields a default slot.
FontSlot SettingsBlock::slot(int index) const {
    FontSlot s;
    if (!validIndex(index)) {
        return s;
    }
    const std::uint8_t* p = slotBytes(*this, index);
    s.name = readPascalText(p, kNameField);
    s.kind = p[35];
    s.offset = get32(p + 36);
    s.firstChar = get16(p + 40);
    s.lastChar = get16(p + 42);
    s.smallest = Real48::fromBytes(p + 44);
    s.largest = Real48::fromBytes(p + 50);
    s.thickness = p[56];
    s.width = p[57];
    s.height = p[58];
    s.indent = p[59];
    return s;
}

void SettingsBlock::setSlot(int index, const FontSlot& s) {
    if (!validIndex(index)) {
        return;
    }
    std::uint8_t* p = slotBytes(*this, index);
    writePascalText(p, kNameField, s.name);
    p[35] = s.kind;
    put32(p + 36, s.offset);
    put16(p + 40, s.firstChar);
    put16(p + 42, s.lastChar);
    // The sizes are copied as their six raw bytes, so storing a slot does not round them again.
    std::memcpy(p + 44, s.smallest.bytes.data(), 6);
    std::memcpy(p + 50, s.largest.bytes.data(), 6);
    p[56] = s.thickness;
    p[57] = s.width;
    p[58] = s.height;
    p[59] = s.indent;
}

bool SettingsBlock::anySlotNamed() const {
    for (int i = 1; i <= kSlotCount; ++i) {
        // The first byte is the length of the Pascal string, so a non-zero value means a name is
        // present without decoding it.
        if (slotBytes(*this, i)[0] != 0) {
            return true;
        }
    }
    return false;
}

// Opens a fresh slot at `index` by moving that slot and the later ones up by one; the last slot
// drops out. The new slot takes its kind and character codes from the one it displaces.
void insertSlot(SettingsBlock& block, int index) {
    if (!validIndex(index)) {
        return;
    }
    FontSlot old = block.slot(index);
    // Runs from the end downwards so that a slot is copied before its place is overwritten.
    for (int i = kSlotCount; i > index; --i) {
        std::memcpy(slotBytes(block, i), slotBytes(block, i - 1), kSlotSize);
    }
    block.setSlot(index, freshSlot(old, block.fontUnit()));
}

void deleteSlot(SettingsBlock& block, int index) {
    if (!validIndex(index)) {
        return;
    }
    // Runs upwards for the same reason as the opposite order in insertSlot. Afterwards the last
    // two slots are equal, and the final one is reset, keeping its kind and character codes.
    for (int i = index; i < kSlotCount; ++i) {
        std::memcpy(slotBytes(block, i), slotBytes(block, i + 1), kSlotSize);
    }
    block.setSlot(kSlotCount, freshSlot(block.slot(kSlotCount), block.fontUnit()));
}

// Returns the number by which a size in unit `from` is multiplied to express it in unit `to`.
// Russian to metric gives 0.0254 * 0.98425 = 0.025, so 2000 becomes 50.
long double fontUnitFactor(char from, char to) {
    if (from == to) {
        return 1.0L;
    }
    // Russian units are first treated as inch units; the corrections at the end, 0.025/0.0254 and
    // 0.0254/0.025, account for the difference.
    char a = from == kUnitRussian ? kUnitInch : from;
    char b = to == kUnitRussian ? kUnitInch : to;
    long double f = 1.0L;
    if (a == kUnitInch && b == kUnitMetric) {
        f = 0.0254L;
    } else if (a == kUnitMetric && b == kUnitInch) {
        f = 39.37007874L;
    }
    if (from == kUnitRussian) {
        f *= 0.9842519685L;
    }
    if (to == kUnitRussian) {
        f *= 1.016L;
    }
    return f;
}

// Rescales the size limits of the slots but leaves the block's font unit letter alone, so the
// caller has to set that as well. Calling it twice scales twice.
void convertSlotSizes(SettingsBlock& block, char from, char to) {
    const long double f = fontUnitFactor(from, to);
    for (int i = 1; i <= kSlotCount; ++i) {
        FontSlot s = block.slot(i);
        s.smallest = Real48::fromLongDouble(s.smallest.toLongDouble() * f);
        s.largest = Real48::fromLongDouble(s.largest.toLongDouble() * f);
        block.setSlot(i, s);
    }
}

// Replaces values that a file may hold but the program cannot use. The unit letters fall back to
// the same choices as in defaults().
void repairSettings(SettingsBlock& block) {
    if (block.windowFirst() > kMaxWindowFirst) {
        block.setWindowFirst(0);
    }
    if (!isUnitLetter(block.apertureUnit())) {
        block.setApertureUnit(kUnitRussian);
    }
    if (!isUnitLetter(block.fontUnit())) {
        block.setFontUnit(kUnitMetric);
    }
}

bool readConfiguration(RetraceRun& run, const MessageSink& sink) {
    if (run.configName.empty()) {
        return true;
    }
    // Taken before the search can replace configName with a full path, so messages keep the name
    // that was asked for.
    const std::string shown = platform::shownName(run.configName);
    auto readError = [&] {
        sink(MessageKind::Error, std::string("Не могу прочитать "_cp866) + shown + "!");
        return false;
    };
    platform::FileInfo info = platform::lookupFile(run.configName);
    if (info.status == platform::LookupStatus::Error) {
        return readError();
    }
    // A name with a directory part is looked up in that one place; a bare name that is not found
    // is also tried in the fallback places, in order.
    if (info.status == platform::LookupStatus::NotFound &&
        platform::directoryPart(run.configName).empty()) {
        // The user's settings folder, then the program's own directory (a
        // portable copy keeps its file beside it).
        std::vector<std::string> places;
        if (const std::string home = platform::configHome(); !home.empty()) {
            places.push_back(platform::programPath(home) + run.configName);
        }
        if (!run.programDirectory.empty()) {
            places.push_back(platform::joinPath(run.programDirectory, run.configName));
        }
        for (const std::string& there : places) {
            platform::FileInfo other = platform::lookupFile(there);
            // The search stops at the first place that answers anything but "not found", even an
            // error, which then fails below. Storing the path in configName makes a later
            // writeConfiguration save to the same file.
            if (other.status != platform::LookupStatus::NotFound) {
                run.configName = there;
                info = other;
                break;
            }
        }
    }
    if (info.status == platform::LookupStatus::NotFound) {
        // The default configuration is optional: without it the run goes on with the settings it
        // already has. Another missing name is an error.
        if (shown == "RETRACE.CFG") {
            return true;
        }
        return readError();
    }
    platform::File f;
    // The status is tested again because a lookup in the fallback places may have replaced it.
    if (info.status == platform::LookupStatus::Error || info.isDirectory ||
        !f.openRead(run.configName)) {
        return readError();
    }
    // Reading goes into a separate buffer so that a failure halfway leaves the current settings
    // untouched.
    std::array<std::uint8_t, kSettingsSize> buf{};
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so the loop goes on until the block is full or
    // the file ends. Bytes beyond kSettingsSize are not read.
    while (got < kSettingsSize) {
        long n = f.read(buf.data() + got, kSettingsSize - got);
        if (n < 0) {
            return readError();
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    f.close(false);
    if (got < kSettingsSize && run.configName != "RETRACE.CFG") {
        return readError();
    }
    // Copies just the bytes that were read. Where a short file is accepted, the rest of the block
    // keeps its earlier values: 300 bytes would replace offsets 0 to 299.
    std::copy(buf.begin(), buf.begin() + static_cast<long>(got), run.settings.bytes.begin());
    repairSettings(run.settings);
    run.settingsChanged = false;
    return true;
}

bool writeConfiguration(RetraceRun& run, const MessageSink& sink) {
    std::string_view data(reinterpret_cast<const char*>(run.settings.bytes.data()), kSettingsSize);
    // An empty name counts as a failed write. The changed flag is cleared after a successful write
    // alone, so unsaved settings stay marked.
    if (run.configName.empty() || !platform::writeFileAtomically(run.configName, data)) {
        sink(MessageKind::Error,
             std::string("Не могу записать "_cp866) + platform::shownName(run.configName) + "!");
        return false;
    }
    run.settingsChanged = false;
    return true;
}

}  // namespace pcad::retrace
