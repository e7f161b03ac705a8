/*
 * Gives end-to-end tests a directory of their own and a way to run a program and capture what it
 * prints. run prepares the environment and arguments, forks, and has the child set up its streams,
 * folder, user and limits before execve. The parent feeds standard input and gathers both outputs
 * in one poll loop until they close or the time runs out, then collects the exit status.
 */
#include "platform/testkit/testkit.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/cp866.h"

namespace pcad::testkit {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    std::string base = fs::temp_directory_path().string() + "/pcad-test.XXXXXX";
    // mkdtemp overwrites the six X in place, so it needs a writable, zero-terminated buffer.
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = buf.data();
}

// File system errors go into ec and are dropped, since a destructor must not throw.
ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Make everything writable first so that read-only test files go too.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        ::chmod(it->path().c_str(), 0755);
    }
    fs::remove_all(path_, ec);
}

void ScratchDir::write(std::string_view name, std::string_view bytes) const {
    fs::path p = file(name);
    fs::create_directories(p.parent_path());
    writeFile(p.string(), bytes);
}

std::string ScratchDir::read(std::string_view name) const { return readFile(file(name)); }

bool ScratchDir::exists(std::string_view name) const { return fs::exists(file(name)); }

std::vector<std::string> ScratchDir::list(std::string_view sub) const {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list, as ec keeps the constructor from
    // throwing.
    for (auto& e : fs::directory_iterator(sub.empty() ? path_ : file(sub), ec)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string programPath(std::string_view name) {
#ifdef PCAD_BIN_DIR
    return std::string(PCAD_BIN_DIR) + "/" + std::string(name);
#else
    return std::string(name);
#endif
}

std::string utf8(std::string_view cp866) { return cp866ToUtf8(cp866); }
std::string cp866(std::string_view utf8) { return utf8ToCp866(utf8); }

RunResult run(const std::string& program, const RunOptions& opts, const ScratchDir& dir) {
    // A later layer replaces an earlier one: inherited PATH and HOME, the fixed values, opts.env,
    // and last opts.unsetEnv, which removes a name even when opts.env set it.
    std::map<std::string, std::string> env;
    if (const char* p = std::getenv("PATH")) {
        env["PATH"] = p;
    }
    if (const char* h = std::getenv("HOME")) {
        env["HOME"] = h;
    }
    env["LC_ALL"] = "C.UTF-8";
    // The user's own settings folder stays out of a test's run.
    env["XDG_CONFIG_HOME"] = dir.file(".config");
    for (const auto& [k, v] : opts.env) {
        env[k] = v;
    }
    for (const auto& k : opts.unsetEnv) {
        env.erase(k);
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) {
        envStrings.push_back(k + "=" + v);
    }
    std::vector<char*> envp;
    // envp, like argv below, points into a vector of strings that must stay unchanged until
    // execve.
    for (auto& s : envStrings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    // execve searches no PATH, so program has to be a path; a relative one is taken from the
    // child's working folder, since chdir comes first.
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), opts.args.begin(), opts.args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec keeps these ends out of the new program, while the copies dup2 makes on 0, 1
    // and 2 stay open. A stray write end would hold back end-of-file.
    if (::pipe2(inPipe, O_CLOEXEC) || ::pipe2(outPipe, O_CLOEXEC) || ::pipe2(errPipe, O_CLOEXEC)) {
        throw std::runtime_error("pipe failed");
    }
    std::string cwd = opts.cwd.empty() ? dir.path() : opts.cwd;
    pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        if (::chdir(cwd.c_str()) != 0) {
            ::_exit(126);
        }
        // The groups go before the user id, because they can no longer be changed once root is
        // given up.
        if (opts.asOtherUser && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(126);
        }
        // 0 is a real limit; a negative value means none. The choice for SIGXFSZ, ignored or
        // default, survives execve.
        if (opts.fileSizeLimit >= 0) {
            ::signal(SIGXFSZ, opts.fileSizeSignal ? SIG_DFL : SIG_IGN);
            rlimit rl{static_cast<rlim_t>(opts.fileSizeLimit), static_cast<rlim_t>(opts.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &rl);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::signal(SIGPIPE, SIG_IGN);

    RunResult result;
    std::size_t written = 0;
    bool inOpen = true;
    if (opts.input.empty()) {
        ::close(inPipe[1]);
        inOpen = false;
    }
    bool outOpen = true, errOpen = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opts.timeoutSeconds);
    while (outOpen || errOpen) {
        // The set is rebuilt each round from the streams still open; an index of -1 marks one left
        // out. Both outputs are watched together, as a child stalls on a full pipe that nobody
        // reads.
        pollfd fds[3];
        int n = 0;
        int outIdx = -1, errIdx = -1, inIdx = -1;
        if (outOpen) {
            fds[n] = {outPipe[0], POLLIN, 0};
            outIdx = n++;
        }
        if (errOpen) {
            fds[n] = {errPipe[0], POLLIN, 0};
            errIdx = n++;
        }
        if (inOpen) {
            fds[n] = {inPipe[1], POLLOUT, 0};
            inIdx = n++;
        }
        // The 200 ms limit brings a silent child back to the deadline check.
        int r = ::poll(fds, static_cast<nfds_t>(n), 200);
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (r <= 0) {
            continue;
        }
        char buf[65536];
        auto drain = [&](int idx, int fd, std::string& dst, bool& open) {
            // End of output may show as POLLHUP without POLLIN; read then returns 0 and the stream
            // is marked closed. An interrupted read leaves it open for another round.
            if (idx >= 0 && (fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t k = ::read(fd, buf, sizeof buf);
                if (k > 0) {
                    dst.append(buf, static_cast<std::size_t>(k));
                } else if (k == 0 || errno != EINTR) {
                    open = false;
                }
            }
        };
        drain(outIdx, outPipe[0], result.out, outOpen);
        drain(errIdx, errPipe[0], result.err, errOpen);
        if (inIdx >= 0 && (fds[inIdx].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t k = ::write(inPipe[1], opts.input.data() + written, opts.input.size() - written);
            if (k > 0) {
                written += static_cast<std::size_t>(k);
            }
            // A failed write, as when the child has closed its input, ends the feeding but not the
            // run.
            if (k < 0 || written >= opts.input.size()) {
                ::close(inPipe[1]);
                inOpen = false;
            }
        }
    }
    if (inOpen) {
        ::close(inPipe[1]);
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed at the deadline gives 128 + 9 = 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace pcad::testkit
