/*
 * Checks the pdif recoder's line count and piecewise feeding; sameLength stays false, so length
 * may change.
 */
#include "fuzz/wrappers/recoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pcad::wrappers;
    const CodeTable& table = (size > 0 && (data[0] & 1)) ? kImportTable : kExportTable;
    checkRecoder(pdifRecoder(table), data, size);
    return 0;
}
