// The optimisation stage through the built program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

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

// The real boards beside the repository, or "" when they are not there.
std::string boardsDir() {
    for (const std::string& d : {std::string(PCAD_SOURCE_DIR) + "/../shared/data/boards",
                                std::string("/work/shared/data/boards")}) {
        struct stat st;
        if (::stat((d + "/teres-io/BOARD.GBR").c_str(), &st) == 0) {
            return d;
        }
    }
    return {};
}

// Every number after X or Y in the text, and every number of the aperture
// lines, times `factor`.
std::string scaledGerber(const std::string& text, long factor) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] != 'X' && text[i] != 'Y') {
            continue;
        }
        std::size_t j = i + 1;
        const bool minus = j < text.size() && text[j] == '-';
        j += minus ? 1 : 0;
        std::size_t k = j;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9') {
            ++k;
        }
        if (k > j) {
            out += std::to_string((minus ? -1 : 1) * std::stol(text.substr(j, k - j)) * factor);
            i = k - 1;
        }
    }
    return out;
}

std::string scaledApertures(const std::string& text, long factor) {
    std::string out;
    std::size_t at = 0;
    bool first = true;
    for (std::size_t eol; (eol = text.find('\n', at)) != std::string::npos; at = eol + 1) {
        std::string line = text.substr(at, eol - at);
        if (!first) {  // "type size1 size2": the sizes scale
            const std::size_t a = line.find(' ');
            const std::size_t b = line.find(' ', a + 1);
            line = line.substr(0, a + 1) +
                   std::to_string(std::stol(line.substr(a + 1, b - a - 1)) * factor) + " " +
                   std::to_string(std::stol(line.substr(b + 1)) * factor) + "\r";
        }
        first = false;
        out += line + "\n";
    }
    return out;
}

// What a Gerber text draws: D-code and ends of each flash and line, the ends
// of a line in a fixed order, the whole sorted.
std::vector<std::array<long, 5>> drawnElements(const std::string& text, long divisor) {
    std::vector<std::array<long, 5>> out;
    long d = 0, x = 0, y = 0;
    std::size_t at = 0;
    for (std::size_t eol; (eol = text.find('\n', at)) != std::string::npos; at = eol + 1) {
        const std::string line = text.substr(at, eol - at);
        const std::size_t dpos = line.rfind('D');
        if (dpos == std::string::npos) {
            continue;
        }
        const long code = std::stol(line.substr(dpos + 1));
        if (code >= 10) {
            d = code;
            continue;
        }
        const long px = x, py = y;
        const std::size_t xp = line.find('X'), yp = line.find('Y');
        if (xp != std::string::npos) {
            x = std::stol(line.substr(xp + 1));
        }
        if (yp != std::string::npos) {
            y = std::stol(line.substr(yp + 1));
        }
        if (code == 3) {
            out.push_back({d, x / divisor, y / divisor, x / divisor, y / divisor});
        } else if (code == 1) {
            std::array<long, 5> e{d, px / divisor, py / divisor, x / divisor, y / divisor};
            if (std::make_pair(e[1], e[2]) > std::make_pair(e[3], e[4])) {
                std::swap(e[1], e[3]);
                std::swap(e[2], e[4]);
            }
            out.push_back(e);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(StageEndToEnd, BoardInMicrometresAtTwiceItsSizeIsOptimisedAlike) {
    // teres-io in micrometres, and the same board with every coordinate and
    // aperture doubled (48 x 146 mm: its area passes 2^31).
    const std::string boards = boardsDir();
    if (boards.empty()) {
        GTEST_SKIP() << "the real boards are not there";
    }
    const std::string gbr = pcad::testkit::readFile(boards + "/teres-io/BOARD.GBR");
    const std::string gap = pcad::testkit::readFile(boards + "/teres-io/BOARD.GAP");
    BoardRun real;
    real.go({"-ABOARD.GAP"}, gbr, gap);
    ASSERT_EQ(real.result.exitCode, 0) << real.result.err;
    BoardRun doubled;
    doubled.go({"-ABOARD.GAP"}, scaledGerber(gbr, 2), scaledApertures(gap, 2));
    ASSERT_EQ(doubled.result.exitCode, 0) << doubled.result.err;

    const auto before = drawnElements(gbr, 1);
    const auto small = drawnElements(real.dir.read("BOARD.GBR"), 1);
    const auto large = drawnElements(doubled.dir.read("BOARD.GBR"), 2);
    EXPECT_LT(small.size(), before.size() * 3 / 4);  // joins and covers took place
    EXPECT_EQ(large, small);
    EXPECT_TRUE(doubled.result.out.find("Число элементов: " + std::to_string(before.size())) !=
                std::string::npos);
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
