// Pictures: anti-aliased drawing into a PNG raster or an SVG file from the
// same calls. Coordinates are picture pixels, y downward. Drawing is
// deterministic: the same calls give the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pcad::platform::picture {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The sixteen colours of the PC (0 black .. 15 white), by number.
Rgb pcColour(int index);

enum class Format : std::uint8_t { Png, Svg };

// The format a file name asks for: ".SVG" (in any case) is SVG, anything
// else PNG.
Format formatOf(std::string_view name);

struct Point {
    double x = 0, y = 0;
};

class Canvas {
  public:
    // A width x height picture filled with the background colour.
    Canvas(Format format, int width, int height, Rgb background);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // A stroke of the given width; round ends and joins, or square-cut ends
    // (butt) when round is false.
    void line(Point a, Point b, double width, Rgb c, bool round = true);
    void polyline(const std::vector<Point>& points, double width, Rgb c, bool closed = false);
    // A circular arc around centre from angle a1 to a2 (radians, counter-
    // clockwise on the page as y grows downward), stroked.
    void arc(Point centre, double radius, double a1, double a2, double width, Rgb c);
    void disc(Point centre, double diameter, Rgb c);
    void fillRect(double x, double y, double w, double h, Rgb c);
    void strokeRect(double x, double y, double w, double h, double width, Rgb c);
    void fillPolygon(const std::vector<Point>& points, Rgb c);
    // Anti-aliased drawing (the default) or hard pixel edges, which are much
    // quicker for many long thin lines.
    void smooth(bool on);

    // A path built of several pieces and then stroked or filled at once
    // (much faster than one call a piece); each piece starts with moveTo or
    // is a closed circle or rectangle.
    void moveTo(Point p);
    void lineTo(Point p);
    void closePiece();
    void circlePiece(Point centre, double radius);
    void rectPiece(double x, double y, double w, double h);
    void strokePath(double width, Rgb c, bool round = true);
    void fillPath(Rgb c);

    // Text in code page 866, its baseline starting at (x, y), in a monospaced
    // face `size` pixels high.
    void text(double x, double y, double size, std::string_view cp866, Rgb c);
    double textWidth(double size, std::string_view cp866);
    // Text whose capitals are `height` high, anchored at a point: horizontal
    // 0 start, 1 end, 2 middle; vertical 0 base line, 1 top, 2 middle; turned
    // by quarter turns counter-clockwise on the page, mirrored left to right.
    void placedText(Point anchor, double height, std::string_view cp866, Rgb c, int quarterTurns,
                    int horizontal, int vertical, bool mirror);

    // The picture's file bytes; the canvas takes no more drawing after it.
    std::string finish();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int width_ = 0, height_ = 0;
};

// Writes the bytes under the name (CP866, as typed) through a temporary file
// and a rename; false when the file cannot be written.
bool writePicture(std::string_view name, std::string_view bytes);

// A decoded PNG, for checks: pixels as 0xRRGGBB, row by row.
struct Raster {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    Rgb at(int x, int y) const {
        const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
        return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                static_cast<std::uint8_t>(p)};
    }
};
std::optional<Raster> decodePng(std::string_view bytes);

}  // namespace pcad::platform::picture
