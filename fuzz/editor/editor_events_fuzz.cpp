// The editor driven by any sequence of keys and mouse events: no sequence
// may crash it or leave it running. Keys that could name a file outside the
// scratch directory ("/", ".", "\") are not in the set; menus open by a
// right double click. The runs work in a scratch directory of their own
// (the corpus must be named by an absolute path).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fontlib/model.h"
#include "glypher/editor/editor.h"
#include "platform/graphics/screen.h"

namespace {

using pcad::platform::KeyWord;
using pcad::platform::gfx::InputEvent;
namespace key = pcad::platform::key;

const pcad::platform::gfx::ConsoleFont* gFont = nullptr;

KeyWord keyOf(std::uint8_t b) {
    static const KeyWord kFixed[] = {key::Esc,       key::Enter, key::Tab,  key::Space,
                                     key::Backspace, key::Up,    key::Down, key::Left,
                                     key::Right,     key::Home,  key::End,  key::F10};
    constexpr std::size_t n = sizeof kFixed / sizeof kFixed[0];
    if (b < n) {
        return kFixed[b];
    }
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    return pcad::platform::keyForChar(
        static_cast<std::uint8_t>(kChars[(b - n) % (sizeof kChars - 1)]));
}

}  // namespace

// The scratch directory the runs work in, removed at the end.
struct Scratch {
    std::filesystem::path dir;
    std::filesystem::path before;
    Scratch() {
        char name[] = "/tmp/editor_fuzz_XXXXXX";
        if (mkdtemp(name) == nullptr) {
            std::abort();
        }
        dir = name;
        before = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::current_path(before, ec);
        std::filesystem::remove_all(dir, ec);
    }
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    if (gFont == nullptr) {
        std::string error;
        static auto font = pcad::platform::gfx::loadDefaultConsoleFont(error);
        if (!font) {
            std::abort();
        }
        gFont = &*font;
    }
    if (size > 4096) {
        return 0;
    }
    pcad::platform::gfx::HeadlessScreen screen(*gFont);
    pcad::glypher::GlypherRun run;
    run.conversion = false;
    run.font.cellWidth = static_cast<std::uint8_t>(size > 0 ? (data[0] % 40) + 1 : 24);
    run.font.cellHeight = static_cast<std::uint8_t>(size > 1 ? (data[1] % 40) + 1 : 24);
    for (int c : {'A', 'B'}) {
        pcad::font::Stroke* s =
            pcad::font::appendStroke(run.font.glyphs[static_cast<std::size_t>(c)]);
        for (std::uint8_t p = 0; p < 4 && s != nullptr; ++p) {
            pcad::font::appendPoint(
                *s, {static_cast<std::uint8_t>(p * 3), static_cast<std::uint8_t>(p * 5 % 11)});
        }
    }
    for (std::size_t i = 2; i + 1 < size; i += 2) {
        const std::uint8_t kind = data[i] % 8;
        const std::uint8_t v = data[i + 1];
        switch (kind) {
            case 0:
            case 1:
            case 2:
                screen.push(InputEvent::keyPress(keyOf(v)));
                break;
            case 3:
                screen.push(InputEvent::moveTo(v * 5 % 640, (v * 7 + static_cast<int>(i)) % 480));
                break;
            case 4:
                screen.push(
                    {InputEvent::press(v % 3), InputEvent::release(v % 3), InputEvent::advance(6)});
                break;
            case 5:  // a right double click: the menu
                screen.push({InputEvent::press(1), InputEvent::release(1), InputEvent::press(1),
                             InputEvent::release(1), InputEvent::advance(6)});
                break;
            case 6:
                screen.push(v & 1 ? InputEvent::press(0) : InputEvent::release(0));
                break;
            default:
                screen.push(InputEvent::advance(v % 8));
                break;
        }
    }
    pcad::glypher::editor::runEditor(run, screen);
    return 0;
}
