// The passes of the optimisation stage on small work files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <random>

#include "common/cp866.h"
#include "common/real48.h"
#include "platform/signals.h"
#include "slimpath/optimise/stage_fixture.h"
#include "slimpath/reader.h"
#include "slimpath/stats.h"
#include "slimpath/writer.h"

namespace pcad::slimpath {
namespace {

using testing::Drawn;
using testing::drawnAll;
using testing::flash;
using testing::line;
using testing::StageFixture;

// Keeps file order, so callers can compare positions as well as content. Anything not marked
// LinkDeleted counts as live, so a record whose link already leads to another record is kept too.
std::vector<Drawn> liveOf(const std::vector<ElementRecord>& recs, int dcode) {
    std::vector<Drawn> out;
    for (const ElementRecord& r : recs) {
        if (r.link != LinkDeleted && r.dcode == dcode) {
            out.push_back(testing::drawn(r));
        }
    }
    return out;
}

// ------------------------------------------------------------ capture distance

TEST(CaptureDistance, FromExtentAndPoints) {
    // The number of points is given apart from the number of elements because a line has two
    // points and a flash one: elements decides whether the formula is used, points goes into the
    // divisor.
    struct Case {
        std::int32_t minX, minY, maxX, maxY, elements, points;
        long double coefficient;
        std::int32_t expected;
    };
    // Above 100 elements the area is divided by points + 1 in whole numbers, the quotient is
    // multiplied by the coefficient and rounded, and the larger side caps the result. The rows
    // with 20201 and 20184 points belong together: 1237.5 goes up to 1238 and 1238.5 goes down to
    // 1238, so a half is rounded to the even neighbour. Rounding halves up would give 1239 in the
    // second.
    const Case cases[] = {
        {0, 0, 300, 200, 100, 200, 0.25L, 300},      // at most 100 elements: the larger side
        {-50, 0, 50, 100, 3, 6, 0.25L, 100},         // equal sides
        // 1000000 / 202 = 4950, * 0.25 = 1237.5 -> 1238, cut to the larger side
        {0, 0, 1000, 1000, 101, 201, 0.25L, 1000},
        {0, 0, 10000, 10000, 101, 20201, 0.25L, 1238},  // 4950 * 0.25 = 1237.5 -> 1238
        {0, 0, 10000, 10000, 101, 20184, 0.25L, 1238},  // 4954 * 0.25 = 1238.5 -> 1238
        {0, 0, 1000, 1000, 101, 399, 0.25L, 625},    // 2500 * 0.25
        {0, 0, 1000, 1000, 101, 399, 0.0L, 0},
        {0, 0, 100, 100, 1000, 1999, 10.0L, 50},     // 10000 / 2000 = 5, * 10
        // 70000 * 70000 passes 2^31: 4900000000 / 1001 = 4895104, * 0.25 =
        // 1223776, cut to the larger side
        {0, 0, 70000, 70000, 500, 1000, 0.25L, 70000},
        // 100000 * 30000 passes 2^31: 2997002 * 0.25 = 749250.5, cut to 100000
        {0, 0, 100000, 30000, 500, 1000, 0.25L, 100000},
        // 3000000000 / 100000 = 30000, * 0.25: formed in 64 bits, no cut
        {0, 0, 100000, 30000, 500, 99999, 0.25L, 7500},
        // 10000 / 2 = 5000, * 10 = 50000: cut to the larger side of 1000
        {0, 0, 1000, 10, 101, 1, 10.0L, 1000},
        // exactly the larger side stays: 1000000 / 100 = 10000, * 0.1 = 1000
        {0, 0, 1000, 1000, 101, 99, 0.1L, 1000},
    };
    for (const Case& c : cases) {
        // A fresh FileStats for each row, since the extent only makes sense when no earlier row
        // has widened it. Both bounds are fed through the extend calls, so the sides come out as
        // maximum minus minimum: -50 and 50 give 100.
        FileStats s;
        s.extendX(c.minX);
        s.extendX(c.maxX);
        s.extendY(c.minY);
        s.extendY(c.maxY);
        s.elementCount = c.elements;
        EXPECT_EQ(computeCaptureDistance(s, c.points, c.coefficient), c.expected)
            << c.maxX << "x" << c.maxY << " elements " << c.elements;
    }
}

// ------------------------------------------------------------ grouping

// Classifies the records, then groups them with the given capture distance.
std::vector<GroupEntry> groupsOf(StageFixture& f, bool sameDcode, std::int32_t capture) {
    // The capture distance has to be in place before prepareElements, because the element boxes
    // are widened by it and buildGroups compares those boxes. The window is closed before
    // returning so that a test can read the regrouped file through the fixture, and the group
    // table is copied out because the Optimiser ends with this call.
    StageContext& c = f.context();
    c.captureDistance = capture;
    f.store.openElements();
    Optimiser o(c);
    prepareElements(o);
    buildGroups(o, sameDcode);
    f.store.window->close();
    return o.groups;
}

// The test framework builds a new object for each TEST_F, so f starts with no records, removed
// count or D-code counts from another test. A test that needs a second board in the same body
// makes its own StageFixture, as PointSeedHasNoSecondEndBox does.
class Grouping : public ::testing::Test {
protected:
    StageFixture f;
    std::vector<GroupEntry> group(bool sameDcode, std::int32_t capture) {
        return groupsOf(f, sameDcode, capture);
    }
};

// With distance 2 every box reaches 2 units to each side. The seed at 10 covers 8..12 and meets
// 11..15 of the flash at 13, but not 18..22 of the one at 20. The flash at 20 then starts a group
// and takes 22, whose box is 20..24. The record at 13 is stored last and still moves up behind its
// seed.
TEST_F(Grouping, SeedsTakeLaterNeighboursInFileOrder) {
    // Capture distance 2: each seed takes the later records whose boxes reach
    // its own; the new file holds each seed followed by its members.
    f.load({flash(10, 10, 0), flash(10, 20, 0), flash(11, 22, 0), flash(10, 100, 0),
            flash(10, 13, 0)});
    const auto groups = group(false, 2);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(drawnAll(f.records()),
              (std::vector<Drawn>{{10, 10, 0, 10, 0}, {10, 13, 0, 13, 0}, {10, 20, 0, 20, 0},
                                  {11, 22, 0, 22, 0}, {10, 100, 0, 100, 0}}));
    // Record numbers start at 1 and last is part of the group, so a group holds last - first + 1
    // records. The three ranges 1..2, 3..4 and 5..5 follow each other without a gap, which the
    // later rewriting of the file by groups depends on.
    EXPECT_EQ(groups[0].first, 1);
    EXPECT_EQ(groups[0].last, 2);
    EXPECT_EQ(groups[1].first, 3);
    EXPECT_EQ(groups[1].last, 4);
    // This group holds a D10 flash and a D11 flash; its table entry carries the D-code of the
    // seed. The entry therefore describes all members only when grouping keeps D-codes apart, and
    // sorting groups by D-code needs that kind of grouping.
    EXPECT_EQ(groups[1].dcode, 10);
    EXPECT_EQ(groups[2].first, 5);
    EXPECT_EQ(groups[2].last, 5);
    EXPECT_EQ(groups[2].centerX, 100);
    EXPECT_EQ(groups[2].centerY, 0);
    for (const ElementRecord& r : f.records()) {
        EXPECT_EQ(r.link, LinkNone);
        EXPECT_EQ(r.boxMaxX - r.boxMinX, 4);  // boxes left with the capture distance
    }
}

TEST_F(Grouping, EndBoxesGrowWithTheMembers) {
    // Seed line (0,0)-(0,100), capture 2. The flash at (4,50) reaches the
    // seed's box but neither end; (3,3) joins at the first end, whose box
    // then reaches (2,7).
    f.load({line(10, 0, 0, 0, 100), flash(10, 4, 50), flash(10, 3, 3), flash(10, 2, 7)});
    EXPECT_EQ(group(false, 2).size(), 2u);
    EXPECT_EQ(drawnAll(f.records()), (std::vector<Drawn>{{10, 0, 0, 0, 100},
                                                         {10, 3, 3, 3, 3},
                                                         {10, 2, 7, 2, 7},
                                                         {10, 4, 50, 4, 50}}));
}

// Distance 50 is far more than the 6 units between the outermost flashes, so only the D-code can
// separate them. The input alternates 10, 11, 10, 11; finding D11 in the third record shows that
// the file itself was regrouped and not just the table.
TEST_F(Grouping, SameDcodeKeepsDcodesApart) {
    f.load({flash(10, 10, 0), flash(11, 12, 0), flash(10, 14, 0), flash(11, 16, 0)});
    const auto groups = group(true, 50);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].dcode, 10);
    EXPECT_EQ(groups[1].dcode, 11);
    EXPECT_EQ(liveOf(f.records(), 10).size(), 2u);
    EXPECT_EQ(f.records()[2].dcode, 11);
}

