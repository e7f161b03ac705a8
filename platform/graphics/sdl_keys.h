// SDL's keys as BIOS key words: keys without a character from their key-down
// events (scan codes and modifiers, as SDL numbers them), characters from
// text input (UTF-8) with the BIOS scan code of the key that was pressed
// for them, so that a key means the same on every keyboard layout.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/keys.h"

namespace pcad::platform::gfx {

// 0 for a key whose character comes as text input.
KeyWord keyFromSdlKey(int scancode, std::uint16_t modifiers);
// The BIOS scan code of a key of the main block (0 for others).
int biosScanOfSdlKey(int scancode);
// `scancode`: SDL's scan code of the key-down event before the text, or -1;
// without one, each character takes the scan code of its own key (the
// Russian layout for Cyrillic letters).
std::vector<KeyWord> keysFromSdlText(const char* utf8, int scancode = -1);

}  // namespace pcad::platform::gfx
