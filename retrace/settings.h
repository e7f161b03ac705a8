// retrace's settings: the 940-byte block of RETRACE.CFG, its ten font slots,
// the run state around it, and reading and writing the configuration file.
//
// The block is kept in memory exactly as it stands in the file:
//     0    256  character table (entry c is the new code of character c)
//     256  15   colour table (entry c-1 is the new colour of colour c, 1..15)
//     271  1    first code shown in the character window, 0..241
//     272  1    PLT units 'I' or 'R'
//     273  1    aperture units 'I', 'R' or 'M' (micrometres)
//     274  1    font units 'I', 'R' or 'M' (millimetres)
//     275  65   aperture file name (length byte and up to 64 characters)
//     340  600  10 font slots of 60 bytes, slot 1 first
// A font slot:
//     0    35   font name (length byte and up to 34); empty: a free slot
//     35   1    font kind 0..5, 255 automatic
//     36   4    offset of the font in its file, int32 LE, -1 automatic
//     40   2    first character, uint16 LE, 256 automatic
//     42   2    last character, uint16 LE, 256 automatic
//     44   6    smallest text size, 6-byte real, font units
//     50   6    largest text size, 6-byte real, font units
//     56   4    thickness, width, height, indent, per cent
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/real48.h"

namespace pcad::retrace {

constexpr std::size_t kSettingsSize = 940;
constexpr std::size_t kSlotOffset = 340;
constexpr std::size_t kSlotSize = 60;
constexpr int kSlotCount = 10;
constexpr std::size_t kMaxFontName = 34;
constexpr std::size_t kMaxFileName = 64;  // plot, configuration and aperture names
constexpr int kMaxWindowFirst = 241;

// Units as the block stores them.
constexpr char kUnitInch = 'I';     // English mils
constexpr char kUnitRussian = 'R';  // Russian mils, 0.025 mm
constexpr char kUnitMetric = 'M';   // micrometres for apertures, millimetres for fonts
constexpr bool isUnitLetter(char c) {
    return c == kUnitInch || c == kUnitRussian || c == kUnitMetric;
}

constexpr std::uint8_t kKindAutomatic = 255;
constexpr std::int32_t kOffsetAutomatic = -1;
constexpr std::uint16_t kCharAutomatic = 256;

// One font slot, decoded from its 60 bytes.
struct FontSlot {
    std::string name;  // CP866, at most 34 characters; empty: free slot
    std::uint8_t kind = kKindAutomatic;
    std::int32_t offset = kOffsetAutomatic;
    std::uint16_t firstChar = kCharAutomatic;
    std::uint16_t lastChar = kCharAutomatic;
    Real48 smallest;              // font units
    Real48 largest;               // font units
    std::uint8_t thickness = 10;  // per cent of the text size
    std::uint8_t width = 70;
    std::uint8_t height = 80;
    std::uint8_t indent = 10;

    bool isFree() const { return name.empty(); }
};

struct SettingsBlock {
    std::array<std::uint8_t, kSettingsSize> bytes{};

    // Identity tables, window at 0, units R/R/M, no aperture file, every slot
    // free with sizes 0..50.
    static SettingsBlock defaults();

    std::uint8_t charMap(std::uint8_t c) const { return bytes[c]; }
    void setCharMap(std::uint8_t c, std::uint8_t to) { bytes[c] = to; }
    // colour 1..15; any other colour maps to itself.
    std::uint8_t colourMap(std::uint8_t colour) const;
    void setColourMap(std::uint8_t colour, std::uint8_t to);  // colour 1..15

    std::uint8_t windowFirst() const { return bytes[271]; }
    void setWindowFirst(std::uint8_t v) { bytes[271] = v; }

    char pltUnit() const { return static_cast<char>(bytes[272]); }
    void setPltUnit(char u) { bytes[272] = static_cast<std::uint8_t>(u); }
    char apertureUnit() const { return static_cast<char>(bytes[273]); }
    void setApertureUnit(char u) { bytes[273] = static_cast<std::uint8_t>(u); }
    char fontUnit() const { return static_cast<char>(bytes[274]); }
    void setFontUnit(char u) { bytes[274] = static_cast<std::uint8_t>(u); }

