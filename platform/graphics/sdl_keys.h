// SDL's keys as BIOS key words: keys without a character from their key-down
// events (scan codes and modifiers, as SDL numbers them), characters from
// text input (UTF-8), each with the US-layout scan code of its key.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/keys.h"

namespace pcad::platform::gfx {

// 0 for a key whose character comes as text input.
KeyWord keyFromSdlKey(int scancode, std::uint16_t modifiers);
std::vector<KeyWord> keysFromSdlText(const char* utf8);

}  // namespace pcad::platform::gfx
