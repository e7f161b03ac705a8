/*
 * Runs a program on a pseudo-terminal and relays bytes both ways, putting what is typed through
 * the keyboard table on the way in. Bytes from descriptor 0 pass through TypedInput into a buffer
 * that is written to the master side; what the program prints comes back from the master to
 * descriptor 1. A forked child leads the new session, runs the program and reports its outcome
 * through a pipe, which the parent reads once the child has ended. The relay translates with
 * translateTypedKey alone and never asks for a call site.
 */
#include "latka/wrappers/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "common/cp866.h"
#include "latka/wrappers/code_tables.h"
#include "latka/wrappers/own_path.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace pcad::wrappers {

namespace platform = pcad::platform;

KeyWord translateTypedKey(KeyWord key) {
    const std::uint8_t c = platform::keyChar(key);
    const std::uint8_t scan = platform::keyScan(key);
    if (c == 0) {
        return key;
    }
    // E0h is both the prefix of the grey keys and a letter in CP866; only the scan code tells them
    // apart. 48E0h is returned as it is, while 00E0h becomes 2350h.
    if (c == 0xE0) {
        if (scan != 0) {
            return key;  // a grey key
        }
        return static_cast<KeyWord>((0x23 << 8) | kKeyboardTable[0xE0]);
    }
    // Only the low byte changes: 1E61h (a) becomes 1E41h (A).
    return static_cast<KeyWord>((scan << 8) | kKeyboardTable[c]);
}

KeyWord translateKeyRead(std::uint8_t function, KeyWord result, std::uint16_t word6,
                         std::uint16_t word8, std::span<const std::uint16_t> callSites) {
    if (function != kExtendedRead) {
        return result;
    }
    // A match in either word is enough; with an empty list nothing is translated.
    bool atField = std::find(callSites.begin(), callSites.end(), word6) != callSites.end() ||
                   std::find(callSites.begin(), callSites.end(), word8) != callSites.end();
    return atField ? translateTypedKey(result) : result;
}

namespace {

constexpr char kEsc = 0x1B;

// The length of a UTF-8 character from its first byte; 0 for a byte that
// cannot start one.
std::size_t utf8Length(unsigned char b) {
    // D0h masked with E0h is C0h, so D0 BA is taken as one character of two bytes. ASCII also ends
    // at 0, so the caller must test for 80h and above first.
    if ((b & 0xE0) == 0xC0) {
        return 2;
    }
    if ((b & 0xF0) == 0xE0) {
        return 3;
    }
    if ((b & 0xF8) == 0xF0) {
        return 4;
    }
    return 0;
}

// A typed character reaches the program as the BIOS gave a character that
// came without key information: its code with scan code 0.
char typedChar(std::uint8_t c) {
    return static_cast<char>(platform::keyChar(translateTypedKey(KeyWord{c})));
}

}  // namespace

void TypedInput::feed(std::string_view bytes, std::string& out) {
    // Joining the new bytes to the held ones lets D0h from one read and BAh from the next come out
    // as one letter.
    pending_.append(bytes);
    drain(out, false);
}

void TypedInput::flush(std::string& out) {
    drain(out, true);
}

