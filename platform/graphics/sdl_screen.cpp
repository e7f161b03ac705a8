// The graphics screen in an SDL2 window: the picture scaled by a whole
// factor, aspect kept, the mouse pointer drawn over it, SDL's keys turned
// into BIOS key words.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/cp866.h"
#include "platform/graphics/screen.h"
#include "platform/graphics/sdl_keys.h"

namespace pcad::platform::gfx {

namespace {

// The arrow pointer: '#' white, '.' black outline.
constexpr const char* kPointer[] = {
    ".",        "..",       ".#.",       ".##.",       ".###.",       ".####.",
    ".#####.",  ".######.", ".#######.", ".########.", ".#####.....", ".##.##.",
    ".#. .##.", "..  .##.", ".    .##.", "      .##.", "       ..",
};

}  // namespace

// Sorts a key-down in three steps: keys with a fixed meaning, then the keypad as cursor keys, then
// Ctrl with a letter. What remains gives 0, which tells translate to expect text input. Of the
// modifiers, Shift matters only for Tab; the function keys give the same word with or without it.
KeyWord keyFromSdlKey(int code, std::uint16_t mod) {
    const bool shift = (mod & KMOD_SHIFT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool numLock = (mod & KMOD_NUM) != 0;
    const auto scancode = static_cast<SDL_Scancode>(code);
    switch (scancode) {
        case SDL_SCANCODE_ESCAPE:
            return key::Esc;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return key::Enter;
        case SDL_SCANCODE_TAB:
            return shift ? key::ShiftTab : key::Tab;
        case SDL_SCANCODE_BACKSPACE:
            return key::Backspace;
        case SDL_SCANCODE_UP:
            return key::Up;
        case SDL_SCANCODE_DOWN:
            return key::Down;
        case SDL_SCANCODE_LEFT:
            return key::Left;
        case SDL_SCANCODE_RIGHT:
            return key::Right;
        case SDL_SCANCODE_HOME:
            return key::Home;
        case SDL_SCANCODE_END:
            return key::End;
        case SDL_SCANCODE_PAGEUP:
            return key::PgUp;
        case SDL_SCANCODE_PAGEDOWN:
            return key::PgDn;
        case SDL_SCANCODE_INSERT:
            return key::Ins;
        case SDL_SCANCODE_DELETE:
            return key::Del;
        case SDL_SCANCODE_F1:
            return key::F1;
        case SDL_SCANCODE_F2:
            return key::F2;
        case SDL_SCANCODE_F3:
            return key::F3;
        case SDL_SCANCODE_F4:
            return key::F4;
        case SDL_SCANCODE_F5:
            return key::F5;
        case SDL_SCANCODE_F6:
            return key::F6;
        case SDL_SCANCODE_F7:
            return key::F7;
        case SDL_SCANCODE_F8:
            return key::F8;
        case SDL_SCANCODE_F9:
            return key::F9;
        case SDL_SCANCODE_F10:
            return key::F10;
        case SDL_SCANCODE_F11:
            return key::F11;
        case SDL_SCANCODE_F12:
            return key::F12;
        default:
            break;
    }
    // With Num Lock on, these keys fall through to 0 and their digits arrive as text, so that one
    // press does not count twice.
    if (!numLock) {
        switch (scancode) {
            case SDL_SCANCODE_KP_8:
                return key::Up;
            case SDL_SCANCODE_KP_2:
                return key::Down;
            case SDL_SCANCODE_KP_4:
                return key::Left;
            case SDL_SCANCODE_KP_6:
                return key::Right;
            case SDL_SCANCODE_KP_7:
                return key::Home;
            case SDL_SCANCODE_KP_1:
                return key::End;
            case SDL_SCANCODE_KP_9:
                return key::PgUp;
            case SDL_SCANCODE_KP_3:
                return key::PgDn;
            case SDL_SCANCODE_KP_0:
                return key::Ins;
            case SDL_SCANCODE_KP_PERIOD:
                return key::Del;
            default:
                break;
        }
    }
    // Ctrl with a letter brings no text input, so its control character is made here from the
    // letter's place in the alphabet: Ctrl+C gives 2 + 1 = 3. SDL numbers A to Z without gaps,
    // which the subtraction relies on.
    if (ctrl && scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return keyForChar(static_cast<std::uint8_t>(scancode - SDL_SCANCODE_A + 1));
    }
    return 0;  // a character key: it comes as text input
}

// Goes by way of a character: the key's position gives its US character, and keyForChar and
// keyScan turn that into the scan code. The active layout plays no part, as SDL scan codes name
// positions. Keypad, cursor and function keys give 0.
int biosScanOfSdlKey(int code) {
    // The character each key of the main block gives on the US layout.
    char us = 0;
    const auto scancode = static_cast<SDL_Scancode>(code);
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        us = static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
    } else if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        us = static_cast<char>('1' + (scancode - SDL_SCANCODE_1));
    } else {
        switch (scancode) {
            case SDL_SCANCODE_0:
                us = '0';
                break;
            case SDL_SCANCODE_MINUS:
                us = '-';
                break;
            case SDL_SCANCODE_EQUALS:
                us = '=';
                break;
            case SDL_SCANCODE_LEFTBRACKET:
                us = '[';
                break;
            case SDL_SCANCODE_RIGHTBRACKET:
                us = ']';
                break;
            case SDL_SCANCODE_BACKSLASH:
                us = '\\';
                break;
            case SDL_SCANCODE_SEMICOLON:
                us = ';';
                break;
            case SDL_SCANCODE_APOSTROPHE:
                us = '\'';
                break;
            case SDL_SCANCODE_GRAVE:
                us = '`';
                break;
            case SDL_SCANCODE_COMMA:
                us = ',';
                break;
            case SDL_SCANCODE_PERIOD:
                us = '.';
                break;
            case SDL_SCANCODE_SLASH:
                us = '/';
                break;
            case SDL_SCANCODE_SPACE:
                us = ' ';
                break;
            default:
                return 0;
        }
    }
    return keyScan(keyForChar(static_cast<std::uint8_t>(us)));
}

