// Element boxes, the capture distance, grouping and the group table.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "common/cp866.h"
#include "common/real48.h"
#include "common/rounding.h"
#include "slimpath/optimise/box_grid.h"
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
    const std::int32_t side = h > w ? h : w;
    if (source.elementCount <= 100) {
        return side;
    }
    // The area per point, formed in 64 bits: the area of a board of a few
    // centimetres in micrometres already passes 2^31.
    const std::int64_t area = static_cast<std::int64_t>(w) * h;
    const std::int64_t divisor = static_cast<std::int64_t>(pointCount) + 1;
    const std::int64_t perPoint = divisor != 0 ? area / divisor : 0;
    const long double product =
        roundToReal48(roundToReal48(static_cast<long double>(perPoint)) * coefficient);
    const std::int32_t distance = roundToInt32Clamped(product);
    // A margin of the larger side already reaches across the whole extent
    // (a side that has wrapped round cuts nothing).
    return side >= 0 && distance > side ? side : distance;
}

namespace {

// The group table (or what the grouping needs beside it) cannot be had.
[[noreturn]] void failGroupTable() {
    std::string text("Не могу создать таблицу групп, см. документацию!\n"_cp866);
    text += "Мало памяти!\n"_cp866;
    failWith(text, true);
}

// Reads the record fields that the grouping scan needs straight from the
// window's bytes.
inline std::int32_t fieldAt(const std::uint8_t* p, int offset) {
    return detail::loadI32(p + offset);
}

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
        const std::size_t take = static_cast<std::int64_t>(avail) < hi - n + 1
                                     ? avail
                                     : static_cast<std::size_t>(hi - n + 1);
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

}  // namespace

bool groupsForPass(Optimiser& o, bool sameDcode) {
    if (o.liveCount() < 2) {
        return false;
    }
    buildGroups(o, sameDcode);
    return true;
}

namespace {

// What the grouping keeps of a record in memory: its ends, D-code and kind.
// Its box is the box of its ends grown by the capture distance.
struct GroupItem {
    std::int32_t x1, y1, x2, y2;
    std::uint8_t dcode, kind;
};

inline Box itemBox(const GroupItem& r, std::int32_t c) {
    return {sub32(r.x1 < r.x2 ? r.x1 : r.x2, c), sub32(r.y1 < r.y2 ? r.y1 : r.y2, c),
            add32(r.x1 > r.x2 ? r.x1 : r.x2, c), add32(r.y1 > r.y2 ? r.y1 : r.y2, c)};
}

// The index of the unplaced records by their boxes for the grouping: one
// grid of every record (item i is record i + 1), or, when groups keep to one
// D-code, a grid for each D-code of the records not yet taken, so that a
// search passes over no record of another D-code.
class GroupIndex {
  public:
    void build(const std::vector<GroupItem>& items, const std::vector<std::uint8_t>& taken,
               std::int32_t c, bool sameDcode) {
        const std::uint32_t total = static_cast<std::uint32_t>(items.size() - 1);
        perDcode_ = sameDcode;
        if (!sameDcode) {
            grids_.resize(1);
            grids_[0].build(total, [&](std::uint32_t i) {
                return taken[i + 1] != 0 ? Box{1, 1, 0, 0} : itemBox(items[i + 1], c);
            });
            return;
        }
        // The untaken records sorted by D-code, in file order within each.
        start_.assign(257, 0);
        for (std::uint32_t n = 1; n <= total; ++n) {
            if (taken[n] == 0) {
                start_[items[n].dcode + 1u] += 1;
            }
        }
        for (std::size_t d = 1; d < start_.size(); ++d) {
            start_[d] += start_[d - 1];
        }
        members_.resize(start_.back());
        std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
        for (std::uint32_t n = 1; n <= total; ++n) {
            if (taken[n] == 0) {
                members_[fill[items[n].dcode]++] = static_cast<std::int32_t>(n);
            }
        }
        grids_.resize(256);
        for (std::size_t d = 0; d < 256; ++d) {
            const std::uint32_t first = start_[d];
            if (start_[d + 1] > first) {
                grids_[d].build(start_[d + 1] - first, [&](std::uint32_t i) {
                    return itemBox(items[static_cast<std::size_t>(members_[first + i])], c);
                });
            }
        }
    }

