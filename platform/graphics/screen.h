// The graphics screen as a program sees it: the framebuffer and its text
// font, the keys and the mouse, and the timer tick. Two screens serve it: an
// SDL2 window (sdl_screen.h) and a headless screen driven by a list of
// events, for tests.
//
// The mouse follows the mouse driver's model (interrupt 33h): reset, show,
// hide, position and buttons, set position, horizontal and vertical range;
// `Mouse` keeps per button the state of a click (up, clicked,
// double-clicked, held) with the tick clock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/graphics/console_font.h"
#include "platform/graphics/framebuffer.h"
#include "platform/keys.h"

namespace pcad::platform::gfx {

enum class InputKind : std::uint8_t {
    Key,      // a key word
    Move,     // the pointer to x, y (screen pixels)
    Press,    // a button down: 0 left, 1 right, 2 middle
    Release,  // a button up
    Ticks,    // the tick clock advances (headless only)
};

struct InputEvent {
    InputKind kind = InputKind::Key;
    KeyWord key = 0;
    int x = 0;
    int y = 0;
    int button = 0;
    std::uint32_t ticks = 0;

    static InputEvent keyPress(KeyWord k) { return {InputKind::Key, k, 0, 0, 0, 0}; }
    static InputEvent moveTo(int x, int y) { return {InputKind::Move, 0, x, y, 0, 0}; }
    static InputEvent press(int b) { return {InputKind::Press, 0, 0, 0, b, 0}; }
    static InputEvent release(int b) { return {InputKind::Release, 0, 0, 0, b, 0}; }
    static InputEvent advance(std::uint32_t t) { return {InputKind::Ticks, 0, 0, 0, 0, t}; }
};

class GraphicsScreen {
  public:
    explicit GraphicsScreen(ConsoleFont font) : font_(std::move(font)) {}
    virtual ~GraphicsScreen() = default;
    GraphicsScreen(const GraphicsScreen&) = delete;
    GraphicsScreen& operator=(const GraphicsScreen&) = delete;

    Framebuffer& frame() { return frame_; }
    const Framebuffer& frame() const { return frame_; }
    const ConsoleFont& font() const { return font_; }
    void text(int column, int row, std::string_view cp866, std::uint8_t colourByte) {
        frame_.writeText(font_, column, row, cp866, colourByte);
    }

    // The next input that has come, without waiting.
    virtual bool nextInput(InputEvent& e) = 0;
    // Shows the picture and waits until input comes or a tick passes.
    virtual void waitForInput() = 0;
    // True once a scripted input has run out (a window never ends).
    virtual bool inputEnded() const { return false; }
    virtual std::uint32_t ticks() const = 0;
    // Buttons of the mouse: 2 or 3.
    virtual int buttonCount() const { return 3; }

    // The pointer as the mouse driver draws it: over the picture, never in
    // the framebuffer.
    virtual void setPointer(int x, int y, bool visible) {
        pointerX_ = x;
        pointerY_ = y;
        pointerVisible_ = visible;
    }
    // The mouse driver moved the pointer itself (set position).
    virtual void warpPointer(int x, int y) { (void)x, (void)y; }
    int pointerX() const { return pointerX_; }
    int pointerY() const { return pointerY_; }
    bool pointerVisible() const { return pointerVisible_; }

  private:
    Framebuffer frame_;
    ConsoleFont font_;
    int pointerX_ = 0;
    int pointerY_ = 0;
    bool pointerVisible_ = false;
};

// A screen without a window: the events of its script come one at a time,
// each when the program waits for input. Tick events advance its clock.
class HeadlessScreen : public GraphicsScreen {
  public:
    explicit HeadlessScreen(ConsoleFont font, int buttons = 3)
        : GraphicsScreen(std::move(font)), buttons_(buttons) {}

