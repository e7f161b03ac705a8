/*
 * Builds plot files of both versions byte by byte, sends them through the pass and compares the
 * resulting file with one built by hand from the same pieces. Most pass tests take a run from
 * recodingRun, hand it with the input to runPass, and then check the result, the file read back
 * and the captured messages. Two tests with special file names call processPlotFile directly, and
 * the last ones exercise header reading, text decoding, dollar sequences and line encoding without
 * a pass. Each test works in its own scratch directory, but the break request in the interruption
 * test lives outside the run and has to be cleared again.
 */
#include "retrace/pass.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/cp866.h"
#include "platform/signals.h"
#include "platform/testkit/testkit.h"
#include "platform/testkit/work_files.h"
#include "retrace/plt_builder.h"
#include "retrace/plt_format.h"

namespace pcad::retrace {
namespace {

using namespace test;
using testkit::ScratchDir;

// Keeps the messages of one call in arrival order, so tests can check both the kinds and their
// sequence.
struct Captured {
    std::vector<std::pair<MessageKind, std::string>> messages;
    // The returned function holds a pointer to this object, so the Captured must stay alive and in
    // place while the sink is in use. The text arrives as a view and is copied, because the view
    // need not outlive the call.
    MessageSink sink() {
        return
            [this](MessageKind k, std::string_view t) { messages.emplace_back(k, std::string(t)); };
    }
    // Counts Error and FontError alike, so a test expecting exactly one failure message also
    // notices a second one of the other kind. Progress and Notice are left out.
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& [k, t] : messages) {
            if (k == MessageKind::Error || k == MessageKind::FontError) {
                out.push_back(t);
            }
        }
        return out;
    }
    // Gives the first Notice, or an empty string when there was none.
    std::string notice() const {
        for (const auto& [k, t] : messages) {
            if (k == MessageKind::Notice) {
                return t;
            }
        }
        return {};
    }
};

// A run whose tables change colour 3 -> 9, 5 -> 12, 'A' -> 'Z', 'B' -> 'Y', 'X' -> 'W'.
RetraceRun recodingRun(const ScratchDir& dir) {
    // Codes without an entry here are expected to come out unchanged, which the tests use as a
    // control: colour 16 and the letter 'C' stay as they are.
    RetraceRun run;
    run.plotName = dir.file("BOARD.PLT");
    run.settings.setColourMap(3, 9);
    run.settings.setColourMap(5, 12);
    run.settings.setCharMap('A', 'Z');
    run.settings.setCharMap('B', 'Y');
    run.settings.setCharMap('X', 'W');
    return run;
}

// Result of one runPass call; after holds the bytes of BOARD.PLT once the pass has returned.
struct PassRun {
    PassOutcome outcome;
    Captured captured;
    std::string after;
};

// Writes the input to BOARD.PLT whatever run.plotName says, so it suits only runs that name that
// file. As each call rewrites the file, a test may call it repeatedly with the same directory and
// run.
PassRun runPass(ScratchDir& dir, RetraceRun& run, const std::string& file) {
    dir.write("BOARD.PLT", file);
    PassRun r;
    r.outcome = processPlotFile(run, r.captured.sink());
    r.after = dir.read("BOARD.PLT");
    // Checked for every result, success or not. It is an EXPECT because the fatal ASSERT forms
    // cannot be used in a function that returns a value.
    EXPECT_FALSE(dir.exists("BOARD.TMP"));
    return r;
}

