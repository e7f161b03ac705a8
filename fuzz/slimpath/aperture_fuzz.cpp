// The aperture file reader, shape files included.
#include <cstdint>
#include <vector>

#include "fuzz_common.h"
#include "slimpath/aperture_file.h"
#include "slimpath/failure.h"

using namespace pcad::slimpath;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first part is the .GAP, what follows a NUL is the shape file T.CAP.
    std::size_t split = 0;
    while (split < size && data[split] != 0) {
        ++split;
    }
    const std::string gap = slimpath_fuzz::writeInput("BOARD.GAP", data, split);
    const std::size_t rest = split < size ? size - split - 1 : 0;
    slimpath_fuzz::writeInput("T.CAP", data + (split < size ? split + 1 : size), rest);
    ApertureTable table;
    table.clear();
    OptionSet options;
    std::vector<std::uint8_t> buffer(4096);
    try {
        const std::string error =
            readApertureFile(gap, table, options, buffer.data(), buffer.size());
        (void)error;
        computeApertureSizes(table);
    } catch (const Failure&) {
    }
    return 0;
}
