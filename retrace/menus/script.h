// Test helper: a keyboard that types a script into the menus and takes a
// picture of the screen at marked points (as the screen stood while the
// program waited for the next key).
#pragma once

#include <deque>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/keys.h"
#include "platform/textscreen/textscreen.h"

namespace pcad::retrace::menus {

class ScriptKeys : public platform::Keyboard {
  public:
    explicit ScriptKeys(const platform::TextScreen& screen) : screen_(screen) {}

    ScriptKeys& k(platform::KeyWord w, int times = 1) {
        for (int i = 0; i < times; ++i) {
            steps_.push_back(w);
        }
        return *this;
    }
    // Every CP866 byte as the key that types it.
    ScriptKeys& type(std::string_view cp866) {
        for (char c : cp866) {
            steps_.push_back(platform::keyForChar(static_cast<std::uint8_t>(c)));
        }
        return *this;
    }
    ScriptKeys& snap() {
        steps_.push_back(Snap{});
        return *this;
    }

    platform::KeyWord readKey() override {
        while (!steps_.empty() && std::holds_alternative<Snap>(steps_.front())) {
            snaps.emplace_back();
            static_cast<platform::TextScreen&>(snaps.back()) = screen_;
            steps_.pop_front();
        }
        if (steps_.empty()) {
            ended_ = true;
            return platform::key::Esc;
        }
        platform::KeyWord w = std::get<platform::KeyWord>(steps_.front());
        steps_.pop_front();
        return w;
    }
    bool keyReady() override { return !steps_.empty(); }
    bool ended() const override { return ended_; }
    // Keys the program did not read.
    std::size_t unread() const { return steps_.size(); }

    std::vector<platform::HeadlessScreen> snaps;

  private:
    struct Snap {};
    const platform::TextScreen& screen_;
    std::deque<std::variant<platform::KeyWord, Snap>> steps_;
    bool ended_ = false;
};

}  // namespace pcad::retrace::menus
