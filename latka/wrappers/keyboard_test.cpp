#include "latka/wrappers/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/cp866.h"
#include "platform/testkit/testkit.h"

namespace pcad::wrappers {
namespace {

using testkit::RunOptions;
using testkit::RunResult;
using testkit::ScratchDir;

TEST(KeyboardHook, OnlyExtendedReadsFromACallSiteAreTranslated) {
    const auto sites = kKeyboardImages[0].callSites();  // PCCAPS, version 1
    const std::uint16_t site = 0x7430;
    const std::uint16_t elsewhere = 0x7431;
    struct Case {
        std::uint8_t function;
        KeyWord key;
        std::uint16_t word6, word8;
        KeyWord result;
    };
    const Case cases[] = {
        {0x10, 0x1E61, site, elsewhere, 0x1E41},       // a -> A
        {0x10, 0x1E61, elsewhere, 0x6B7C, 0x1E41},     // the 8th word is a call site
        {0x10, 0x1E61, elsewhere, elsewhere, 0x1E61},  // typed somewhere else
        {0x00, 0x1E61, site, site, 0x1E61},            // another function
        {0x11, 0x1E61, site, site, 0x1E61},
        {0x10, 0x1177, site, 0, 0x1177},  // w stays
        {0x10, 0x25AA, site, 0, 0x254B},  // к -> K, scan code kept
        {0x10, 0x3B00, site, 0, 0x3B00},  // F1: an extended key
        {0x10, 0x00E0, site, 0, 0x2350},  // р without scan code -> P on its key
        {0x10, 0x48E0, site, 0, 0x48E0},  // grey Up
        {0x10, 0x00B0, site, 0, 0x00FF},  // pseudographics
        {0x10, 0x1C0D, site, 0, 0x1C0D},  // Enter
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translateKeyRead(c.function, c.key, c.word6, c.word8, sites), c.result)
            << std::hex << c.key << " " << c.word6 << " " << c.word8;
    }
}

TEST(KeyboardHook, EachImageHasItsOwnCallSites) {
    for (const KeyboardImage& img : kKeyboardImages) {
        ASSERT_EQ(img.callSites().size(), img.program == "PCCAPS" ? 7u : 8u);
        for (const KeyboardImage& other : kKeyboardImages) {
            if (&other != &img) {
                for (std::uint16_t s : img.callSites()) {
                    EXPECT_EQ(translateKeyRead(0x10, 0x1E61, s, s, other.callSites()), 0x1E61);
                }
            }
        }
    }
    EXPECT_EQ(kKeyboardImages[3].callSites().back(), 0xEE24);
}

TEST(TypedInput, CharactersGoThroughTheTableSequencesPassAsTheyAre) {
    struct Case {
        bool utf8;
        std::vector<std::string> pieces;
        std::string out;
    };
    const Case cases[] = {
        {true, {"abc wxyz"}, "ABC wxyz"},
        {true, {"кК░рЁ"}, "KK\xFFPv"},
        {true, {"\x1b[A\x1b[1;5D\x1bOP"}, "\x1b[A\x1b[1;5D\x1bOP"},
        {true, {"\x1b[", "15~a"}, "\x1b[15~A"},  // a sequence split between reads
        {true, {"\xd0", "\xba"}, "K"},           // so is a letter
        {true,
         {"\x1b"
          "a"},
         "\x1b"
         "A"},                               // Esc, then a key of its own
        {true, {"\x80x\xe2\x82\xac"}, "x"},  // a stray byte, a sign without a CP866 code
        {true,
         {"\xd0"
          "a"},
         "A"},                          // a broken letter does not take the next key
        {false, {"\xAA\xE0z"}, "KPz"},  // CP866 bytes as they come
    };
    for (const Case& c : cases) {
        TypedInput in(c.utf8);
        std::string out;
        for (const auto& p : c.pieces) {
            in.feed(p, out);
        }
        in.flush(out);
        EXPECT_EQ(out, c.out) << c.pieces.front();
        EXPECT_FALSE(in.waiting());
    }
    TypedInput in(true);
    std::string out;
    in.feed("a\x1b", out);
    EXPECT_EQ(out, "A");
    EXPECT_TRUE(in.waiting());
    in.flush(out);
    EXPECT_EQ(out, "A\x1b");  // nothing came after it: the Esc key
}

std::string image(std::string_view name) {
    return std::string(PCAD_BIN_DIR) + "/wrappers/" + std::string(name);
}

void executable(const ScratchDir& d, std::string_view name, std::string_view bytes) {
    d.write(name, bytes);
    ::chmod(d.file(name).c_str(), 0755);
}

TEST(KeyboardWrapper, RunsTheBinOnATerminalWithTranslatedKeys) {
    ScratchDir d;
    executable(d, "PCCAPS.EXE", testkit::readFile(image("PCCAPS2.EXE")));
    executable(d, "PCCAPS.BIN",
               "#!/bin/sh\n"
               "printf '[%s]' \"$@\" > ARGS\n"
               "[ -t 0 ] && [ -t 1 ] && echo yes > TTY\n"
               "IFS= read -r line\n"
               "printf '%s' \"$line\" > TYPED\n"
               "cat > REST\n"
               "echo 'done'\n"
               "exit 5\n");
    RunOptions o;
    o.args = {"BOARD.SCH", "-a b"};
    o.input = "abc wxyz кК░р\nлд";
    RunResult r = testkit::run(d.file("PCCAPS.EXE"), o, d);
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_EQ(d.read("ARGS"), "[BOARD.SCH][-a b]");
    EXPECT_EQ(d.read("TTY"), "yes\n");
    EXPECT_EQ(d.read("TYPED"), "ABC wxyz KK\xFFP");
    EXPECT_EQ(d.read("REST"), "hc");  // the last line ended with the input
    EXPECT_NE(r.out.find("done"), std::string::npos);
}

TEST(KeyboardWrapper, ReportsABinThatCannotRun) {
    ScratchDir d;
    executable(d, "PCCARDS.EXE", testkit::readFile(image("PCCARDS1.EXE")));
    RunResult r = testkit::run(d.file("PCCARDS.EXE"), {}, d);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error of execute: " + d.file("PCCARDS.BIN") + "!\n");
}

TEST(KeyboardWrapper, ADosBinWithoutARunnerNamesTheVariable) {
    ScratchDir d;
    executable(d, "PCCARDS.EXE", testkit::readFile(image("PCCARDS1.EXE")));
    executable(d, "PCCARDS.BIN", "MZ a DOS program");
    RunResult r = testkit::run(d.file("PCCARDS.EXE"), {}, d);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error of execute: " + d.file("PCCARDS.BIN") +
                         "!\nIt is a DOS program: set PCAD_DOS_RUNNER to the command that runs "
                         "one (a DOS emulator).\n");
}

