// The plot preview: the elements of a PLT file (either version) drawn as the
// plotter would draw them, in the pens' colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/picture/picture.h"
#include "retrace/textdraw.h"

namespace pcad::retrace {

enum class PlotShape : std::uint8_t {
    Line,     // points[0] to points[1]
    Dot,      // a flash at points[0], `width` across
    Circle,   // centre points[0], through points[1]
    Arc,      // centre points[0], from points[1] counter-clockwise to points[2]
    Box,      // a filled rectangle with corners points[0] and points[1]
    Polygon,  // a filled polygon
    Text,
};

struct PlotItem {
    PlotShape shape = PlotShape::Line;
    int pen = 7;  // colour 1..15
    std::int32_t width = 0;
    std::vector<LineSegment> points;  // x1, y1 used; x2, y2 unused
    DecodedText text;
};

struct PlotPicture {
    int version = 0;  // 4 or 6; 0: not a plot file
    std::vector<PlotItem> items;
    bool cutShort = false;  // an unknown element or the end of the file stopped the walk
};

// Walks the elements of the file's bytes.
PlotPicture readPlotPicture(std::string_view bytes);

// The colours of the preview.
constexpr platform::picture::Rgb kPlotBackground{0, 0, 0};
constexpr int kPlotLongSide = 2000;

struct PlotLayout {
    int width = 0, height = 0;
    double scale = 1.0, left = 0.0, top = 0.0, minX = 0.0, maxY = 0.0;
    platform::picture::Point at(double x, double y) const {
        return {left + (x - minX) * scale, top + (maxY - y) * scale};
    }
};
PlotLayout plotLayout(const PlotPicture& p);

// The picture's file bytes; `title` goes under the drawing.
std::string drawPlotPicture(const PlotPicture& p, std::string_view title,
                            platform::picture::Format format);

}  // namespace pcad::retrace