// Here i is the start of the first key not yet dealt with, and each pass either moves it on or
// stops at an incomplete key. It stops only without `all`, so a flush leaves pending_ empty.
void TypedInput::drain(std::string& out, bool all) {
    const std::string& s = pending_;
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == kEsc) {
            // An ESC at the very end may be the Esc key or the start of a sequence; only more
            // bytes or a timeout can decide.
            if (i + 1 >= n) {
                if (!all) {
                    break;
                }
                out.push_back(kEsc);  // Esc itself
                ++i;
                continue;
            }
            const char next = s[i + 1];
            std::size_t end = 0;  // one past the sequence; 0 while incomplete
            if (next == '[') {
                std::size_t j = i + 2;
                // Skips the parameters up to the final byte: in ESC [ 1 ; 5 D, j stops at D (index
                // 5) and end becomes 6.
                while (j < n && static_cast<unsigned char>(s[j]) >= 0x20 &&
                       static_cast<unsigned char>(s[j]) <= 0x3F) {
                    ++j;
                }
                if (j < n) {
                    end = j + 1;  // the final byte
                }
            } else if (next == 'O') {
                // ESC O takes exactly one more byte, as in ESC O P.
                if (i + 2 < n) {
                    end = i + 3;
                }
            } else {
                out.push_back(kEsc);  // Esc, and the next byte is a key of its own
                ++i;
                continue;
            }
            if (end == 0) {
                if (!all) {
                    break;
                }
                end = n;
            }
            // Copied past the table: the letters in a sequence belong to the key's code and are
            // not typed text.
            out.append(s, i, end - i);
            i = end;
            continue;
        }
        // On a console that is not UTF-8 these bytes skip this block and go straight to the table
        // as CP866.
        if (utf8_ && b >= 0x80) {
            std::size_t len = utf8Length(b);
            if (len == 0) {
                ++i;  // a stray continuation byte
                continue;
            }
            if (i + len > n) {
                if (!all) {
                    break;
                }
                i = n;  // a broken character at the end
                continue;
            }
            bool whole = true;
            for (std::size_t k = 1; k < len; ++k) {
                whole = whole && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
            }
            // Only the first byte is dropped: D0h followed by "a" still gives A.
            if (!whole) {
                ++i;  // a broken character: what follows is a key of its own
                continue;
            }
            std::string cp = utf8ToCp866(std::string_view(s).substr(i, len));
            // A sign without a CP866 code is dropped here. A typed question mark is below 80h and
            // never reaches this test.
            if (cp.size() == 1 && cp[0] != '?') {
                out.push_back(typedChar(static_cast<std::uint8_t>(cp[0])));
            }
            i += len;
            continue;
        }
        out.push_back(typedChar(b));
        ++i;
    }
    // Erased once, after the loop, because s and i refer to pending_ throughout.
    pending_.erase(0, i);
}

namespace {

// The handler only sets this flag; the relay loop does the resizing outside signal context.
volatile std::sig_atomic_t gResized = 0;
extern "C" void onResize(int) {
    gResized = 1;
}

// The real terminal in raw mode while the program runs, put back on every
// way out.
class RawTerminal {
  public:
    RawTerminal() {
        // When descriptor 0 is a pipe or file, active_ stays false and the destructor changes
        // nothing.
        if (::isatty(0) && ::tcgetattr(0, &saved_) == 0) {
            termios raw = saved_;
            ::cfmakeraw(&raw);
            active_ = ::tcsetattr(0, TCSANOW, &raw) == 0;
        }
    }
    ~RawTerminal() {
        if (active_) {
            ::tcsetattr(0, TCSANOW, &saved_);
        }
    }
    // A second copy would restore the saved mode a second time, perhaps too early.
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

  private:
    termios saved_{};
    bool active_ = false;
};

void copyWindowSize(int to) {
    winsize ws{};
    // Output is asked when input is redirected and so has no window size.
    if (::ioctl(0, TIOCGWINSZ, &ws) != 0 && ::ioctl(1, TIOCGWINSZ, &ws) != 0) {
        ws = winsize{};
    }
    if (ws.ws_row == 0 || ws.ws_col == 0) {
        ws.ws_row = 25;  // the screen P-CAD was made for
        ws.ws_col = 80;
    }
    ::ioctl(to, TIOCSWINSZ, &ws);
}

// Owns both ends; -1 marks an end that is not open or has already been closed by hand.
struct Terminal {
    int master = -1;
    int slave = -1;
    ~Terminal() {
        if (master >= 0) {
            ::close(master);
        }
        if (slave >= 0) {
            ::close(slave);
        }
    }
};

// A pseudo-terminal set up as the real one (or, for typed-in scripts, without
// echo).
bool openTerminal(Terminal& t) {
    // Close-on-exec keeps this descriptor out of the program, which gets the terminal only as 0, 1
    // and 2.
    t.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (t.master < 0 || ::grantpt(t.master) != 0 || ::unlockpt(t.master) != 0) {
        return false;
    }
    const char* name = ::ptsname(t.master);
    if (name == nullptr) {
        return false;
    }
    t.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (t.slave < 0) {
        return false;
    }
    termios mode{};
    // This must run before RawTerminal is made, or the program's terminal would copy the raw mode
    // instead of the user's normal one.
    if (::isatty(0) && ::tcgetattr(0, &mode) == 0) {
        ::tcsetattr(t.slave, TCSANOW, &mode);
    } else if (::tcgetattr(t.slave, &mode) == 0) {
        // Echo would mix the piped input into the program's output.
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        ::tcsetattr(t.slave, TCSANOW, &mode);
    }
    copyWindowSize(t.slave);
    return true;
}

// What the end of the typed input means to the program: the end of file in
// a line-reading terminal, Esc to one that reads keys.
void endOfInput(int master, char last, std::string& toChild) {
    termios mode{};
    if (::tcgetattr(master, &mode) == 0 && (mode.c_lflag & ICANON)) {
        const char eof = static_cast<char>(mode.c_cc[VEOF]);
        // In a line-reading terminal the end-of-file character after unfinished text only hands
        // that text over; a second one, on an empty line, is read as end of file. A `last` of 0
        // means that nothing was typed.
        if (last != '\n' && last != '\r' && last != 0) {
            toChild.push_back(eof);  // ends the unfinished line first
        }
        toChild.push_back(eof);
    } else {
        toChild.push_back(kEsc);
    }
}

// The child side: a session of its own on the pseudo-terminal, which runs the
// program and reports how that went through `report`.
[[noreturn]] void runInSession(const Terminal& t, int report, const std::string& bin,
                               const std::vector<std::string>& args) {
    ::setsid();
    ::ioctl(t.slave, TIOCSCTTY, 0);
    ::dup2(t.slave, 0);
    ::dup2(t.slave, 1);
    ::dup2(t.slave, 2);
    // Ctrl-C on the terminal is for the program; this process only waits.
    platform::installBreakHandler();
    platform::RunOutcome r = platform::runProgram(bin, args);
    // The separate start flag tells a program that ran and returned 1 from one that never started.
    int words[2] = {r.started ? 1 : 0, r.exitCode};
    platform::writeAll(report, words, sizeof words);
    ::_exit(0);
}

// After a hang-up the program gets two seconds to end; then it is killed.
void stopSession(pid_t pid) {
    // Twenty waits of 100 ms. ECHILD means that the relay loop has already collected the child, so
    // there is nothing left to stop.
    for (int i = 0; i < 20; ++i) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            return;
        }
        ::usleep(100000);
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

}  // namespace

