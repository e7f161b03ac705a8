// Units kept apart in types where they could be mixed up. A value carries its
// unit in its type; converting between units is explicit.
#pragma once

#include <cstdint>

namespace pcad {

// Length units of Gerber coordinates and apertures: inch mil, Russian mil
// (25 um), micrometre.
enum class LengthUnit : std::uint8_t { InchMil, RussianMil, Micrometre };

// A strongly typed integer quantity. Tag names the unit system it belongs to.
template <typename Tag, typename Rep = std::int32_t>
struct Quantity {
    Rep value{};
    constexpr Quantity() = default;
    constexpr explicit Quantity(Rep v) : value(v) {}
    friend constexpr bool operator==(Quantity a, Quantity b) = default;
    friend constexpr auto operator<=>(Quantity a, Quantity b) = default;
    friend constexpr Quantity operator+(Quantity a, Quantity b) { return Quantity(a.value + b.value); }
    friend constexpr Quantity operator-(Quantity a, Quantity b) { return Quantity(a.value - b.value); }
};

}  // namespace pcad
