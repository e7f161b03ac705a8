// Typed bytes of any kind decode into keys without reading past the input
// and without hanging: every key consumes at least one byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    pcad::platform::ScriptedKeyboard kb(bytes);
    std::size_t keys = 0;
    while (kb.keyReady()) {
        kb.readKey();
        if (++keys > size) {
            __builtin_trap();  // more keys than bytes: the decoder invented input
        }
    }
    pcad::platform::readLine(kb, 255, false);
    return 0;
}