constexpr std::string_view kDosRunnerHint =
    "It is a DOS program: set PCAD_DOS_RUNNER to the command that runs one (a DOS emulator).\n";

int runKeyboardWrapper(const KeyboardImage* image, const std::vector<std::string>& args) {
    (void)image;  // this host reports no caller: every typed key counts as read at a text field
    platform::initConsole();
    platform::installBreakHandler();
    const std::string self = ownExecutable();
    if (self.empty()) {
        platform::err("Error of memory! Reload the computer!\n");
        platform::bell();
        return 1;
    }
    const std::string bin = binBeside(self);
    // Serves both the failures before the fork and a child that reports that the program did not
    // start.
    auto executeError = [&bin]() {
        platform::err("Error of execute: " + bin + "!\n");
        if (platform::needsDosRunner(bin)) {
            platform::err(std::string(kDosRunnerHint));
        }
        return 1;
    };

    Terminal term;
    int report[2] = {-1, -1};
    if (!openTerminal(term) || ::pipe2(report, O_CLOEXEC) != 0) {
        return executeError();
    }
    // Text still buffered at the fork would be copied into the child and could appear twice.
    platform::flush();
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return executeError();
    }
    if (pid == 0) {
        ::close(term.master);
        ::close(report[0]);
        runInSession(term, report[1], bin, args);
    }
    ::close(report[1]);
    ::close(term.slave);
    // With the parent's slave end closed, reading the master can report that the program's side is
    // gone. The -1 keeps the destructor from closing the same number again.
    term.slave = -1;

    // Set up after the fork, so the child does not inherit these settings. The master is made
    // non-blocking so that a program that is not reading cannot stall the relay in a write.
    struct sigaction sa {};
    sa.sa_handler = onResize;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGWINCH, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    ::fcntl(term.master, F_SETFL, ::fcntl(term.master, F_GETFL) | O_NONBLOCK);

    bool interrupted = false;
    {
        // Lives only in this block, so the user's terminal is back in its normal mode before any
        // error message below.
        RawTerminal raw;
        TypedInput typed(platform::consoleIsUtf8());
        std::string toChild;
        char last = 0;
        bool inputOpen = true;
        bool outputOpen = true;
        bool childDone = false;
        char buf[4096];
        // Both conditions count: the program may close its terminal before it ends, or end with
        // output still unread.
        while (!childDone || outputOpen) {
            if (platform::breakRequested()) {
                ::kill(-pid, SIGHUP);
                ::kill(pid, SIGHUP);
                interrupted = true;
                break;
            }
            if (gResized) {
                // Cleared before the copy, so a resize that arrives meanwhile is seen on the next
                // pass.
                gResized = 0;
                copyWindowSize(term.master);
            }
            if (!outputOpen) {
                toChild.clear();  // nobody reads the terminal any more
            }
            pollfd fds[2];
            nfds_t nfds = 0;
            int inIdx = -1;
            int outIdx = -1;
            // Input is left unread once 65536 bytes wait for the program, which bounds the buffer
            // if it does not read.
            if (inputOpen && !childDone && toChild.size() < sizeof buf * 16) {
                fds[nfds] = {0, POLLIN, 0};
                inIdx = static_cast<int>(nfds++);
            }
            if (outputOpen) {
                short want = POLLIN;
                // Asked for only when there is something to write; otherwise a writable terminal
                // would wake poll at once on each pass.
                if (!toChild.empty()) {
                    want |= POLLOUT;
                }
                fds[nfds] = {term.master, want, 0};
                outIdx = static_cast<int>(nfds++);
            }
            // The wait is 50 ms when a key is incomplete, 100 ms otherwise so that the child and
            // the flags are looked at regularly, and none once the child has ended.
            int r = ::poll(fds, nfds, childDone ? 0 : (typed.waiting() ? 50 : 100));
            if (r < 0 && errno != EINTR) {
                break;
            }
            // Zero means that neither side had anything, so a held ESC now counts as the Esc key.
            if (r == 0 && typed.waiting()) {
                typed.flush(toChild);
            }
            // A closed pipe may show only POLLHUP; the read then returns 0 and marks the end.
            if (r > 0 && inIdx >= 0 && (fds[inIdx].revents & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t k = ::read(0, buf, sizeof buf);
                if (k > 0) {
                    typed.feed(std::string_view(buf, static_cast<std::size_t>(k)), toChild);
                } else if (k == 0 || (errno != EINTR && errno != EAGAIN)) {
                    inputOpen = false;
                    // The flush comes first so that endOfInput sees the true last byte: the end of
                    // the buffer or, if that is empty, the last byte already written.
                    typed.flush(toChild);
                    endOfInput(term.master, toChild.empty() ? last : toChild.back(), toChild);
                }
            }
            bool heard = false;
            if (r > 0 && outIdx >= 0) {
                const short ev = fds[outIdx].revents;
                if ((ev & POLLOUT) && !toChild.empty()) {
                    ssize_t k = ::write(term.master, toChild.data(), toChild.size());
                    if (k > 0) {
                        // A write may take only part of the buffer; the last byte taken is noted
                        // before it is erased.
                        last = toChild[static_cast<std::size_t>(k) - 1];
                        toChild.erase(0, static_cast<std::size_t>(k));
                    }
                }
                if (ev & (POLLIN | POLLHUP | POLLERR)) {
                    ssize_t k = ::read(term.master, buf, sizeof buf);
                    if (k > 0) {
                        platform::writeAll(1, buf, static_cast<std::size_t>(k));
                        heard = true;
                    } else if (k == 0 || (errno != EINTR && errno != EAGAIN)) {
                        // On Linux this read fails with EIO, not 0, once the slave side is closed
                        // everywhere.
                        outputOpen = false;  // every end of the terminal is closed
                    }
                }
            }
            // Ends the loop even if a process left in the background still holds the terminal
            // open.
            if (childDone && !heard) {
                outputOpen = false;  // the program is gone and has said all it had
            }
            // Checked after the reads, so at least one more pass collects output written just
            // before the end.
            if (!childDone) {
                int status = 0;
                childDone = ::waitpid(pid, &status, WNOHANG) == pid;
            }
        }
    }
    int words[2] = {0, 0};
    bool reported = false;
    {
        if (interrupted) {
            stopSession(pid);
        }
        int status = 0;
        // If the loop has already collected the child, this fails with ECHILD and goes straight
        // on.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::size_t got = 0;
        char* p = reinterpret_cast<char*>(words);
        // Gathers both numbers even if they come in pieces; an early end of the pipe means that
        // the child died without reporting.
        for (;;) {
            ssize_t k = ::read(report[0], p + got, sizeof words - got);
            if (k > 0) {
                got += static_cast<std::size_t>(k);
                if (got == sizeof words) {
                    break;
                }
            } else if (k == 0 || errno != EINTR) {
                break;
            }
        }
        reported = got == sizeof words;
        ::close(report[0]);
    }
    // Tested before the report, which a killed session may not have sent.
    if (interrupted) {
        return platform::kBreakExitCode;
    }
    // A program that exits with 5 reports 1 and 5, and 5 is returned; a first word of 0 gives the
    // error message and 1.
    if (!reported || words[0] == 0) {
        return executeError();
    }
    return words[1];
}

}  // namespace pcad::wrappers
