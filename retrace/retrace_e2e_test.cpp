// retrace run as a program: messages, streams and exit codes.
#include <gtest/gtest.h>

#include "platform/testkit/testkit.h"
#include "platform/testkit/writer_cases.h"
#include "retrace/plt_builder.h"
#include "retrace/settings.h"

namespace pcad::retrace {
namespace {

using namespace test;
using testkit::RunOptions;
using testkit::ScratchDir;

// The size limit is passed on to the test kit, and the write failure tests use it to make the
// program's output fail partway.
testkit::RunResult retrace(const ScratchDir& dir, std::vector<std::string> args,
                           long sizeLimit = -1) {
    RunOptions o;
    o.args = std::move(args);
    o.fileSizeLimit = sizeLimit;
    return testkit::run(testkit::programPath("retrace"), o, dir);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Under -V and -S the exit code itself is the answer: 4 or 6 for the version, 1 for metric and 0
// for English units. Failures therefore need a code of their own, 3, which none of those answers
// uses.
TEST(RetraceProgram, VersionAndUnitAnswers) {
    ScratchDir dir;
    // The letter case of files and arguments differs on purpose: board.plt is asked for as BOARD,
    // and M85.PLT as m85.
    dir.write("board.plt", header45(false, {}, 7));
    dir.write("M85.PLT", header85(true, {}));
    dir.write("E85.PLT", header85(false, {}));
    dir.write("V5.PLT", header85(false, {}, 5));

    auto v = retrace(dir, {"BOARD", "-V"});
    EXPECT_EQ(v.exitCode, 4);
    EXPECT_TRUE(v.out.starts_with("Retrace Ver. 2.80"));
    // The newlines on both sides make the answer a whole line of its own.
    EXPECT_TRUE(contains(v.out, "\nВерсия: 4\n"));
    auto s = retrace(dir, {"m85", "-S"});
    EXPECT_EQ(s.exitCode, 1);
    EXPECT_TRUE(contains(s.out, "\nСистема единиц: метрическая\n"));
    auto e = retrace(dir, {"E85", "-s"});
    EXPECT_EQ(e.exitCode, 0);
    EXPECT_TRUE(contains(e.out, "\nСистема единиц: английская\n"));
    EXPECT_EQ(retrace(dir, {"E85", "-V"}).exitCode, 6);

    // Failures under -V and -S are never an answer.
    auto missing = retrace(dir, {"NONE", "-S"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_EQ(missing.err, "Не могу прочитать NONE.PLT!\n");
    auto unknown = retrace(dir, {"V5", "-V"});
    EXPECT_EQ(unknown.exitCode, 3);
    EXPECT_EQ(unknown.err, "Неизвестная версия!\n");
    // The configuration is read even when just the version is asked for, so a missing one fails
    // the run.
    auto config = retrace(dir, {"BOARD", "-V", "-CNONE"});
    EXPECT_EQ(config.exitCode, 3);
    EXPECT_EQ(config.err, "Не могу прочитать NONE.CFG!\n");
    // A header of no plot file is named as such, under -V and in a pass.
    const std::string garbage = "not a plot file, only some text";
    dir.write("TEXT.PLT", garbage);
    auto text = retrace(dir, {"TEXT", "-V"});
    EXPECT_EQ(text.exitCode, 3);
    EXPECT_EQ(text.err, "Неизвестный формат файла!\n");
    // In a pass the same failure gives exit code 1, because there is no answer for it to be
    // confused with.
    auto pass = retrace(dir, {"TEXT", "-C"});
    EXPECT_EQ(pass.exitCode, 1);
    EXPECT_EQ(pass.err, "Неизвестный формат файла!\n");
    // The file is refused before anything is replaced, and no work file is left.
    EXPECT_EQ(dir.read("TEXT.PLT"), garbage);
    EXPECT_FALSE(dir.exists("TEXT.TMP"));
    auto preview = retrace(dir, {"TEXT", "-PP.PNG"});
    EXPECT_EQ(preview.exitCode, 1);
    EXPECT_EQ(preview.err, "Неизвестный формат файла!\n");
    EXPECT_FALSE(dir.exists("P.PNG"));
}

TEST(RetraceProgram, UsageErrorsAndAskedUsage) {
    ScratchDir dir;
    dir.write("BOARD.PLT", header45(false, {}));
    // The offending key stands last in each list, so `bad.back()` is also the key the message must
    // name. For -V with -S that is the second of the two.
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
             {"BOARD", "-V", "-S"}, {"BOARD", "-UM"}, {"BOARD", "-FA,7"}, {"BOARD", "-Q"}}) {
        auto r = retrace(dir, bad);
        EXPECT_EQ(r.exitCode, 2) << bad.back();
        // The error line comes first, with the full usage text after it on the same stream; its
        // first and last lines are checked.
        EXPECT_TRUE(r.err.starts_with("Неверный ключ: " + bad.back() +
                                      "\nКорректировка PLT-файла PCAD 4.5 и 8.5.\n"))
            << r.err;
        EXPECT_TRUE(r.err.ends_with("миллиметры для шрифта\n")) << bad.back();
    }
    // Asking for the usage is no error and does not end the run: the text goes to standard output
    // and the version answer follows it directly.
    auto asked = retrace(dir, {"?", "BOARD", "-V"});
    EXPECT_EQ(asked.exitCode, 4);
    EXPECT_TRUE(contains(asked.out, "\nКорректировка PLT-файла PCAD 4.5 и 8.5.\n"));
    EXPECT_TRUE(contains(asked.out, "миллиметры для шрифта\nВерсия: 4\n"));
}

TEST(RetraceProgram, PassWithConfigurationAndItsMessages) {
    ScratchDir dir;
    SettingsBlock b = SettingsBlock::defaults();
    b.setColourMap(3, 9);
    // The block is written at its full size, since readConfiguration refuses a shorter file under
    // a name such as OTHER.CFG.
    dir.write("OTHER.CFG",
              std::string(reinterpret_cast<const char*>(b.bytes.data()), kSettingsSize));
    const std::string in =
        header45(false, {3}) + bytes({0xA9, 0x80, 0, 3}) + text45(1, 2, 100, 0, 0x21, "A");
    dir.write("board.plt", in);

    auto ok = retrace(dir, {"board", "-COTHER"});
    EXPECT_EQ(ok.exitCode, 0);
    // The message has two parts: the file was changed, and unprocessed text remains. The text
    // element does come out byte for byte as it went in.
    EXPECT_TRUE(contains(ok.out, "\nBOARD.PLT изменен. Имеется необработанный текст!\n"));
    EXPECT_EQ(ok.err, "");
    EXPECT_FALSE(contains(ok.out, "Работа..."));  // the progress text is for a terminal only
    // Pen 3 becomes 9 in two places, the header's pen list and the pen element.
    EXPECT_EQ(dir.read("board.plt"),
              header45(false, {9}) + bytes({0xA9, 0x80, 0, 9}) + text45(1, 2, 100, 0, 0x21, "A"));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"OTHER.CFG", "board.plt"}));

