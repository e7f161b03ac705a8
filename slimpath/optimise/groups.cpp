// Element boxes, the capture distance, grouping and the group table.
#include <climits>
#include <new>

#include "common/cp866.h"
#include "common/real48.h"
#include "common/rounding.h"
#include "slimpath/optimise/optimise.h"

namespace pcad::slimpath {

void setElementBox(ElementRecord& e, std::int32_t margin) {
    e.boxMinX = sub32(e.x1 < e.x2 ? e.x1 : e.x2, margin);
    e.boxMaxX = add32(e.x1 > e.x2 ? e.x1 : e.x2, margin);
    e.boxMinY = sub32(e.y1 < e.y2 ? e.y1 : e.y2, margin);
    e.boxMaxY = add32(e.y1 > e.y2 ? e.y1 : e.y2, margin);
}

std::int32_t computeCaptureDistance(const FileStats& source, std::int32_t pointCount,
                                    long double coefficient) {
    const std::int32_t w = sub32(source.maxX, source.minX);
    const std::int32_t h = sub32(source.maxY, source.minY);
    if (source.elementCount <= 100) {
        return h > w ? h : w;
    }
    // The area per point, formed in 32 bits as a register would hold it.
    const std::int32_t area = wrap32(static_cast<std::int64_t>(w) * h);
    const std::int32_t divisor = add32(pointCount, 1);
    std::int32_t perPoint = 0;
    if (divisor != 0 && !(area == INT32_MIN && divisor == -1)) {
        perPoint = area / divisor;
    }
    const long double product = roundToReal48(static_cast<long double>(perPoint) * coefficient);
    return roundToInt32Clamped(product);
}

namespace {

[[noreturn]] void failGroupTable(bool memory) {
    std::string text("Не могу создать таблицу групп, см. документацию!\n"_cp866);
    if (memory) {
        text += "Мало памяти!\n"_cp866;
    }
    failWith(text, true);
}

// Reads the record fields that the grouping scan needs straight from the
// window's bytes.
inline std::int32_t fieldAt(const std::uint8_t* p, int offset) { return detail::loadI32(p + offset); }

constexpr int kOffX1 = 2, kOffY1 = 6, kOffX2 = 10, kOffY2 = 14;
constexpr int kOffBoxMinX = 22, kOffBoxMinY = 26, kOffBoxMaxX = 30, kOffBoxMaxY = 34;

inline Box boxAt(const std::uint8_t* p) {
    return {fieldAt(p, kOffBoxMinX), fieldAt(p, kOffBoxMinY), fieldAt(p, kOffBoxMaxX),
            fieldAt(p, kOffBoxMaxY)};
}

// Calls fn(recordNumber, bytes) for the records lo..hi of the work file, a
// window at a time; with `changes` every window is written back. The
// grouping scan runs through here: a loop of its own, as a visit through
// walkRecords makes the scan about a third slower.
template <typename Fn>
void forRecords(WindowChannel& w, std::int64_t lo, std::int64_t hi, bool changes, Fn&& fn) {
    w.seek(recordPosition(lo));
    std::int64_t n = lo;
    while (n <= hi) {
        std::uint8_t* p = w.next();
        const std::size_t avail = p ? (w.fill() - w.cursor()) / kRecordSize : 0;
        if (avail == 0) {
            failRead(w.path());
        }
        const std::size_t take =
            static_cast<std::int64_t>(avail) < hi - n + 1 ? avail : static_cast<std::size_t>(hi - n + 1);
        for (std::size_t i = 0; i < take; ++i) {
            fn(n + static_cast<std::int64_t>(i), p + i * kRecordSize);
        }
        if (changes) {
            w.markDirty();
        }
        w.advance(take * kRecordSize);
        n += static_cast<std::int64_t>(take);
    }
}

// What a block of the work file (one window's worth of records) still holds
// for the scans: its unplaced records, the union of their element boxes and
// their D-codes. A scan passes over a block that cannot hold a candidate
// without reading it.
constexpr std::int64_t kBlockRecords = static_cast<std::int64_t>(kBufferSize / kRecordSize);

struct BlockSummary {
    std::int32_t free = 0;
    Box box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    std::uint64_t dcodes[4] = {0, 0, 0, 0};