std::vector<KeyWord> keysFromSdlText(const char* utf8, int scancode) {
    std::vector<KeyWord> keys;
    // A scan of 0, from a missing key or one outside the main block such as a keypad digit, makes
    // every character fall back to keyForChar.
    int scan = scancode >= 0 ? biosScanOfSdlKey(scancode) : 0;
    for (unsigned char c : utf8ToCp866(utf8)) {
        // The key that was pressed gives the scan code, whatever the layout
        // made of it; text without a key of its own takes that of its
        // character.
        keys.push_back(scan != 0 ? static_cast<KeyWord>((scan << 8) | c) : keyForChar(c));
        // One press accounts for one character only; any more in the same text take the scan codes
        // of their own characters.
        scan = 0;
    }
    return keys;
}

namespace {

// Owns the window, renderer and texture, and SDL itself while it lives. SDL events pass through
// translate into queue_, from which nextInput hands them out in order. The picture reaches the
// window only in waitForInput, so a program that draws without waiting shows nothing new.
class SdlScreen : public GraphicsScreen {
  public:
    SdlScreen(ConsoleFont font, SDL_Window* w, SDL_Renderer* r, SDL_Texture* t)
        : GraphicsScreen(std::move(font)),
          window_(w),
          renderer_(r),
          texture_(t),
          rgb_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight) {}

