// The optimisation stage through the built program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/testkit/testkit.h"

namespace {

using pcad::testkit::RunOptions;
using pcad::testkit::ScratchDir;

std::string gerber(const std::string& body) { return body + "M02*\r\n"; }

struct BoardRun {
    ScratchDir dir;
    pcad::testkit::RunResult result;

    // Runs slimpath on BOARD.GBR with its work files in tmp/.
    void go(const std::vector<std::string>& args, const std::string& board, const std::string& gap = {}) {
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

TEST(StageEndToEnd, MoreGroupsThanTheOldTableHeld) {
    // 62 x 62 flashes one unit apart: capture distance 0, every flash a group
    // of its own, 3 844 groups. Each flash comes out once.
    std::string body = "G54D10*\r\n";
    std::vector<std::string> flashes;
    for (int y = 0; y < 62; ++y) {
        for (int x = 0; x < 62; ++x) {
            flashes.push_back("X" + std::to_string(x) + "Y" + std::to_string(y) + "D03*");
            body += flashes.back() + "\r\n";
        }
    }
    BoardRun r;
    r.go({}, gerber(body));
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    const std::string out = r.dir.read("BOARD.GBR");
    std::vector<std::string> seen;
    std::size_t at = 0;
    for (std::size_t eol; (eol = out.find("\r\n", at)) != std::string::npos; at = eol + 2) {
        const std::string line = out.substr(at, eol - at);
        if (line.find("D03*") != std::string::npos) {
            seen.push_back(line);
        }
    }
    EXPECT_EQ(seen.size(), flashes.size());
    EXPECT_NE(out, gerber(body));  // the tour reorders them
    EXPECT_EQ(r.workFiles(), std::vector<std::string>{});
}

TEST(StageEndToEnd, FullDiskWhileRegrouping) {
    // SLIMPATH._MP lands on a device that is always full.
    BoardRun r;
    ::mkdir(r.dir.file("tmp").c_str(), 0777);
    ASSERT_EQ(::symlink("/dev/full", r.dir.file("tmp/SLIMPATH._MP").c_str()), 0);
    const std::string board = gerber("G54D10*\r\nX0Y0D02*\r\nX10Y0D01*\r\nX20Y0D01*\r\nX5Y5D03*\r\n");
    r.go({}, board);
    EXPECT_EQ(r.result.exitCode, 1);
    EXPECT_NE(r.result.err.find("Не могу записать SLIMPATH._MP!"), std::string::npos)
        << r.result.err;
    EXPECT_EQ(r.dir.read("BOARD.GBR"), board);
    EXPECT_EQ(r.workFiles(), std::vector<std::string>{});
}

}  // namespace
