#include "fuzz/wrappers/recoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pcad::wrappers;
    const ReportKind kinds[3] = {kComponentReport, kPackagingReport, kMaterialsReport};
    for (const ReportKind& k : kinds) {
        // Only values change, never their length: the bytes stay as many.
        checkRecoder(reportRecoder(k), data, size, true);
    }
    return 0;
}