    // Goes from the dependent objects to what they depend on: the texture belongs to the renderer
    // and the renderer to the window. SDL_Quit comes last because it shuts down the video system
    // beneath them.
    ~SdlScreen() override {
        SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    bool nextInput(InputEvent& e) override {
        SDL_Event ev;
        // The loop goes on past SDL events that translate to nothing, such as key releases, so
        // false means that SDL has no more to give. SDL is asked only once the queue is empty,
        // which keeps the order of arrival.
        while (queue_.empty() && SDL_PollEvent(&ev)) {
            translate(ev);
        }
        if (queue_.empty()) {
            return false;
        }
        e = queue_.front();
        queue_.pop_front();
        return true;
    }

    void waitForInput() override {
        present();
        // One SDL event can leave several entries here, and Mouse::poll stops at a key or button
        // change. Sleeping now would hold back the rest until the next tick or event.
        if (!queue_.empty()) {
            return;
        }
        // Until the next tick at the latest.
        const double now = systemClock().seconds() * kTicksPerSecond;
        // The fraction of the tick still to run, in milliseconds: at 10.25 ticks it is 0.75 of a
        // tick. Just before a tick the cast can give 0, and the minimum of 1 keeps the program's
        // loop from spinning without a pause.
        const int ms =
            std::max(1, static_cast<int>((std::floor(now) + 1 - now) * 1000.0 / kTicksPerSecond));
        SDL_Event ev;
        if (SDL_WaitEventTimeout(&ev, ms) != 0) {
            translate(ev);
        }
    }

    std::uint32_t ticks() const override { return systemClock().ticks(); }

    // Without the warp, the next real motion would start from the old place and the pointer would
    // jump back. SDL reports mouse positions in picture pixels because of the logical size, but
    // warping takes window coordinates, so the scale and the borders are worked out here.
    void warpPointer(int x, int y) override {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        // Must agree with the whole-number scaling set in openWindowScreen. A window twice the
        // picture's height and twice its width plus 20 has scale 2 and ox 10, so x = 5 lands at 10
        // + 10 + 1 = 21. Half a scale aims at the middle of the enlarged pixel, so that a motion
        // reported back gives the same x.
        const int scale = std::max(1, std::min(w / kScreenWidth, h / kScreenHeight));
        const int ox = (w - kScreenWidth * scale) / 2;
        const int oy = (h - kScreenHeight * scale) / 2;
        SDL_WarpMouseInWindow(window_, ox + x * scale + scale / 2, oy + y * scale + scale / 2);
    }

  private:
    void translate(const SDL_Event& ev) {
        switch (ev.type) {
            case SDL_QUIT:
                // Closing the window reaches the program as an F10 key press, and the program
                // decides what follows; the window stays open until the screen is destroyed.
                queue_.push_back(InputEvent::keyPress(key::F10));
                break;
            case SDL_KEYDOWN:
                if (KeyWord k = keyFromSdlKey(ev.key.keysym.scancode, ev.key.keysym.mod); k != 0) {
                    queue_.push_back(InputEvent::keyPress(k));
                    // A key that is complete in itself clears the mark, so that later text without
                    // a key of its own does not take an older key's scan code.
                    lastKeyDown_ = -1;
                } else {
                    lastKeyDown_ = ev.key.keysym.scancode;  // its text follows
                }
                break;
            case SDL_TEXTINPUT:
                for (KeyWord k : keysFromSdlText(ev.text.text, lastKeyDown_)) {
                    queue_.push_back(InputEvent::keyPress(k));
                }
                lastKeyDown_ = -1;
                break;
            case SDL_MOUSEMOTION:
                queue_.push_back(InputEvent::moveTo(ev.motion.x, ev.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                int b = -1;
                if (ev.button.button == SDL_BUTTON_LEFT) {
                    b = 0;
                } else if (ev.button.button == SDL_BUTTON_RIGHT) {
                    b = 1;
                } else if (ev.button.button == SDL_BUTTON_MIDDLE) {
                    b = 2;
                }
                if (b >= 0) {
                    // The move goes first so that the program sees the button change at the place
                    // where it happened. Mouse::poll applies moves on its way to the change.
                    // Buttons other than these three are dropped.
                    queue_.push_back(InputEvent::moveTo(ev.button.x, ev.button.y));
                    queue_.push_back(ev.type == SDL_MOUSEBUTTONDOWN ? InputEvent::press(b)
                                                                    : InputEvent::release(b));
                }
                break;
            }
            default:
                break;
        }
    }

    // Builds the window's image anew each time in rgb_. The pointer is painted into that copy, so
    // the framebuffer stays as the program drew it and nothing has to be restored when the pointer
    // moves.
    void present() {
        const auto px = frame().pixels();
        for (std::size_t i = 0; i < px.size(); ++i) {
            // The mask keeps the index within the 16 palette entries, and the high byte makes the
            // pixel opaque.
            rgb_[i] = 0xFF000000u | kPalette[px[i] & 15];
        }
        if (pointerVisible()) {
            int row = 0;
            for (const char* line : kPointer) {
                for (int col = 0; line[col] != '\0'; ++col) {
                    const int x = pointerX() + col;
                    const int y = pointerY() + row;
                    // The arrow's tip is its top left corner, at the pointer position, so near the
                    // right and bottom edges part of it falls outside and is cut off. Spaces in
                    // the pattern let the picture show through.
                    if (x < 0 || y < 0 || x > kMaxX || y > kMaxY || line[col] == ' ') {
                        continue;
                    }
                    rgb_[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)] =
                        line[col] == '#' ? 0xFFFFFFFFu : 0xFF000000u;
                }
                ++row;
            }
        }
        // The row length is in bytes, four to a pixel. The clear below paints the borders black
        // when the window is larger than the scaled picture.
        SDL_UpdateTexture(texture_, nullptr, rgb_.data(), kScreenWidth * 4);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_;
    std::vector<std::uint32_t> rgb_;
    std::deque<InputEvent> queue_;
    int lastKeyDown_ = -1;  // the character key whose text input is due
};

}  // namespace

namespace {

// SDL_Init with standard error closed for the while: the display libraries
// it tries print lines of their own ("XDG_RUNTIME_DIR is invalid...") that
// say nothing to the user. The reason SDL gives is kept in SDL_GetError.
bool initVideoQuietly() {
    // Standard error is replaced only when both descriptors were obtained; without the saved copy
    // there would be no way to bring it back. The same test guards the restoring, and each
    // descriptor is closed on its own, as one may have opened without the other.
    const int saved = ::dup(2);
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && quiet >= 0) {
        ::dup2(quiet, 2);
    }
    const bool ok = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (saved >= 0 && quiet >= 0) {
        ::dup2(saved, 2);
    }
    if (quiet >= 0) {
        ::close(quiet);
    }
    if (saved >= 0) {
        ::close(saved);
    }
    return ok;
}

}  // namespace

