// Bytes -> the kind their first 320 bytes show; the same bytes as a file
// argument and as an option key.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "fontlib/kinds.h"

using namespace pcad::font;

// Runs the same bytes through header classification, kind splitting and option parsing, and aborts
// when a result contradicts itself. Option results are ignored, so there only a crash or a
// sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const HeaderClass c = classifyHeader(bytes);
    // The size test comes first so that inputs under two bytes are not read past their end.
    if (c.executable && (size < 2 || data[0] != 'M' || data[1] != 'Z')) {
        std::abort();
    }
    if (!c.executable && c.kind != FontKind::Unknown && !isKnownKind(c.kind)) {
        std::abort();
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    // splitKind gets a copy to change, since the whole text is still needed for the length check
    // and as the option key.
    std::string name = text;
    FontKind kind = FontKind::Unknown;
    if (splitKind(name, kind)) {
        if (name.size() > text.size() || (kind != FontKind::Unknown && !isKnownKind(kind))) {
            std::abort();
        }
        (void)defaultExtension(name, isKnownKind(kind) ? kind : FontKind::GlypherFnt);
    }
    FontSettings settings;
    for (int k = 0; k < kKindCount; ++k) {
        (void)applyOptionKey(text, Direction::Import, kindFromIndex(k), settings);
        (void)applyOptionKey(text, Direction::Export, kindFromIndex(k), settings);
    }
    return 0;
}
