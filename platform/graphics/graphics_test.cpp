#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/cp866.h"
#include "platform/graphics/screen.h"
#include "platform/graphics/sdl_keys.h"

namespace gfx = pcad::platform::gfx;
using gfx::Framebuffer;
using gfx::InputEvent;
using gfx::Mouse;
using pcad::operator""_cp866;

namespace {

const gfx::ConsoleFont& systemFont() {
    static const gfx::ConsoleFont font = [] {
        std::string error;
        auto f = gfx::loadDefaultConsoleFont(error);
        if (!f) {
            ADD_FAILURE() << "no console font: " << error;
            return gfx::ConsoleFont{};
        }
        return *f;
    }();
    return font;
}

int count(const Framebuffer& fb, std::uint8_t c, int x1 = 0, int y1 = 0, int x2 = gfx::kMaxX,
          int y2 = gfx::kMaxY) {
    int n = 0;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            n += fb.pixel(x, y) == c;
        }
    }
    return n;
}

std::string psf1(const std::vector<std::uint16_t>& table, int glyphs = 256) {
    std::string b = {'\x36', '\x04', static_cast<char>(table.empty() ? 0 : 2), '\x10'};
    for (int g = 0; g < glyphs; ++g) {
        for (int r = 0; r < 16; ++r) {
            b.push_back(static_cast<char>(g));  // every row of glyph g is the byte g
        }
    }
    for (std::uint16_t u : table) {
        b.push_back(static_cast<char>(u & 0xFF));
        b.push_back(static_cast<char>(u >> 8));
    }
    return b;
}

}  // namespace

TEST(ConsoleFont, SystemFontCoversCodePage866) {
    const auto& f = systemFont();
    EXPECT_TRUE(f.missing().empty()) << "codes without a glyph: " << f.missing().size();
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(f.glyph(219)[static_cast<std::size_t>(r)], 0xFF) << "full block, row " << r;
    }
    // Cyrillic letters have glyphs of their own, distinct from the Latin ones.
    EXPECT_NE(f.glyph(0x86), f.glyph('X'));               // Ж
    EXPECT_NE(f.glyph(0xA8), f.glyph(0x88));              // и, И
    EXPECT_NE(f.glyph(0xAE), gfx::ConsoleFont::Glyph{});  // о
}

TEST(ConsoleFont, MapsThroughTheUnicodeTableAndChecksBounds) {
    // Glyph 1 is Ж (U+0416); glyph 2 is A together with a combining sequence.
    std::vector<std::uint16_t> table(256 * 1, 0xFFFF);
    table = {0xFFFF, 0x0416, 0xFFFF, 0x0041, 0xFFFE, 0x0042, 0x0301, 0xFFFF};
    for (int g = 3; g < 256; ++g) {
        table.push_back(0xFFFF);
    }
    std::string error;
    auto font = gfx::parsePsf(psf1(table), error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->glyph(0x86)[0], 1);  // Ж
    EXPECT_EQ(font->glyph('A')[0], 2);
    EXPECT_EQ(font->glyph('B')[0], 0) << "a sequence does not map its first character";

    auto plain = gfx::parsePsf(psf1({}), error);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->glyph(0x86)[0], 0x86) << "without a table the order is CP866";

    for (std::size_t cut : {3u, 4u + 16u * 255u}) {
        EXPECT_FALSE(gfx::parsePsf(psf1({}).substr(0, cut), error)) << cut;
    }
    std::string tall = psf1({});
    tall[3] = 14;
    EXPECT_FALSE(gfx::parsePsf(tall, error));
}

TEST(Framebuffer, TextColourRules) {
    const auto& f = systemFont();
    Framebuffer fb;
    fb.setFillColour(4);
    fb.bar(0, 0, 100, 50);
    const int lit = [&] {
        int n = 0;
        for (auto row : f.glyph('W')) {
            n += __builtin_popcount(row);
        }
        return n;
    }();
    ASSERT_GT(lit, 0);

    // Plain: character pixels in the colour, the rest of the cell black.
    fb.writeText(f, 1, 1, "W", 14);
    EXPECT_EQ(count(fb, 14, 0, 0, 7, 15), lit);
    EXPECT_EQ(count(fb, 0, 0, 0, 7, 15), 128 - lit);
    // Bit 7: exclusive-or over what is there (red 4 ^ 10 = 14).
    fb.writeText(f, 2, 1, "W", 0x80 | 10);
    EXPECT_EQ(count(fb, 14, 8, 0, 15, 15), lit);
    EXPECT_EQ(count(fb, 4, 8, 0, 15, 15), 128 - lit);
    // Highlight: a blue bar of character 219, the text by exclusive-or (1 ^ 15 = 14).
    fb.writeText(f, 3, 2, "W", 0x1F);
    EXPECT_EQ(count(fb, 14, 16, 16, 23, 31), lit);
    EXPECT_EQ(count(fb, 1, 16, 16, 23, 31), 128 - lit);
    // Columns and rows are 1-based, text ignores the view port.
    fb.setViewport(200, 200, 300, 300);
    fb.writeText(f, 80, 30, "\xDB", 12);
    EXPECT_EQ(count(fb, 12, 632, 464, 639, 479), 128);
}

