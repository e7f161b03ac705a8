// The optimisation stage on arbitrary element records and options. The
// first four bytes choose the options and the aperture sizes; then every 17
// bytes make one element: a D-code byte and four raw 32-bit coordinates.
// Whatever comes in, the stage must end normally or with one of its reported
// failures, and the writer's walk must meet every live element exactly once.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/optimise/raw_bytes.h"
#include "platform/files.h"
#include "slimpath/optimise/optimise.h"

using namespace pcad;
using namespace pcad::slimpath;
using fuzzing::raw32;

namespace {

const std::string& scratch() {
    static const std::string dir = [] {
        char t[] = "/tmp/optimise-fuzz-XXXXXX";
        if (::mkdtemp(t) == nullptr) {
            std::abort();
        }
        return std::string(t);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::uint8_t a = data[0], b = data[1], sizes = data[2], q = data[3];
    OptionSet options;
    options.joinLines = a & 1;
    options.removeCovered = a & 2;
    options.optimisePath = a & 4;
    options.thoroughPath = a & 128;
    options.dcodeSort = static_cast<DcodeSort>((a >> 3) % 3);
    options.removeBorders = a & 32;
    options.autoOffset = a & 64;
    options.rotation = b & 3;
    options.mirroring = static_cast<Mirroring>((b >> 2) % 3);
    options.offsetX = static_cast<std::int8_t>(b);
    options.captureCoefficient = (q % 41) / 4.0L;
    Settings settings;
    ApertureTable apertures;
    apertures.clear();
    if (sizes & 1) {
        for (int d = 10; d < 18; ++d) {
            apertures[d].type = 1;
            apertures[d].size = ((sizes >> 1) * (d - 9)) % 97;
        }
        apertures.fileRead = true;
    }

    const std::size_t count = std::min<std::size_t>((size - 4) / 17, 400);
    std::string bytes;
    FileStats source, changed;
    std::int32_t points = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = data + 4 + i * 17;
        ElementRecord r;
        r.dcode = static_cast<std::uint8_t>(10 + p[0] % 8);
        r.x1 = raw32(p + 1);
        r.y1 = raw32(p + 5);
        r.x2 = (p[0] & 0x80) ? r.x1 : raw32(p + 9);
        r.y2 = (p[0] & 0x80) ? r.y1 : raw32(p + 13);
        if (p[0] & 0x40) {  // small boards are the common case
            r.x1 %= 200, r.y1 %= 200, r.x2 %= 200, r.y2 %= 200;
        }
        std::uint8_t raw[kRecordSize];
        encodeRecord(r, raw);
        bytes.append(reinterpret_cast<const char*>(raw), kRecordSize);
        source.extendX(r.x1);
        source.extendX(r.x2);
        source.extendY(r.y1);
        source.extendY(r.y2);
        source.elementCount += 1;
        points += (r.x1 == r.x2 && r.y1 == r.y2) ? 1 : 2;
    }

    ElementStore store;
    store.allocate();
    store.files.elementFile = scratch() + "/SLIMPATH.TMP";
    store.files.spareFile = scratch() + "/SLIMPATH._MP";
    if (!platform::writeFileAtomically(store.files.elementFile, bytes)) {
        std::abort();
    }
    store.files.elementMarked = true;
    ProgressLine progress;
    StageContext ctx{options, settings, apertures, store, source, changed, progress};
    ctx.pointCount = points;
    try {
        runOptimisationStage(ctx);
    } catch (const Failure&) {
        store.cleanUp();
        return 0;  // a reported failure (too many groups)
    }

    // The writer's walk: from chainStart along the links, then in file order.
    std::string out;
    if (!platform::readWholeFile(store.files.elementFile, out)) {
        std::abort();
    }
    const std::size_t n = out.size() / kRecordSize;
    std::vector<ElementRecord> recs(n);
    std::size_t liveInFile = 0;
    for (std::size_t i = 0; i < n; ++i) {
        recs[i] = decodeRecord(reinterpret_cast<const std::uint8_t*>(out.data()) + i * kRecordSize);
        liveInFile += recs[i].link != LinkDeleted ? 1 : 0;
    }
    const std::int64_t live = source.elementCount - ctx.removedCount;
    if (live < 0 || static_cast<std::size_t>(live) != liveInFile) {
        std::abort();
    }
    if (ctx.chainStart > 0) {
        std::vector<bool> seen(n, false);
        std::int64_t at = ctx.chainStart;
        for (std::int64_t k = 0; k < live; ++k) {
            if (at < 1 || at > static_cast<std::int64_t>(n) || seen[static_cast<std::size_t>(at - 1)]) {
                std::abort();
            }
            seen[static_cast<std::size_t>(at - 1)] = true;
            at = recs[static_cast<std::size_t>(at - 1)].link;
        }
        if (at != LinkNone) {
            std::abort();
        }
    }
    store.cleanUp();
    platform::removeFile(store.files.elementFile);
    return 0;
}
