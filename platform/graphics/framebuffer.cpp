/*
 * Draws into a 640 x 480 array that holds one colour number per byte. Lines, bars, polygons and
 * pie slices all end in plot(), which adds the view port origin, drops what falls outside and then
 * copies or exclusive-ors the pixel. Text goes round plot() and writes to the array in absolute
 * coordinates. Colour, fill colour, line style, write mode and view port are state that persists
 * between calls, so they must be set before the primitive that uses them.
 */
#include "platform/graphics/framebuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/graphics/console_font.h"

namespace pcad::platform::gfx {

// Indexed by the values stored in the framebuffer. Bit 0 of the number gives blue, bit 1 green,
// bit 2 red and bit 3 adds 0x55 to every channel; entry 6 is the exception, with green at 0x55 to
// make brown.
const std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

Framebuffer::Framebuffer() : pixels_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0) {}

std::uint8_t Framebuffer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x > kMaxX || y > kMaxY) {
        return 0;
    }
    return pixels_[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
}

// Colours, line style and write mode survive a clear.
void Framebuffer::clear() {
    std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
    resetViewport();
}

void Framebuffer::setViewport(int left, int top, int right, int bottom, bool clip) {
    // Left and top go first because they are the lower bounds for right and bottom. The view port
    // therefore holds at least one pixel: left 700, right 10 becomes 639 to 639.
    vpLeft_ = std::clamp(left, 0, kMaxX);
    vpTop_ = std::clamp(top, 0, kMaxY);
    vpRight_ = std::clamp(right, vpLeft_, kMaxX);
    vpBottom_ = std::clamp(bottom, vpTop_, kMaxY);
    clip_ = clip;
}

void Framebuffer::clearViewport() {
    for (int y = vpTop_; y <= vpBottom_; ++y) {
        std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * kScreenWidth + vpLeft_,
                    vpRight_ - vpLeft_ + 1, std::uint8_t{0});
    }
}

bool Framebuffer::inside(int x, int y) const {
    // A view port already lies within the screen, so this test also guards the array. Without
    // clipping the screen bounds still apply.
    if (clip_) {
        return x >= vpLeft_ && x <= vpRight_ && y >= vpTop_ && y <= vpBottom_;
    }
    return x >= 0 && x <= kMaxX && y >= 0 && y <= kMaxY;
}

void Framebuffer::plot(int x, int y, std::uint8_t c, WriteMode m) {
    const int ax = x + vpLeft_;
    const int ay = y + vpTop_;
    if (!inside(ax, ay)) {
        return;
    }
    std::uint8_t& p =
        pixels_[static_cast<std::size_t>(ay) * kScreenWidth + static_cast<std::size_t>(ax)];
    // Copy stores c unmasked and relies on callers passing 0 to 15. Exclusive-or undoes itself: 10
    // ^ 15 is 5, and 5 ^ 15 is 10 again.
    p = (m == WriteMode::Xor) ? static_cast<std::uint8_t>((p ^ c) & 15) : c;
}

void Framebuffer::hspan(int y, int x1, int x2, std::uint8_t c) {
    if (x1 > x2) {
        std::swap(x1, x2);
    }
    for (int x = x1; x <= x2; ++x) {
        plot(x, y, c, WriteMode::Copy);
    }
}

void Framebuffer::putPixel(int x, int y, std::uint8_t c) {
    plot(x, y, c & 15, WriteMode::Copy);
}

// Bresenham's algorithm with dy held negative, so one error term serves all directions. Both steps
// may happen in one pass, giving a diagonal move: (0,0) to (2,1) plots (0,0), (1,1), (2,1). No
// pixel is visited twice, which exclusive-or drawing needs.
void Framebuffer::line(int x1, int y1, int x2, int y2) {
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int bit = 15;
    for (;;) {
        if ((style_.pattern >> bit) & 1) {
            plot(x1, y1, colour_, mode_);
        }
        // Steps the pattern bit down by one, wrapping from 0 to 15. It moves for clipped pixels
        // too, so clipping does not shift the dashes.
        bit = (bit + 15) & 15;
        if (x1 == x2 && y1 == y2) {
            break;
        }
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void Framebuffer::rectangle(int left, int top, int right, int bottom) {
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    // Each pixel once, so that an exclusive-or rectangle drawn twice is gone.
    line(left, top, right, top);
    if (bottom > top) {
        line(left, bottom, right, bottom);
    }
    // The sides leave out the corners. Without this test a rectangle two rows high would run its
    // sides backwards over both corners and, in exclusive-or mode, erase them.
    if (bottom - top > 1) {
        line(left, top + 1, left, bottom - 1);
        if (right > left) {
            line(right, top + 1, right, bottom - 1);
        }
    }
}

void Framebuffer::bar(int left, int top, int right, int bottom) {
    if (top > bottom) {
        std::swap(top, bottom);
    }
    for (int y = top; y <= bottom; ++y) {
        hspan(y, left, right, fillColour_);
    }
}

void Framebuffer::fillPolygon(std::span<const Point> points) {
    if (points.empty()) {
        return;
    }
    int minY = points[0].y;
    int maxY = points[0].y;
    for (const Point& p : points) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Scan lines through the pixel rows; the outline below covers the edges.
    std::vector<double> xs;
    const std::size_t n = points.size();
    for (int y = minY; y <= maxY; ++y) {
        xs.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const Point a = points[i];
            const Point b = points[(i + 1) % n];
            // The half-open test counts a vertex shared by a rising and a falling chain
            // consistently, so crossings come in pairs. It also rejects horizontal edges, which
            // keeps b.y - a.y from being zero.
            if ((a.y <= y && b.y > y) || (b.y <= y && a.y > y)) {
                xs.push_back(a.x + static_cast<double>(y - a.y) * (b.x - a.x) / (b.y - a.y));
            }
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            hspan(y, static_cast<int>(std::ceil(xs[i])), static_cast<int>(std::floor(xs[i + 1])),
                  fillColour_);
        }
    }
    // Drawn after the fill so that the outline stays on top. It also supplies the bottom row,
    // which has no crossings: a square from 100 to 110 gets row 110 only from here.
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = points[i];
        const Point b = points[(i + 1) % n];
        line(a.x, a.y, b.x, b.y);
    }
}

