/*
 * Runs a program inside a detached tmux server on a socket of its own and drives it with separate
 * tmux client calls. The constructor makes a temporary directory for the tmux configuration; the
 * pane text and the exit code later come back as files in that directory. Calls to tmux pass
 * through tmux(), which adds the socket name, so a session does not touch the user's own tmux. The
 * waiting methods poll in steps of 50 ms. The destructor stops the server before it deletes the
 * directory.
 */
#include "platform/textscreen/tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process.h"

namespace pcad::testkit {

namespace {

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Quotes a word for the shell that tmux starts the program with.
std::string quoted(const std::string& word) {
    // Single quotes stop the shell from expanding anything inside. A quote in the word closes the
    // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : word) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q.push_back(c);
        }
    }
    return q + "'";
}

std::string findTmux() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::string p = std::string(dir) + "/tmux";
        if (::access(p.c_str(), X_OK) == 0) {
            return p;
        }
    }
    return {};
}

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

bool TmuxSession::available() {
    return !findTmux().empty();
}

TmuxSession::TmuxSession(int columns, int lines, const std::string& program,
                         const std::vector<std::string>& args, const std::string& cwd,
                         const std::map<std::string, std::string>& env) {
    static std::atomic<int> counter{0};
    // The process id keeps parallel test processes apart, the counter the sessions within one
    // process.
    socket_ = "pcad-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    char tmpl[] = "/tmp/pcad-tmux-XXXXXX";
    // On failure dir_ stays empty and started_ false, so the destructor has nothing to undo.
    if (::mkdtemp(tmpl) == nullptr) {
        return;
    }
    dir_ = tmpl;
    {
        // The inner scope closes, and so writes out, the file before tmux reads it.
        std::ofstream conf(dir_ + "/tmux.conf");
        conf << "set -g default-terminal tmux-256color\n"
             << "set -g status off\n"
             << "set -g escape-time 0\n";
    }
    // The exit code lands in a file when the program ends; the pane stays.
    std::string command = "exec 2>&1; " + quoted(program);
    for (const auto& a : args) {
        command += " " + quoted(a);
    }
    // $? must be read directly after the program. The sleep keeps the shell alive, so the last
    // screen can still be captured for 60 seconds after the program ends.
    command += "; echo $? > " + quoted(dir_ + "/exit") + "; sleep 60";
    std::vector<std::string> cmd = {
        "-f", dir_ + "/tmux.conf",   "new-session", "-d", "-s", "t", "-x", std::to_string(columns),
        "-y", std::to_string(lines), "-c",          cwd};
    for (const auto& [k, v] : env) {
        cmd.push_back("-e");
        cmd.push_back(k + "=" + v);
    }
    cmd.push_back(command);
    started_ = tmux(cmd);
}

TmuxSession::~TmuxSession() {
    if (started_) {
        tmux({"kill-server"});
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

bool TmuxSession::tmux(const std::vector<std::string>& args) {
    std::vector<std::string> full = {"-L", socket_};
    full.insert(full.end(), args.begin(), args.end());
    auto r = platform::runProgram(findTmux(), full);
    return r.started && r.exitCode == 0;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> cmd = {"send-keys", "-t", "t"};
    cmd.insert(cmd.end(), keys.begin(), keys.end());
    tmux(cmd);
}

void TmuxSession::sendText(const std::string& utf8) {
    tmux({"send-keys", "-t", "t", "-l", utf8});
}

bool TmuxSession::resize(int columns, int lines) {
    return tmux(
        {"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(lines)});
}

std::string TmuxSession::capture(bool withEscapes) {
    // tmux() reports only success, so the text travels through a named paste buffer and then a
    // file.
    std::vector<std::string> cmd = {"capture-pane", "-t", "t", "-b", "cap"};
    if (withEscapes) {
        cmd.push_back("-e");
    }
    std::string file = dir_ + "/pane";
    // Removes the previous capture so that old text cannot be taken for the new pane.
    std::filesystem::remove(file);
    if (!tmux(cmd) || !tmux({"save-buffer", "-b", "cap", file})) {
        return {};
    }
    return readAll(file);
}

bool TmuxSession::waitFor(const std::string& utf8, int timeoutMs) {
    // Only the pauses are counted, so the real wait is longer by the time of the captures. A
    // timeout of 0 still looks once; 5000 gives up to 101 looks.
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (capture().find(utf8) != std::string::npos) {
            return true;
        }
        pause(50);
    }
    return false;
}

int TmuxSession::waitExit(int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        std::string s = readAll(dir_ + "/exit");
        // The shell creates the file before echo writes to it, so an empty file does not count
        // yet; the line break shows that the number is complete.
        if (!s.empty() && s.back() == '\n') {
            return std::atoi(s.c_str());
        }
        pause(50);
    }
    return -1;
}

}  // namespace pcad::testkit
