// The optimisation stage: element preparation, line joining, removal of
// covered elements, and the ordering of the elements by path and D-code.
//
// Every pass works on the element records of SLIMPATH.TMP through the window
// channel. Passes that regroup or reorder write SLIMPATH._MP through the
// append channel and swap it in for SLIMPATH.TMP. The passes compare
// elements only within a group of neighbouring elements (buildGroups), whose
// records are contiguous in the work file.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "slimpath/stage.h"

namespace pcad::slimpath {

// ------------------------------------------------------------- geometry

// A box of signed 32-bit coordinates. Boxes that only touch intersect; a box
// whose minimum lies above its maximum (a negative margin) meets nothing.
struct Box {
    std::int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

inline bool intersects(const Box& a, const Box& b) {
    return !(a.maxX < b.minX || b.maxX < a.minX || a.maxY < b.minY || b.maxY < a.minY);
}

inline Box unite(const Box& a, const Box& b) {
    return {a.minX < b.minX ? a.minX : b.minX, a.minY < b.minY ? a.minY : b.minY,
            a.maxX > b.maxX ? a.maxX : b.maxX, a.maxY > b.maxY ? a.maxY : b.maxY};
}

// Sum and difference with the wrap-around of 32-bit registers.
inline std::int32_t add32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t sub32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The square of half side r around (x, y).
inline Box pointBox(std::int32_t x, std::int32_t y, std::int32_t r) {
    return {sub32(x, r), sub32(y, r), add32(x, r), add32(y, r)};
}

inline Box elementBox(const ElementRecord& e) {
    return {e.boxMinX, e.boxMinY, e.boxMaxX, e.boxMaxY};
}

// The element's bounding box grown by `margin` on every side, into its box
// fields.
void setElementBox(ElementRecord& e, std::int32_t margin);

// The kind from the element's end points (kindOf).
inline void classifyElement(ElementRecord& e) {
    e.kind = kindOf(e.x1, e.y1, e.x2, e.y2);
}

// Visits `count` records from record `first` (1-based) on, a window at a
// time: visit(bytes, index of the first of them, how many), the records in
// place in the window's buffer. A visit that changes them marks the window
// dirty. "Не могу прочитать" when the file ends early.
template <typename Visit>
void walkRecords(WindowChannel& w, std::int64_t first, std::int64_t count, Visit&& visit) {
    w.seek(recordPosition(first));
    std::int64_t i = 0;
    while (i < count) {
        std::uint8_t* p = w.next();
        const std::size_t avail = p != nullptr ? (w.fill() - w.cursor()) / kRecordSize : 0;
        if (avail == 0) {
            failRead(w.path());
        }
        const std::size_t take = static_cast<std::int64_t>(avail) < count - i
                                     ? avail
                                     : static_cast<std::size_t>(count - i);
        visit(p, static_cast<std::size_t>(i), take);
        w.advance(take * kRecordSize);
        i += static_cast<std::int64_t>(take);
    }
}

// ------------------------------------------------------ the group table

struct GroupEntry {
    std::int32_t first = 0;    // record number of the seed
    std::int32_t last = 0;     // record number of the group's last record
    std::int32_t centerX = 0;  // centre of the seed's element box
    std::int32_t centerY = 0;
    std::uint8_t dcode = 0;    // D-code of the seed
};

// One grouping run, as the benchmarks report it.
struct GroupingRun {
    bool sameDcode = false;
    std::size_t groups = 0;
    double seconds = 0.0;   // measured only with a clock
};

// Where each record of the work file stood in the input, kept only while an
// ordering needs the input's order back (empty otherwise): input[n] is the
// input's number of record n. Passes that move records report the moves.
struct InputOrder {
    std::vector<std::int32_t> input;
    std::vector<std::int32_t> moving;
    double travel = 0.0;  // pen-up travel of the input's live elements as written