// With distance 3 the second-end box of the line seed starts as -2..4 in x and grows to 33 when
// the member ending at (30,2) joins. That covers 17..23, the box around (20,2). The first-end box
// only reaches 5, so without a second-end box the last line is out of reach.
TEST_F(Grouping, PointSeedHasNoSecondEndBox) {
    // The member (2,2)-(30,2) joins at its first end. Behind a line seed the
    // second-end box grows to reach (20,2), so the last line joins too; behind
    // a point seed nothing grows there.
    f.load({line(10, 0, 0, 1, 0), line(10, 2, 2, 30, 2), line(10, -20, 2, 20, 2)});
    EXPECT_EQ(group(false, 3).size(), 1u);
    // Same two lines and same distance, with the seed alone changed from a line of length 1 to a
    // flash. The step from one group to two therefore comes from the missing second-end box.
    StageFixture g;
    g.load({flash(10, 0, 0), line(10, 2, 2, 30, 2), line(10, -20, 2, 20, 2)});
    EXPECT_EQ(groupsOf(g, false, 3).size(), 2u);
}

// The first two flashes lie on the same point and would group at distance 0. A count of 3 shows
// that a negative distance stops even coincident elements from meeting, so each record becomes its
// own seed.
TEST_F(Grouping, NegativeCaptureDistanceMakesSingletons) {
    f.load({flash(10, 0, 0), flash(10, 0, 0), line(10, 0, 0, 5, 5)});
    EXPECT_EQ(group(false, -7).size(), 3u);
}

// A regrouped file is also a compacted one: the record marked LinkDeleted is not copied, so the
// third input record becomes record 2. Record numbers taken before buildGroups are no longer valid
// after it.
TEST_F(Grouping, DeletedRecordsAreDropped) {
    f.load({flash(10, 0, 0), flash(10, 1, 0), flash(10, 2, 0)});
    // Delete the middle record as a pass would.
    {
        // The record is read, changed and written back whole, so its coordinates and boxes stay as
        // they were and only the link differs. Closing the window ends this access before the
        // store is opened again for the grouping.
        f.store.openElements();
        ElementRecord r = f.store.window->readRecord(2);
        r.link = LinkDeleted;
        f.store.window->writeRecord(2, r);
        f.store.window->close();
    }
    // The mark was set here directly and not by a pass, so the count of removed records has to be
    // raised by hand to agree with it: one mark, count 1. buildGroups is called without
    // prepareElements, which keeps the test to the grouping alone.
    StageContext& c = f.context();
    c.removedCount = 1;
    c.captureDistance = 10;
    f.store.openElements();
    Optimiser o(c);
    buildGroups(o, false);
    f.store.window->close();
    EXPECT_EQ(drawnAll(f.records()), (std::vector<Drawn>{{10, 0, 0, 0, 0}, {10, 2, 0, 2, 0}}));
}

// The group table grows with the board: past the 3 764 groups of the old
// fixed table the groups are built as any others.
TEST_F(Grouping, MoreThan3764GroupsAreBuilt) {
    // Neighbours lie 10 apart in x and their boxes reach 1 unit to each side, leaving a gap of 8,
    // so no flash captures another. Each group is then a single record and group i must have first
    // = last = i + 1 and its centre at x = 10 * i.
    std::vector<ElementRecord> els;
    for (int i = 0; i < 3765; ++i) {
        els.push_back(flash(10, i * 10, (i % 7) * 10));
    }
    f.load(els);
    const auto groups = group(false, 1);
    ASSERT_EQ(groups.size(), 3765u);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].first, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(groups[i].last, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(groups[i].centerX, static_cast<std::int32_t>(i * 10));
    }
}

// One group fewer than in the test above, this time in a single row at y = 0. The two counts on
// either side of the boundary must both come out exact.
TEST_F(Grouping, ExactlyTheLimitOfGroupsIsFine) {
    std::vector<ElementRecord> els;
    for (int i = 0; i < 3764; ++i) {
        els.push_back(flash(10, i * 10, 0));
    }
    f.load(els);
    EXPECT_EQ(group(false, 1).size(), 3764u);
}

// ------------------------------------------------------------ preparation

class Preparation : public ::testing::Test {
protected:
    // only() runs before the body of each test, and the bodies then switch on what they examine,
    // as BordersRemovedWithE does with removeBorders.
    StageFixture f;
    void SetUp() override { f.only(); }
    // Goes through the whole stage with f.run() and not through prepareElements alone. The result
    // lists the surviving records in file order, so a removed element shows as a missing entry and
    // not as a gap.
    std::vector<Drawn> prepared(const std::vector<ElementRecord>& els) {
        f.load(els);
        f.run();
        return drawnAll(f.records());
    }
};

