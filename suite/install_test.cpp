// An installation into a scratch tree, as `make install DESTDIR=... PREFIX=/usr`
// does it: the programs and their compressed manual pages land in place, and the
// installed slimpath optimises the sample board exactly as the built one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/testkit/testkit.h"

namespace {

using pcad::testkit::RunOptions;
using pcad::testkit::RunResult;
using pcad::testkit::ScratchDir;

const std::vector<std::string> kPrograms = {"slimpath", "glypher",  "retrace",
                                            "latka",    "filewrap", "kbdwrap"};

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

// Runs slimpath (`program`) on a fresh copy of the sample board in `work`.
RunResult optimiseSample(const std::string& program, const ScratchDir& work) {
    const std::string sample = std::string(PCAD_SOURCE_DIR) + "/examples/board/";
    for (const char* f : {"BOARD.GBR", "BOARD.GAP", "SLIMPATH.CFG"}) {
        work.write(f, pcad::testkit::readFile(sample + f));
    }
    RunOptions o;
    o.args = {"BOARD.GBR", "-B"};
    o.env["TMP"] = work.path();
    return pcad::testkit::run(program, o, work);
}

TEST(Install, IntoAScratchTreeGivesWorkingProgramsAndPages) {
    ScratchDir dest;
    RunOptions install;
    install.args = {"--install", PCAD_BUILD_DIR, "--prefix", "/usr"};
    install.env["DESTDIR"] = dest.path();
    RunResult r = pcad::testkit::run(PCAD_CMAKE, install, dest);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    const std::string root = dest.file("usr");
    for (const std::string& p : kPrograms) {
        EXPECT_TRUE(isExecutableFile(root + "/bin/" + p)) << p;
        // Compressed as Debian keeps pages: the best compression, no name,
        // no time stamp; it decompresses to the page of the sources.
        const std::string page = root + "/share/man/man1/" + p + ".1.gz";
        EXPECT_FALSE(dest.exists("usr/share/man/man1/" + p + ".1")) << p;
        const std::string gz = pcad::testkit::readFile(page);
        ASSERT_GE(gz.size(), 18u) << p;
        EXPECT_EQ(gz.substr(0, 3), "\x1f\x8b\x08") << p;
        EXPECT_EQ(gz[3], '\0') << p << ": a name or other fields in the header";
        EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << p << ": a time stamp";
        EXPECT_EQ(gz[8], '\x02') << p << ": not the best compression";
        RunOptions unzip;
        unzip.args = {"-dc", page};
        const RunResult u = pcad::testkit::run(PCAD_GZIP, unzip, dest);
        EXPECT_EQ(u.exitCode, 0) << p << u.err;
        EXPECT_EQ(u.out, pcad::testkit::readFile(std::string(PCAD_SOURCE_DIR) + "/man/" + p + ".1"))
            << p;
    }
    EXPECT_TRUE(dest.exists("usr/share/pcad-suite/examples/board/BOARD.GBR"));

    ScratchDir run;
    RunOptions v;
    v.args = {"--version"};
    RunResult version = pcad::testkit::run(root + "/bin/slimpath", v, run);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "slimpath 2.80 (pcad-suite " PCAD_SUITE_VERSION ")\n");

    // The installed program does what the built one does, byte for byte.
    ScratchDir installed, built;
    RunResult a = optimiseSample(root + "/bin/slimpath", installed);
    RunResult b = optimiseSample(pcad::testkit::programPath("slimpath"), built);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_NE(installed.read("BOARD.GBR"), installed.read("BOARD.OGB")) << "it optimised";
    EXPECT_EQ(installed.read("BOARD.GBR"), built.read("BOARD.GBR"));
    EXPECT_EQ(installed.list(), built.list());
    EXPECT_EQ(installed.list(),
              (std::vector<std::string>{"BOARD.GAP", "BOARD.GBR", "BOARD.OGB", "SLIMPATH.CFG"}));
}

}  // namespace
