// The four font images that latka writes into the P-CAD executables: the
// stock tables (the fonts as P-CAD ships them) and the modified tables (with
// the Cyrillic glyphs), made when latka is built (latka/images/).
#pragma once

#include <string_view>

#include "latka/font_table.h"

namespace pcad::latka {

struct FontImages {
    std::string_view stock8x;          // 2025 bytes
    std::string_view modified8x;       // 1978 bytes
    std::string_view stockWinplot;     // 1822 bytes
    std::string_view modifiedWinplot;  // 1776 bytes

    std::string_view stock(FontTable t) const {
        return t == FontTable::Pcad8x ? stock8x : stockWinplot;
    }
    std::string_view modified(FontTable t) const {
        return t == FontTable::Pcad8x ? modified8x : modifiedWinplot;
    }
};

const FontImages& fontImages();

}  // namespace pcad::latka