    void add(const Box& b, std::uint8_t dcode) {
        box = unite(box, b);
        dcodes[dcode >> 6] |= std::uint64_t{1} << (dcode & 63);
        ++free;
    }
    bool has(std::uint8_t dcode) const { return (dcodes[dcode >> 6] >> (dcode & 63)) & 1; }
};

}  // namespace

bool groupsForPass(Optimiser& o, bool sameDcode) {
    if (o.liveCount() < 2) {
        return false;
    }
    buildGroups(o, sameDcode);
    return true;
}

void buildGroups(Optimiser& o, bool sameDcode) {
    const std::int32_t live = o.liveCount();
    if (live <= 1) {
        return;
    }
    WindowChannel& w = o.window;
    const double started = o.clock ? o.clock->seconds() : 0.0;
    const std::int32_t c = o.ctx.captureDistance;
    const std::int64_t total = w.recordCount();
    const std::int64_t blockCount = (total + kBlockRecords - 1) / kBlockRecords;
    auto blockStart = [](std::int64_t b) { return b * kBlockRecords + 1; };
    auto blockEnd = [&](std::int64_t b) {
        return (b + 1) * kBlockRecords < total ? (b + 1) * kBlockRecords : total;
    };

    // Every record gets its element box; placed and deleted records are
    // marked so that the scans pass them over.
    std::vector<std::uint8_t>& taken = o.taken;
    taken.assign(static_cast<std::size_t>(total) + 2, 0);
    std::vector<BlockSummary> blocks(static_cast<std::size_t>(blockCount));
    for (std::int64_t b = 0; b < blockCount; ++b) {
        BlockSummary& sum = blocks[static_cast<std::size_t>(b)];
        forRecords(w, blockStart(b), blockEnd(b), true, [&](std::int64_t n, std::uint8_t* p) {
            ElementRecord e = decodeRecord(p);
            setElementBox(e, c);
            detail::storeI32(p + kOffBoxMinX, e.boxMinX);
            detail::storeI32(p + kOffBoxMinY, e.boxMinY);
            detail::storeI32(p + kOffBoxMaxX, e.boxMaxX);
            detail::storeI32(p + kOffBoxMaxY, e.boxMaxY);
            if (e.link != LinkNone) {
                taken[static_cast<std::size_t>(n)] = 1;
            } else {
                sum.add(elementBox(e), e.dcode);
            }
        });
        checkBreak();
    }

    o.groups.clear();
    try {
        o.groups.reserve(kMaxGroups);
    } catch (const std::bad_alloc&) {
        failGroupTable(true);
    }

    o.ctx.store.openSpare();
    AppendChannel& out = *o.ctx.store.append;
    o.inputOrder.begin(live);
    std::int32_t placed = 0;
    std::int64_t seed = 1;
    while (placed < live) {
        while (seed <= total && taken[static_cast<std::size_t>(seed)] != 0) {
            ++seed;
        }
        if (seed > total) {
            break;
        }
        checkBreak();
        if (o.groups.size() >= static_cast<std::size_t>(kMaxGroups)) {
            failGroupTable(false);
        }
        ElementRecord s = w.readRecord(seed);
        taken[static_cast<std::size_t>(seed)] = 1;
        GroupEntry g;
        g.first = placed + 1;
        g.centerX = add32(s.boxMinX, s.boxMaxX) / 2;
        g.centerY = add32(s.boxMinY, s.boxMaxY) / 2;
        g.dcode = s.dcode;
        out.appendRecord(s);
        o.inputOrder.moved(seed, placed + 1);
        ++placed;

        const bool seedPoint = s.kind == KindPoint;
        const Box seedBox = elementBox(s);
        Box firstEnd = pointBox(s.x1, s.y1, c);
        Box secondEnd = pointBox(s.x2, s.y2, c);
        const std::uint8_t dcode = s.dcode;

        // The scan over the rest of the file, in file order. Every record
        // before the seed is placed, so a scan sees all unplaced records of
        // each block it reads and can sum the block up afresh.
        const std::int64_t seedBlock = (seed - 1) / kBlockRecords;
        for (std::int64_t b = seedBlock; b < blockCount; ++b) {
            BlockSummary& sum = blocks[static_cast<std::size_t>(b)];
            if (b == seedBlock) {
                sum.free -= 1;
            }
            if (sum.free == 0 || (sameDcode && !sum.has(dcode)) ||
                !intersects(sum.box, seedBox)) {
                continue;
            }
            const std::int64_t lo = b == seedBlock ? seed + 1 : blockStart(b);
            if (lo > blockEnd(b)) {
                continue;
            }
            BlockSummary fresh;
            forRecords(w, lo, blockEnd(b), false, [&](std::int64_t n, std::uint8_t* p) {
                if (taken[static_cast<std::size_t>(n)] != 0) {
                    return;
                }
                const Box box = boxAt(p);
                if ((sameDcode && p[1] != dcode) || !intersects(box, seedBox)) {
                    fresh.add(box, p[1]);
                    return;
                }
                const bool point = p[0] == KindPoint;
                const Box c1 = pointBox(fieldAt(p, kOffX1), fieldAt(p, kOffY1), c);
                bool joins = intersects(c1, firstEnd) || (!seedPoint && intersects(c1, secondEnd));
                Box c2{};
                if (!point) {
                    c2 = pointBox(fieldAt(p, kOffX2), fieldAt(p, kOffY2), c);
                    joins = joins || intersects(c2, firstEnd) ||
                            (!seedPoint && intersects(c2, secondEnd));
                }
                if (!joins) {
                    fresh.add(box, p[1]);
                    return;
                }
                firstEnd = unite(firstEnd, c1);
                if (!point && !seedPoint) {
                    secondEnd = unite(secondEnd, c2);
                }
                taken[static_cast<std::size_t>(n)] = 1;
                out.append(p, kRecordSize);
                o.inputOrder.moved(n, placed + 1);
                ++placed;
            });
            sum = fresh;
        }
        g.last = placed;
        o.groups.push_back(g);
        ++seed;
    }
    o.ctx.store.swapWorkFiles();
    o.inputOrder.finish();
    w.seek(0);
    o.groupings.push_back({sameDcode, o.groups.size(), o.clock ? o.clock->seconds() - started : 0.0});
}

// ------------------------------------------------------------ GroupRecords

void GroupRecords::load(std::int32_t first, std::int32_t last) {
    first_ = first;
    last_ = last;
    anyChanged_ = false;
    held_ = last >= first && last - first + 1 <= kHoldLimit;
    if (!held_) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(last - first + 1);
    records_.resize(count);
    changed_.assign(count, 0);
    walkRecords(window_, first, last - first + 1,
                [&](std::uint8_t* p, std::size_t i, std::size_t take) {
                    for (std::size_t k = 0; k < take; ++k) {
                        records_[i + k] = decodeRecord(p + k * kRecordSize);
                    }
                });
}

const ElementRecord& GroupRecords::get(std::int32_t n) {
    if (held_ && n >= first_ && n <= last_) {
        return records_[static_cast<std::size_t>(n - first_)];
    }
    slot_ = window_.readRecord(n);
    return slot_;
}

void GroupRecords::put(std::int32_t n, const ElementRecord& r) {
    if (held_ && n >= first_ && n <= last_) {
        records_[static_cast<std::size_t>(n - first_)] = r;
        changed_[static_cast<std::size_t>(n - first_)] = 1;
        anyChanged_ = true;
        return;
    }
    window_.writeRecord(n, r);
}

void GroupRecords::storeBack() {
    if (!held_ || !anyChanged_) {
        return;
    }
    const std::size_t count = records_.size();
    walkRecords(window_, first_, last_ - first_ + 1,
                [&](std::uint8_t* p, std::size_t i, std::size_t take) {
                    bool dirty = false;
                    for (std::size_t k = 0; k < take; ++k) {
                        if (changed_[i + k] != 0) {
                            encodeRecord(records_[i + k], p + k * kRecordSize);
                            dirty = true;
                        }
                    }
                    if (dirty) {
                        window_.markDirty();
                    }
                });
    anyChanged_ = false;
    changed_.assign(count, 0);
}

}  // namespace pcad::slimpath