TEST(Framebuffer, LinesStylesExclusiveOrAndViewports) {
    Framebuffer fb;
    fb.setColour(10);
    fb.setLineStyle(gfx::kDashedLine);
    fb.line(0, 0, 15, 0);
    // F8F8: five on, three off, twice.
    std::string got;
    for (int x = 0; x < 16; ++x) {
        got += fb.pixel(x, 0) == 10 ? '#' : '.';
    }
    EXPECT_EQ(got, "#####...#####...");

    // An exclusive-or line or rectangle drawn twice leaves the picture as it was.
    fb.setLineStyle(gfx::kSolidLine);
    fb.setWriteMode(gfx::WriteMode::Xor);
    fb.setColour(15);
    fb.line(3, -5, 3, 5);
    EXPECT_EQ(fb.pixel(3, 0), 10 ^ 15);
    fb.line(3, -5, 3, 5);
    fb.rectangle(20, 20, 30, 25);
    EXPECT_EQ(count(fb, 15), 2 * 11 + 2 * 4);
    fb.rectangle(20, 20, 30, 25);
    EXPECT_EQ(got, [&] {
        std::string s;
        for (int x = 0; x < 16; ++x) {
            s += fb.pixel(x, 0) == 10 ? '#' : '.';
        }
        return s;
    }());
    EXPECT_EQ(count(fb, 0), 640 * 480 - 10);

    // A clipping view port moves the origin and cuts what lies outside.
    fb.setWriteMode(gfx::WriteMode::Copy);
    fb.setViewport(100, 100, 109, 109, true);
    fb.line(-50, 5, 50, 5);
    EXPECT_EQ(count(fb, 15, 0, 105, 639, 105), 10);
    EXPECT_EQ(fb.pixel(100, 105), 15);
    EXPECT_EQ(fb.pixel(99, 105), 0);
    fb.setViewport(100, 100, 109, 109, false);
    fb.line(-5, 7, 20, 7);
    EXPECT_EQ(count(fb, 15, 0, 107, 639, 107), 26);
    fb.setViewport(100, 100, 109, 109, true);
    fb.clearViewport();
    EXPECT_EQ(count(fb, 15), 26 - 10);
}

TEST(Framebuffer, FilledShapes) {
    Framebuffer fb;
    fb.setColour(14);
    fb.setFillColour(14);
    fb.bar(10, 10, 19, 14);
    EXPECT_EQ(count(fb, 14), 50);
    fb.clear();

    const gfx::Point quad[] = {{100, 100}, {110, 100}, {110, 110}, {100, 110}};
    fb.fillPolygon(quad);
    EXPECT_EQ(count(fb, 14), 121);
    fb.clear();

    // A slanted quadrilateral is filled without holes along its middle line.
    const gfx::Point slant[] = {{0, 2}, {2, 0}, {40, 38}, {38, 40}};
    fb.fillPolygon(slant);
    for (int i = 1; i < 39; ++i) {
        EXPECT_EQ(fb.pixel(i, i), 14) << i;
    }
    EXPECT_EQ(fb.pixel(30, 5), 0);
    fb.clear();

    // A disc is symmetric and as wide as 2r + 1; a half slice keeps the upper half.
    fb.pieSlice(200, 200, 0, 360, 4);
    int wide = count(fb, 14, 0, 200, 639, 200);
    EXPECT_EQ(wide, 9);
    EXPECT_EQ(count(fb, 14, 0, 196, 639, 196), count(fb, 14, 0, 204, 639, 204));
    EXPECT_EQ(count(fb, 14, 196, 0, 196, 479), count(fb, 14, 204, 0, 204, 479));
    fb.clear();
    fb.pieSlice(200, 200, 0, 180, 4);
    EXPECT_GT(count(fb, 14, 0, 196, 639, 199), 0);
    EXPECT_EQ(count(fb, 14, 0, 201, 639, 204), 0);
}

