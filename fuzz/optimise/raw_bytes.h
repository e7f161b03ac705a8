// The fuzz input's bytes read as the optimiser's values.
#pragma once

#include <cstdint>
#include <cstring>

namespace pcad::slimpath::fuzzing {

// Four bytes, little-endian as they lie, as a signed 32-bit value.
inline std::int32_t raw32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<std::int32_t>(v);
}

}  // namespace pcad::slimpath::fuzzing
