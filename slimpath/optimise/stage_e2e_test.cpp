// The optimisation stage through the built program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/testkit/testkit.h"

namespace {

using pcad::testkit::RunOptions;
using pcad::testkit::ScratchDir;

std::string gerber(const std::string& body) {
    return body + "M02*\r\n";
}

struct BoardRun {
    ScratchDir dir;
    pcad::testkit::RunResult result;

    // Runs slimpath on BOARD.GBR with its work files in tmp/.
    void go(const std::vector<std::string>& args, const std::string& board,
            const std::string& gap = {}) {
        dir.write("BOARD.GBR", board);
        if (!gap.empty()) {
            dir.write("BOARD.GAP", gap);
        }
        ::mkdir(dir.file("tmp").c_str(), 0777);
        RunOptions opts;
        opts.args = {"BOARD.GBR", "-C"};
        opts.args.insert(opts.args.end(), args.begin(), args.end());
        opts.env["TMP"] = dir.file("tmp");
        result = pcad::testkit::run(pcad::testkit::programPath("slimpath"), opts, dir);
    }
    std::vector<std::string> workFiles() const { return dir.list("tmp"); }
};

TEST(StageEndToEnd, JoinCoverSortAndPathInOneFile) {
    // D10 (size 20): two touching lines join into (0,0)-(20,0); the D11
    // (size 10) flash on them is covered. D11 is the smaller aperture and comes
    // first; its flash is the first group's only element.
    BoardRun r;
    r.go({"-ABOARD.GAP", "-FG+CL"},
         gerber("G54D10*\r\nX0Y0D02*\r\nX10Y0D01*\r\nX20Y0D01*\r\n"
                "G54D11*\r\nX5Y0D03*\r\nX50Y50D03*\r\n"),
         "2\r\n1 20 20\r\n1 10 10\r\n");
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    EXPECT_EQ(r.dir.read("BOARD.GBR"),
              "G54D11*\r\nX50Y50D03*\r\nG54D10*\r\nX0Y0D02*\r\nX20Y0D01*\r\nM02*\r\n");
    EXPECT_EQ(r.workFiles(), std::vector<std::string>{});
}

TEST(StageEndToEnd, EveryElementDeleted) {
    BoardRun r;
    r.go({"-E", "-FCL"},
         gerber("G54D10*\r\nX0Y0D02*\r\nX100Y0D01*\r\nX100Y50D01*\r\nX0Y50D01*\r\nX0Y0D01*\r\n"));
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    EXPECT_EQ(r.dir.read("BOARD.GBR"), "M02*\r\n");
}

TEST(StageEndToEnd, TooManyGroups) {
    // 62 x 62 flashes one unit apart: capture distance 0, every flash a group.
    std::string body = "G54D10*\r\n";
    for (int y = 0; y < 62; ++y) {
        for (int x = 0; x < 62; ++x) {
            body += "X" + std::to_string(x) + "Y" + std::to_string(y) + "D03*\r\n";
        }
    }
    const std::string board = gerber(body);
    BoardRun r;
    r.go({}, board);
    EXPECT_EQ(r.result.exitCode, 1);
    EXPECT_NE(r.result.err.find("Не могу создать таблицу групп, см. документацию!"),
              std::string::npos)
        << r.result.err;
    EXPECT_EQ(r.dir.read("BOARD.GBR"), board);
    EXPECT_EQ(r.workFiles(), std::vector<std::string>{});
    EXPECT_FALSE(r.dir.exists("SLIMPATH.TM2"));
}

TEST(StageEndToEnd, ALinkInPlaceOfTheSpareFileIsNotWrittenThrough) {
    // A work file is this run's own new file: a link planted under its name
    // (here to a device that is always full) is left alone, and the run
    // takes the next free name.
    const std::string board =
        gerber("G54D10*\r\nX0Y0D02*\r\nX10Y0D01*\r\nX20Y0D01*\r\nX5Y5D03*\r\n");
    BoardRun plain;
    plain.go({}, board);
    ASSERT_EQ(plain.result.exitCode, 0) << plain.result.err;
    ASSERT_NE(plain.dir.read("BOARD.GBR"), board);  // the pass did change it

    BoardRun r;
    ::mkdir(r.dir.file("tmp").c_str(), 0777);
    ASSERT_EQ(::symlink("/dev/full", r.dir.file("tmp/SLIMPATH._MP").c_str()), 0);
    r.go({}, board);
    EXPECT_EQ(r.result.exitCode, 0) << r.result.err;
    EXPECT_EQ(r.dir.read("BOARD.GBR"), plain.dir.read("BOARD.GBR"));
    EXPECT_EQ(r.workFiles(), std::vector<std::string>{"SLIMPATH._MP"});
    char to[32] = {};
    EXPECT_EQ(::readlink(r.dir.file("tmp/SLIMPATH._MP").c_str(), to, sizeof to - 1), 9);
    EXPECT_STREQ(to, "/dev/full");
}

// A row of flashes given out of order, and two lines given the same way.
std::string scatteredRow() {
    std::string body = "G54D10*\r\n";
    for (int i = 0; i < 60; ++i) {
        body += "X" + std::to_string((i * 37) % 60 * 100) + "Y0D03*\r\n";
    }
    body += "G54D11*\r\nX0Y500D02*\r\nX3000Y500D01*\r\nX0Y700D02*\r\nX3000Y700D01*\r\n";
    return gerber(body);
}

TEST(StageEndToEnd, ThoroughTourFromTheConfigurationTheSameEveryRun) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
        BoardRun r;
        r.dir.write("SLIMPATH.CFG", "CONFIGURE SLIMPATH 2.80\r\nOPTIONS -P2\r\n");
        r.dir.write("BOARD.GBR", scatteredRow());
        ::mkdir(r.dir.file("tmp").c_str(), 0777);
        RunOptions opts;
        opts.args = {"BOARD.GBR", "-CSLIMPATH.CFG"};
        opts.env["TMP"] = r.dir.file("tmp");
        r.result = pcad::testkit::run(pcad::testkit::programPath("slimpath"), opts, r.dir);
        ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
        EXPECT_NE(r.result.out.find("Тщательная оптимизация пути"), std::string::npos)
            << r.result.out;
        const std::string out = r.dir.read("BOARD.GBR");
        // The flashes along the row from one end, then the lines, one drawn
        // forward and one back, from the end of the row.
        std::string up = "G54D10*\r\n", down = up;
        for (int i = 0; i < 60; ++i) {
            up += "X" + std::to_string(i * 100) + "Y0D03*\r\n";
            down += "X" + std::to_string((59 - i) * 100) + "Y0D03*\r\n";
        }
        up += "G54D11*\r\nX3000Y500D02*\r\nX0Y500D01*\r\nX0Y700D02*\r\nX3000Y700D01*\r\nM02*\r\n";
        down += "G54D11*\r\nX0Y500D02*\r\nX3000Y500D01*\r\nX3000Y700D02*\r\nX0Y700D01*\r\nM02*\r\n";
        EXPECT_TRUE(out == up || out == down) << out;
        EXPECT_EQ(r.workFiles(), std::vector<std::string>{});
        if (run == 0) {
            first = out;
        } else {
            EXPECT_EQ(out, first);
        }
    }
}

}  // namespace