TEST(Mouse, ClicksDoubleClicksAndRanges) {
    gfx::HeadlessScreen screen(systemFont());
    Mouse m(screen);
    EXPECT_EQ(m.reset(), 3);
    EXPECT_EQ(m.x(), 320);
    EXPECT_EQ(m.y(), 240);

    // Every poll after a wait sees one scripted event; return the state seen.
    auto step = [&](int button) {
        m.wait();
        m.poll();
        return m.state(button);
    };
    screen.push({InputEvent::press(0), InputEvent::release(0)});
    EXPECT_EQ(step(0), Mouse::Held);
    EXPECT_EQ(step(0), Mouse::Clicked);
    m.poll();
    EXPECT_EQ(m.state(0), Mouse::Up) << "a click is reported once";
    // A second click within 5 ticks is a double click.
    screen.push({InputEvent::advance(5), InputEvent::press(0), InputEvent::release(0)});
    step(0);
    step(0);
    EXPECT_EQ(step(0), Mouse::DoubleClicked);
    m.poll();
    EXPECT_EQ(m.state(0), Mouse::Up);
    // Later than 5 ticks: two single clicks.
    screen.push({InputEvent::press(1), InputEvent::release(1), InputEvent::advance(6),
                 InputEvent::press(1), InputEvent::release(1)});
    step(1);
    EXPECT_EQ(step(1), Mouse::Clicked);
    m.poll();
    step(1);
    step(1);
    EXPECT_EQ(step(1), Mouse::Clicked);
    // The middle button is tracked with three buttons.
    screen.push({InputEvent::press(2)});
    EXPECT_EQ(step(2), Mouse::Held);

    // Ranges confine the pointer; a move sets the changed mark.
    m.setHorizontalRange(100, 200);
    m.setVerticalRange(50, 60);
    EXPECT_EQ(m.x(), 200);
    EXPECT_EQ(m.y(), 60);
    m.clearChanged();
    screen.push(InputEvent::moveTo(5, 400));
    m.wait();
    m.poll();
    EXPECT_TRUE(m.changed());
    EXPECT_EQ(m.x(), 100);
    EXPECT_EQ(m.y(), 60);
    m.show();
    EXPECT_TRUE(screen.pointerVisible());
    EXPECT_EQ(screen.pointerX(), 100);

    // Keys go to the keyboard buffer; the end of the script is seen.
    screen.push(InputEvent::keyPress(pcad::platform::key::F10));
    m.wait();
    m.poll();
    EXPECT_EQ(m.readKey(), pcad::platform::key::F10);
    m.wait();
    EXPECT_TRUE(m.inputEnded());
}

TEST(Mouse, TwoButtonMouseIgnoresTheMiddleButton) {
    gfx::HeadlessScreen screen(systemFont(), 2);
    Mouse m(screen);
    EXPECT_EQ(m.reset(), 2);
    screen.push(InputEvent::press(2));
    m.wait();
    m.poll();
    EXPECT_FALSE(m.changed());
    EXPECT_EQ(m.state(2), Mouse::Up);
}

TEST(Png, SavesAndLoadsTheColourNumbers) {
    Framebuffer fb;
    for (int c = 0; c < 16; ++c) {
        fb.putPixel(c, c, static_cast<std::uint8_t>(c));
    }
    const std::string path = "/tmp/graphics_test_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(gfx::savePng(fb, path));
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(gfx::loadPng(path, px, w, h));
    std::remove(path.c_str());
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_TRUE(std::equal(px.begin(), px.end(), fb.pixels().begin()));
    EXPECT_FALSE(gfx::loadPng("/nonexistent/x.png", px, w, h));
}

TEST(SdlKeys, BiosWordsOfKeysAndTypedCharacters) {
    namespace key = pcad::platform::key;
    struct Case {
        int scancode;
        std::uint16_t mod;
        pcad::platform::KeyWord word;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0, key::Esc},
        {SDL_SCANCODE_RETURN, 0, key::Enter},
        {SDL_SCANCODE_KP_ENTER, 0, key::Enter},
        {SDL_SCANCODE_TAB, 0, key::Tab},
        {SDL_SCANCODE_TAB, KMOD_LSHIFT, key::ShiftTab},
        {SDL_SCANCODE_BACKSPACE, 0, key::Backspace},
        {SDL_SCANCODE_F10, 0, key::F10},
        {SDL_SCANCODE_HOME, 0, key::Home},
        {SDL_SCANCODE_END, 0, key::End},
        {SDL_SCANCODE_LEFT, 0, key::Left},
        {SDL_SCANCODE_KP_8, 0, key::Up},
        {SDL_SCANCODE_KP_8, KMOD_NUM, 0},
        {SDL_SCANCODE_C, KMOD_LCTRL, 0x2E03},
        {SDL_SCANCODE_A, 0, 0},
        {SDL_SCANCODE_SLASH, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gfx::keyFromSdlKey(c.scancode, c.mod), c.word) << c.scancode;
    }
    // Typed characters: the scan code of their key; a Cyrillic letter that of
    // the key it lies on (д on L).
    EXPECT_EQ(gfx::keysFromSdlText("/"), (std::vector<pcad::platform::KeyWord>{0x352F}));
    EXPECT_EQ(gfx::keysFromSdlText("Eд "),
              (std::vector<pcad::platform::KeyWord>{0x1245, 0x26A4, 0x3920}));
}
