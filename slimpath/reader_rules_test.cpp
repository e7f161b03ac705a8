// The reader's rules called one by one, and the scanner's positions, with a
// sink that notes what it is told.
#include "slimpath/reader_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "slimpath/reader_scan.h"
#include "slimpath/reader_sinks.h"

namespace pcad::slimpath::reader {
namespace {

// Carries the arguments of a failed rule out of the reader, so that a test can compare the reason
// and the position.
struct Raised {
    Reason reason;
    std::int32_t line, block;
};

// Compiled as ModeFull, so completePoint clears bothCoordinates for a lone coordinate and resolve
// writes no text. The hooks the rules and the scanner call that are not defined here come from
// NoText.
struct NotingSink : NoText {
    static constexpr ProcessingMode kMode = ModeFull;
    static constexpr bool kMayStartUnknown = true;
    // The rules keep their own copy of the sink, so the notes go through a pointer to a list the
    // test can still read. It must be set before a hook notes something.
    std::vector<std::string>* seen = nullptr;

    // The rules rely on this not returning; throwing keeps that promise and still lets the test go
    // on to the next case.
    [[noreturn]] static void fail(Reason r, std::int32_t line, std::int32_t block) {
        throw Raised{r, line, block};
    }
    void note(const std::string& s) { seen->push_back(s); }
    static std::string xy(std::int32_t x, std::int32_t y) {
        return std::to_string(x) + "," + std::to_string(y);
    }
    void point(FileStats&, int, std::int32_t rx, std::int32_t ry, std::int32_t cx,
               std::int32_t cy) {
        note("point " + xy(rx, ry) + " " + xy(cx, cy));
    }
    // The rules count points and elements themselves in endBlock, so these hooks can stay empty
    // without changing the counts.
    void drawing(FileStats&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                 std::int32_t, std::int32_t, std::int32_t) {}
    void flash(FileStats&) {}
    void apertureChange(FileStats&) {}
    void element() {}
    template <bool kX>
    void absoluteCoordinate() {}
    // A line from the point before to the current one, or a flash at the current one.
    void record(int state, std::uint8_t dcode, std::int32_t px, std::int32_t py, std::int32_t cx,
                std::int32_t cy) {
        // endBlock calls this with draw state 1 or 3 only, so whatever is not 1 is a flash.
        note((state == 1 ? "line D" + std::to_string(dcode) + " " + xy(px, py) + " "
                         : "flash D" + std::to_string(dcode) + " ") +
             xy(cx, cy));
    }
    void apertureChosen() {}
    void unknownStateBlock(std::int32_t line, std::int32_t block, std::uint8_t) {
        note("unknown state at " + xy(line, block));
    }
    void blockEnded(std::uint64_t) {}
};

// ReaderSetup points into the table and the estimate held here, so a fixture must outlive the
// setup and the rules made from it.
struct Fixture {
    OptionSet options;
    ApertureTable table;
    TimeEstimate estimate;
    std::vector<std::string> seen;
    explicit Fixture(bool absolute = true, bool apertureFile = false) {
        options.absoluteMode = absolute;
        table.clear();
        if (apertureFile) {
            // With fileRead set and an aperture scale of 1, selectAperture refuses a D-code the
            // table does not define; without it, D12 passes undefined.
            table.fileRead = true;
            table[10].type = 1;  // D10 alone is defined
        }
    }
    ReaderSetup setup() {
        return ReaderSetup::of(options, table, estimate, PointTransform::from(options));
    }
    NotingSink sink() {
        NotingSink s;
        s.seen = &seen;
        return s;
    }
};

// Feeds one character at a time, without the 255-character limit that take() checks.
NumberText numberOf(const std::string& text) {
    NumberText n;
    for (char c : text) {
        n.feed(static_cast<std::uint8_t>(c));
    }
    return n;
}

TEST(SlimpathReaderRules, EachRuleRaisesItsErrorWhereTheReaderIs) {
    using R = Rules<NotingSink>;
    // The reason is compared only when an error is raised, so cases without one leave it {}.
    struct Case {
        const char* what;
        std::function<void(R&)> act;
        bool raises;
        Reason reason;
    };
    // 2147483648 passes feed(), whose limit it just meets, and is refused by numberValue because
    // it has no minus; with one it is INT32_MIN. In "1-2" the minus comes at length 1, which marks
    // the number bad.
    const std::vector<Case> cases = {
        {"a block before any draw state", [](R& r) { r.endBlock(); }, true, Reason::UnknownCommand},
        {"a block that only selects an aperture",
         [](R& r) {
             // This sets prevWord to '-', so endBlock skips the draw state check although the
             // state is still 0.
             r.apertureWord(10);
             r.endBlock();
         },
         false,
         {}},
        {"G55", [](R& r) { r.gWord(55, true); }, true, Reason::UnknownCommand},
        {"G54 without its D", [](R& r) { r.gWord(54, false); }, true, Reason::UnknownCommand},
        {"M03", [](R& r) { r.mWord(false); }, true, Reason::UnknownCommand},
        {"M02 gives draw state 2",
         [](R& r) {
             r.mWord(true);
             r.endBlock();
         },
         false,
         {}},
        {"D9", [](R& r) { r.apertureWord(9); }, true, Reason::BadNumber},
        {"D256", [](R& r) { r.apertureWord(256); }, true, Reason::BadNumber},
        {"D11 not in the aperture file", [](R& r) { r.apertureWord(11); }, true,
         Reason::UnknownDcode},
        {"a lone minus", [](R& r) { r.numberValue(numberOf("-")); }, true, Reason::BadNumber},
        {"a minus inside", [](R& r) { r.numberValue(numberOf("1-2")); }, true, Reason::BadNumber},
        {"2147483648", [](R& r) { r.numberValue(numberOf("2147483648")); }, true,
         Reason::BadNumber},
        {"-2147483648",
         [](R& r) { EXPECT_EQ(r.numberValue(numberOf("-2147483648")), INT32_MIN); },
         false,
         {}},
        {"a number text too long", [](R& r) { r.numberTooLong(); }, true, Reason::BigNumber},
        {"a character no word starts with", [](R& r) { r.unknownChar(); }, true,
         Reason::UnknownChar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(true, true);
        // The rules keep a reference to the setup, so it needs a name here; a temporary would be
        // gone before the rules use it.
        const ReaderSetup setup = f.setup();
        R r(setup, f.sink(), FileStats{});
        // Differs from the starting position 1,1, so the error must report the reader's current
        // fields.
        r.line = 7;
        r.block = 3;
        try {
            c.act(r);
            EXPECT_FALSE(c.raises);
        } catch (const Raised& e) {
            EXPECT_TRUE(c.raises);
            EXPECT_EQ(e.reason, c.reason);
            EXPECT_EQ(e.line, 7);
            EXPECT_EQ(e.block, 3);
        }
    }
}

// D02 X100Y200*, D01 X50* (a line from the point before), D03* (a flash at
// the current point): absolute and incremental.
TEST(SlimpathReaderRules, PointsAndElementsFollowTheDrawState) {
    for (const bool absolute : {true, false}) {
        SCOPED_TRACE(absolute ? "absolute" : "incremental");
        Fixture f(absolute);
        const ReaderSetup setup = f.setup();
        Rules<NotingSink> r(setup, f.sink(), FileStats{});
        r.apertureWord(12);
        r.endBlock();
        r.drawWord(2, true);
        // A Y follows, so the point is not completed here but in yWord, and only one point is
        // noted for the pair.
        r.xWord(100, 3, true, 0);
        r.yWord(200, 3, 0);
        r.endBlock();
        r.drawWord(1, true);
        // No Y follows, so X alone completes the point and Y stays 200. Incrementally, X becomes
        // 100 + 50 = 150.
        r.xWord(50, 2, false, 0);
        r.endBlock();
        r.drawWord(3, true);
        r.endBlock();
        const std::string second = absolute ? "50,200" : "150,200";
        const std::vector<std::string> expected = {
            "point 100,200 100,200",
            "point " + second + " " + second,
            "line D12 100,200 " + second,
            "flash D12 " + second,
        };
        EXPECT_EQ(f.seen, expected);
        // Two for the line and one for the flash; the D02 block adds none.
        EXPECT_EQ(r.points, 3);
        EXPECT_EQ(r.src.elementCount, 2);
        EXPECT_FALSE(r.src.lengthsEqual);            // lengths 3 and 2
        EXPECT_FALSE(r.src.format.bothCoordinates);  // X50 alone
    }
}

TEST(SlimpathReaderRules, BlocksInAnUnknownDrawStateAreLeftToTheSink) {
    Fixture f;
    const ReaderSetup setup = f.setup();
    Rules<NotingSink> r(setup, f.sink(), FileStats{});
    r.startUnknown();
    r.line = 1;
    r.endBlock();  // no error: the state before may have been a draw state
    // A draw word makes the state known again, so the next block takes the normal path and notes
    // nothing.
    r.drawWord(2, true);
    r.endBlock();  // draw state 2: nothing is drawn
    EXPECT_EQ(f.seen, std::vector<std::string>{"unknown state at 1,1"});
    EXPECT_EQ(r.src.elementCount, 0);
}

// The scanner counts lines and blocks (a line end may fall inside a word:
// the line counts from the character after it) and hands the error its
// position.
TEST(SlimpathReaderScanner, ErrorsCarryTheLineAndBlockOfTheWord) {
    struct Case {
        std::string text;
        Reason reason;
        std::int32_t line, block;
    };
    const std::vector<Case> cases = {
        {"D02*X1Y2*\r\nX3*Q", Reason::UnknownChar, 2, 2},
        {"D02*\nX1\n2-3*", Reason::BadNumber, 3, 1},
        {"D02* X1*\r\n \r\nD7*", Reason::BadNumber, 3, 1},
        {"G54D10*X1*", Reason::UnknownCommand, 1, 2},
        {"D02*X" + std::string(256, '1') + "*", Reason::BigNumber, 1, 2},
        {"D01*M0\r\n2*X1Y1*G1*", Reason::UnknownCommand, 2, 3},
    };
    // Whole words taken from the buffer and words read character by character must report the same
    // error and position.
    for (const bool atOnce : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            Fixture f;
            const ReaderSetup setup = f.setup();
            Scanner<Rules<NotingSink>> s(setup, f.sink(), FileStats{});
            s.atOnce = atOnce;
            const auto* b = reinterpret_cast<const std::uint8_t*>(c.text.data());
            try {
                s.scan(b, b + c.text.size(), 0);
                ADD_FAILURE() << "no error";
            } catch (const Raised& e) {
                EXPECT_EQ(e.reason, c.reason);
                EXPECT_EQ(e.line, c.line);
                EXPECT_EQ(e.block, c.block);
            }
        }
    }
}

}  // namespace
}  // namespace pcad::slimpath::reader