// Chains elements of each length in one file, so a wrong length for one of them would shift the
// reading of everything behind it. The pen at the end shows that the walk is still in step: its
// colour 3 must become 9.
TEST(PltPass, Version45EveryElementCodeWholeFile) {
    ScratchDir dir;
    RetraceRun run = recodingRun(dir);
    // The colour is the fourth byte; the 0x11 before it has to survive the recoding.
    const std::string pen = bytes({0xA9, 0x80, 0x11, 0x03});
    const std::string fixed = bytes({0xA8, 0x80}) + filler(10) + bytes({0xA7, 0x80}) +
                              filler(10, 20) + bytes({0xA6, 0x80}) + filler(10, 30) +
                              bytes({0xA5, 0x80}) + filler(14, 40) + bytes({0x7A, 0x80}) +
                              filler(14, 60) + bytes({0x95, 0x80}) + filler(6, 80);
    // End-marked: 6 data bytes that already end with the marker, then one
    // with a unit before its marker.
    const std::string marked = bytes({0xA3, 0x80, 1, 2, 0x80, 0x80, 0, 0}) +
                               bytes({0xA3, 0x80, 1, 2, 3, 4, 5, 6, 9, 9, 9, 9, 0x80, 0x80, 0, 0});
    // A text no slot covers: copied, characters recoded up to the zero only.
    std::string text = text45(100, 200, 250, 0, 0x21, "ABC");
    std::string textAfter = text45(100, 200, 250, 0, 0x21, "ZYC");
    text += bytes({'A', 0, 'X', 'B'});  // "A" + zero, then bytes after it that stay
    textAfter += bytes({'Z', 0, 'X', 'B'});
    // The string now reads "ABCX" then "A", zero, "XB", and must become "ZYCW" then "Z", zero,
    // "XB". The X before the zero changes to W while the one after it stays, which shows where
    // recoding stops.
    text[12 + 3] = 'X';  // make the first unit "ABCX" (no zero), so the string goes on
    textAfter[12 + 3] = 'W';
    const std::string in = header45(false, {0, 3, 16}) + pen + bytes({0xA9, 0x80, 0x11, 0x10}) +
                           fixed + marked + text + pen;
    const std::string out = header45(false, {0, 9, 16}) + bytes({0xA9, 0x80, 0x11, 0x09}) +
                            bytes({0xA9, 0x80, 0x11, 0x10}) + fixed + marked + textAfter +
                            bytes({0xA9, 0x80, 0x11, 0x09});
    PassRun r = runPass(dir, run, in);
    EXPECT_EQ(r.outcome.result, PassResult::Replaced);
    EXPECT_TRUE(r.outcome.textLeftUndrawn);
    EXPECT_EQ(r.after, out);
    EXPECT_EQ(testkit::utf8(r.captured.notice()),
              "BOARD.PLT изменен. Имеется необработанный текст!");
    // Stops the test here if nothing was captured, since front() on an empty vector is undefined.
    ASSERT_FALSE(r.captured.messages.empty());
    EXPECT_EQ(r.captured.messages.front().first, MessageKind::Progress);
    EXPECT_EQ(testkit::utf8(r.captured.messages.front().second), "Работа...");
}

TEST(PltPass, Version85EveryElementCodeWholeFile) {
    ScratchDir dir;
    RetraceRun run = recodingRun(dir);
    // A version 8.5 code is four bytes, 80 00 and then the two given here.
    auto code = [](int a, int b) { return bytes({0x80, 0x00, a, b}); };
    const std::string fixed = code(0x04, 0x18) + filler(20) + code(0x04, 0x17) + filler(20, 7) +
                              code(0x04, 0x16) + filler(20, 9) + code(0x04, 0x15) + filler(28) +
                              code(0x03, 0xEA) + filler(28, 3) + code(0x04, 0x05) + filler(12);
    const std::string marked = code(0x04, 0x13) + filler(12) + filler(4, 100) +
                               bytes({0x80, 0x00, 0x03, 0xF0, 0, 0, 0, 0});
    // The fourth byte after the code is a count one higher than the number of 8-byte blocks that
    // follow: 3 gives 2 blocks, or 16 bytes, and 1 gives none.
    const std::string counted = code(0x04, 0xDD) + bytes({1, 2, 3, 3}) + filler(16) +  // 2 blocks
                                code(0x04, 0xDD) + bytes({1, 2, 3, 1});                // none
    // A 20-character string keeps its three 8-byte units, uncoded.
    const std::string string =
        code(0x04, 0xDC) + bytes({1, 2, 3, 4}) + "ABABABABABABABABABAB" + bytes({0, 0, 0, 0});
    // "$$a" and "$xp" keep their characters; A, B and X are recoded.
    const std::string text = text85(-5, 70000, 1000, 0x0002, "A$$aB$Xp X");
    const std::string textAfter = text85(-5, 70000, 1000, 0x0002, "Z$$aY$Xp W");
    // The colour is the sixth byte of the element: 5 becomes 12, written 0x0C, and the bytes
    // around it stay.
    const std::string pen = code(0x04, 0x19) + bytes({0x11, 0x05, 0x22, 0x33});
    const std::string penAfter = code(0x04, 0x19) + bytes({0x11, 0x0C, 0x22, 0x33});
    const std::string in =
        header85(true, {3, 0, 16, 5}) + pen + fixed + marked + counted + string + text + pen;
    const std::string out = header85(true, {9, 0, 16, 12}) + penAfter + fixed + marked + counted +
                            string + textAfter + penAfter;
    PassRun r = runPass(dir, run, in);
    EXPECT_EQ(r.outcome.result, PassResult::Replaced);
    EXPECT_EQ(r.after, out);
}