// What the reader gathers while it writes the records (extent, counts per
// D-code, kinds) stands for the preparation's own reading of them.
TEST(PreparationAfterReader, SummaryGivesWhatTheRecordsGive) {
    // Coordinates left out keep their last value, so X70D01 after X-50Y20D02 draws
    // (-50,20)-(70,20). D10 gets five elements, one of them the zero-length stroke at (-3,-7); D11
    // gets two flashes and D12 one line: eight in all. The extent is -50..100 by -40..90, so the
    // stroke from (-3,90) to (50,90) runs along the top edge while the vertical at x = 70 lies on
    // no edge.
    const std::string board =
        "G54D10*\nX-50Y20D02*\nX70D01*\nY90D01*\nX-3Y-7D01*\nX-3Y-7D01*\nY90D02*\nX50D01*\n"
        "G54D11*\nX5Y5D03*\nX100Y-40D03*\nG54D12*\nX0Y0D02*\nX40Y40D01*\nM02*\n";
    // Both settings are needed: without reshaping the summary only has to supply counts and kinds,
    // while border removal and rotation also depend on the extent it supplies. A wrong extent
    // would remove other lines or turn the board about another corner.
    for (const bool reshape : {false, true}) {
        // Index 0 holds what the preparation found by reading the records itself, index 1 what it
        // made of the reader's summary. The flag withSummary serves as the index further down.
        std::string records[2];
        std::int32_t counts[2][3] = {};
        std::int32_t removed[2] = {};
        for (const bool withSummary : {false, true}) {
            StageFixture f;
            f.only();
            f.options.removeBorders = reshape;
            f.options.rotation = reshape ? 1 : 0;
            f.dir.write("IN.GBR", board);
            const TimeEstimate estimate;
            ReaderJob job;
            job.mode = ModeFull;
            job.inputPath = f.dir.file("IN.GBR");
            job.options = &f.options;
            job.apertures = &f.apertures;
            job.estimate = &estimate;
            job.source = &f.source;
            job.changed = &f.changed;
            job.store = &f.store;
            job.transform = PointTransform::from(f.options);
            job.inputBufferSize = kBufferSize;
            readGerber(job);
            ASSERT_EQ(f.source.elementCount, 8);
            // The context borrows the summary by pointer, so the job has to outlive
            // prepareElements; both live until the end of this round of the loop. A null pointer
            // makes the preparation gather the same facts from the work file.
            StageContext& ctx = f.context();
            ctx.pointCount = job.pointCount;
            ctx.summary = withSummary ? &job.summary : nullptr;
            f.store.openElements();
            Optimiser o(ctx);
            prepareElements(o);
            o.window.close();
            records[withSummary] = f.dir.read("SLIMPATH.TMP");
            for (int d = 0; d < 3; ++d) {
                counts[withSummary][d] = f.apertures[10 + d].liveCount;
            }
            removed[withSummary] = ctx.removedCount;
        }
        // Whole files are compared byte for byte, so differing boxes, kinds or links would be
        // noticed as well as differing coordinates.
        EXPECT_EQ(records[1], records[0]) << reshape;
        EXPECT_EQ(removed[1], removed[0]);
        EXPECT_EQ(removed[0], reshape ? 1 : 0);  // the line along the top
        // D10 stays at 5 with reshaping too, although one of its lines has just been removed:
        // removal along the borders lowers the number of live elements of the board but not the
        // count of the D-code.
        EXPECT_EQ(counts[0][0], 5);
        EXPECT_EQ(counts[0][1], 2);
        EXPECT_EQ(counts[0][2], 1);
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(counts[1][d], counts[0][d]) << reshape << " D" << 10 + d;
        }
    }
}

// The four outline lines give the extent 0..100 by 0..60. A line goes when both its ends lie on
// one and the same edge, whatever its length, which is why the stub (0,20)-(0,25) goes too.
// Starting in a corner is not enough, as (0,0)-(10,10) shows. The flash at (50,0) lies on the
// bottom edge and still stays, because only lines are removed.
TEST_F(Preparation, BordersRemovedWithE) {
    f.options.removeBorders = true;
    const auto out = prepared({
        line(10, 0, 0, 100, 0), line(10, 100, 0, 100, 60), line(10, 100, 60, 0, 60),
        line(10, 0, 60, 0, 0),                          // the outline
        line(11, 0, 20, 0, 25),                         // short line on the left edge
        line(11, 0, 30, 20, 30),                        // touches an edge with one end
        line(11, 0, 0, 10, 10),                         // oblique from a corner
        flash(11, 50, 0),                               // flash on an edge
        line(11, 1, 10, 1, 50),                         // just inside the edge
    });
    EXPECT_EQ(out, (std::vector<Drawn>{{11, 0, 30, 20, 30}, {11, 0, 0, 10, 10}, {11, 50, 0, 50, 0},
                                       {11, 1, 10, 1, 50}}));
    EXPECT_EQ(f.removedCount, 5);
    // Border removal does not count down the D-codes.
    EXPECT_EQ(f.apertures[10].liveCount, 4);
    // Five D11 elements were loaded and four remain, yet the count is still 5. Code that walks the
    // D-codes after this step can thus meet one whose count is above zero although fewer of its
    // records are live.
    EXPECT_EQ(f.apertures[11].liveCount, 5);
}

TEST_F(Preparation, TransformsKeepTheLowerLeftCorner) {
    // Extent 100..200 x 50..110 given by two flashes; one horizontal line.
    const std::vector<ElementRecord> board = {flash(10, 100, 50), flash(10, 200, 110),
                                              line(10, 110, 70, 130, 70)};
    struct Case {
        const char* name;
        int rotation;
        Mirroring mirror;
        bool autoOffset;
        long double ox, oy;
        std::vector<Drawn> expected;
        // The kind expected of the third record after the transformation. A quarter turn makes the
        // horizontal line vertical, a half turn or a mirroring leaves it horizontal, so a kind
        // worked out before the turn would be wrong for R1 and R3.
        std::uint8_t lineKind;
    };
    // R1 takes (x, y) to (210 - y, x - 50): (100,50) becomes (160,50) and (200,110) becomes
    // (100,150), so the lower left corner stays at (100,50). Mirroring comes before rotation: in
    // "MH R1" the first flash goes to (200,50) and then to (160,150); the other order would give
    // (100,50). The automatic offset then moves the corner to the origin and the given offset is
    // added last: (160,50) becomes (60,0) and, with OY -5, (60,-5).
    const Case cases[] = {
        {"R1", 1, MirrorNone, false, 0, 0,
         {{10, 160, 50, 160, 50}, {10, 100, 150, 100, 150}, {10, 140, 60, 140, 80}}, KindVertical},
        {"R2", 2, MirrorNone, false, 0, 0,
         {{10, 200, 110, 200, 110}, {10, 100, 50, 100, 50}, {10, 190, 90, 170, 90}}, KindHorizontal},
        {"R3", 3, MirrorNone, false, 0, 0,
         {{10, 100, 150, 100, 150}, {10, 160, 50, 160, 50}, {10, 120, 140, 120, 120}}, KindVertical},
        {"MH", 0, MirrorHorizontal, false, 0, 0,
         {{10, 200, 50, 200, 50}, {10, 100, 110, 100, 110}, {10, 190, 70, 170, 70}}, KindHorizontal},
        {"MV", 0, MirrorVertical, false, 0, 0,
         {{10, 100, 110, 100, 110}, {10, 200, 50, 200, 50}, {10, 110, 90, 130, 90}}, KindHorizontal},
        {"MH R1", 1, MirrorHorizontal, false, 0, 0,
         {{10, 160, 150, 160, 150}, {10, 100, 50, 100, 50}, {10, 140, 140, 140, 120}}, KindVertical},
        {"O", 0, MirrorNone, true, 0, 0,
         {{10, 0, 0, 0, 0}, {10, 100, 60, 100, 60}, {10, 10, 20, 30, 20}}, KindHorizontal},
        {"O OX100", 0, MirrorNone, true, 100, 0,
         {{10, 100, 0, 100, 0}, {10, 200, 60, 200, 60}, {10, 110, 20, 130, 20}}, KindHorizontal},
        {"R1 O OY-5", 1, MirrorNone, true, 0, -5,
         {{10, 60, -5, 60, -5}, {10, 0, 95, 0, 95}, {10, 40, 5, 40, 25}}, KindVertical},
    };
    for (const Case& c : cases) {
        // Each row has a fixture of its own, because running the stage rewrites the work file and
        // the options of one row must not carry over into the next. The fixture f of the class is
        // not used here.
        StageFixture g;
        g.only();
        g.options.rotation = static_cast<std::uint8_t>(c.rotation);
        g.options.mirroring = c.mirror;
        g.options.autoOffset = c.autoOffset;
        g.options.offsetX = c.ox;
        g.options.offsetY = c.oy;
        g.load(board);
        g.run();
        const auto recs = g.records();
        EXPECT_EQ(drawnAll(recs), c.expected) << c.name;
        EXPECT_EQ(recs[0].kind, KindPoint) << c.name;
        EXPECT_EQ(recs[2].kind, c.lineKind) << c.name;
        // The stage moves the elements but does not record the new extent in the statistics of the
        // changed file; these must still be untouched when it ends.
        EXPECT_FALSE(g.changed.minXValid || g.changed.maxYValid) << c.name;
        EXPECT_EQ(g.changed.maxX, 0) << c.name;
    }
}

