// Element preparation: D-code counts, the extent, border removal, mirroring,
// rotation, auto-offset and the kind of every element.
#include "common/rounding.h"
#include "slimpath/optimise/optimise.h"

namespace pcad::slimpath {

namespace {

// Corners of the box around all element ends, both bounds inclusive, in coordinates as they stand
// before any transform.
struct Extent {
    std::int32_t minX, minY, maxX, maxY;
};

// Mirrors, then rotates, then shifts one point. Mirroring and each rotation keep the board's
// lower-left corner at (minX, minY), which is why the shift can subtract that corner whatever came
// before.
void transformPoint(std::int32_t& x, std::int32_t& y, const Extent& e, const OptionSet& opt) {
    if (opt.mirroring == MirrorHorizontal) {
        // With minX 10 and maxX 50, x 20 becomes 60 - 20 = 40.
        x = sub32(add32(e.minX, e.maxX), x);
    } else if (opt.mirroring == MirrorVertical) {
        y = sub32(add32(e.minY, e.maxY), y);
    }
    // Both results of a quarter turn need both old coordinates, so they are saved before x is
    // overwritten.
    const std::int32_t px = x;
    const std::int32_t py = y;
    switch (opt.rotation) {
        // In a box (0,0)-(100,50), the corner (100,0) goes to (50,100).
        case 1:  // 90 degrees counter-clockwise about the lower-left corner
            x = sub32(add32(e.minX, e.maxY), py);
            y = sub32(add32(e.minY, px), e.minX);
            break;
        case 2:
            x = sub32(add32(e.minX, e.maxX), px);
            y = sub32(add32(e.minY, e.maxY), py);
            break;
        case 3:  // 270 degrees
            x = sub32(add32(e.minX, py), e.minY);
            y = sub32(add32(e.minY, e.maxX), px);
            break;
        default:
            break;
    }
    if (opt.autoOffset) {
        x = truncToInt32Wrapped(static_cast<long double>(sub32(x, e.minX)) + opt.offsetX);
        y = truncToInt32Wrapped(static_cast<long double>(sub32(y, e.minY)) + opt.offsetY);
    }
}

// True for a line lying along an edge of the extent, even if it spans only part of it. In
// (0,0)-(100,50), (0,10)-(0,30) counts, the diagonal (0,0)-(100,50) does not. Flashes never count.
bool isBorder(const ElementRecord& r, const Extent& e) {
    if (r.x1 == r.x2 && r.y1 == r.y2) {
        return false;
    }
    if ((r.x1 == e.minX || r.x1 == e.maxX) && r.x2 == r.x1) {
        return true;
    }
    return (r.y1 == e.minY || r.y1 == e.maxY) && r.y2 == r.y1;
}

}  // namespace

// Two passes are needed because every transform depends on the extent of all records, so none may
// change before it is known.
void prepareElements(Optimiser& o) {
    WindowChannel& w = o.window;
    const OptionSet& opt = o.ctx.options;
    const std::int64_t count = w.recordCount();

    // Pass 1: the extent of all elements and the count per D-code, unless
    // the reader has gathered them.
    const ElementSummary* summary = o.ctx.summary;
    const bool known = summary != nullptr && summary->filled;
    Extent e{0, 0, 0, 0};
    if (known) {
        const FileStats& k = summary->extent;
        e = {k.minX, k.minY, k.maxX, k.maxY};
        for (int d = 0; d < 256; ++d) {
            o.ctx.apertures[d].liveCount += summary->dcodeCount[d];
        }
    } else {
        PointBox box;
        walkRecords(w, 1, count, [&](std::uint8_t* p, std::size_t, std::size_t take) {
            for (std::size_t i = 0; i < take; ++i) {
                const ElementRecord r = decodeRecord(p + i * kRecordSize);
                box.extend(r.x1, r.y1);
                box.extend(r.x2, r.y2);
                o.ctx.apertures[r.dcode].liveCount += 1;
            }
            checkBreak();
        });
        // With no records the box was never extended, and the zero extent stays.
        if (box.minX <= box.maxX) {
            e = {box.minX, box.minY, box.maxX, box.maxY};
        }
    }

    // Pass 2: every record changed in place; nothing to do when the reader
    // has set the kinds and no option moves or removes an element.
    const bool reshape =
        opt.removeBorders || opt.mirroring != MirrorNone || opt.rotation != 0 || opt.autoOffset;
    if (reshape || !known) {
        walkRecords(w, 1, count, [&](std::uint8_t* p, std::size_t, std::size_t take) {
            for (std::size_t i = 0; i < take; ++i) {
                std::uint8_t* raw = p + i * kRecordSize;
                ElementRecord r = decodeRecord(raw);
                // Tested before the transform, as e holds untransformed coordinates. Skipping
                // deleted records keeps removedCount from counting one twice.
                if (opt.removeBorders && r.link != LinkDeleted && isBorder(r, e)) {
                    r.link = LinkDeleted;
                    o.ctx.removedCount += 1;
                }
                transformPoint(r.x1, r.y1, e, opt);
                transformPoint(r.x2, r.y2, e, opt);
                // Classified after the move, so that the kind fits the final ends: a quarter turn
                // makes a horizontal line vertical.
                classifyElement(r);
                encodeRecord(r, raw);
            }
            w.markDirty();
            checkBreak();
        });
    }
    w.seek(0);
}

}  // namespace pcad::slimpath