TEST(PltPass, EndMarkerFoundAcrossAnOutputFlush) {
    // The marker's first half ends exactly where the output buffer is full,
    // so its second half is compared after the first has been written out.
    ScratchDir dir;
    RetraceRun run = recodingRun(dir);
    const std::string head = header85(false, {});
    std::string element = bytes({0x80, 0x00, 0x04, 0x13}) + filler(12);
    // The 4 is the first half of the marker. Header, element start, near misses and that half add
    // up to exactly kWorkBufferSize, so the second half begins right after the flush.
    const std::size_t before = kWorkBufferSize - head.size() - element.size() - 4;
    // The filling is made of 4-byte units; with a remainder the loop would fall short and the
    // marker would no longer straddle the buffer end.
    ASSERT_EQ(before % 4, 0u);
    for (std::size_t i = 0; i < before / 4; ++i) {
        // Differs from the first half of the marker in the last byte only, F1 instead of F0, so a
        // comparison that stops early would end the element too soon.
        element += bytes({0x80, 0x00, 0x03, 0xF1});  // near misses of the marker
    }
    element += bytes({0x80, 0x00, 0x03, 0xF0, 0, 0, 0, 0});
    const std::string tail = bytes({0x80, 0x00, 0x04, 0x19, 0, 3, 0, 0});
    PassRun r = runPass(dir, run, head + element + tail);
    EXPECT_EQ(r.outcome.result, PassResult::Replaced);
    EXPECT_EQ(r.after, head + element + bytes({0x80, 0x00, 0x04, 0x19, 0, 9, 0, 0}));
}