// A program started on a terminal of its own, as a user starts it.
struct OnTerminal {
    int master = -1;
    pid_t pid = -1;
    std::string screen;

    OnTerminal(const ScratchDir& d, const std::string& exe) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            return;
        }
        const std::string slaveName = ::ptsname(master);
        pid = ::fork();
        if (pid == 0) {
            ::setsid();
            int s = ::open(slaveName.c_str(), O_RDWR);
            ::ioctl(s, TIOCSCTTY, 0);
            ::dup2(s, 0);
            ::dup2(s, 1);
            ::dup2(s, 2);
            if (::chdir(d.path().c_str()) != 0) {
                ::_exit(126);
            }
            char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
            char lc[] = "LC_ALL=C.UTF-8";
            char path[] = "PATH=/usr/bin:/bin";
            char* envp[] = {lc, path, nullptr};
            ::execve(exe.c_str(), argv, envp);
            ::_exit(127);
        }
    }
    ~OnTerminal() {
        if (master >= 0) {
            ::close(master);
        }
    }
    // Collects the screen until it has been quiet for `ms` milliseconds. Once
    // the program has closed the terminal, the master reports that at once
    // and every time; the wait still lasts, so that a loop of drains keeps
    // its time even while the program has closed its files but has not yet
    // ended.
    void drain(int ms) {
        pollfd p{master, POLLIN, 0};
        char buf[512];
        while (::poll(&p, 1, ms) > 0) {
            ssize_t k = ::read(master, buf, sizeof buf);
            if (k <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                return;
            }
            screen.append(buf, static_cast<std::size_t>(k));
        }
    }
    bool isRaw() {
        termios mode{};
        return ::tcgetattr(master, &mode) == 0 && !(mode.c_lflag & ICANON);
    }
    bool waitRaw() {
        for (int i = 0; i < 300; ++i) {
            drain(10);
            if (isRaw()) {
                return true;
            }
        }
        return false;
    }
    // The exit code, or -1 when it did not end within five seconds.
    int wait() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            drain(10);
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
};

TEST(KeyboardWrapper, TakesTheRealTerminalRawAndGivesItBack) {
    ScratchDir d;
    executable(d, "PCCARDS.EXE", testkit::readFile(image("PCCARDS2.EXE")));
    executable(d, "PCCARDS.BIN",
               "#!/bin/sh\nIFS= read -r line\nprintf '%s' \"$line\" > TYPED\nexit 6\n");
    OnTerminal t(d, d.file("PCCARDS.EXE"));
    ASSERT_GT(t.pid, 0);
    ASSERT_TRUE(t.waitRaw());
    ASSERT_EQ(::write(t.master, "ab\xd0\xba\r", 5), 5);  // a, b, к, Enter: no line editing here
    EXPECT_EQ(t.wait(), 6);
    EXPECT_EQ(d.read("TYPED"), "ABK");
    EXPECT_NE(t.screen.find("ABK"), std::string::npos);  // the program's terminal echoes
    EXPECT_FALSE(t.isRaw());
}

TEST(KeyboardWrapper, CtrlCReachesTheProgram) {
    ScratchDir d;
    executable(d, "PCCAPS.EXE", testkit::readFile(image("PCCAPS1.EXE")));
    executable(d, "PCCAPS.BIN", "#!/bin/sh\n: > STARTED\nsleep 10\n");
    OnTerminal t(d, d.file("PCCAPS.EXE"));
    ASSERT_GT(t.pid, 0);
    ASSERT_TRUE(t.waitRaw());
    for (int i = 0; i < 300 && !d.exists("STARTED"); ++i) {
        t.drain(10);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(::write(t.master, "\x03", 1), 1);
    EXPECT_EQ(t.wait(), 130);
    EXPECT_FALSE(t.isRaw());
}

}  // namespace
}  // namespace pcad::wrappers