    std::string apertureFileName() const;
    void setApertureFileName(std::string_view name);  // cut to 64 characters

    // index 1..10
    FontSlot slot(int index) const;
    void setSlot(int index, const FontSlot& s);
    bool anySlotNamed() const;

    friend bool operator==(const SettingsBlock&, const SettingsBlock&) = default;
};

// Inserts a new slot at index 1..10: slots index..9 move one place down
// (slot 10 is lost). The new slot has an empty name, offset -1, sizes 0 and
// 50 mm in the block's font units (50, 1969 or 2000), 10/70/80/10 per cent,
// and keeps the kind and character codes that slot `index` held.
void insertSlot(SettingsBlock& block, int index);
// Deletes the slot at index 1..10: slots index+1..10 move one place up and
// slot 10 is reset as a new slot is (keeping its kind and character codes).
// At index 10 only slot 10 is reset.
void deleteSlot(SettingsBlock& block, int index);

// The font-unit factor f(from, to): multiply a size in `from` by it to get
// it in `to` (units 'I', 'R', 'M'; 'M' is the millimetre here).
long double fontUnitFactor(char from, char to);
// Multiplies the smallest and largest size of all ten slots by
// fontUnitFactor(from, to), storing them as 6-byte reals. The block's font
// unit itself is left to the caller.
void convertSlotSizes(SettingsBlock& block, char from, char to);

// The repairs after reading: window position above 241 becomes 0, an
// aperture unit other than I/R/M becomes R, a font unit other than I/R/M
// becomes M.
void repairSettings(SettingsBlock& block);

// How a message of the configuration operations, the pass and the text
// drawing reaches the user. Batch mode prints it on the console; the menus
// show it in a window.
enum class MessageKind {
    Progress,  // "Работа...": batch: on a terminal, followed by CR; menus: centred on line 24
    Notice,    // the final line of a pass: batch: stdout; menus: window in colour 7
    Error,  // a failure: batch: stderr; menus: window in colour 12 with "Нажмите [ЛЮБУЮ] клавишу "
    FontError,  // a font that could not be loaded: batch: screen cleared, banner, then the
                // text (which may be empty); menus: as Error (an empty text shows no window)
};
using MessageSink = std::function<void(MessageKind kind, std::string_view cp866Text)>;

// The state of one run of retrace outside the settings block.
struct RetraceRun {
    SettingsBlock settings = SettingsBlock::defaults();
    std::string plotName;                    // as spelled (CP866), ".PLT" added; empty: none
    std::string configName = "RETRACE.CFG";  // empty: no configuration (-C alone)
    std::string programDirectory;            // where a configuration without directory is looked
                                             // for next; "" disables that look-up
    bool reportVersion = false;              // -V
    bool reportUnits = false;                // -S
    int currentSlot = 1;                     // 1..10, where new slots are inserted
    bool batch = true;                       // cleared when the menus open
    bool settingsChanged = false;            // set by the menus, cleared by reading/writing
    char commandLineFontUnit = 0;            // the font unit -U named, 0 for none
    std::string previewName;                 // -P: the plot preview, as typed; empty: none
    bool correctionKeys = false;             // a key other than -P was given
};

// Reads the configuration named in run.configName into run.settings.
//  - empty name: nothing is read, true;
//  - a name without directory that does not exist is looked for in the
//    user's settings folder (platform/places.h), then in
//    run.programDirectory (and run.configName becomes the path found);
//  - a missing file whose name and extension are RETRACE.CFG: defaults stay,
//    nothing is reported, true;
//  - 940 bytes are read; fewer are a read error unless the name is exactly
//    RETRACE.CFG (then they replace the start of the block);
//  - the repairs; on success settingsChanged is cleared.
// Failures report "Не могу прочитать NAME.EXT!" through the sink and give
// false with run.settings unchanged.
bool readConfiguration(RetraceRun& run, const MessageSink& sink);

// Writes the 940 bytes to run.configName (through a temporary file and a
// rename). A failure reports "Не могу записать NAME.EXT!" and gives false;
// success clears settingsChanged.
bool writeConfiguration(RetraceRun& run, const MessageSink& sink);

}  // namespace pcad::retrace
