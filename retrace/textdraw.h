// Redrawing the texts of a plot file with stroke fonts: the aperture list,
// the unit factors, the choice of a font slot by text size, and the line
// segments of one text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "retrace/settings.h"

namespace pcad::retrace {

constexpr int kApertureEntries = 247;

// Sizes of apertures 1..247 (index 0 unused); unfilled entries are 0. As
// read they are in aperture units, after prepareApertures in plot units.
struct ApertureSizes {
    std::array<std::int32_t, kApertureEntries + 1> size{};
};

// Reads the first size of each aperture of type 1, 2 or 8 from the aperture
// file of the settings (".GAP" added when the name has no extension).
// Returns false when the pass must stop: the file cannot be opened or read,
// or (in batch mode) it is bad. In the menus a bad file is reported and the
// sizes read before the bad line are kept (true).
bool readApertureFile(const RetraceRun& run, const MessageSink& sink, ApertureSizes& out);

// Plot units per aperture unit, and font units per plot unit (text sizes).
long double apertureFactor(int version, bool metric, char pltUnit, char apertureUnit);
long double textSizeFactor(int version, bool metric, char pltUnit, char fontUnit);

// True when a and b written with three decimals are the same text.
bool equalAtThreeDecimals(long double a, long double b);
// The first named slot (1..10) whose range holds the size (font units), 0
// when none does.
int chooseSlot(const SettingsBlock& block, long double size);
// The size of the aperture nearest to the width asked for.
std::int32_t nearestAperture(const ApertureSizes& sizes, std::uint16_t width);

// A text element as the pass decoded it.
struct DecodedText {
    std::string text;  // at most 254 characters, CP866 codes index the glyphs
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t size = 0;  // text height, plot units
    int horizontal = 0;      // 0 start, 1 end, 2 middle
    int vertical = 0;        // 0 base, 1 top, 2 middle
    int rotation = 0;        // quarter turns counter-clockwise
    bool mirror = false;
};

struct LineSegment {
    std::int32_t x1, y1, x2, y2;
    friend bool operator==(const LineSegment&, const LineSegment&) = default;
};

// A single point (x, y) drawn as a segment to (x', y'): the lowest byte of
// each coordinate raised by 1, or lowered by 1 where it is FFh.
LineSegment singlePointSegment(std::int32_t x, std::int32_t y);

struct LoadedFont;  // the font of the slot loaded last

// The text drawing of one pass.
struct TextDrawing {
    TextDrawing();
    ~TextDrawing();
    TextDrawing(TextDrawing&&) noexcept;
    TextDrawing& operator=(TextDrawing&&) noexcept;

    int version = 4;
    bool metric = false;
    ApertureSizes apertures;        // plot units after prepare
    long double sizeFactor = 1.0L;  // font units per plot unit
    int loadedSlot = 0;             // 0: none
    std::unique_ptr<LoadedFont> font;
};

// Sets the factors for the file and converts the aperture sizes (as read)
// into plot units, rounding halves to even.
void prepareTextDrawing(TextDrawing& td, const SettingsBlock& block, int version, bool metric,
                        const ApertureSizes& read);

enum class DrawOutcome {
    Drawn,   // segments and width are set
    NoSlot,  // no slot covers the size: copy the element back
    Failed,  // the font could not be loaded (reported)
};

// Draws one text: chooses the slot, loads its font when it is not the one
// loaded, lays the text out and gives its segments in drawing order and the
// line width in plot units.
DrawOutcome drawText(TextDrawing& td, RetraceRun& run, const MessageSink& sink,
                     const DecodedText& text, std::vector<LineSegment>& segments,
                     std::int32_t& width);

}  // namespace pcad::retrace
