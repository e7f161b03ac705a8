// A work file of element records in a scratch directory with everything the
// stage needs around it, for the tests of the passes.
#pragma once

#include <string>
#include <vector>

#include "platform/testkit/testkit.h"
#include "slimpath/optimise/board_file.h"
#include "slimpath/optimise/optimise.h"

namespace pcad::slimpath::testing {

inline ElementRecord line(int dcode, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                          std::int32_t y2) {
    ElementRecord r;
    r.dcode = static_cast<std::uint8_t>(dcode);
    r.x1 = x1;
    r.y1 = y1;
    r.x2 = x2;
    r.y2 = y2;
    return r;
}

inline ElementRecord flash(int dcode, std::int32_t x, std::int32_t y) {
    return line(dcode, x, y, x, y);
}

// An element as the tests compare it: D-code and ends.
struct Drawn {
    int dcode;
    std::int32_t x1, y1, x2, y2;
    friend bool operator==(const Drawn&, const Drawn&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Drawn& d) {
    return os << "D" << d.dcode << " (" << d.x1 << "," << d.y1 << ")-(" << d.x2 << "," << d.y2
              << ")";
}

inline Drawn drawn(const ElementRecord& r) { return {r.dcode, r.x1, r.y1, r.x2, r.y2}; }

class StageFixture {
public:
    StageFixture() {
        store.allocate();
        store.files.elementFile = dir.file("SLIMPATH.TMP");
        store.files.spareFile = dir.file("SLIMPATH._MP");
        store.files.outputFile = dir.file("SLIMPATH.TM2");
        apertures.clear();
    }
    ~StageFixture() { store.cleanUp(); }

    // Writes the records as the reader would (kind 0, link -1) and fills the
    // source statistics from them.
    void load(const std::vector<ElementRecord>& elements) {
        std::string bytes;
        source = FileStats{};
        pointCount = 0;
        for (ElementRecord r : elements) {
            r.kind = KindOblique;
            r.link = LinkNone;
            r.boxMinX = r.boxMinY = r.boxMaxX = r.boxMaxY = 0;
            std::uint8_t raw[kRecordSize];
            encodeRecord(r, raw);
            bytes.append(reinterpret_cast<const char*>(raw), kRecordSize);
            source.extendX(r.x1);
            source.extendX(r.x2);
            source.extendY(r.y1);
            source.extendY(r.y2);
            source.elementCount += 1;
            pointCount += (r.x1 == r.x2 && r.y1 == r.y2) ? 1 : 2;
        }
        dir.write("SLIMPATH.TMP", bytes);
        store.files.elementMarked = true;
    }

    // Aperture sizes by D-code, as read from an aperture file.
    void sizes(const std::vector<std::pair<int, int>>& list) {
        for (auto [d, s] : list) {
            apertures[d].type = 1;
            apertures[d].size1 = apertures[d].size2 = static_cast<std::int16_t>(s);
            apertures[d].size = s;
        }
        apertures.fileRead = true;
    }

    StageContext& context() {
        ctx_ = std::make_unique<StageContext>(
            StageContext{options, settings, apertures, store, source, changed, progress});
        ctx_->pointCount = pointCount;
        return *ctx_;
    }

    // The whole stage as the main flow runs it.
    void run() {
        StageContext& c = context();
        runOptimisationStage(c);
        captureDistance = c.captureDistance;
        removedCount = c.removedCount;
        chainStart = c.chainStart;
    }

    // The records of the work file as they stand.
    std::vector<ElementRecord> records() const { return decodeRecords(dir.read("SLIMPATH.TMP")); }

    // The elements in the order the writer emits them.
    std::vector<Drawn> emitted() const {
        std::vector<Drawn> out;
        for (const ElementRecord& r :
             writerOrder(records(), chainStart, source.elementCount - removedCount)) {
            out.push_back(drawn(r));
        }
        return out;
    }

    pcad::testkit::ScratchDir dir;
    OptionSet options;
    Settings settings;
    ApertureTable apertures;
    ElementStore store;
    FileStats source;
    FileStats changed;
    ProgressLine progress;
    std::int32_t pointCount = 0;

    std::int32_t captureDistance = 0;
    std::int32_t removedCount = 0;
    std::int32_t chainStart = 0;

    // Only the pass under test.
    void only() {
        options.joinLines = false;
        options.removeCovered = false;
        options.optimisePath = false;
        options.dcodeSort = SortNone;
    }

private:
    std::unique_ptr<StageContext> ctx_;
};

inline std::vector<Drawn> drawnAll(const std::vector<ElementRecord>& recs, bool liveOnly = true) {
    std::vector<Drawn> out;
    for (const ElementRecord& r : recs) {
        if (!liveOnly || r.link != LinkDeleted) {
            out.push_back(drawn(r));
        }
    }
    return out;
}

}  // namespace pcad::slimpath::testing