    auto missing = retrace(dir, {"BOARD", "-CMISSING"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Не могу прочитать MISSING.CFG!\n");

    // The unknown element comes after valid ones, so the pass fails with part of the file already
    // walked. The original must still be intact and the work file gone.
    dir.write("board.plt", in + bytes({0xAA, 0x80}));
    auto bad = retrace(dir, {"BOARD", "-C"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "Неизвестный элемент\n");
    EXPECT_EQ(dir.read("board.plt"), in + bytes({0xAA, 0x80}));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"OTHER.CFG", "board.plt"}));
}

TEST(RetraceProgram, FontAndApertureFailuresEndTheRun) {
    ScratchDir dir;
    const std::string in = header45(true, {}) + text45(1, 2, 100, 0, 0x21, "A");
    dir.write("BOARD.PLT", in);
    auto font = retrace(dir, {"BOARD", "-C", "-FNOFONT.FNT,3"});
    EXPECT_EQ(font.exitCode, 1);
    EXPECT_EQ(font.err, "Не могу прочитать NOFONT.FNT!\n");
    // The plot file itself serves as the font here: it exists and can be read, but it is not
    // recognised as a font.
    auto unknown = retrace(dir, {"BOARD", "-C", "-FBOARD.PLT"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "Не могу распознать шрифт BOARD.PLT\n");
    // Both the aperture file and the font are missing, and the message names the aperture file,
    // which fixes the order in which the failures are reported.
    auto apertures = retrace(dir, {"BOARD", "-C", "-Aplotter", "-FNOFONT.FNT,3"});
    EXPECT_EQ(apertures.exitCode, 1);
    EXPECT_EQ(apertures.err, "Не могу прочитать PLOTTER.GAP!\n");
    // An aperture file that can be read but not parsed has its own message, and it too comes
    // before the missing font.
    dir.write("BAD.GAP", "1\n1 X 3\n");
    auto bad = retrace(dir, {"BOARD", "-C", "-ABAD", "-FNOFONT.FNT,3"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "Плохой файл апертур BAD.GAP!\n");
    EXPECT_EQ(dir.read("BOARD.PLT"), in);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"BAD.GAP", "BOARD.PLT"}));
}

TEST(RetraceProgram, FullDiskLeavesThePlotFile) {
    ScratchDir dir;
    std::string in = header85(false, {});
    // A four-byte code and 20 filler bytes make 24 bytes an element, so 4000 of them come to 96000
    // bytes, well past the limit of 50000 used below.
    for (int i = 0; i < 4000; ++i) {
        in += bytes({0x80, 0x00, 0x04, 0x18}) + filler(20, i);
    }
    dir.write("BOARD.PLT", in);
    // The limit stands in for a full disk. The write that fails is the one to the work file
    // BOARD.TMP, so the plot file is not yet touched.
    auto r = retrace(dir, {"BOARD", "-C"}, 50000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Не могу записать BOARD.TMP!\n");
    EXPECT_EQ(dir.read("BOARD.PLT"), in);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"BOARD.PLT"});
}

// Describes one run of the program, its input files and its expected messages, and leaves the
// checks themselves to the test kit's checkRewrites.
TEST(RetraceProgram, ReadOnlyLinksOwnerAndSizeLimit) {
    SettingsBlock b = SettingsBlock::defaults();
    // The header below lists pen 3, so this mapping gives the pass something to change.
    b.setColourMap(3, 9);
    testkit::RewriteRun w;
    w.program = "retrace";
    w.args = {"BOARD", "-COTHER"};
    w.target = "BOARD.PLT";
    w.inputs["OTHER.CFG"] =
        std::string(reinterpret_cast<const char*>(b.bytes.data()), kSettingsSize);
    w.original = header85(false, {3});
    for (int i = 0; i < 4000; ++i) {
        w.original += bytes({0x80, 0x00, 0x04, 0x18}) + filler(20, i);
    }
    // The two errors name different files: a read-only target is reported as BOARD.PLT, a write
    // that hits the size limit as the work file BOARD.TMP.
    w.readOnlyError = "Не могу записать BOARD.PLT!\n";
    w.sizeLimit = 50000;
    w.sizeLimitError = "Не могу записать BOARD.TMP!\n";
    w.workFile = "BOARD.TMP";
    testkit::checkRewrites(w);
}

}  // namespace
}  // namespace pcad::retrace
