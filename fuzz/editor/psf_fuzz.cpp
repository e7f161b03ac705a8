// Console fonts of any shape: the reader must reject or read them, never
// read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/graphics/console_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto font = pcad::platform::gfx::parsePsf(
        std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (font) {
        volatile std::uint8_t sink = font->glyph(219)[0];
        (void)sink;
    }
    return 0;
}