// Kind depends on the coordinates and not on how the record was made: a line from (2,2) to (2,2)
// is a point like a flash. With no path asked for, the chain start stays 0 and no record is
// linked, which leaves plain file order in force.
TEST_F(Preparation, KindsAndCounts) {
    prepared({line(10, 0, 0, 5, 5), flash(12, 3, 3), line(10, 0, 0, 0, 5), line(12, 0, 0, 5, 0),
              line(10, 2, 2, 2, 2)});
    const auto recs = f.records();
    EXPECT_EQ(recs[0].kind, KindOblique);
    EXPECT_EQ(recs[1].kind, KindPoint);
    EXPECT_EQ(recs[2].kind, KindVertical);
    EXPECT_EQ(recs[3].kind, KindHorizontal);
    EXPECT_EQ(recs[4].kind, KindPoint);  // a zero-length line
    EXPECT_EQ(f.apertures[10].liveCount, 3);
    EXPECT_EQ(f.apertures[12].liveCount, 2);
    EXPECT_EQ(f.chainStart, 0);
    for (const ElementRecord& r : recs) {
        EXPECT_EQ(r.link, LinkNone);
    }
}

// ------------------------------------------------------------ joining

struct JoinCase {
    const char* name;
    std::vector<ElementRecord> in;
    std::vector<Drawn> live;  // live elements in file order afterwards
};

TEST(Join, Cases) {
    // Obliques join only on one straight line. Through (0,0)-(30,10) the height at x = 15 is 5, so
    // a line starting at (15,5) joins, one at (15,6) is a unit too high and one at (15,0) is 5 too
    // low. Ends must touch or overlap: 10 and 11 stay apart. In the last row the D11 line is
    // stored second but expected last, since the pass regroups the file by D-code before it joins.
    const JoinCase cases[] = {
        {"touching horizontals", {line(10, 10, 0, 0, 0), line(10, 20, 0, 10, 0)},
         {{10, 0, 0, 20, 0}}},
        {"one-unit gap", {line(10, 0, 0, 10, 0), line(10, 11, 0, 20, 0)},
         {{10, 0, 0, 10, 0}, {10, 11, 0, 20, 0}}},
        {"overlapping verticals", {line(10, 5, 0, 5, 10), line(10, 5, 20, 5, 4)},
         {{10, 5, 0, 5, 20}}},
        {"short inside long becomes the long one", {line(10, 0, 0, 0, 30), line(10, 0, 20, 0, 10)},
         {{10, 0, 0, 0, 30}}},
        {"identical obliques", {line(10, 0, 0, 10, 5), line(10, 0, 0, 10, 5)},
         {{10, 0, 0, 10, 5}}},
        {"reversed obliques keep the later", {line(10, 0, 0, 10, 5), line(10, 10, 5, 0, 0)},
         {{10, 10, 5, 0, 0}}},
        {"obliques sharing an end", {line(10, 0, 0, 10, 10), line(10, 20, 20, 10, 10)},
         {{10, 0, 0, 20, 20}}},
        {"collinear obliques overlapping", {line(10, 0, 0, 30, 10), line(10, 15, 5, 45, 15)},
         {{10, 0, 0, 45, 15}}},
        {"parallel obliques apart", {line(10, 0, 0, 30, 10), line(10, 15, 6, 45, 16)},
         {{10, 0, 0, 30, 10}, {10, 15, 6, 45, 16}}},
        {"obliques end to end on one straight line", {line(10, 0, 0, 30, 10), line(10, 0, 0, -30, -10)},
         {{10, -30, -10, 30, 10}}},
        {"collinear, reversed and overlapping", {line(10, 0, 0, 30, 10), line(10, 60, 20, 3, 1)},
         {{10, 0, 0, 60, 20}}},
        {"parallel obliques level at their first ends", {line(10, 0, 0, 30, 10), line(10, 15, 0, 45, 10)},
         {{10, 0, 0, 30, 10}, {10, 15, 0, 45, 10}}},
        // The two direction ratios differ in extended precision but are equal
        // as 6-byte reals.
        {"ratios equal after rounding",
         {line(10, 0, 0, 1000000001, 1000000000), line(10, 0, 0, 1000000000, 999999999)},
         {{10, 0, 0, 1000000001, 1000000000}}},
        {"never across D-codes, kinds or onto flashes",
         {line(10, 0, 0, 10, 0), line(11, 10, 0, 20, 0), flash(10, 5, 0), line(10, 0, 5, 10, 5),
          line(10, 10, 5, 10, 15)},
         {{10, 0, 0, 10, 0}, {10, 5, 0, 5, 0}, {10, 0, 5, 10, 5}, {10, 10, 5, 10, 15},
          {11, 10, 0, 20, 0}}},
    };
    // The in and live lists also fix the number of removals: each join turns two records into one,
    // so the removed count must be the difference of their lengths.
    for (const JoinCase& c : cases) {
        StageFixture f;
        f.only();
        f.options.joinLines = true;
        f.load(c.in);
        f.run();
        EXPECT_EQ(drawnAll(f.records()), c.live) << c.name;
        EXPECT_EQ(f.removedCount, static_cast<std::int32_t>(c.in.size() - c.live.size())) << c.name;
    }
}

TEST(Join, RatioRoundingMatters) {
    // The case above only holds because the ratios are compared rounded.
    const long double a = 1000000001.0L / 1000000000.0L;
    // The two quotients are about 1e-18 apart. Near 1 an extended long double has steps of about
    // 1e-19 and tells them apart, while a 6-byte real has steps of about 1.8e-12 and gives one
    // value for both. Where long double is no wider than double, a and b would already be equal
    // and the EXPECT_NE would fail.
    const long double b = 1000000000.0L / 999999999.0L;
    EXPECT_NE(a, b);
    EXPECT_EQ(roundToReal48(a), roundToReal48(b));
}

// A chain of three touching lines stored third, first, second, with 100
// flashes of another D-code around them (more than 100 elements: the capture
// distance follows the coefficient).
std::vector<ElementRecord> chainBoard() {
    // Stored as 20..30, 0..10, 10..20, so the middle piece comes last and the first two do not
    // touch. The flashes bring the board to 103 elements and 3 * 2 + 100 = 106 points, and stretch
    // the extent to 30 by 40, from which the two chain tests work out their capture distances.
    std::vector<ElementRecord> els = {line(10, 20, 0, 30, 0), line(10, 0, 0, 10, 0),
                                      line(10, 10, 0, 20, 0)};
    for (int i = 0; i < 100; ++i) {
        els.push_back(flash(11, i % 30, 40));
    }
    return els;
}