    // More script: a screen whose script had run out takes input again.
    void push(const InputEvent& e) {
        script_.push_back(e);
        ended_ = false;
    }
    void push(const std::vector<InputEvent>& events) {
        script_.insert(script_.end(), events.begin(), events.end());
        ended_ = false;
    }
    std::size_t pendingScript() const { return script_.size(); }

    bool nextInput(InputEvent& e) override;
    void waitForInput() override;
    bool inputEnded() const override { return ended_; }
    std::uint32_t ticks() const override { return ticks_; }
    int buttonCount() const override { return buttons_; }
    // The picture as it stood when the program waited for input and the
    // script had run out (what a user would have seen last); the current
    // picture while the script lasts.
    const Framebuffer& lastPicture() const { return ended_ ? lastPicture_ : frame(); }

  private:
    Framebuffer lastPicture_;
    std::deque<InputEvent> script_;
    std::deque<InputEvent> released_;
    std::uint32_t ticks_ = 0;  // counted, not measured: scripts are exact
    int buttons_;
    bool ended_ = false;
};

// The mouse driver and the keyboard buffer over a screen.
class Mouse {
  public:
    enum State : std::uint8_t { Up = 0, Clicked = 1, DoubleClicked = 2, Held = 3 };
    static constexpr std::uint32_t kDoubleClickTicks = 5;

    explicit Mouse(GraphicsScreen& screen) : screen_(screen) {}

    // Service 0: pointer hidden, in the middle of the screen, full ranges,
    // every button up. Returns the number of buttons.
    int reset();
    // Services 1 and 2; redundant calls do nothing.
    void show();
    void hide();
    bool shown() const { return shown_; }
    // Service 4.
    void setPosition(int x, int y);
    // Services 7 and 8: the pointer is kept inside these ranges.
    void setHorizontalRange(int lo, int hi);
    void setVerticalRange(int lo, int hi);

    int x() const { return x_; }
    int y() const { return y_; }
    State state(int button) const { return buttons_[button].state; }
    bool down(int button) const { return buttons_[button].down; }
    int buttonCount() const { return buttonCount_; }

    // Takes what has come from the screen, in order, up to the first key
    // (into the keyboard buffer) or button change: pointer moves on the way
    // are applied. Then updates the click states with the tick count. A
    // move or a change of state sets the changed mark.
    void poll();
    bool changed() const { return changed_; }
    void clearChanged() { changed_ = false; }

    bool keyReady() const { return !keys_.empty(); }
    KeyWord readKey();  // 0 when none is ready

    // Waits for input (the screen shows its picture first).
    void wait() { screen_.waitForInput(); }
    bool inputEnded() const { return screen_.inputEnded() && keys_.empty(); }
    std::uint32_t ticks() const { return screen_.ticks(); }

  private:
    struct Button {
        bool down = false;
        State state = Up;
        bool clickPending = false;
        std::uint32_t clickTime = 0;
    };
    void moveTo(int x, int y);
    void updateStates();

    GraphicsScreen& screen_;
    Button buttons_[3];
    std::deque<KeyWord> keys_;
    int buttonCount_ = 3;
    int x_ = kScreenWidth / 2;
    int y_ = kScreenHeight / 2;
    int xLo_ = 0, xHi_ = kMaxX, yLo_ = 0, yHi_ = kMaxY;
    bool shown_ = false;
    bool changed_ = false;
};

// The window screen, or nullptr with `error` set when no display can be
// opened (or no console font read).
std::unique_ptr<GraphicsScreen> openWindowScreen(std::string& error);

// A headless screen with the default console font, or nullptr.
std::unique_ptr<HeadlessScreen> openHeadlessScreen(std::string& error);

// The picture as a PNG file of the 16 colours; false on a write error.
bool savePng(const Framebuffer& frame, const std::string& path);
// A PNG file of at most 16 colours as colour numbers (palette index, or the
// nearest standard colour); false when it cannot be read.
bool loadPng(const std::string& path, std::vector<std::uint8_t>& pixels, int& width, int& height);

}  // namespace pcad::platform::gfx
