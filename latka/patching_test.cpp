#include "latka/patching.h"

#include <gtest/gtest.h>

#include <string>

#include "common/cp866.h"
#include "latka/installer.h"
#include "latka/standin_for_tests.h"
#include "platform/keys.h"
#include "platform/signals.h"
#include "platform/testkit/testkit.h"
#include "platform/testkit/work_files.h"

namespace pcad::latka {
namespace {

using namespace testing;
using testkit::ScratchDir;

// The order of the members matters: run binds a reference to output and builds its directory from
// dir, so both must be constructed before it. A copy of a Fixture would still report into the
// output of the first one.
struct Fixture {
    ScratchDir dir;
    Output output = captured();
    PatchRun run{output, dir.path() + "/"};

    // The separator is already at the end of run.directory, so this gives the path just as the
    // report lines print it.
    std::string name(std::string_view file) const { return run.directory + std::string(file); }
};

TEST(Patching, APccapsOfVersionTwoIsToldApartAndInstalledAsVersionTwo) {
    Fixture x;
    const PcadFile& f = *findPcadFile("PCCAPS.EXE");
    writeShipped(x.dir.path(), f, 2);
    // The size of the other version gives NotRecognised and not an error, which lets installFile
    // go on from version 1 to version 2.
    EXPECT_EQ(checkFile(x.run, f, 1).state, FileState::NotRecognised);
    const CheckResult v2 = checkFile(x.run, f, 2);
    EXPECT_EQ(v2.state, FileState::Unchanged);
    EXPECT_FALSE(v2.examinedBin);

    installFile(x.run, f);
    EXPECT_EQ(x.output.out, "\r\n" + x.name("PCCAPS.EXE") + str(" изменен.\r\n"_cp866));
    EXPECT_EQ(x.run.handled, 1);
    EXPECT_EQ(x.dir.read("PCCAPS.EXE"), wrapperBytes(f, 2));
    // Guards the comparison above: if both versions had the same image, it could not show which
    // one was installed.
    EXPECT_NE(wrapperBytes(f, 2), wrapperBytes(f, 1));
    EXPECT_EQ(x.dir.read("PCCAPS.BIN"), adaptedBytes(f, 2));
    const CheckResult after = checkFile(x.run, f, 2);
    // The executable is a wrapper by now, so the state has to come from the font table in the
    // .BIN.
    EXPECT_EQ(after.state, FileState::Changed);
    EXPECT_TRUE(after.examinedBin);
    EXPECT_TRUE(after.fromFont);
    EXPECT_FALSE(x.run.fileErrors);
}

TEST(Patching, APccardsBinAsShippedIsPatchedInPlaceNotReplaced) {
    // A .BIN as shipped beside an executable that is not the program (here
    // a wrapper): the font goes into the .BIN that was checked, and the
    // wrapper is written anew; the program is never deleted.
    Fixture x;
    const PcadFile& f = *findPcadFile("PCCARDS.EXE");
    writeSparse(x.dir.file("PCCARDS.BIN"), shippedBytes(f, 1), 0600);
    // A fixed time in the past, so that a font write which changes the modification time shows
    // below.
    setModified(x.dir.file("PCCARDS.BIN"), 800000000);
    x.dir.write("PCCARDS.EXE", "an old wrapper");
    ::chmod(x.dir.file("PCCARDS.EXE").c_str(), 04640);
    installFile(x.run, f);
    EXPECT_EQ(x.output.err, "");
    EXPECT_EQ(x.output.out, "\r\n" + x.name("PCCARDS.EXE") + str(" изменен.\r\n"_cp866));
    EXPECT_EQ(x.dir.read("PCCARDS.BIN"), adaptedBytes(f, 1));
    EXPECT_EQ(statOf(x.dir.file("PCCARDS.BIN")).mode, 0600u);
    EXPECT_EQ(statOf(x.dir.file("PCCARDS.BIN")).modified.tv_sec, 800000000);
    // The new wrapper takes 0640 from the old mode 04640 and adds the execute bits 0111, which
    // gives 0751.
    EXPECT_EQ(x.dir.read("PCCARDS.EXE"), wrapperBytes(f, 1));
    // The permission bits and the execute bits; never set-user-ID.
    EXPECT_EQ(statOf(x.dir.file("PCCARDS.EXE")).mode, 0751u);
}

TEST(Patching, WrapperSizesAreTheBuildsImagesAndTheListedOnes) {
    const PcadFile& pdifout = *findPcadFile("PDIFOUT.EXE");
    const PcadFile& pccaps = *findPcadFile("PCCAPS.EXE");
    EXPECT_TRUE(isWrapperSize(pdifout, 1, 6912));
    EXPECT_TRUE(isWrapperSize(pdifout, 2, wrapperBytes(pdifout, 2).size()));
    // One byte more is enough for a refusal: sizes are compared exactly.
    EXPECT_FALSE(isWrapperSize(pdifout, 1, 6913));
    EXPECT_TRUE(isWrapperSize(pccaps, 2, 1419));
    EXPECT_FALSE(isWrapperSize(pccaps, 1, 1443));  // PCCARDS.EXE's size
    // PCPLOTS.EXE is changed in place and has no wrapper, so even a size that is good for
    // PCCAPS.EXE is refused.
    EXPECT_FALSE(isWrapperSize(*findPcadFile("PCPLOTS.EXE"), 1, 1419));

    Fixture x;
    struct Case {
        std::uint64_t size;
        FileState state;
    };
    // For a file without a font the size alone decides, so a content of nothing but 'p' is enough.
    // An empty file exists and is therefore NotRecognised, not Absent.
    const Case cases[] = {{407690, FileState::Unchanged},
                          {6912, FileState::Changed},
                          {wrapperBytes(pdifout, 1).size(), FileState::Changed},
                          {408462, FileState::NotRecognised},  // version 2's size
                          {0, FileState::NotRecognised}};
    for (const Case& c : cases) {
        x.dir.write("pdifout.exe", std::string(c.size, 'p'));  // found without regard to case
        EXPECT_EQ(checkFile(x.run, pdifout, 1).state, c.state) << c.size;
    }
    EXPECT_EQ(x.output.err, "");
}

TEST(Patching, AFailedRenameIsAWriteErrorAndTheTreatmentStops) {
    Fixture x;
    const PcadFile& f = *findPcadFile("PDIFOUT.EXE");
    writeShipped(x.dir.path(), f, 1);
    // A file cannot be renamed onto a directory, so the first step of the treatment fails.
    x.dir.write("PDIFOUT.BIN/keep", "");  // a directory holds the .BIN name
    installFile(x.run, f);
    EXPECT_EQ(x.output.out, "");
    EXPECT_EQ(x.output.err, str("Ошибка записи: "_cp866) + x.name("PDIFOUT.EXE") + "\r\n");
    EXPECT_TRUE(x.run.fileErrors);
    EXPECT_EQ(x.run.handled, 1);  // the attempt was started
    // The rename comes before the other changes, so the executable is still whole under its old
    // name.
    EXPECT_EQ(x.dir.read("PDIFOUT.EXE"), shippedBytes(f, 1));
}

TEST(Patching, ChangesMadeBeforeAFailureStay) {
    // The wrapper cannot be written (directories hold every name of its
    // temporary file): the executable stays under its .BIN name, adapted.
    Fixture x;
    const PcadFile& f = *findPcadFile("PCCAPS.EXE");
    writeShipped(x.dir.path(), f, 1);
    testkit::blockWorkFile(x.dir, "PCCAPS.EXE.~new");
    installFile(x.run, f);
    EXPECT_EQ(x.output.out, "");
    EXPECT_EQ(x.output.err, str("Ошибка записи: "_cp866) + x.name("PCCAPS.EXE") + "\r\n");
    EXPECT_EQ(x.run.handled, 1);
    // Neither the rename nor the font write is taken back when the wrapper fails.
    EXPECT_FALSE(x.dir.exists("PCCAPS.EXE"));
    EXPECT_EQ(x.dir.read("PCCAPS.BIN"), adaptedBytes(f, 1));
}

TEST(Installer, CtrlCStopsBeforeTheNextFile) {
    ScratchDir dir;
    writeShipped(dir.path(), *findPcadFile("PCPHOTO.EXE"), 1);
    dir.write("PCCARDS.EXE", std::string(1443, 'k'));
    Output output = captured();
    platform::ScriptedKeyboard keys;
    PcadIo io{output, [&keys]() -> platform::Keyboard& { return keys; }};
    // The break is requested before the run starts, so it is pending when the first file comes up.
    platform::requestBreak();
    const int code = runLatka({"1"}, io, dir.path());
    // The request outlives the call; it is cleared here so that later tests do not meet it.
    platform::clearBreak();
    EXPECT_EQ(code, platform::kBreakExitCode);
    EXPECT_EQ(dir.read("PCPHOTO.EXE"), shippedBytes(*findPcadFile("PCPHOTO.EXE"), 1));
    EXPECT_EQ(output.out.find(" изменен."_cp866), std::string::npos);
}

TEST(Patching, AbsentFilesAreNotHandled) {
    Fixture x;
    // One fixture serves the whole loop, so the zero and the empty texts below hold for the files
    // taken together.
    for (const PcadFile& f : pcadFiles()) {
        installFile(x.run, f);
        restoreFile(x.run, f);
        for (int version = 1; version <= 2; ++version) {
            EXPECT_EQ(checkFile(x.run, f, version).state, FileState::Absent) << f.name;
        }
    }
    EXPECT_EQ(x.run.handled, 0);
    EXPECT_EQ(x.output.out + x.output.err, "");
    EXPECT_FALSE(x.run.fileErrors);
}

TEST(StartScreen, BannerAtRowOneColumnFiveAndTheMenuAtRowNine) {
    Output output = captured();
    showStartScreen(output);
    EXPECT_FALSE(output.atLineStart);  // the cursor stays after the last item
    std::vector<std::string> rows;
    std::string_view s = output.out;
    // Cuts the screen at CR LF. What follows the last CR LF has no line end and still becomes a
    // row, so the last menu item is rows[14].
    for (;;) {
        std::size_t end = s.find("\r\n");
        rows.emplace_back(s.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        s.remove_prefix(end + 2);
    }
    // Has to be an ASSERT: with fewer rows the indexes below would run past the end of the vector.
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0].rfind("    Latka for PCAD 8.x Version 2.81", 0), 0u);
    EXPECT_EQ(rows[1].rfind("    ", 0), 0u);
    EXPECT_GT(rows[1].size(), 4u);
    for (int r = 2; r < 8; ++r) {
        EXPECT_EQ(rows[r], "");
    }
    const std::string pad(31, ' ');
    EXPECT_EQ(rows[8], pad + str("0 - выход"_cp866));
    EXPECT_EQ(rows[10], pad + str("1 - установка"_cp866));
    EXPECT_EQ(rows[12], pad + str("2 - восстановление"_cp866));
    EXPECT_EQ(rows[14], pad + str("3 - справка"_cp866));
    EXPECT_EQ(rows[9] + rows[11] + rows[13], "");
    for (const std::string& row : rows) {
        // Code page 866 has one byte per character, so the size in bytes is the width in columns.
        EXPECT_LE(row.size(), 80u);
    }

    // On a terminal the screen is cleared first.
    Output screen = captured(true);
    showStartScreen(screen);
    EXPECT_EQ(screen.out, std::string(kClearScreen) + output.out);
}

}  // namespace
}  // namespace pcad::latka