// At distance 40 all three lines fall into one group, and joins are looked for within a group
// until none is left, so the order in the file does not matter. Joining lowers the count of the
// D-code with each removal, from 3 to 1, unlike the removal of borders.
TEST(Join, ChainWithLargeCaptureDistanceBecomesOneLine) {
    StageFixture f;
    f.only();
    f.options.joinLines = true;
    f.options.captureCoefficient = 10.0L;
    f.load(chainBoard());
    f.run();
    EXPECT_EQ(f.captureDistance, 40);  // 1200 / 107 * 10 = 110, cut to the larger side
    EXPECT_EQ(liveOf(f.records(), 10), (std::vector<Drawn>{{10, 0, 0, 30, 0}}));
    EXPECT_EQ(f.apertures[10].liveCount, 1);
    EXPECT_EQ(f.removedCount, 2);
}

// At distance 3 the seed 20..30 is compared with 0..10 first, finds its end at 10 too far away and
// passes it by. Only then does 10..20 join at x = 20. The records are gone through once per seed,
// so 0..10 is left to a group of its own and is not joined, although it now touches the result at
// x = 10.
TEST(Join, ChainWithSmallCaptureDistanceStaysTwoLines) {
    StageFixture f;
    f.only();
    f.options.joinLines = true;
    f.load(chainBoard());
    f.run();
    EXPECT_EQ(f.captureDistance, 3);  // 30 * 40 / 107 = 11, * 0.25
    EXPECT_EQ(liveOf(f.records(), 10),
              (std::vector<Drawn>{{10, 10, 0, 30, 0}, {10, 0, 0, 10, 0}}));
    EXPECT_EQ(f.apertures[10].liveCount, 2);
}

TEST(Join, RotatedHorizontalsJoinAlongY) {
    StageFixture f;
    f.only();
    f.options.joinLines = true;
    f.options.rotation = 1;
    f.load({line(10, 0, 0, 10, 0), line(10, 5, 0, 20, 0)});
    f.run();
    EXPECT_EQ(drawnAll(f.records()), (std::vector<Drawn>{{10, 0, 0, 0, 20}}));
}

// ------------------------------------------------------------ covering

struct CoverCase {
    const char* name;
    std::vector<std::pair<int, int>> sizes;  // empty: no aperture file
    std::vector<ElementRecord> in;
    std::vector<Drawn> live;
};

TEST(Cover, Cases) {
    // Half the size is what counts in the cases below: D10 and D12 reach 10 units from their
    // centre line, D11 and D14 reach 5, and D13 reaches 2. D11 and D14 are equal on purpose, to
    // show which of two equal elements stays.
    const std::vector<std::pair<int, int>> ap = {{10, 20}, {11, 10}, {12, 20}, {13, 4}, {14, 10}};
    // An element is covered when its distance from the other's centre line plus its own half size
    // is at most the other's half size. Beside the D12 line a D11 flash at height 4 needs 4 + 5 =
    // 9 of 10 and goes, at height 6 it needs 11 and stays. Past the end at x = 100 the same holds
    // for 103 (8) and 106 (11). A line goes only when both of its ends are covered.
    const CoverCase cases[] = {
        {"flash in a larger flash, either order", ap,
         {flash(11, 3, 0), flash(10, 0, 0), flash(10, 100, 0), flash(11, 103, 0)},
         {{10, 0, 0, 0, 0}, {10, 100, 0, 100, 0}}},
        {"identical flashes of two D-codes keep the first", ap,
         {flash(14, 7, 7), flash(11, 7, 7)},
         {{14, 7, 7, 7, 7}}},
        {"flash beside a wide line", ap,
         {line(12, 0, 0, 100, 0), flash(11, 50, 4), flash(11, 50, 6), flash(11, 50, -3)},
         {{12, 0, 0, 100, 0}, {11, 50, 6, 50, 6}}},
        {"flash past a line's end", ap,
         {line(12, 0, 0, 100, 0), flash(11, 103, 0), flash(11, 106, 0)},
         {{12, 0, 0, 100, 0}, {11, 106, 0, 106, 0}}},
        {"flash on a line's end, line later", ap,
         {flash(11, 100, 0), line(12, 0, 0, 100, 0)},
         {{12, 0, 0, 100, 0}}},
        {"line inside a wider line", ap,
         {line(13, 10, 2, 90, 3), line(12, 0, 0, 100, 0)},
         {{12, 0, 0, 100, 0}}},
        {"line with one end inside", ap,
         {line(12, 0, 0, 100, 0), line(13, 10, 2, 90, 30)},
         {{12, 0, 0, 100, 0}, {13, 10, 2, 90, 30}}},
        {"identical lines keep the first", ap,
         {line(12, 0, 0, 50, 50), line(12, 0, 0, 50, 50)},
         {{12, 0, 0, 50, 50}}},
        {"point on the straight line through an oblique", ap,
         {line(14, 0, 0, 30, 30), flash(13, 10, 10), flash(13, 20, 20), flash(13, 36, 36)},
         {{14, 0, 0, 30, 30}, {13, 36, 36, 36, 36}}},
        {"size 0: only an exact hit of the same D-code", {},
         {flash(10, 5, 5), flash(10, 5, 5), flash(11, 5, 5), line(10, 0, 0, 10, 0), flash(10, 4, 0),
          flash(10, 4, 1), flash(11, 6, 0)},
         {{10, 5, 5, 5, 5}, {11, 5, 5, 5, 5}, {10, 0, 0, 10, 0}, {10, 4, 1, 4, 1},
          {11, 6, 0, 6, 0}}},
        {"size 0 inside a sized flash needs the same D-code", {{10, 20}, {11, 0}},
         {flash(10, 0, 0), flash(11, 1, 0), flash(10, 0, 0)},
         {{10, 0, 0, 0, 0}, {11, 1, 0, 1, 0}}},
    };
    for (const CoverCase& c : cases) {
        StageFixture f;
        f.only();
        f.options.removeCovered = true;
        // With an empty list no sizes are set at all, which is the state without an aperture file:
        // every size is 0 and only exact hits within one D-code can cover.
        if (!c.sizes.empty()) {
            f.sizes(c.sizes);
        }
        f.load(c.in);
        f.run();
        EXPECT_EQ(drawnAll(f.records()), c.live) << c.name;
        EXPECT_EQ(f.removedCount, static_cast<std::int32_t>(c.in.size() - c.live.size())) << c.name;
    }
}

TEST(Cover, CoversTheDiscAtTheLimit) {
    // Line (0,0)-(25,0) of size 34 and the point (16,12): distances 20 and 15
    // to the ends, height 12 exactly. A disc of size 10 there touches the
    // strip's edge from inside; one of size 12 pokes out.
    ElementRecord e = line(12, 0, 0, 25, 0);
    // covers() is called directly here, without the preparation that would otherwise set the kind,
    // so each record has to be classified by hand first.
    classifyElement(e);
    // The strip reaches 34 / 2 = 17 from the line. At height 12 a disc of size 10 needs 12 + 5 =
    // 17 and just fits; size 12 needs 18. At the second end, x = 25, the point 37 needs 12 + 5 =
    // 17 and 38 needs 18. The point (30,12) has height 12 too, but its foot is past the end, so
    // its distance of 13 from (25,0) counts: 13 + 5 = 18.
    EXPECT_TRUE(covers(e, 34, 16, 12, 10, 11));
    EXPECT_TRUE(covers(e, 34, 16, -12, 10, 11));
    EXPECT_FALSE(covers(e, 34, 16, 12, 12, 11));
    EXPECT_TRUE(covers(e, 34, 37, 0, 10, 11));    // the disc at the second end
    EXPECT_FALSE(covers(e, 34, 38, 0, 10, 11));
    EXPECT_FALSE(covers(e, 34, 30, 12, 10, 11));  // the foot lies past the end
    ElementRecord p = flash(10, 0, 0);
    classifyElement(p);
    EXPECT_TRUE(covers(p, 20, 3, 4, 10, 11));
    EXPECT_FALSE(covers(p, 20, 3, 5, 10, 11));
}