    bool kept() const { return !input.empty(); }
    void begin(std::int64_t records) {
        if (kept()) {
            moving.assign(static_cast<std::size_t>(records) + 1, 0);
        }
    }
    void moved(std::int64_t from, std::int64_t to) {
        if (kept()) {
            moving[static_cast<std::size_t>(to)] = input[static_cast<std::size_t>(from)];
        }
    }
    void finish() {
        if (kept()) {
            input.swap(moving);
            std::vector<std::int32_t>().swap(moving);  // `= {}` would keep its room
        }
    }
};

// Everything the passes share while the stage runs.
struct Optimiser {
    explicit Optimiser(StageContext& c) : ctx(c), window(*c.store.window) {}

    StageContext& ctx;
    WindowChannel& window;
    std::vector<GroupEntry> groups;    // in table order
    std::vector<std::uint8_t> taken;   // grouping: record placed or deleted, by record number
    std::vector<GroupingRun> groupings;          // every grouping of the run
    const platform::Clock* clock = nullptr;      // times the groupings when set
    InputOrder inputOrder;                       // kept for the thorough ordering
    // Groups of more records than this have their candidates found through
    // an index; smaller ones are scanned (tests move it to compare the two).
    std::int32_t indexAbove = 64;

    std::int32_t liveCount() const { return ctx.source.elementCount - ctx.removedCount; }
    // A pass deletes an element: LinkDeleted, one fewer of its D-code.
    void deleteElement(ElementRecord& e) {
        e.link = LinkDeleted;
        ctx.apertures[e.dcode].liveCount -= 1;
        ctx.removedCount += 1;
    }
};

// The capture distance from the file's extent, its element and point counts
// and the capture coefficient.
std::int32_t computeCaptureDistance(const FileStats& source, std::int32_t pointCount,
                                    long double coefficient);

// Regroups the work file: neighbouring live elements (of one D-code when
// sameDcode) become contiguous groups, deleted records are dropped, and the
// group table is rebuilt. Nothing happens while the live count is 1 or less.
void buildGroups(Optimiser& o, bool sameDcode);
// Writes the records of the work file to the append channel in the order
// given (record numbers, each once): a run over the file for every slab of
// the new file. `fix`, when given, may change each record on its way; it is
// told the record's place in the new file (from 0).
using RecordFix = std::function<void(std::uint8_t* record, std::size_t place)>;
void writeInOrder(WindowChannel& w, AppendChannel& out, std::int64_t total,
                  const std::vector<std::int32_t>& order, const RecordFix& fix = {});
// The start of a pass over groups: regroups, and tells whether there is
// anything to do (two live elements or more).
bool groupsForPass(Optimiser& o, bool sameDcode);

// ------------------------------------------------------------ the passes

void prepareElements(Optimiser& o);
void joinLines(Optimiser& o);
void removeCovered(Optimiser& o);
void orderElements(Optimiser& o);
// The thorough ordering's two parts: the input's order and travel noted
// after the preparation, and the new order made once the plain ordering has
// rewritten the work file (and chained it, when D-codes are not sorted).
void noteInputOrder(Optimiser& o);
void orderThoroughly(Optimiser& o);

// Join pass pieces.
enum PairClass { PairNone = 0, PairVertical = 1, PairHorizontal = 2, PairSame = 3 };
int classifyPair(const ElementRecord& s, const ElementRecord& b);
void mergeAlong(const ElementRecord& s, ElementRecord& b, char axis);

// Whether the disc of diameter sizeP around (px, py) lies inside the area that
// element e draws with its aperture of size sizeE. With a size of 0 on either
// side only an exact hit of the same D-code counts.
bool covers(const ElementRecord& e, long double sizeE, std::int32_t px, std::int32_t py,
            long double sizeP, int dcodeP);

// The reach for beyondReach() of an element whose aperture has the radius
// rE (as covers() rounds it) over a disc of half size halfP: their
// difference widened by what the rounding of covers()' distances may take
// away. Negative when the disc is wider than the reach.
inline double coverReach(long double rE, long double halfP) {
    const long double r = rE - halfP;
    if (r < 0.0L) {
        return -1.0;
    }
    return static_cast<double>(r + (std::fabs(rE) + std::fabs(halfP)) * 0x1p-20L) + 2.0;
}

// How far v lies outside the range between a and b.
inline std::int64_t coverGap(std::int64_t v, std::int64_t a, std::int64_t b) {
    const std::int64_t lo = a < b ? a : b, hi = a < b ? b : a;
    return v < lo ? lo - v : (v > hi ? v - hi : 0);
}

// Whether covers() surely finds the point (px, py) outside element e with a
// reach from coverReach(): the point lies farther than the reach outside the
// box of e's ends (a flash: its first end). The height over the line of a
// line comes from its three sides and may come out low by about 2^-17 of
// s^2 / len (s the half perimeter); the test leaves it 2^-10 of that, with s
// bounded by the sums of the coordinate differences and len by the larger
// of them. A negative reach covers nothing.
inline bool beyondReach(const ElementRecord& e, double reach, std::int32_t px, std::int32_t py) {
    if (reach < 0.0) {
        return true;
    }
    const bool point = e.kind == KindPoint;
    const std::int64_t ax = e.x1, ay = e.y1;
    const std::int64_t bx = point ? e.x1 : e.x2, by = point ? e.y1 : e.y2;
    const std::int64_t x = px, y = py;
    const std::int64_t gx = coverGap(x, ax, bx), gy = coverGap(y, ay, by);
    const double out = static_cast<double>(gx > gy ? gx : gy) - reach;
    if (!(out > 0.0)) {
        return false;
    }
    const std::int64_t lx = ax > bx ? ax - bx : bx - ax;
    const std::int64_t ly = ay > by ? ay - by : by - ay;
    const std::int64_t side = lx > ly ? lx : ly;
    if (side == 0) {
        return true;
    }
    const double s = static_cast<double>(coverGap(x, ax, ax) + coverGap(y, ay, ay) +
                                         coverGap(x, bx, bx) + coverGap(y, by, by) + lx + ly) /
                         2.0 +
                     1.0;
    return out * static_cast<double>(side) > s * s * 0x1p-10;
}

// D-code order: hands out one D-code per call, 0 when there is none left.
struct DcodeOrder {
    DcodeOrder(ApertureTable& table, bool ascending);
    int next();

