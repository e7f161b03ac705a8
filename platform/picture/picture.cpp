/*
 * Draws lines, shapes and CP866 text with cairo and delivers the picture as PNG or SVG bytes; it
 * also decodes PNG bytes into pixels. A Canvas is created with its format and background, drawn
 * on, and closed by finish, which returns the bytes for writePicture to store. Shapes are drawn at
 * once, or collected piece by piece into the context's current path until strokePath or fillPath
 * uses it up. Canvases share a process-wide count that decides when the font caches are released.
 */
#include "platform/picture/picture.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/cp866.h"
#include "platform/files.h"

namespace pcad::platform::picture {

namespace {

// Collects cairo's output in the string passed as closure. cairo may deliver a picture in many
// portions, so each is appended.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct ReadState {
    std::string_view bytes;
    std::size_t at = 0;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* s = static_cast<ReadState*>(closure);
    // at never passes the size, so the subtraction cannot wrap. Too few bytes left is an error,
    // not a short read, because cairo expects the full length.
    if (s->bytes.size() - s->at < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, s->bytes.data() + s->at, length);
    s->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// cairo numbers its surfaces across the process ("surface12"); the file
// numbers them from 1 in the order they appear, so that it does not depend
// on what was drawn before.
std::string renumberSurfaces(const std::string& svg) {
    static constexpr std::string_view kWord = "surface";
    std::vector<std::string> seen;
    std::string out;
    out.reserve(svg.size());
    std::size_t i = 0;
    while (i < svg.size()) {
        const std::size_t at = svg.find(kWord, i);
        if (at == std::string::npos) {
            out.append(svg, i, std::string::npos);
            break;
        }
        std::size_t end = at + kWord.size();
        while (end < svg.size() && svg[end] >= '0' && svg[end] <= '9') {
            ++end;
        }
        out.append(svg, i, at + kWord.size() - i);
        // The word without digits after it is copied unchanged.
        if (end > at + kWord.size()) {
            const std::string number = svg.substr(at + kWord.size(), end - at - kWord.size());
            auto it = std::find(seen.begin(), seen.end(), number);
            if (it == seen.end()) {
                seen.push_back(number);
                it = seen.end() - 1;
            }
            out += std::to_string(it - seen.begin() + 1);
        }
        i = end;
    }
    return out;
}

// Canvases alive: when the last one goes, cairo and fontconfig give back
// the caches they keep for the whole process (a leak checker would count
// them), and the next canvas builds them anew.
int liveCanvases = 0;

// cairo allows this reset only when none of its objects are left. It goes before FcFini because
// cairo's caches hold fontconfig objects.
void releaseFontCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace

Rgb pcColour(int index) {
    static constexpr std::uint32_t kColours[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    // The mask wraps any index into the table: 17 gives colour 1. Entry 6, AA5500h, splits into
    // red AAh, green 55h and blue 00h.
    const std::uint32_t v = kColours[index & 15];
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

// Looks at the last four characters, with ASCII letters in either case; any other name, also one
// without an extension, means PNG.
Format formatOf(std::string_view name) {
    if (name.size() >= 4) {
        std::string ext(name.substr(name.size() - 4));
        for (char& c : ext) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        if (ext == ".SVG") {
            return Format::Svg;
        }
    }
    return Format::Png;
}

// Owns the cairo surface and context. finish leaves cr null, so all drawing and measuring must
// come before it.
struct Canvas::Impl {
    Format format = Format::Png;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    // cairo keeps a pointer to this string while the surface lives, so it must neither move nor go
    // away before the surface.
    std::string svg;  // what the SVG surface has written so far
    bool finished = false;

    void colour(Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }
    void font(double size) {
        cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, size);
    }
    // Runs from finish and again from the destructor; the null pointers make the second run do
    // nothing.
    void release() {
        if (cr) {
            cairo_destroy(cr);
            cr = nullptr;
        }
        if (surface) {
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
    }
};

Canvas::Canvas(Format format, int width, int height, Rgb background)
    : impl_(std::make_unique<Impl>()), width_(width), height_(height) {
    ++liveCanvases;
    Impl& m = *impl_;
    m.format = format;
    if (format == Format::Svg) {
        m.surface = cairo_svg_surface_create_for_stream(appendBytes, &m.svg, width, height);
        // One user unit is one pixel, as on the image surface, so the same coordinates serve both
        // formats.
        cairo_svg_surface_set_document_unit(m.surface, CAIRO_SVG_UNIT_PX);
    } else {
        m.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    }
    m.cr = cairo_create(m.surface);
    // Fixed font options: the text does not follow the desktop's settings.
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    // Without metric hinting, advances are not rounded to whole pixels, so text widths scale
    // evenly with the size.
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(m.cr, fo);
    cairo_font_options_destroy(fo);
    cairo_set_line_join(m.cr, CAIRO_LINE_JOIN_ROUND);
    m.colour(background);
    cairo_paint(m.cr);
}

Canvas::~Canvas() {
    // Comes before the count drops, as the caches may be reset only after this canvas's cairo
    // objects are gone. An unfinished SVG surface may still write now, and its string is still
    // alive.
    impl_->release();
    if (--liveCanvases == 0) {
        releaseFontCaches();
    }
}

void Canvas::line(Point a, Point b, double width, Rgb c, bool round) {
    cairo_t* cr = impl_->cr;
    impl_->colour(c);
    cairo_set_line_width(cr, width);
    // Round caps reach half the width beyond each end, butt caps stop at the points. With a equal
    // to b, round leaves a dot and butt nothing.
    cairo_set_line_cap(cr, round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_stroke(cr);
}

void Canvas::polyline(const std::vector<Point>& points, double width, Rgb c, bool closed) {
    if (points.empty()) {
        return;
    }
    cairo_t* cr = impl_->cr;
    impl_->colour(c);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) {
        cairo_line_to(cr, points[i].x, points[i].y);
    }
    if (closed) {
        // Closing joins the last point to the first with a rounded corner, where a plain line back
        // would leave two caps.
        cairo_close_path(cr);
    }
    cairo_stroke(cr);
}

// Angles are in radians and run counter-clockwise on the page: 0 to π/2 goes from the right of the
// centre to the top. If a2 is less than a1, the arc continues through angle 0.
void Canvas::arc(Point centre, double radius, double a1, double a2, double width, Rgb c) {
    cairo_t* cr = impl_->cr;
    impl_->colour(c);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_sub_path(cr);
    // y grows downward: counter-clockwise on the page is cairo's negative sense.
    cairo_arc_negative(cr, centre.x, centre.y, radius, -a1, -a2);
    cairo_stroke(cr);
}

// Takes a diameter, where arc and circlePiece take a radius.
void Canvas::disc(Point centre, double diameter, Rgb c) {
    cairo_t* cr = impl_->cr;
    impl_->colour(c);
    cairo_new_sub_path(cr);
    cairo_arc(cr, centre.x, centre.y, diameter / 2, 0, 2 * M_PI);
    cairo_fill(cr);
}

void Canvas::fillRect(double x, double y, double w, double h, Rgb c) {
    impl_->colour(c);
    cairo_rectangle(impl_->cr, x, y, w, h);
    cairo_fill(impl_->cr);
}

// The pen is centred on the edge, so a width of 2 reaches 1 unit outside the rectangle.
void Canvas::strokeRect(double x, double y, double w, double h, double width, Rgb c) {
    impl_->colour(c);
    cairo_set_line_width(impl_->cr, width);
    cairo_rectangle(impl_->cr, x, y, w, h);
    cairo_stroke(impl_->cr);
}

void Canvas::fillPolygon(const std::vector<Point>& points, Rgb c) {
    // Fewer than three points enclose no area.
    if (points.size() < 3) {
        return;
    }
    cairo_t* cr = impl_->cr;
    impl_->colour(c);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) {
        cairo_line_to(cr, points[i].x, points[i].y);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Stays in force until the next call. It governs shapes only; text follows the font options set in
// the constructor.
void Canvas::smooth(bool on) {
    cairo_set_antialias(impl_->cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// Begins a piece of the collected path. Do not mix other drawing calls in before strokePath or
// fillPath: they use the same current path, so disc would fill it as well and text would discard
// it.
void Canvas::moveTo(Point p) {
    cairo_move_to(impl_->cr, p.x, p.y);
}

void Canvas::lineTo(Point p) {
    cairo_line_to(impl_->cr, p.x, p.y);
}

void Canvas::closePiece() {
    cairo_close_path(impl_->cr);
}

void Canvas::circlePiece(Point centre, double radius) {
    // Keeps cairo from drawing a line from the end of the previous piece to the circle.
    cairo_new_sub_path(impl_->cr);
    cairo_arc(impl_->cr, centre.x, centre.y, radius, 0, 2 * M_PI);
    cairo_close_path(impl_->cr);
}

void Canvas::rectPiece(double x, double y, double w, double h) {
    cairo_rectangle(impl_->cr, x, y, w, h);
}

void Canvas::strokePath(double width, Rgb c, bool round) {
    impl_->colour(c);
    cairo_set_line_width(impl_->cr, width);
    cairo_set_line_cap(impl_->cr, round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_stroke(impl_->cr);
}

void Canvas::fillPath(Rgb c) {
    impl_->colour(c);
    // Circles and rectangles of positive size run in the same direction, so where two overlap the
    // winding count is 2 and the area stays filled; an even-odd rule would leave a hole.
    cairo_set_fill_rule(impl_->cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(impl_->cr);
}

// x and y give the left end of the baseline, not a corner of the text.
void Canvas::text(double x, double y, double size, std::string_view cp866, Rgb c) {
    const std::string utf8 = cp866ToUtf8(cp866);
    impl_->colour(c);
    impl_->font(size);
    cairo_move_to(impl_->cr, x, y);
    cairo_show_text(impl_->cr, utf8.c_str());
    // Showing text leaves a current point behind it, which a later lineTo would otherwise continue
    // from.
    cairo_new_path(impl_->cr);
}

double Canvas::textWidth(double size, std::string_view cp866) {
    const std::string utf8 = cp866ToUtf8(cp866);
    impl_->font(size);
    cairo_text_extents_t e;
    cairo_text_extents(impl_->cr, utf8.c_str(), &e);
    // The advance, not the inked width, so spaces at the end count too.
    return e.x_advance;
}

void Canvas::placedText(Point anchor, double height, std::string_view cp866, Rgb c,
                        int quarterTurns, int horizontal, int vertical, bool mirror) {
    if (height <= 0) {
        return;
    }
    cairo_t* cr = impl_->cr;
    const std::string utf8 = cp866ToUtf8(cp866);
    // The capitals of the face are about 0.73 of its size.
    impl_->font(height / 0.73);
    cairo_text_extents_t e;
    cairo_text_extents(cr, utf8.c_str(), &e);
    double dx = 0, dy = 0;
    // 1 ends the text at the anchor, 2 centres it and other values start it there. With an advance
    // of 40 the offsets are -40, -20 and 0.
    if (horizontal == 1) {
        dx = -e.x_advance;
    } else if (horizontal == 2) {
        dx = -e.x_advance / 2;
    }
    // y grows downward, so 1 puts the tops of the capitals at the anchor, 2 their middle and other
    // values the baseline.
    if (vertical == 1) {
        dy = height;
    } else if (vertical == 2) {
        dy = height / 2;
    }
    cairo_save(cr);
    cairo_translate(cr, anchor.x, anchor.y);
    // A negative angle turns counter-clockwise on the page, and the mask reduces the turns to
    // 0..3, so 5 acts as 1. The offsets are applied after the rotation and mirroring are set, so
    // they follow the text's own direction.
    cairo_rotate(cr, -M_PI / 2 * (quarterTurns & 3));
    if (mirror) {
        cairo_scale(cr, -1, 1);
    }
    impl_->colour(c);
    cairo_move_to(cr, dx, dy);
    cairo_show_text(cr, utf8.c_str());
    cairo_new_path(cr);
    cairo_restore(cr);
}

std::string Canvas::finish() {
    Impl& m = *impl_;
    std::string out;
    // A second call returns an empty string, which writePicture refuses.
    if (m.finished) {
        return out;
    }
    m.finished = true;
    if (m.format == Format::Svg) {
        cairo_destroy(m.cr);
        m.cr = nullptr;
        // cairo completes the SVG document only when the surface is finished, so the string is
        // read after this and not before.
        cairo_surface_finish(m.surface);
        out = renumberSurfaces(m.svg);
    } else {
        cairo_surface_flush(m.surface);
        cairo_surface_write_to_png_stream(m.surface, appendBytes, &out);
    }
    m.release();
    return out;
}

bool writePicture(std::string_view name, std::string_view bytes) {
    return !bytes.empty() && writeFileAtomically(name, bytes);
}

std::optional<Raster> decodePng(std::string_view bytes) {
    ReadState state{bytes, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readBytes, &state);
    // On failure cairo returns an error surface, not null, and it is released like any other.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return std::nullopt;
    }
    Raster r;
    r.width = cairo_image_surface_get_width(s);
    r.height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    r.pixels.resize(static_cast<std::size_t>(r.width) * r.height);
    for (int y = 0; y < r.height; ++y) {
        // Rows are stepped by the stride in bytes, which cairo sets and which need not follow from
        // the width.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < r.width; ++x) {
            // Drops the top byte, leaving 0xRRGGBB. The cast makes the index product size_t, so a
            // large picture does not overflow int.
            r.pixels[static_cast<std::size_t>(y) * r.width + x] = row[x] & 0xFFFFFF;
        }
    }
    cairo_surface_destroy(s);
    return r;
}

}  // namespace pcad::platform::picture
