/*
 * Draws a font as one picture: a 16 x 16 table of its characters with two sample lines below.
 * specimenLayout first finds one scale and origin that suit all 256 glyphs; drawSpecimen then
 * places strokes and borders through SpecimenLayout::at, so both share one mapping. The sample
 * goes through font::layoutText twice instead, once to measure and once to draw. The order of
 * drawing counts, since later shapes cover earlier ones.
 */
#include "glypher/specimen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/cp866.h"
#include "fontlib/layout.h"

namespace pcad::glypher {

using platform::picture::Canvas;
using platform::picture::Point;
using platform::picture::Rgb;

namespace {

constexpr double kMargin = 24.0;
constexpr double kCell = 112.0;
constexpr double kCodeSize = 13.0;      // the hexadecimal code in each cell
constexpr double kLabelSize = 18.0;     // row and column labels, the heading
constexpr double kSampleHeight = 56.0;  // a sample line, from base to base
constexpr int kSubUnits = 16;  // layout units per picture unit (the layout rounds to integers)

constexpr std::string_view kSample[] = {
    "The quick brown fox"_cp866,
    "Съешь же ещё этих мягких французских булок"_cp866,
};

}  // namespace

// The mask keeps the index in range for any number: 0 and 2 give the first line, 1 and 3 the
// second.
std::string_view specimenSample(int line) {
    return kSample[line & 1];
}

SpecimenLayout specimenLayout(const font::StrokeFont& font) {
    // With the constants above, the table starts at (51, 69) and the picture measures 1867 x 2021
    // for every font; only the glyph scale and origin depend on the font.
    SpecimenLayout l;
    l.cell = kCell;
    l.tableLeft = kMargin + kLabelSize * 1.5;
    l.tableTop = kMargin + kLabelSize * 2.5;
    // The whole cell grid, and every point that lies beyond it, fits the
    // cell under the code line.
    int minX = 0, minY = 0, maxX = std::max<int>(font.cellWidth, 1);
    // Minima that start at 0 and maxima of at least 1 keep both spans at 1 or more, so the
    // divisions below never meet a zero.
    int maxY = std::max<int>(font.cellHeight, 1);
    if (const auto b = font::fontBounds(font)) {
        minX = std::min(minX, b->minX);
        minY = std::min(minY, b->minY);
        maxX = std::max(maxX, b->maxX);
        maxY = std::max(maxY, b->maxY);
    }
    // Borders may lie outside the cell and the strokes, so they widen the range too. Those of
    // blank glyphs are not drawn and must not shrink the rest.
    for (const font::Glyph& g : font.glyphs) {
        if (!font::isBlank(g)) {
            minX = std::min<int>(minX, g.leftBorder);
            maxX = std::max<int>(maxX, g.rightBorder);
        }
    }
    const double room = kCell - 12.0;
    const double roomHigh = kCell - 12.0 - kCodeSize - 4.0;
    // The smaller ratio fits both directions without distortion. A 6 x 8 cell with nothing beyond
    // it gives min(100 / 6, 83 / 8) = 10.375, so it is 62.25 wide and glyphLeft becomes 24.875.
    l.glyphScale = std::min(room / (maxX - minX), roomHigh / (maxY - minY));
    l.glyphLeft = (kCell - (maxX - minX) * l.glyphScale) / 2 - minX * l.glyphScale;
    // Picture y grows downwards, grid y upwards. The lowest grid point lands 6 above the cell's
    // lower edge; with minY = -2 the base line moves up by two grid units to make room.
    l.glyphBottom = kCell - 6.0 + minY * l.glyphScale;
    l.sampleTop = l.tableTop + 16 * kCell + kMargin;
    l.width = static_cast<int>(std::ceil(l.tableLeft + 16 * kCell + kMargin));
    l.height = static_cast<int>(std::ceil(l.sampleTop + 2 * kSampleHeight + kMargin));
    return l;
}

std::string drawSpecimen(const font::StrokeFont& font, int lineWidthPercent,
                         platform::picture::Format format) {
    const SpecimenLayout l = specimenLayout(font);
    Canvas c(format, l.width, l.height, kSpecimenPaper);
    const Rgb grid{170, 170, 170};
    const Rgb blank{238, 238, 238};
    const Rgb label{90, 90, 90};
    char hex[8];

    c.text(kMargin, kMargin + kLabelSize, kLabelSize,
           font.fileName + "  " + std::to_string(font.cellWidth) + " x " +
               std::to_string(font.cellHeight),
           kSpecimenInk);
    for (int k = 0; k < 16; ++k) {
        std::snprintf(hex, sizeof hex, "%X", k);
        c.text(l.tableLeft + k * kCell + kCell / 2 - kLabelSize / 3, l.tableTop - 6.0, kLabelSize,
               hex, label);
        c.text(kMargin, l.tableTop + k * kCell + kCell / 2 + kLabelSize / 3, kLabelSize, hex,
               label);
    }
    const double strokeWidth =
        std::max(1.0, font.cellHeight * l.glyphScale * lineWidthPercent / 100.0);
    for (int code = 0; code < 256; ++code) {
        const double x = l.tableLeft + (code % 16) * kCell;
        const double y = l.tableTop + (code / 16) * kCell;
        const font::Glyph& g = font.glyphs[static_cast<std::size_t>(code)];
        if (font::isBlank(g)) {
            c.fillRect(x, y, kCell, kCell, blank);
        } else {
            // The borders, as thin lines over the height of the cell grid,
            // on whole pixels so that they stay crisp.
            for (const int b : {static_cast<int>(g.leftBorder), static_cast<int>(g.rightBorder)}) {
                const double bx = std::floor(l.at(code, b, 0).x) + 0.5;
                c.line({bx, l.at(code, b, 0).y}, {bx, l.at(code, b, font.cellHeight).y}, 1.0,
                       kSpecimenBorder, false);
            }
            for (const font::Stroke& s : *g.strokes) {
                if (s.points.empty()) {
                    continue;
                }
                if (s.points.size() == 1) {
                    c.disc(l.at(code, s.points[0].x, s.points[0].y), strokeWidth, kSpecimenInk);
                    continue;
                }
                std::vector<Point> pts;
                for (const font::StrokePoint& p : s.points) {
                    pts.push_back(l.at(code, p.x, p.y));
                }
                c.polyline(pts, strokeWidth, kSpecimenInk);
            }
        }
        std::snprintf(hex, sizeof hex, "%02X", code);
        c.text(x + 4.0, y + kCodeSize + 2.0, kCodeSize, hex, label);
    }
    // Drawn after the cells, because the grey fill of a blank cell would otherwise cover the lines
    // along its edges. Sixteen cells need 17 lines, hence k <= 16.
    for (int k = 0; k <= 16; ++k) {
        c.line({l.tableLeft + k * kCell, l.tableTop},
               {l.tableLeft + k * kCell, l.tableTop + 16 * kCell}, 1.0, grid, false);
        c.line({l.tableLeft, l.tableTop + k * kCell},
               {l.tableLeft + 16 * kCell, l.tableTop + k * kCell}, 1.0, grid, false);
    }

    // The sample: the font's own layout (proportional spacing, from the base
    // line, capitals at the line's height), shrunk when a line is too wide.
    const double lineHeight = kSampleHeight * 0.6;
    double textHeight = lineHeight;
    const double room = l.width - 2 * kMargin;
    font::TextRequest r;
    r.proportional = true;
    r.fromBaseline = true;
    r.capScaling = true;
    for (int line = 0; line < 2; ++line) {
        r.text = std::string(kSample[line]);
        r.height = static_cast<std::int32_t>(lineHeight * kSubUnits);
        const auto pts = font::layoutText(font, r);
        std::int32_t right = 0;
        for (const font::OutputPoint& p : pts) {
            right = std::max(right, p.x);
        }
        // Without any points to the right of 0 there is nothing to shrink, and the division must
        // be skipped.
        if (right > 0) {
            textHeight = std::min(textHeight, lineHeight * room / (right / double(kSubUnits)));
        }
    }
    const double width = std::max(1.0, textHeight * lineWidthPercent / 100.0);
    for (int line = 0; line < 2; ++line) {
        r.text = std::string(kSample[line]);
        r.height = static_cast<std::int32_t>(textHeight * kSubUnits);
        const double baseY = l.sampleTop + (line + 1) * kSampleHeight - kSampleHeight * 0.3;
        auto at = [&](const font::OutputPoint& p) {
            return Point{kMargin + p.x / double(kSubUnits), baseY - p.y / double(kSubUnits)};
        };
        std::vector<Point> run;
        // Draws the stroke gathered so far. It has to run before each new stroke and each dot, and
        // once after the loop, or strokes would be joined and the last one lost.
        auto flush = [&]() {
            if (run.size() > 1) {
                c.polyline(run, width, kSpecimenInk);
            }
            run.clear();
        };
        for (const font::OutputPoint& p : font::layoutText(font, r)) {
            if (p.kind == font::PointKind::Dot) {
                flush();
                c.disc(at(p), width, kSpecimenInk);
            } else if (p.kind == font::PointKind::First) {
                flush();
                run.push_back(at(p));
            } else {
                run.push_back(at(p));
            }
        }
        flush();
    }
    return c.finish();
}

}  // namespace pcad::glypher
