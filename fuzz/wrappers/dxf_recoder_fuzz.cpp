#include "fuzz/wrappers/recoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pcad::wrappers;
    const CodeTable& table = (size > 0 && (data[0] & 1)) ? kImportTable : kExportTable;
    LineRecoder r = dxfRecoder(table);
    checkRecoder(r, data, size);
    // Only values change, never their length: the bytes stay as many.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (recodeText(r, text).size() != size) {
        std::abort();
    }
    return 0;
}