    ApertureTable& apertures;
    bool ascending;
    int cursor;
};

// Orders the group table by D-code in the given direction.
void sortGroupsByDcode(Optimiser& o, bool ascending);
// The greedy tour over the group centres, starting nearest to (0, 0).
void tourGroups(std::vector<GroupEntry>& groups);

// ------------------------------------------------- records of one group

// The records first..last of the work file, read into memory while a pass
// works on them; records outside that range, and groups too large to hold,
// go through the window channel one by one. Changed records are written back
// by storeBack().
class GroupRecords {
public:
    explicit GroupRecords(WindowChannel& w) : window_(w) {}
    ~GroupRecords() = default;
    GroupRecords(const GroupRecords&) = delete;
    GroupRecords& operator=(const GroupRecords&) = delete;

    void load(std::int32_t first, std::int32_t last);
    // The record; the reference stays valid until the next get() of a record
    // outside the held range.
    const ElementRecord& get(std::int32_t n);
    void put(std::int32_t n, const ElementRecord& r);
    void storeBack();
    // Whether first..last are held in memory.
    bool held() const { return held_; }

    // At most this many records are held in memory.
    static constexpr std::int32_t kHoldLimit = 1 << 20;

  private:
    WindowChannel& window_;
    std::int32_t first_ = 0;
    std::int32_t last_ = -1;
    bool held_ = false;
    std::vector<ElementRecord> records_;
    std::vector<std::uint8_t> changed_;
    bool anyChanged_ = false;
    ElementRecord slot_;
};

}  // namespace pcad::slimpath
