// The cover pass's quick refusal against the full test: an element (four
// raw 32-bit coordinates; a flash when both ends are equal), a point (two
// more) and the two aperture sizes (a byte each) come from the input.
// Whenever the quick test refuses a pair that the pass would try (the
// element's aperture at least the point's), covers() must refuse it too: a
// wrong refusal would keep an element the full test removes.
#include <cstdint>
#include <cstdlib>

#include "fuzz/optimise/raw_bytes.h"
#include "slimpath/optimise/optimise.h"
#include "slimpath/stats.h"

using namespace pcad;
using namespace pcad::slimpath;
using fuzzing::raw32;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 26) {
        return 0;
    }
    ElementRecord e;
    e.dcode = 10;
    e.x1 = raw32(data);
    e.y1 = raw32(data + 4);
    e.x2 = raw32(data + 8);
    e.y2 = raw32(data + 12);
    // Nearby ends are the hard cases: small offsets from the first end when
    // the top bit of the first size byte is set.
    const bool near = (data[24] & 0x80) != 0;
    std::int32_t px = raw32(data + 16), py = raw32(data + 20);
    if (near) {
        e.x2 = static_cast<std::int32_t>(static_cast<std::int64_t>(e.x1) + (e.x2 % 64));
        e.y2 = static_cast<std::int32_t>(static_cast<std::int64_t>(e.y1) + (e.y2 % 64));
        px = static_cast<std::int32_t>(static_cast<std::int64_t>(e.x1) + (px % 4096));
        py = static_cast<std::int32_t>(static_cast<std::int64_t>(e.y1) + (py % 4096));
    }
    classifyElement(e);
    const long double sizeE = static_cast<long double>(data[24] & 0x7f) * 8.0L;
    const long double sizeP = static_cast<long double>(data[25]) * 0.5L;
    if (sizeE < sizeP) {
        return 0;
    }
    const bool quick = beyondReach(e, coverReach(round48(sizeE / 2.0L), sizeP / 2.0L), px, py);
    if (quick && covers(e, sizeE, px, py, sizeP, 10)) {
        std::abort();
    }
    return 0;
}
