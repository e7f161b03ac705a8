// The path picture: the plotter's path through a Gerber file, drawn beside
// the path through the file written (or alone, when nothing is written).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/units.h"
#include "platform/picture/picture.h"
#include "slimpath/apertures.h"
#include "slimpath/element_store.h"

namespace pcad::slimpath {

struct PathElement {
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::uint8_t dcode = 0;
    bool flash = false;
};

struct PathSegment {
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The D-codes of the elements the move leaves and reaches (0: a bare
    // point), so that the line can stop at their edges.
    std::uint8_t fromDcode = 0, toDcode = 0;
};

// The elements in file order, the pen-up moves between them, where the path
// starts, and the lengths drawn and travelled (file units).
struct PathTrace {
    std::vector<PathElement> elements;
    std::vector<PathSegment> travel;
    bool started = false;
    std::int32_t startX = 0, startY = 0;
    double drawn = 0.0;
    double travelled = 0.0;
};

// Follows the text of a Gerber file that the reader has accepted or the
// writer wrote; anything it does not know ends the trace there.
PathTrace tracePath(std::string_view text, bool absolute);
// The same for a file, read in pieces; false when it cannot be read.
bool tracePathFile(const std::string& name, bool absolute, PathTrace& out);

// One half of the picture.
struct PathHalf {
    const PathTrace* trace = nullptr;
    std::string title;  // "ИСХОДНЫЙ: NAME", CP866
    std::int64_t elementCount = 0;
    long double plottingTime = 0.0L;
    LengthUnit units = LengthUnit::RussianMil;
    // Multiplies the half's coordinates and aperture sizes into the units of
    // the first half, so that both are drawn at one scale.
    double toCommon = 1.0;
};

struct PathPicture {
    std::vector<PathHalf> halves;
    const ApertureTable* apertures = nullptr;
    bool timePossible = false;
    platform::picture::Format format = platform::picture::Format::Png;
};

// The colours: one for each D-code, the pen-up travel and the background.
platform::picture::Rgb apertureColour(int dcode);
constexpr platform::picture::Rgb kTravelColour{0, 0, 0};
constexpr platform::picture::Rgb kBackground{255, 255, 255};
constexpr platform::picture::Rgb kStartColour{230, 0, 0};  // the ring at the path's start
// The picture's long side (PNG pixels, SVG units).
constexpr int kLongSide = 2000;

// Where a half's point lands in the picture.
struct PathMapping {
    double left = 0.0;  // the half's left edge
    double scale = 1.0, x0 = 0.0, y0 = 0.0, minX = 0.0, maxY = 0.0, k = 1.0;
    platform::picture::Point at(double x, double y) const {
        return {x0 + (x * k - minX) * scale, y0 + (maxY - y * k) * scale};
    }
    double size(double v) const { return v * k * scale; }
};

struct PathLayout {
    int width = 0, height = 0;
    double boardWidth = 0.0, boardHeight = 0.0;  // the drawing of each half
    double captionTop = 0.0;
    std::vector<PathMapping> halves;
};
PathLayout pathLayout(const PathPicture& p);

// The picture's file bytes.
std::string drawPathPicture(const PathPicture& p);

}  // namespace pcad::slimpath
