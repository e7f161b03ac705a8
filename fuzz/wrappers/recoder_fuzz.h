// What every recoder must keep, whatever the text: the number of lines and
// their ends, and every byte outside the recoded strings.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "latka/wrappers/recoders.h"

namespace pcad::wrappers {

inline std::size_t countLines(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        n += c == '\n';
    }
    return n;
}

// Feeds the text whole and in pieces; both must give the same bytes. With
// `sameLength` (recoders that change only the bytes of values, never their
// count) the result is as long as the text.
inline void checkRecoder(LineRecoder make, const std::uint8_t* data, std::size_t size,
                         bool sameLength = false) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    LineRecoder whole = make;
    std::string out = recodeText(whole, text);
    if (countLines(out) != countLines(text) || (sameLength && out.size() != size)) {
        std::abort();
    }
    LineRecoder pieces = make;
    LineSplitter split;
    std::string again;
    auto emit = [&](std::string_view line, std::string_view end) {
        again += recodeLine(pieces, line);
        again += end;
    };
    for (std::size_t i = 0; i < text.size(); i += 7) {
        split.feed(text.substr(i, 7), emit);
    }
    split.finish(emit);
    if (again != out) {
        std::abort();
    }
}

}  // namespace pcad::wrappers