TEST(PltPass, ElementsCopiedWholeAcrossTheBufferEnds) {
    // Elements are copied in one piece while they lie whole in both buffers
    // and step by step where a buffer ends. Each kind is put at every
    // position that elements can take around the first end of the output
    // buffer and the first end of the input buffer; the file must come out
    // whole with its colours changed.
    struct Probe {
        const char* what;
        bool v45;
        std::string in, out;
    };
    std::string marked45 = bytes({0xA3, 0x80}) + filler(6);
    std::string marked85 = bytes({0x80, 0x00, 0x04, 0x13}) + filler(12);
    for (int i = 0; i < 6; ++i) {
        marked45 += bytes({0x80, 0x80, 0x00, 0x01});  // near misses of the markers
        marked85 += bytes({0x80, 0x00, 0x03, 0xF1});
    }
    marked45 += bytes({0x80, 0x80, 0x00, 0x00});
    marked85 += bytes({0x80, 0x00, 0x03, 0xF0, 0, 0, 0, 0});
    // Count 6 means 5 blocks of 8 bytes, the 40 bytes of filler.
    const std::string counted = bytes({0x80, 0x00, 0x04, 0xDD, 1, 2, 3, 6}) + filler(40);
    std::string string85 = bytes({0x80, 0x00, 0x04, 0xDC, 1, 2, 3, 4}) + filler(44);
    // The zero is the next-to-last byte of the final 8-byte unit, so the 4 behind it still belongs
    // to the element and has to be copied too.
    string85 += bytes({1, 2, 0, 4});
    const std::string line85 = bytes({0x80, 0x00, 0x04, 0x15}) + filler(28);
    const Probe probes[] = {
        {"4.5 pen", true, bytes({0xA9, 0x80, 0, 3}), bytes({0xA9, 0x80, 0, 9})},
        {"4.5 line", true, bytes({0xA5, 0x80}) + filler(14), bytes({0xA5, 0x80}) + filler(14)},
        {"4.5 end-marked", true, marked45, marked45},
        {"8.5 pen", false, bytes({0x80, 0x00, 0x04, 0x19, 0, 3, 7, 7}),
         bytes({0x80, 0x00, 0x04, 0x19, 0, 9, 7, 7})},
        {"8.5 line", false, line85, line85},
        {"8.5 end-marked", false, marked85, marked85},
        {"8.5 counted", false, counted, counted},
        {"8.5 string", false, string85, string85},
    };
    for (const Probe& p : probes) {
        const std::string head = p.v45 ? header45(false, {}) : header85(false, {});
        const std::string pen =
            p.v45 ? bytes({0xA9, 0x80, 0, 5}) : bytes({0x80, 0x00, 0x04, 0x19, 0, 5, 0, 0});
        std::string penOut = pen;
        // Colour 5 becomes 12 at the pen's colour byte, offset 3 in version 4.5 and offset 5 in
        // 8.5.
        penOut[p.v45 ? 3 : 5] = 12;
        // Leading pens move the probe by one pen length per round, 4 bytes in version 4.5 and 8 in
        // 8.5.
        const std::size_t step = pen.size();
        // The probe starts from well before the output's end (kWorkBufferSize
        // bytes into the file) to after the input's (as far past the header).
        const std::size_t first = (kWorkBufferSize - head.size() - 2 * p.in.size()) / step - 1;
        // Two pens beyond the rounded-down quotient put the probe's start more than a whole buffer
        // past the header, so the last rounds have it entirely behind the input buffer's first
        // end.
        const std::size_t last = kWorkBufferSize / step + 2;
        for (std::size_t pens = first; pens <= last; ++pens) {
            ScratchDir dir;
            RetraceRun run = recodingRun(dir);
            std::string in = head, out = head;
            for (std::size_t i = 0; i < pens; ++i) {
                in += pen;
                out += penOut;
            }
            in += p.in + pen;
            // The pen behind the probe is recoded only if the probe was consumed with exactly its
            // own length.
            out += p.out + penOut;
            PassRun r = runPass(dir, run, in);
            // Fatal on purpose of the loop's size: the first bad position ends the test instead of
            // repeating the failure for each following one.
            ASSERT_EQ(r.outcome.result, PassResult::Replaced) << p.what << " after " << pens;
            ASSERT_EQ(r.after, out) << p.what << " after " << pens;
        }
    }

    // A count byte of 0 asks for 65535 blocks: half a megabyte over many
    // buffers, followed by a pen.
    ScratchDir dir;
    RetraceRun run = recodingRun(dir);
    // The count less one wraps in 16 bits: 0 - 1 gives 65535 blocks, so 8 * 65535 = 524280 bytes
    // of data must follow.
    const std::string big = bytes({0x80, 0x00, 0x04, 0xDD, 1, 2, 3, 0}) + filler(8 * 65535);
    const std::string head = header85(false, {});
    PassRun r = runPass(dir, run, head + big + bytes({0x80, 0x00, 0x04, 0x19, 0, 3, 0, 0}));
    EXPECT_EQ(r.outcome.result, PassResult::Replaced);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of half a
    // megabyte.
    EXPECT_TRUE(r.after == head + big + bytes({0x80, 0x00, 0x04, 0x19, 0, 9, 0, 0}));
}

// The strings consist of one mapped letter, so a tail that was dropped or copied without recoding
// shows up in the comparison. Both versions go through the same run, one after the other.
TEST(PltPass, TextLongerThanTheDrawnPartIsWrittenBackWhole) {
    ScratchDir dir;
    RetraceRun run = recodingRun(dir);
    const std::string s45(300, 'A');
    const std::string s85(600, 'B');
    for (bool v45 : {true, false}) {
        const std::string in = v45 ? header45(false, {}) + text45(1, 2, 3, 0, 0x21, s45)
                                   : header85(false, {}) + text85(1, 2, 3, 0x0002, s85);
        const std::string out =
            v45 ? header45(false, {}) + text45(1, 2, 3, 0, 0x21, std::string(300, 'Z'))
                : header85(false, {}) + text85(1, 2, 3, 0x0002, std::string(600, 'Y'));
        PassRun r = runPass(dir, run, in);
        EXPECT_EQ(r.outcome.result, PassResult::Replaced);
        EXPECT_EQ(r.after, out) << (v45 ? "4.5" : "8.5");
    }
}

