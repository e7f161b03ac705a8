/*
 * Runs small shell scripts from a scratch directory, which report what they were given through the
 * file named by OUT, and compares the report with what runProgram was asked to pass. OUT is set in
 * this process because runProgram hands its own environment on. The last test checks testkit::run
 * instead, with a built program.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <string>

#include "platform/signals.h"
#include "platform/testkit/testkit.h"

namespace pcad::platform {
namespace {

using testkit::ScratchDir;

TEST(Process, RunsWithoutAShellAndPassesArgumentsUnchanged) {
    ScratchDir d;
    d.write("child.sh", "#!/bin/sh\nprintf '[%s]' \"$@\" > \"$OUT\"\nexit 7\n");
    ::chmod(d.file("child.sh").c_str(), 0755);
    setenv("OUT", d.file("out.txt").c_str(), 1);
    // A shell would act on the blank, the $, the * and the ; in these arguments.
    RunOutcome r = runProgram(d.file("child.sh"), {"a b", "$HOME", "*", "x;y"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(d.read("out.txt"), "[a b][$HOME][*][x;y]");
}

TEST(Process, TheFileSizeSignalIsIgnoredHereAndNotHandedOn) {
    ScratchDir d;
    // SigIgn of /proc: bit 24 is SIGXFSZ (25).
    d.write("child.sh", "#!/bin/sh\ngrep SigIgn /proc/$$/status > \"$OUT\"\n");
    ::chmod(d.file("child.sh").c_str(), 0755);
    setenv("OUT", d.file("out.txt").c_str(), 1);
    // The setting belongs to the whole test process, so it is put back once the child has run.
    struct sigaction before {};
    ::sigaction(SIGXFSZ, nullptr, &before);
    installBreakHandler();
    struct sigaction now {};
    ::sigaction(SIGXFSZ, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    RunOutcome r = runProgram(d.file("child.sh"), {});
    ::sigaction(SIGXFSZ, &before, nullptr);
    ASSERT_TRUE(r.started);
    const std::string line = d.read("out.txt");
    ASSERT_TRUE(line.starts_with("SigIgn:")) << line;
    // Skips the seven characters of "SigIgn:"; stoull passes over the white space before the
    // hexadecimal mask.
    const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << line;
}

TEST(Process, AMissingProgramIsNotStarted) {
    ScratchDir d;
    EXPECT_FALSE(runProgram(d.file("NOPE.BIN"), {}).started);
}

TEST(Process, DosProgramsGoThroughTheRunner) {
    ScratchDir d;
    d.write("PCCAPS.BIN", "MZ\x90\x00 a DOS program");
    d.write("runner.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$OUT\"\n");
    ::chmod(d.file("runner.sh").c_str(), 0755);
    setenv("OUT", d.file("out.txt").c_str(), 1);
    setenv("PCAD_DOS_RUNNER", (d.file("runner.sh") + " -fast").c_str(), 1);
    // The name is given in lower case although the file is PCCAPS.BIN; the runner must receive the
    // name as it stands on disk.
    RunOutcome r = runProgram(d.file("pccaps.bin"), {"BOARD.SCH"});
    unsetenv("PCAD_DOS_RUNNER");
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(d.read("out.txt"), "-fast|" + d.file("PCCAPS.BIN") + "|BOARD.SCH|");
}

TEST(Testkit, RunCollectsOutputExitCodeAndInput) {
    ScratchDir d;
    testkit::RunOptions o;
    o.args = {"one", "two words"};
    o.env["ECHO_EXIT"] = "3";
    testkit::RunResult r = testkit::run(std::string(PCAD_TEST_BIN_DIR) + "/pcad_echo_args", o, d);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "[one]\n[two words]\n");
}

}  // namespace
}  // namespace pcad::platform