// Each failure undoes what has been set up so far, in reverse order, and returns nullptr. The
// error text is copied before the clean-up, since those SDL calls may change or clear it. The font
// is loaded first, while there is nothing to undo.
std::unique_ptr<GraphicsScreen> openWindowScreen(std::string& error) {
    auto font = loadDefaultConsoleFont(error);
    if (!font) {
        return nullptr;
    }
    if (!initVideoQuietly()) {
        error = SDL_GetError();
        return nullptr;
    }
    // SDL falls back to drivers that show nothing; a window nobody can see
    // is no display, unless such a driver was asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // Setting SDL_VIDEODRIVER to exactly the driver's name lets a run without a display go on, as
    // automatic tests may want.
    if (driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        (asked == nullptr || std::strcmp(asked, driver) != 0)) {
        error = std::string("no display (only the ") + driver + " video driver)";
        SDL_Quit();
        return nullptr;
    }
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        // Leave room for the window's decorations.
        scale = std::max(1, std::min(usable.w / kScreenWidth, (usable.h - 48) / kScreenHeight));
    }
    SDL_Window* w =
        SDL_CreateWindow("glypher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         kScreenWidth * scale, kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
    if (w == nullptr) {
        error = SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, 0);
    if (r == nullptr) {
        error = SDL_GetError();
        SDL_DestroyWindow(w);
        SDL_Quit();
        return nullptr;
    }
    // SDL2 reads this hint when a texture is created, so it has to be set before
    // SDL_CreateTexture. It keeps the enlarged pixels sharp.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The logical size also makes SDL convert mouse events to picture pixels, which translate
    // passes on without any scaling of its own.
    SDL_RenderSetLogicalSize(r, kScreenWidth, kScreenHeight);
    SDL_RenderSetIntegerScale(r, SDL_TRUE);
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                       kScreenWidth, kScreenHeight);
    if (t == nullptr) {
        error = SDL_GetError();
        SDL_DestroyRenderer(r);
        SDL_DestroyWindow(w);
        SDL_Quit();
        return nullptr;
    }
    // The system cursor is hidden because present draws the arrow; otherwise two pointers would
    // show. Text input must be on, as character keys arrive only through it.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    // From here the screen owns all three SDL objects, and its destructor releases them.
    return std::make_unique<SdlScreen>(std::move(*font), w, r, t);
}

}  // namespace pcad::platform::gfx