TEST(Cover, QuickRefusalAgreesWithTheDistances) {
    // Lines and flashes at several scales with points around them: nearly on
    // the line through a short line, and off the middle of a long line, where
    // the height from the three sides is least exact. Whatever the quick test refuses,
    // covers() must refuse too; far points must be refused.
    std::mt19937 rng(7);
    // Includes 0, sizes whose half is not whole (1, 15 and 33.5) and one that dwarfs the smaller
    // scales, so that equal sizes, a wider disc and a much wider strip all occur among the pairs.
    // The draw below takes rng() % 8, which has to match the number of entries.
    const long double sizes[] = {0, 1, 10, 12, 15, 20, 33.5L, 1000};
    int refused = 0, covered = 0, trials = 0;
    for (const int scale : {4, 40, 1000, 1 << 20, 1 << 30}) {
        std::uniform_int_distribution<std::int32_t> coord(-scale, scale);
        std::uniform_int_distribution<std::int32_t> step(-8, 8);
        for (int k = 0; k < 20000; ++k) {
            const std::int32_t x1 = coord(rng), y1 = coord(rng);
            const bool shortLine = k % 3 == 0;
            const std::int32_t x2 = shortLine ? x1 + step(rng) : coord(rng);
            const std::int32_t y2 = shortLine ? y1 + step(rng) : coord(rng);
            ElementRecord e = k % 5 == 0 ? flash(10, x1, y1) : line(10, x1, y1, x2, y2);
            classifyElement(e);
            std::int32_t px = coord(rng), py = coord(rng);
            // t counts half lengths of e: 0 is the first end, 1 the middle, 2 the second end, and
            // negative values or 3 lie beyond the ends. The addition of step / 4 shifts the point
            // by at most 2 units, which gives points close to the limit of being covered.
            if (k % 4 == 1) {  // near the line through e, or near an end
                const std::int64_t t = std::uniform_int_distribution<std::int64_t>(-3, 3)(rng);
                px = static_cast<std::int32_t>(x1 + t * (x2 - x1) / 2 + step(rng) / 4);
                py = static_cast<std::int32_t>(y1 + t * (y2 - y1) / 2 + step(rng) / 4);
            } else if (k % 4 == 2) {
                px = x1 + step(rng) * 3;
                py = y1 + step(rng) * 3;
            } else if (k % 4 == 3 && !shortLine) {  // off the middle of a long straight line
                // Replaces e by a line along one axis with the point up to 2048 units off its
                // middle. The coordinates are halved before they are added, because at the scale
                // of 2^30 the sum of two of them could pass the 32-bit range.
                const std::int32_t off = static_cast<std::int32_t>(rng() % 4096) - 2048;
                const bool across = k % 8 == 3;
                e = line(10, x1, y1, across ? x2 : x1, across ? y1 : y2);
                classifyElement(e);
                px = across ? x1 / 2 + x2 / 2 : x1 + off;
                py = across ? y1 + off : y1 / 2 + y2 / 2;
            }
            const long double sizeE = sizes[rng() % 8];
            const long double sizeP = sizes[rng() % 8];
            // coverReach takes half sizes, while covers() takes the full ones. The half size of e
            // is rounded to a 6-byte real before it is passed on; that of the point goes in as it
            // is.
            const bool quick =
                beyondReach(e, coverReach(round48(sizeE / 2.0L), sizeP / 2.0L), px, py);
            const bool full = covers(e, sizeE, px, py, sizeP, 10);
            ++trials;
            refused += quick ? 1 : 0;
            covered += full ? 1 : 0;
            // The rule holds in one direction only. The quick test may let through a point that
            // covers() then refuses, which merely costs time; refusing a point that is covered
            // would leave a redundant element on the board.
            ASSERT_FALSE(quick && full) << "scale " << scale << " case " << k;
        }
    }
    // Keeps the loop from passing on empty ground: a quick test that refused nothing would satisfy
    // the assertion above. Of 100000 trials more than 50000 must be refused and more than 2000
    // covered.
    EXPECT_GT(refused, trials / 2);
    EXPECT_GT(covered, trials / 50);

    ElementRecord e = line(12, 0, 0, 25, 0);
    classifyElement(e);
    // The same line as in CoversTheDiscAtTheLimit: 17 - 5 leaves 12 for the distance. Height 12
    // and the point 12 past the end must be let through, while height 15 and the point 15 past the
    // end must be refused. A disc of half size 6 in a strip of 5 leaves less than nothing, so even
    // a point on the line is refused.
    const double reach = coverReach(17, 5);  // 12 and the rounding allowance
    EXPECT_FALSE(beyondReach(e, reach, 16, 12));
    EXPECT_FALSE(beyondReach(e, reach, 37, 0));
    EXPECT_TRUE(beyondReach(e, reach, 16, 15));
    EXPECT_TRUE(beyondReach(e, reach, 40, 0));
    EXPECT_TRUE(beyondReach(e, coverReach(5, 6), 0, 0));  // the disc is the wider
}

// ------------------------------------------------------------ path

std::vector<Drawn> pathRun(StageFixture& f, const std::vector<ElementRecord>& els) {
    // Returns the elements in the order of the chain, with ends as the tour turned them, and not
    // in file order. The files that come out of this hold links, so reading the records directly
    // would not show the path.
    f.only();
    f.options.optimisePath = true;
    f.load(els);
    f.run();
    return f.emitted();
}

// From (0,0) the nearest end is (5,0) of the second record, which is therefore drawn backwards to
// (20,0). The flash is then 10 away, and (50,0) is 20 from it. From (60,0) the end (10,100) is
// nearer than (-10,100), so the last line is turned as well. All four fall into one group, so the
// chain starts at record 2.
TEST(Path, NearestEndFirstAndSwappedEnds) {
    StageFixture f;
    const auto out = pathRun(f, {line(10, 50, 0, 60, 0), line(10, 20, 0, 5, 0), flash(11, 30, 0),
                                 line(10, -10, 100, 10, 100)});
    EXPECT_EQ(out, (std::vector<Drawn>{{10, 5, 0, 20, 0},
                                       {11, 30, 0, 30, 0},
                                       {10, 50, 0, 60, 0},
                                       {10, 10, 100, -10, 100}}));
    EXPECT_EQ(f.chainStart, 2);
    // Every live element once; the last one ends the chain.
    int ends = 0;
    for (const ElementRecord& r : f.records()) {
        ends += r.link == LinkNone ? 1 : 0;
    }
    EXPECT_EQ(ends, 1);
}

// Both ends are equally far from the origin. The second end is chosen only when it is strictly
// nearer, so on a tie the line keeps its direction and the pen is not sent the other way without
// gain.
TEST(Path, EqualEndsKeepTheirDirection) {
    StageFixture f;
    const auto out = pathRun(f, {flash(11, 500, 500), line(10, 10, 5, -10, 5)});
    EXPECT_EQ(out, (std::vector<Drawn>{{10, 10, 5, -10, 5}, {11, 500, 500, 500, 500}}));
}

