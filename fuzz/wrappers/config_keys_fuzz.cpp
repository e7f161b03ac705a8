#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "latka/wrappers/config_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::string_view key :
         {"O_OutputFile", "I_InputFile", "O_DXFFile", "I_DXFFile", "O_ComponentListReport"}) {
        auto v = pcad::wrappers::findConfigValue(text, key);
        // A name is a piece of one line: never empty, never a line end in it.
        if (v && (v->empty() || v->find('\n') != std::string::npos || v->size() > size)) {
            std::abort();
        }
    }
    return 0;
}