TEST(PltPass, EndsAfterACompleteElementOrInsideACode) {
    ScratchDir dir;
    RetraceRun run = recodingRun(dir);
    const std::string in = header45(false, {}) + bytes({0xA9, 0x80, 0, 3});
    PassRun exact = runPass(dir, run, in);
    EXPECT_EQ(exact.outcome.result, PassResult::Replaced);
    EXPECT_EQ(exact.after, header45(false, {}) + bytes({0xA9, 0x80, 0, 9}));
    // One stray byte of a code at the end is copied and the pass succeeds.
    PassRun stray = runPass(dir, run, in + bytes({0xA9}));
    // A version 4.5 code takes two bytes, so a lone A9 is too short to be one. It counts as the
    // end of the file, not as an unknown element.
    EXPECT_EQ(stray.outcome.result, PassResult::Replaced);
    EXPECT_EQ(stray.after, header45(false, {}) + bytes({0xA9, 0x80, 0, 9, 0xA9}));
    // A header without elements.
    PassRun empty = runPass(dir, run, header85(false, {7}));
    EXPECT_EQ(empty.outcome.result, PassResult::Replaced);
    // Colour 7 has no mapping, so the file comes back with identical bytes and the result is still
    // Replaced.
    EXPECT_EQ(empty.after, header85(false, {7}));
}

// The first two files hold a colour 3 that the tables would change before the bad code is reached,
// so they also show that work already done does not reach the plot file. The cut ones miss their
// length in different ways: the A8 line has 9 of its 10 data bytes, and count 0 wants 524280 bytes
// where 800 follow.
TEST(PltPass, UnknownOrCutElementLeavesTheFileUntouched) {
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"unknown 4.5 code", header45(false, {3}) + bytes({0xA9, 0x80, 0, 3, 0xA1, 0x80, 1, 2})},
        {"unknown 8.5 code", header85(false, {3}) + bytes({0x80, 0x00, 0x04, 0x20, 0, 0, 0, 0})},
        {"8.5 code with another prefix",
         header85(false, {}) + bytes({0x81, 0x00, 0x04, 0x18}) + filler(20)},
        {"line cut short", header45(false, {}) + bytes({0xA8, 0x80}) + filler(9)},
        {"end marker never found",
         header45(false, {}) + bytes({0xA3, 0x80}) + filler(6) + filler(8)},
        {"count 0 asks for 65535 blocks",
         header85(false, {}) + bytes({0x80, 0x00, 0x04, 0xDD, 1, 2, 3, 0}) + filler(800)},
        {"string without zero",
         header85(false, {}) + bytes({0x80, 0x00, 0x04, 0xDC, 1, 2, 3, 4}) + filler(16)},
        {"text without zero",
         header45(false, {}) + text45(1, 2, 3, 0, 0, "").substr(0, 12) + "ABCD"},
        {"8.5 text cut in its header", header85(false, {}) + text85(1, 2, 3, 0, "A").substr(0, 20)},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        RetraceRun run = recodingRun(dir);
        PassRun r = runPass(dir, run, c.file);
        EXPECT_EQ(r.outcome.result, PassResult::Failed) << c.what;
        EXPECT_EQ(r.after, c.file) << c.what;
        // Guards the errors()[0] below and requires that the failure is reported once, not again
        // by a caller further up.
        ASSERT_EQ(r.captured.errors().size(), 1u) << c.what;
        EXPECT_EQ(testkit::utf8(r.captured.errors()[0]), "Неизвестный элемент") << c.what;
        // Listing the directory also catches a work file left under a name other than BOARD.TMP.
        EXPECT_EQ(dir.list(), std::vector<std::string>{"BOARD.PLT"}) << c.what;
    }
}

TEST(PltPass, InterruptedPassCleansUp) {
    ScratchDir dir;
    RetraceRun run = recodingRun(dir);
    const std::string in = header45(false, {3}) + bytes({0xA9, 0x80, 0, 3});
    // The request is made before the pass starts, so the pass has to notice one that is already
    // pending.
    platform::requestBreak();
    PassRun r = runPass(dir, run, in);
    // Cleared before the checks, so that a pending request does not carry over into later tests of
    // the same process.
    platform::clearBreak();
    EXPECT_EQ(r.outcome.result, PassResult::Interrupted);
    EXPECT_EQ(r.after, in);
    EXPECT_TRUE(r.captured.errors().empty());
}