// The first candidate is taken without testing whether it ends the search. The second, at distance
// 0, is within the starting threshold of 0, replaces it and stops the search, so D11 leads. In the
// second board both flashes are 5 away; a tie above the threshold does not replace the first.
TEST(Path, DistanceZeroEndsTheFirstSearch) {
    StageFixture f;
    EXPECT_EQ(pathRun(f, {flash(10, 0, 0), flash(11, 0, 0), flash(12, 0, 1)}),
              (std::vector<Drawn>{{11, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {12, 0, 1, 0, 1}}));
    StageFixture g;
    EXPECT_EQ(pathRun(g, {flash(10, 3, 4), flash(11, 4, 3)}),
              (std::vector<Drawn>{{10, 3, 4, 3, 4}, {11, 4, 3, 4, 3}}));
}

// The threshold is an eighth of the mean step in whole numbers: 80 / 8 = 10. From (80,0) the flash
// at 130 is only the first candidate, and 89, 9 away, ends the search. The mean of 80 and 9 is
// then 44 and the threshold falls to 5.
TEST(Path, StopThresholdTakesACloseEnoughCandidate) {
    // After the first step of 80 the threshold is 10: the search from (80,0)
    // stops at (89,0) although (81,0) comes later and is nearer.
    StageFixture f;
    EXPECT_EQ(pathRun(f, {flash(10, 80, 0), flash(10, 130, 0), flash(10, 89, 0), flash(10, 81, 0)}),
              (std::vector<Drawn>{{10, 80, 0, 80, 0},
                                  {10, 89, 0, 89, 0},
                                  {10, 81, 0, 81, 0},
                                  {10, 130, 0, 130, 0}}));
}

// A new group is searched from the record after its seed, and the seed serves only as the choice
// when nothing else is there. So (50,0) is taken although (1,0) is nearer, and the seed is picked
// up by the next search. D12 has no second record and is entered at its seed.
TEST(Path, LaterGroupsAreNotEnteredAtTheirSeed) {
    // One group per D-code (sorting on); the D11 group's seed (1,0) is nearest
    // to the pen but the tour enters at (50,0); the D12 group has one element.
    StageFixture f;
    f.only();
    f.options.optimisePath = true;
    f.options.dcodeSort = SortAscending;
    f.load({flash(11, 1, 0), flash(12, 2, 0), flash(10, 0, 0), flash(11, 50, 0)});
    f.run();
    EXPECT_EQ(f.emitted(), (std::vector<Drawn>{{10, 0, 0, 0, 0},
                                               {11, 50, 0, 50, 0},
                                               {11, 1, 0, 1, 0},
                                               {12, 2, 0, 2, 0}}));
}

// The 120 records matter: with 100 or fewer the capture distance would be the larger side, 1000,
// whatever the coefficient, and everything would be one group. From (3,0) the centre (0,500) is
// about 500 away and (1000,0) is 997, which gives the order of the three runs of 40.
TEST(Path, GroupTourFromTheOrigin) {
    // Capture coefficient 0: three groups of coincident flashes. The tour
    // starts at the centre nearest (0,0) and goes on to the nearest centre.
    std::vector<ElementRecord> els;
    for (int i = 0; i < 40; ++i) {
        els.push_back(flash(10, 1000, 0));
        els.push_back(flash(10, 0, 500));
        els.push_back(flash(10, 3, 0));
    }
    StageFixture f;
    f.options.captureCoefficient = 0.0L;
    const auto out = pathRun(f, els);
    ASSERT_EQ(out.size(), 120u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Drawn want = i < 40 ? Drawn{10, 3, 0, 3, 0}
                                  : (i < 80 ? Drawn{10, 0, 500, 0, 500} : Drawn{10, 1000, 0, 1000, 0});
        ASSERT_EQ(out[i], want) << i;
    }
}

// A chain start of 0 means that no chain was made and the element comes out as it was loaded. Its
// near end is already the first one, so the direction alone would not tell.
TEST(Path, TooFewElementsAreLeftAlone) {
    StageFixture f;
    f.options.removeBorders = false;
    const auto out = pathRun(f, {line(10, 50, 0, 60, 0)});
    EXPECT_EQ(out, (std::vector<Drawn>{{10, 50, 0, 60, 0}}));
    EXPECT_EQ(f.chainStart, 0);
}

// ------------------------------------------------------------ D-code sort

std::vector<int> sortedDcodes(DcodeSort sort, const std::vector<std::pair<int, int>>& sizes,
                              const std::vector<ElementRecord>& els) {
    // Sorting without a path rearranges the records themselves and sets no links. That is why the
    // D-codes are read in file order here, and why the chain start must be 0 and each link
    // LinkNone.
    StageFixture f;
    f.only();
    f.options.dcodeSort = sort;
    if (!sizes.empty()) {
        f.sizes(sizes);
    }
    f.load(els);
    f.run();
    EXPECT_EQ(f.chainStart, 0);
    std::vector<int> out;
    for (const ElementRecord& r : f.records()) {
        EXPECT_EQ(r.link, LinkNone);
        out.push_back(r.dcode);
    }
    return out;
}

// The two D10 flashes are apart in the input and come out next to each other, since elements are
// grouped by D-code before the groups are put in order.
TEST(Sort, ByNumberWithoutApertureFile) {
    const std::vector<ElementRecord> els = {flash(12, 0, 0), flash(10, 1, 0), flash(11, 2, 0),
                                            flash(10, 3, 0)};
    EXPECT_EQ(sortedDcodes(SortAscending, {}, els), (std::vector<int>{10, 10, 11, 12}));
    EXPECT_EQ(sortedDcodes(SortDescending, {}, els), (std::vector<int>{12, 11, 10, 10}));
}

// Among equal sizes the first one met wins, as only a strictly better size replaces the choice.
// Ascending goes up through the numbers and meets D11 before D12; descending comes down and meets
// D12 first. A size of 0 is not greater than the starting value of the descending search, so D13
// is never chosen and its group is left at the end by the swaps of the others.
TEST(Sort, BySizeWithApertureFile) {
    const std::vector<std::pair<int, int>> sizes = {{10, 20}, {11, 10}, {12, 10}, {13, 0}};
    const std::vector<ElementRecord> els = {flash(13, 0, 0), flash(11, 1, 0), flash(10, 2, 0),
                                            flash(12, 3, 0), flash(11, 4, 0)};
    EXPECT_EQ(sortedDcodes(SortAscending, sizes, els), (std::vector<int>{13, 11, 11, 12, 10}));
    // Descending: equal sizes highest number first; size 0 never handed out.
    EXPECT_EQ(sortedDcodes(SortDescending, sizes, els), (std::vector<int>{10, 12, 11, 11, 13}));
}

// The D11 flash needs 0 + 5 of the 10 units D10 reaches and is covered, which brings its count to
// 0. The order then passes over D11, and D12 with size 30 goes before D10 with size 20.
TEST(Sort, DcodeWithNoElementsLeftIsSkipped) {
    // D11's only element is covered away; the order of the rest is unchanged.
    StageFixture f;
    f.only();
    f.options.removeCovered = true;
    f.options.dcodeSort = SortDescending;
    f.sizes({{10, 20}, {11, 10}, {12, 30}});
    f.load({flash(10, 0, 0), flash(11, 0, 0), flash(12, 500, 0)});
    f.run();
    EXPECT_EQ(f.apertures[11].liveCount, 0);
    EXPECT_EQ(drawnAll(f.records()), (std::vector<Drawn>{{12, 500, 0, 500, 0}, {10, 0, 0, 0, 0}}));
}

// ------------------------------------------------------------ the stage

TEST(Stage, AllElementsDeleted) {
    // The lines run along the bottom, left and top edges of a 100 by 100 extent, so border removal
    // takes them all. The steps after it have to cope with no live element, form no chain and
    // leave the chain start at 0.
    StageFixture f;
    f.options.removeBorders = true;
    f.load({line(10, 0, 0, 100, 0), line(10, 0, 0, 0, 100), line(10, 0, 100, 100, 100)});
    f.run();
    EXPECT_EQ(f.removedCount, 3);
    EXPECT_TRUE(f.emitted().empty());
    EXPECT_EQ(f.chainStart, 0);
}

// only() is not called, so the stage runs with the fixture's own options on a board where every
// distance within a D-code is 0. Each D-code shrinks to one element, while the flash at (7,7)
// stays beside the line starting there because their D-codes differ.
TEST(Stage, CoincidentElementsEverywhere) {
    StageFixture f;
    std::vector<ElementRecord> els(150, flash(10, 7, 7));
    for (int i = 0; i < 50; ++i) {
        els.push_back(line(11, 7, 7, 9, 9));
    }
    f.load(els);
    f.run();
    // No aperture file: sizes 0, so same-D-code duplicates go.
    EXPECT_EQ(f.emitted(), (std::vector<Drawn>{{10, 7, 7, 7, 7}, {11, 7, 7, 9, 9}}));
}

TEST(Stage, BreakDuringEachPassLeavesNoWorkFile) {
    struct Step {
        const char* name;
        void (*pass)(Optimiser&);
    };
    const Step steps[] = {{"prepare", prepareElements},
                          {"join", joinLines},
                          {"cover", removeCovered},
                          {"order", orderElements}};
    for (const Step& s : steps) {
        StageFixture f;
        f.load(chainBoard());
        StageContext& c = f.context();
        // Set by hand, as the passes are called singly and not through the run that would work the
        // distance out.
        c.captureDistance = 3;
        f.store.openElements();
        Optimiser o(c);
        // The later passes need prepared records. The break is requested only after this, so that
        // it strikes the pass under test and not the preparation.
        if (s.pass != prepareElements) {
            prepareElements(o);
        }
        platform::requestBreak();
        try {
            s.pass(o);
            ADD_FAILURE() << s.name << ": no break";
        } catch (const Failure& e) {
            EXPECT_EQ(e.exitCode, platform::kBreakExitCode) << s.name;
        }
        // The request would otherwise stay set and stop the preparation of the next step, outside
        // the try block.
        platform::clearBreak();
        f.store.cleanUp();
        EXPECT_EQ(f.dir.list(), std::vector<std::string>{}) << s.name;
    }
}

TEST(Stage, FullDiskWhileRegrouping) {
    StageFixture f;
    f.load(chainBoard());
    // From here no file may grow: the writes of SLIMPATH._MP fail as on a
    // full disk, while SLIMPATH.TMP is only changed in place.
    rlimit oldLimit{};
    // Only the soft limit is lowered and the hard one kept, so the old value can be put back
    // without special rights. By default SIGXFSZ ends the process; ignoring it turns the excess
    // into a failed write that the store can report. Limit and signal handling belong to the whole
    // process and are restored before the checks that follow.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    auto* const oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit none = oldLimit;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    try {
        f.run();
        ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
        EXPECT_EQ(e.message, std::string("Не могу записать SLIMPATH._MP!\n"_cp866));
    }
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    ::signal(SIGXFSZ, oldSignal);
    f.store.cleanUp();
    EXPECT_EQ(f.dir.list(), std::vector<std::string>{});
}

