/*
 * Input flows one way here: a headless screen lets its script out one event per wait, and the
 * mouse code takes those events through the screen interface and turns them into positions, click
 * states and a key queue. A program must therefore alternate waiting and polling, since a scripted
 * event cannot be polled before a wait has released it. Positions go back to the screen, which
 * draws the pointer. Separately, two functions carry pictures to and from PNG files through the
 * 16-colour palette.
 */
#include "platform/graphics/screen.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace pcad::platform::gfx {

bool HeadlessScreen::nextInput(InputEvent& e) {
    if (released_.empty()) {
        return false;
    }
    e = released_.front();
    released_.pop_front();
    return true;
}

// Moves at most one script event to released_, where nextInput finds it. Tick events are used up
// here and only advance the clock.
void HeadlessScreen::waitForInput() {
    if (script_.empty()) {
        // The end comes on the wait after the last event, so the copied picture includes the
        // program's answer to it. Further waits keep that copy until push clears ended_.
        if (!ended_) {
            lastPicture_ = frame();
            ended_ = true;
        }
        return;
    }
    InputEvent e = script_.front();
    script_.pop_front();
    if (e.kind == InputKind::Ticks) {
        ticks_ += e.ticks;
        return;
    }
    released_.push_back(e);
}

// Keys already queued survive a reset. The ranges are widened before setPosition, which would
// otherwise clamp the centre into the old ones.
int Mouse::reset() {
    hide();
    buttonCount_ = std::clamp(screen_.buttonCount(), 2, 3);
    for (Button& b : buttons_) {
        b = Button{};
    }
    xLo_ = 0;
    xHi_ = kMaxX;
    yLo_ = 0;
    yHi_ = kMaxY;
    setPosition(kScreenWidth / 2, kScreenHeight / 2);
    changed_ = false;
    return buttonCount_;
}

void Mouse::show() {
    if (!shown_) {
        shown_ = true;
        screen_.setPointer(x_, y_, true);
    }
}

void Mouse::hide() {
    if (shown_) {
        shown_ = false;
        screen_.setPointer(x_, y_, false);
    }
}

void Mouse::moveTo(int x, int y) {
    // Comparing after the clamp means that pushing against an edge leaves changed_ alone.
    x = std::clamp(x, xLo_, xHi_);
    y = std::clamp(y, yLo_, yHi_);
    if (x != x_ || y != y_) {
        x_ = x;
        y_ = y;
        changed_ = true;
        screen_.setPointer(x_, y_, shown_);
    }
}

// Unlike moveTo, this leaves changed_ as it is, and it warps even when the position stays the
// same.
void Mouse::setPosition(int x, int y) {
    x_ = std::clamp(x, xLo_, xHi_);
    y_ = std::clamp(y, yLo_, yHi_);
    screen_.setPointer(x_, y_, shown_);
    screen_.warpPointer(x_, y_);
}

void Mouse::setHorizontalRange(int lo, int hi) {
    // The bounds may come in either order: 50 and 10 give 10..50, and a pointer at 80 is then
    // pulled to 50.
    xLo_ = std::clamp(std::min(lo, hi), 0, kMaxX);
    xHi_ = std::clamp(std::max(lo, hi), 0, kMaxX);
    if (x_ < xLo_ || x_ > xHi_) {
        setPosition(x_, y_);
    }
}

void Mouse::setVerticalRange(int lo, int hi) {
    yLo_ = std::clamp(std::min(lo, hi), 0, kMaxY);
    yHi_ = std::clamp(std::max(lo, hi), 0, kMaxY);
    if (y_ < yLo_ || y_ > yHi_) {
        setPosition(x_, y_);
    }
}

