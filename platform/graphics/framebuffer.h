// The graphics screen: a 640 x 480 picture of 16 colours (the standard EGA
// colour numbers) with the drawing primitives of a classic PC graphics
// library: pixels, lines, rectangles, filled bars and polygons, pie slices,
// solid and dashed line styles, exclusive-or writing and view ports with
// clipping. Text is written at 1-based text column and row in 8 x 16 cells
// from a console font (console_font.h), as the video BIOS did in graphics
// modes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/colours.h"

namespace pcad::platform::gfx {

class ConsoleFont;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kMaxX = kScreenWidth - 1;
constexpr int kMaxY = kScreenHeight - 1;
constexpr int kCharWidth = 8;
constexpr int kCharHeight = 16;  // R, the text row height

namespace colour = ::pcad::platform::colour;

// The standard 16-colour palette as 0xRRGGBB.
extern const std::array<std::uint32_t, 16> kPalette;

enum class WriteMode : std::uint8_t { Copy, Xor };

// A line style is a 16-bit pattern walked along every line from its first
// pixel, highest bit first; a set bit draws the pixel.
struct LineStyle {
    std::uint16_t pattern = 0xFFFF;
};
constexpr LineStyle kSolidLine{0xFFFF};
constexpr LineStyle kDashedLine{0xF8F8};
constexpr LineStyle kDottedLine{0xCCCC};

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(Point, Point) = default;
};

class Framebuffer {
  public:
    Framebuffer();

    // Whole-screen access, absolute coordinates; outside the screen reads 0.
    std::uint8_t pixel(int x, int y) const;
    std::span<const std::uint8_t> pixels() const { return pixels_; }
    void clear();  // the whole screen to colour 0, view port reset

    // Drawing state, as the graphics library kept it.
    void setColour(std::uint8_t c) { colour_ = c & 15; }
    std::uint8_t colourValue() const { return colour_; }
    void setFillColour(std::uint8_t c) { fillColour_ = c & 15; }
    void setLineStyle(LineStyle s) { style_ = s; }
    void setWriteMode(WriteMode m) { mode_ = m; }
    WriteMode writeMode() const { return mode_; }
    // A view port: every later coordinate is relative to (left, top); with
    // `clip` nothing is drawn outside it. The rectangle is clamped to the
    // screen.
    void setViewport(int left, int top, int right, int bottom, bool clip = true);
    void resetViewport() { setViewport(0, 0, kMaxX, kMaxY, true); }
    void clearViewport();  // the view port to colour 0

    // Primitives, in view port coordinates. Lines, rectangles and outlines
    // use the colour, the line style and the write mode; putPixel, bars and
    // fills always copy.
    void putPixel(int x, int y, std::uint8_t c);
    void line(int x1, int y1, int x2, int y2);
    void rectangle(int left, int top, int right, int bottom);
    void bar(int left, int top, int right, int bottom);  // filled with the fill colour
    // Filled with the fill colour, outlined with the colour.
    void fillPolygon(std::span<const Point> points);
    // A filled sector of a circle with centre (x, y): angles in degrees,
    // counter-clockwise from the positive x axis (upward on the screen is
    // positive); 0 to 360 gives a disc. Filled with the fill colour, outlined
    // with the colour.
    void pieSlice(int x, int y, int startAngle, int endAngle, int radius);

    // Text as the video BIOS writes a string in graphics mode: 1-based
    // column and row of 8 x 16 cells, absolute (view ports do not apply).
    // A colour with bit 7 set is written by exclusive-or with its low four
    // bits; otherwise a colour above 16 is a highlight: a bar of character
    // 219 in the high four bits, then the text by exclusive-or in the low
    // four; any other colour writes the character's pixels in that colour
    // and its background in colour 0.
    void writeText(const ConsoleFont& font, int column, int row, std::string_view cp866,
                   std::uint8_t colourByte);

  private:
    void plot(int x, int y, std::uint8_t c, WriteMode m);  // view port coordinates
    bool inside(int x, int y) const;                       // absolute coordinates
    void hspan(int y, int x1, int x2, std::uint8_t c);     // view port coordinates, copy

    std::vector<std::uint8_t> pixels_;
    std::uint8_t colour_ = 15;
    std::uint8_t fillColour_ = 15;
    LineStyle style_ = kSolidLine;
    WriteMode mode_ = WriteMode::Copy;
    int vpLeft_ = 0, vpTop_ = 0, vpRight_ = kMaxX, vpBottom_ = kMaxY;
    bool clip_ = true;
};

}  // namespace pcad::platform::gfx