TEST(PltPass, TemporaryFileThatCannotBeCreated) {
    ScratchDir dir;
    RetraceRun run = recodingRun(dir);
    // runPass is not used here, because its check that BOARD.TMP is absent does not suit a name
    // that is deliberately taken.
    testkit::blockWorkFile(dir, "BOARD.TMP");  // directories stand in the way of every name
    const std::string in = header45(false, {3});
    dir.write("BOARD.PLT", in);
    Captured c;
    EXPECT_EQ(processPlotFile(run, c.sink()).result, PassResult::Failed);
    EXPECT_EQ(dir.read("BOARD.PLT"), in);
    ASSERT_EQ(c.errors().size(), 1u);
    EXPECT_EQ(testkit::utf8(c.errors()[0]), "Не могу записать BOARD.TMP!");
}

TEST(PltPass, PlotFileNamedTmpIsNotItsOwnWorkFile) {
    ScratchDir dir;
    RetraceRun run = recodingRun(dir);
    // Replacing the extension by .TMP would give the plot file's own name, and writing there would
    // destroy the input while it is being read. The recoded header, 3 to 9, and the directory
    // listing show that another name was used and removed.
    run.plotName = dir.file("BOARD.TMP");
    dir.write("BOARD.TMP", header45(false, {3}));
    Captured c;
    EXPECT_EQ(processPlotFile(run, c.sink()).result, PassResult::Replaced);
    EXPECT_EQ(dir.read("BOARD.TMP"), header45(false, {9}));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"BOARD.TMP"});
}

