#include "fuzz/wrappers/recoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pcad::wrappers;
    const CodeTable& table = (size > 0 && (data[0] & 1)) ? kImportTable : kExportTable;
    // Only values change, never their length: the bytes stay as many.
    checkRecoder(dxfRecoder(table), data, size, true);
    return 0;
}