// The writer walks the links from the chain start, round the end of the file
// if need be, and writes every live element once: records reached again
// after a jump (forward or back, or round the end) stay out.
TEST(SlimpathWriter, EveryElementOnceAlongTheLinks) {
    // A chain start of 0 means the writer begins at the first record; otherwise it is the number
    // of a record, counted from 1. The field live is what the writer is told, which need not match
    // the file.
    struct Case {
        const char* name;
        std::vector<std::int32_t> links;  // per record, 1-based targets
        std::int32_t chainStart;
        std::int32_t live;
        std::vector<int> order;  // record numbers as written
        bool shortFile = false;  // fewer live records than counted: a failed read
    };
    // In the first row record 1 leads to 3, which has no link, so 4 follows in file order. That
    // leads back to 2; going on from there passes 3 and 4, already written, and reaches 5. In the
    // last row 3 leads to 1, then the deleted 2 and the written 3 are passed over and 4 is last.
    const Case cases[] = {
        {"jumps forward and back", {3, LinkNone, LinkNone, 2, LinkNone}, 0, 5, {1, 3, 4, 2, 5}},
        {"from the middle round the end",
         {LinkNone, LinkNone, LinkNone, LinkNone},
         3,
         4,
         {3, 4, 1, 2}},
        {"fewer live records than counted",
         {LinkNone, LinkNone, LinkNone, LinkNone},
         3,
         5,
         {},
         true},
        {"a deleted record skipped", {LinkNone, LinkDeleted, 1, LinkNone}, 3, 3, {3, 1, 4}},
    };
    for (const Case& c : cases) {
        StageFixture f;
        std::string bytes;
        for (std::size_t i = 0; i < c.links.size(); ++i) {
            // Record n lies at (n, 100 * n), so each line of the output names the record it came
            // from.
            const auto n = static_cast<std::int32_t>(i + 1);
            ElementRecord r = flash(10, n, 100 * n);
            r.kind = KindPoint;
            r.link = c.links[i];
            std::uint8_t raw[kRecordSize];
            encodeRecord(r, raw);
            bytes.append(reinterpret_cast<const char*>(raw), kRecordSize);
        }
        f.dir.write("SLIMPATH.TMP", bytes);
        // The file was put into the directory directly and not through the store, so its mark has
        // to be set here.
        f.store.files.elementMarked = true;
        TextWriter output(f.store.buffers.second.get());
        const TimeEstimate estimate;
        WriterJob wj;
        wj.options = &f.options;
        wj.store = &f.store;
        wj.output = &output;
        wj.changed = &f.changed;
        wj.estimate = &estimate;
        wj.progress = &f.progress;
        wj.format.lf = true;
        wj.liveCount = c.live;
        wj.chainStart = c.chainStart;
        if (c.shortFile) {
            try {
                writeElements(wj);
                ADD_FAILURE() << c.name << ": no failure";
            } catch (const Failure& e) {
                EXPECT_EQ(e.message, std::string("Не могу прочитать SLIMPATH.TMP!\n"_cp866));
            }
            // The output is given up before the store cleans up, and the empty directory then
            // shows that neither the work file nor a half-written output is left behind.
            output.abandon();
            f.store.cleanUp();
            EXPECT_EQ(f.dir.list(), std::vector<std::string>{}) << c.name;
            continue;
        }
        writeElements(wj);
        std::string want = "D10*\n";
        for (int n : c.order) {
            want += "X" + std::to_string(n) + "Y" + std::to_string(100 * n) + "D03*\n";
        }
        want += "M02*\n";
        EXPECT_EQ(f.dir.read("SLIMPATH.TM2"), want) << c.name;
        EXPECT_EQ(f.changed.elementCount, static_cast<std::int32_t>(c.order.size())) << c.name;
    }
}

}  // namespace
}  // namespace pcad::slimpath
