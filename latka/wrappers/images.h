// The wrapper images that the installer carries and writes into a P-CAD
// directory: the five file wrappers and the four keyboard wrappers, each the
// bytes of a built executable (library pcad_wrapper_images).
#pragma once

#include <span>
#include <string_view>

namespace pcad::wrappers {

struct WrapperImage {
    std::string_view fileName;  // the name it is written under: "PDIFOUT.EXE", "PCCAPS.EXE"
    int version = 0;            // keyboard wrappers: the P-CAD version (1 or 2); 0: any
    std::string_view bytes;
};

std::span<const WrapperImage> wrapperImages();

// The image written as `fileName` (upper-case) for P-CAD `version` (1 or 2);
// null when there is none.
const WrapperImage* findWrapperImage(std::string_view fileName, int version);

}  // namespace pcad::wrappers