    // visit(record) for the records of the D-code (when kept to one) that
    // may meet q and for which live(record) holds.
    template <typename Live, typename Visit>
    void search(const Box& q, std::uint8_t dcode, Live&& live, Visit&& visit) {
        if (!perDcode_) {
            grids_[0].search(
                q, [&](std::uint32_t i) { return live(static_cast<std::int32_t>(i + 1)); },
                [&](std::uint32_t i) { visit(static_cast<std::int32_t>(i + 1)); });
            return;
        }
        const std::int32_t* m = members_.data() + start_[dcode];
        grids_[dcode].search(
            q, [&](std::uint32_t i) { return live(m[i]); }, [&](std::uint32_t i) { visit(m[i]); });
    }

  private:
    bool perDcode_ = false;
    std::vector<BoxGrid> grids_;
    std::vector<std::uint32_t> start_;   // first member of each D-code, and the end
    std::vector<std::int32_t> members_;  // record numbers by D-code
};

}  // namespace

// At most this many bytes of records are gathered at a time when the work
// file is rewritten in group order.
constexpr std::size_t kSlabBytes = std::size_t{16} << 20;

void writeInOrder(WindowChannel& w, AppendChannel& out, std::int64_t total,
                  const std::vector<std::int32_t>& order, const RecordFix& fix) {
    const std::size_t count = order.size();
    std::vector<std::int32_t> dest(static_cast<std::size_t>(total) + 1, -1);
    for (std::size_t k = 0; k < count; ++k) {
        dest[static_cast<std::size_t>(order[k])] = static_cast<std::int32_t>(k);
    }
    const std::size_t perSlab = kSlabBytes / kRecordSize;
    std::vector<std::uint8_t> slab;
    for (std::size_t lo = 0; lo < count; lo += perSlab) {
        const std::size_t hi = lo + perSlab < count ? lo + perSlab : count;
        slab.resize((hi - lo) * kRecordSize);
        forRecords(w, 1, total, false, [&](std::int64_t n, std::uint8_t* p) {
            const std::int32_t d = dest[static_cast<std::size_t>(n)];
            if (d >= 0 && static_cast<std::size_t>(d) >= lo && static_cast<std::size_t>(d) < hi) {
                std::uint8_t* to = slab.data() + (static_cast<std::size_t>(d) - lo) * kRecordSize;
                std::memcpy(to, p, kRecordSize);
                if (fix) {
                    fix(to, static_cast<std::size_t>(d));
                }
            }
        });
        out.append(slab.data(), slab.size());
        checkBreak();
    }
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

    // Every record gets its element box; placed and deleted records are
    // marked so that the searches pass them over.
    std::vector<std::uint8_t>& taken = o.taken;
    std::vector<GroupItem> items;
    try {
        taken.assign(static_cast<std::size_t>(total) + 2, 0);
        items.resize(static_cast<std::size_t>(total) + 1);
    } catch (const std::bad_alloc&) {
        failGroupTable();
    }
    forRecords(w, 1, total, true, [&](std::int64_t n, std::uint8_t* p) {
        ElementRecord e;
        decodeElement(p, e);
        setElementBox(e, c);
        detail::storeI32(p + kOffBoxMinX, e.boxMinX);
        detail::storeI32(p + kOffBoxMinY, e.boxMinY);
        detail::storeI32(p + kOffBoxMaxX, e.boxMaxX);
        detail::storeI32(p + kOffBoxMaxY, e.boxMaxY);
        items[static_cast<std::size_t>(n)] = {e.x1, e.y1, e.x2, e.y2, e.dcode, e.kind};
        if (e.link != LinkNone) {
            taken[static_cast<std::size_t>(n)] = 1;
        }
    });
    checkBreak();

    // The index of the unplaced records by their element boxes.
    GroupIndex grid;
    o.groups.clear();
    std::vector<std::int32_t> order;
    try {
        grid.build(items, taken, c, sameDcode);
        order.reserve(static_cast<std::size_t>(live));
    } catch (const std::bad_alloc&) {
        failGroupTable();
    }
    checkBreak();
    std::vector<std::int32_t> candidates;
    std::int32_t placed = 0;
    std::int64_t seed = 1;
    std::uint32_t sinceBreak = 0;
    while (placed < live) {
        while (seed <= total && taken[static_cast<std::size_t>(seed)] != 0) {
            ++seed;
        }
        if (seed > total) {
            break;
        }
        if (++sinceBreak == 1024) {
            checkBreak();
            sinceBreak = 0;
        }
        const GroupItem& s = items[static_cast<std::size_t>(seed)];
        taken[static_cast<std::size_t>(seed)] = 1;
        const Box seedBox = itemBox(s, c);
        GroupEntry g;
        g.first = placed + 1;
        g.centerX = add32(seedBox.minX, seedBox.maxX) / 2;
        g.centerY = add32(seedBox.minY, seedBox.maxY) / 2;
        g.dcode = s.dcode;
        order.push_back(static_cast<std::int32_t>(seed));
        ++placed;

        const bool seedPoint = s.kind == KindPoint;
        Box firstEnd = pointBox(s.x1, s.y1, c);
        Box secondEnd = pointBox(s.x2, s.y2, c);
        const std::uint8_t dcode = s.dcode;

        // The candidates: the unplaced records of the seed's D-code (when
        // asked) whose boxes meet the seed's box, taken in file order
        // against the growing end boxes.
        candidates.clear();
        grid.search(
            seedBox, dcode, [&](std::int32_t n) { return taken[static_cast<std::size_t>(n)] == 0; },
            [&](std::int32_t n) {
                const GroupItem& r = items[static_cast<std::size_t>(n)];
                if ((!sameDcode || r.dcode == dcode) && intersects(itemBox(r, c), seedBox)) {
                    candidates.push_back(n);
                }
            });
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (const std::int32_t n : candidates) {
            const GroupItem& r = items[static_cast<std::size_t>(n)];
            const bool point = r.kind == KindPoint;
            const Box c1 = pointBox(r.x1, r.y1, c);
            bool joins = intersects(c1, firstEnd) || (!seedPoint && intersects(c1, secondEnd));
            Box c2{};
            if (!point) {
                c2 = pointBox(r.x2, r.y2, c);
                joins =
                    joins || intersects(c2, firstEnd) || (!seedPoint && intersects(c2, secondEnd));
            }
            if (!joins) {
                continue;
            }
            firstEnd = unite(firstEnd, c1);
            if (!point && !seedPoint) {
                secondEnd = unite(secondEnd, c2);
            }
            taken[static_cast<std::size_t>(n)] = 1;
            order.push_back(n);
            ++placed;
        }
        g.last = placed;
        try {
            o.groups.push_back(g);
        } catch (const std::bad_alloc&) {
            failGroupTable();
        }
        ++seed;
    }
    // The index and the records in memory are done with before the rewrite.
    grid = GroupIndex();
    std::vector<GroupItem>().swap(items);
    o.inputOrder.begin(live);
    for (std::size_t k = 0; k < order.size(); ++k) {
        o.inputOrder.moved(order[k], static_cast<std::int64_t>(k) + 1);
    }
    o.inputOrder.finish();
    o.ctx.store.openSpare();
    writeInOrder(w, *o.ctx.store.append, total, order);
    o.ctx.store.swapWorkFiles();
    w.seek(0);
    o.groupings.push_back(
        {sameDcode, o.groups.size(), o.clock ? o.clock->seconds() - started : 0.0});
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
