// The font specimen: every character of the font in a 16 x 16 table, each
// with its strokes, its borders and its code, and a sample text set in the
// font's own layout.
#pragma once

#include <string>
#include <string_view>

#include "fontlib/model.h"
#include "platform/picture/picture.h"

namespace pcad::glypher {

struct SpecimenLayout {
    double cell = 0.0;         // side of a table cell
    double tableLeft = 0.0;    // left edge of the cell of code 0
    double tableTop = 0.0;     // top edge of the cell of code 0
    double glyphScale = 0.0;   // picture units per font grid unit
    double glyphLeft = 0.0;    // within a cell: where grid x = 0 lies
    double glyphBottom = 0.0;  // within a cell: where grid y = 0 lies
    double sampleTop = 0.0;    // top of the sample text
    int width = 0, height = 0;
    // Where a grid point of the glyph of `code` lands.
    platform::picture::Point at(int code, double x, double y) const {
        return {tableLeft + (code % 16) * cell + glyphLeft + x * glyphScale,
                tableTop + (code / 16) * cell + glyphBottom - y * glyphScale};
    }
};

constexpr platform::picture::Rgb kSpecimenInk{0, 0, 110};
constexpr platform::picture::Rgb kSpecimenPaper{255, 255, 255};
constexpr platform::picture::Rgb kSpecimenBorder{220, 120, 0};
// The sample, in code page 866.
std::string_view specimenSample(int line);

SpecimenLayout specimenLayout(const font::StrokeFont& font);

// The picture's file bytes; lineWidthPercent is the strokes' width in percent
// of the cell height.
std::string drawSpecimen(const font::StrokeFont& font, int lineWidthPercent,
                         platform::picture::Format format);

}  // namespace pcad::glypher