void Mouse::poll() {
    InputEvent e;
    // A key or a button change ends the poll, so that what comes after it
    // (a move, say) is seen only after it.
    bool buttonChanged = false;
    bool keyCame = false;
    while (!buttonChanged && !keyCame && screen_.nextInput(e)) {
        switch (e.kind) {
            case InputKind::Key:
                keys_.push_back(e.key);
                keyCame = true;
                break;
            case InputKind::Move:
                moveTo(e.x, e.y);
                break;
            case InputKind::Press:
            case InputKind::Release:
                if (e.button >= 0 && e.button < buttonCount_) {
                    const bool down = e.kind == InputKind::Press;
                    // Ending the poll here keeps a quick click: with press and release taken
                    // together, updateStates would find the button up and never Held, and no click
                    // would result.
                    if (buttons_[e.button].down != down) {
                        buttons_[e.button].down = down;
                        buttonChanged = true;
                    }
                }
                break;
            case InputKind::Ticks:
                break;
        }
    }
    updateStates();
}

// Only a button that was Held can become a click, which then lasts until the next poll. Released
// at tick 100 it is Clicked; a second release at 104 is 4 ticks later, so DoubleClicked; at 106 it
// is 6, so Clicked again, and the time restarts from there.
void Mouse::updateStates() {
    const std::uint32_t now = screen_.ticks();
    for (int i = 0; i < buttonCount_; ++i) {
        Button& b = buttons_[i];
        const State before = b.state;
        if (b.down) {
            b.state = Held;
        } else if (b.state == Held) {
            if (!b.clickPending) {
                b.state = Clicked;
                b.clickPending = true;
                b.clickTime = now;
            } else if (now - b.clickTime <= kDoubleClickTicks) {
                b.state = DoubleClicked;
                b.clickPending = false;
            } else {
                b.state = Clicked;
                b.clickTime = now;
            }
        } else {
            b.state = Up;  // a click is reported once
        }
        if (b.state != before) {
            changed_ = true;
        }
    }
}

KeyWord Mouse::readKey() {
    if (keys_.empty()) {
        return 0;
    }
    KeyWord k = keys_.front();
    keys_.pop_front();
    return k;
}

std::unique_ptr<HeadlessScreen> openHeadlessScreen(std::string& error) {
    auto font = loadDefaultConsoleFont(error);
    if (!font) {
        return nullptr;
    }
    return std::make_unique<HeadlessScreen>(std::move(*font));
}

bool savePng(const Framebuffer& frame, const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    // Pixels go out as palette indices, one byte each, with the colours in the map: an entry
    // 0xAA5500 becomes the bytes AA, 55, 00.
    image.format = PNG_FORMAT_RGB | PNG_FORMAT_FLAG_COLORMAP;
    image.colormap_entries = 16;
    std::uint8_t map[16 * 3];
    for (int i = 0; i < 16; ++i) {
        map[i * 3] = static_cast<std::uint8_t>(kPalette[static_cast<std::size_t>(i)] >> 16);
        map[i * 3 + 1] = static_cast<std::uint8_t>(kPalette[static_cast<std::size_t>(i)] >> 8);
        map[i * 3 + 2] = static_cast<std::uint8_t>(kPalette[static_cast<std::size_t>(i)]);
    }
    const int ok =
        png_image_write_to_file(&image, path.c_str(), 0, frame.pixels().data(), kScreenWidth, map);
    png_image_free(&image);
    return ok != 0;
}

bool loadPng(const std::string& path, std::vector<std::uint8_t>& pixels, int& width, int& height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    // Checked before the buffer is allocated, which bounds it to 4096 * 4096 * 3 bytes. The
    // outputs are not touched until the whole image has been read.
    if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
        png_image_free(&image);
        return false;
    }
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const int r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
        int best = 0;
        long bestD = -1;
        for (int c = 0; c < 16; ++c) {
            const std::uint32_t p = kPalette[static_cast<std::size_t>(c)];
            const long dr = r - static_cast<int>((p >> 16) & 255);
            const long dg = g - static_cast<int>((p >> 8) & 255);
            const long db = b - static_cast<int>(p & 255);
            const long d = dr * dr + dg * dg + db * db;
            // On equal distances the lower index stays. Red 200 against an entry 0xAA0000 gives 30
            // * 30 = 900; an exact match gives 0 and cannot be replaced.
            if (bestD < 0 || d < bestD) {
                bestD = d;
                best = c;
            }
        }
        pixels[i] = static_cast<std::uint8_t>(best);
    }
    return true;
}

}  // namespace pcad::platform::gfx