// The 20-byte file beginning 4E 80 05 is long enough to be judged by its content and reports an
// unknown format, while the 13-byte one beginning 4E 80 04 reports a read failure. Version 8.5 is
// expected as number 6, and an 8.5 header carrying 5 is refused.
TEST(PltHeader, RecognisesVersionAndUnits) {
    const struct {
        std::string file;
        bool ok;
        int version;
        bool metric;
        const char* message;
    } cases[] = {
        {header45(false, {}, 7), true, 4, true, ""},
        {header45(false, {}, 6), true, 4, false, ""},
        {header85(true, {1, 2}), true, 6, true, ""},
        {header85(false, {}), true, 6, false, ""},
        {header85(false, {}, 5), false, 0, false, "Неизвестная версия!"},
        {bytes({0x4E, 0x80, 0x05}) + filler(17), false, 0, false, "Неизвестный формат файла!"},
        {bytes({0x4E, 0x80, 0x04}) + filler(10), false, 0, false, "Не могу прочитать BOARD.PLT!"},
        {header45(false, {1, 2}).substr(0, 30), false, 0, false, "Не могу прочитать BOARD.PLT!"},
        {header85(false, {}).substr(0, 30), false, 0, false, "Не могу прочитать BOARD.PLT!"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        dir.write("board.plt", c.file);  // found without regard to case
        RetraceRun run;
        run.plotName = dir.file("BOARD.PLT");
        Captured cap;
        PlotHeaderInfo info;
        EXPECT_EQ(readPlotHeader(run, cap.sink(), info), c.ok) << c.message;
        // The version and unit columns of the failing rows are placeholders and are not compared.
        if (c.ok) {
            EXPECT_EQ(info.version, c.version);
            EXPECT_EQ(info.metric, c.metric);
        }
        const std::vector<std::string> errors = cap.errors();
        // Rows that succeed carry an empty message, so this also requires that they reported no
        // error.
        EXPECT_EQ(errors.empty() ? std::string() : testkit::utf8(errors[0]), c.message);
    }
}

TEST(PltFormat, DecodesTextHeaders) {
    // Alignment of version 4.5: bits 3-5 (4 -> 0, 3 -> 2, 5 -> 1), bits 0-2
    // (1 -> 1, 3 -> 2, 2 -> 0); patterns not in use give 0.
    const struct {
        int alignment;
        int horizontal, vertical;
    } c45[] = {{0x22, 0, 0}, {0x19, 2, 1}, {0x2B, 1, 2}, {0x00, 0, 0}, {0x3F, 0, 0}};
    for (const auto& c : c45) {
        std::string e = text45(0x1234, 0xFEDC, 5 + 128 * 3, 0x06, c.alignment, "A");
        DecodedText t;
        decodeText45Header(reinterpret_cast<const std::uint8_t*>(e.data()), t);
        EXPECT_EQ(t.horizontal, c.horizontal) << c.alignment;
        EXPECT_EQ(t.vertical, c.vertical) << c.alignment;
        EXPECT_EQ(t.x, 0x1234);
        // Version 4.5 coordinates are read as unsigned 16-bit values: 0xFEDC stays 65244 and does
        // not turn negative.
        EXPECT_EQ(t.y, 0xFEDC);
        // 5 + 128 * 3 = 389 does not fit in one byte, so a decoder that took only the low byte
        // would give 133.
        EXPECT_EQ(t.size, 389u);
        EXPECT_EQ(t.rotation, 2);
        EXPECT_TRUE(t.mirror);
    }
    // The terms joined by | are separate fields. 0x8001 gives horizontal 2 and 0x8002 gives 1;
    // 0x1000 gives vertical 1, 0x3000 gives 2 and 0x2000 gives 0. In 0x0500 the low two bits of
    // the 5 are rotation 1 and the next bit is the mirror flag, while 0x0300 is rotation 3 without
    // mirror.
    const struct {
        int v;
        int horizontal, vertical, rotation;
        bool mirror;
    } c85[] = {{0x0002 | 0x1000, 0, 1, 0, false},
               {0x8001 | 0x3000 | 0x0500, 2, 2, 1, true},
               {0x8002 | 0x2000 | 0x0300, 1, 0, 3, false},
               {0x0000, 0, 0, 0, false},
               {0xC003, 0, 0, 0, false}};
    for (const auto& c : c85) {
        std::string e = text85(-70000, 123456, 4000, c.v, "A");
        DecodedText t;
        decodeText85Header(reinterpret_cast<const std::uint8_t*>(e.data()), t);
        EXPECT_EQ(t.horizontal, c.horizontal) << c.v;
        EXPECT_EQ(t.vertical, c.vertical) << c.v;
        EXPECT_EQ(t.rotation, c.rotation) << c.v;
        EXPECT_EQ(t.mirror, c.mirror) << c.v;
        // Both coordinates lie outside the 16-bit range and one is negative, so the fields must be
        // read as signed 32-bit values.
        EXPECT_EQ(t.x, -70000);
        EXPECT_EQ(t.y, 123456);
        EXPECT_EQ(t.size, 4000u);
    }
}

TEST(PltFormat, DollarSequencesAndLineElements) {
    // "$$a", "$$d" and "$$p" become 0x83, 0x82 and 0x81. In "$$$a" the first dollar starts no
    // sequence and is kept, and the "$$a" after it is replaced; the unknown "$$x" stays. The
    // expected literal is split after \x83 because the B would otherwise be read as another hex
    // digit.
    EXPECT_EQ(replaceDollarSequences("A$$aB$$d$$p$$$a$$x"),
              "A\x83"
              "B\x82\x81$\x83$$x");
    std::uint8_t line[24];
    // Version 4.5 keeps the low byte of the colour, 0x1FF to FF, and the low 16 bits of each
    // coordinate with the low byte first: 0x1234 becomes 34 12 and 0x10000 becomes 00 00.
    encodeLine(4, LineSegment{0x1234, -1, 0x10000, 5}, 0x1FF, line);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line), 12),
              bytes({0xA8, 0x80, 0, 0xFF, 0x34, 0x12, 0xFF, 0xFF, 0, 0, 5, 0}));
    // Version 8.5 stores the high byte first: the colour 0x1FF fills two bytes as 01 FF, followed
    // by two zeros, and each coordinate takes four bytes, so -2 becomes FF FF FF FE.
    encodeLine(6, LineSegment{-2, 0x01020304, 7, 8}, 0x1FF, line);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line), 24),
              bytes({0x80, 0, 4, 0x18, 1, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE,
                     1,    2, 3, 4,    0, 0,    0, 7, 0,    0,    0,    8}));
}

}  // namespace
}  // namespace pcad::retrace