void Framebuffer::pieSlice(int cx, int cy, int startAngle, int endAngle, int radius) {
    if (radius < 0) {
        return;
    }
    // Must be decided before normalising, since 0 and 360 both become 0 and would leave a single
    // ray.
    const bool full = std::abs(endAngle - startAngle) >= 360;
    auto norm = [](int a) { return ((a % 360) + 360) % 360; };
    const int s = norm(startAngle);
    const int e = norm(endAngle);
    // r * (r + 1) is close to (r + 0.5) squared, which rounds the rim. For radius 4 the limit is
    // 20: (4,2) is in, (4,3) is out.
    const long r2 = static_cast<long>(radius) * (radius + 1);
    auto member = [&](int dx, int dy) {
        if (static_cast<long>(dx) * dx + static_cast<long>(dy) * dy > r2) {
            return false;
        }
        if (full || (dx == 0 && dy == 0)) {
            return true;
        }
        // dy is negated because screen rows grow downward while angles grow upward.
        double a = std::atan2(static_cast<double>(-dy), static_cast<double>(dx)) * 180.0 /
                   std::numbers::pi;
        if (a < 0) {
            a += 360.0;
        }
        // When s > e the sector passes through 0: from 350 to 10 it takes angles of at least 350
        // or at most 10.
        return s <= e ? (a >= s && a <= e) : (a >= s || a <= e);
    };
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (!member(dx, dy)) {
                continue;
            }
            // A member with a non-member among its four neighbours is outline, so the straight
            // sides are outlined as well as the arc.
            const bool edge = !member(dx + 1, dy) || !member(dx - 1, dy) || !member(dx, dy + 1) ||
                              !member(dx, dy - 1);
            plot(cx + dx, cy + dy, edge ? colour_ : fillColour_, WriteMode::Copy);
        }
    }
}

void Framebuffer::writeText(const ConsoleFont& font, int column, int row, std::string_view text,
                            std::uint8_t colourByte) {
    const bool xorText = (colourByte & 0x80) != 0;
    const bool highlight = !xorText && colourByte > 16;
    const std::uint8_t fg = colourByte & 15;
    int x0 = (column - 1) * kCharWidth;
    const int y0 = (row - 1) * kCharHeight;
    for (unsigned char ch : text) {
        // Text past the right edge is cut, not wrapped.
        if (x0 > kMaxX) {
            break;
        }
        const auto& glyph = font.glyph(ch);
        const auto& block = font.glyph(219);
        for (int gy = 0; gy < kCharHeight; ++gy) {
            const int y = y0 + gy;
            if (y < 0 || y > kMaxY) {
                continue;
            }
            for (int gx = 0; gx < kCharWidth; ++gx) {
                const int x = x0 + gx;
                if (x < 0 || x > kMaxX) {
                    continue;
                }
                std::uint8_t& p = pixels_[static_cast<std::size_t>(y) * kScreenWidth +
                                          static_cast<std::size_t>(x)];
                const bool on = (glyph[gy] >> (7 - gx)) & 1;
                if (highlight) {
                    const bool blockOn = (block[gy] >> (7 - gx)) & 1;
                    // The bar replaces the old picture first, so the text is combined with the bar
                    // colour alone: 0x1F gives bar 1 and text 1 ^ 15 = 14. Where glyph 219 has no
                    // pixel the bar is black.
                    p = blockOn ? static_cast<std::uint8_t>(colourByte >> 4) : 0;
                    if (on) {
                        p = static_cast<std::uint8_t>((p ^ fg) & 15);
                    }
                } else if (xorText) {
                    if (on) {
                        p = static_cast<std::uint8_t>((p ^ fg) & 15);
                    }
                } else {
                    p = on ? fg : 0;
                }
            }
        }
        x0 += kCharWidth;
    }
}

}  // namespace pcad::platform::gfx
