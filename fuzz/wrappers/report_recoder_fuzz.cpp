#include "fuzz/wrappers/recoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pcad::wrappers;
    const ReportKind kinds[3] = {kComponentReport, kPackagingReport, kMaterialsReport};
    for (const ReportKind& k : kinds) {
        LineRecoder r = reportRecoder(k);
        checkRecoder(r, data, size);
        std::string_view text(reinterpret_cast<const char*>(data), size);
        if (recodeText(r, text).size() != size) {
            std::abort();
        }
    }
    return 0;
}
