// Helpers for end-to-end tests: a fresh scratch directory, and running a
// built program in it with given arguments, environment and standard input.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pcad::testkit {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
    void write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;
    // Names of the entries, sorted.
    std::vector<std::string> list(std::string_view sub = {}) const;

private:
    std::string path_;
};

struct RunResult {
    int exitCode = -1;    // exit status, or 128 + signal
    std::string out;      // standard output, as bytes
    std::string err;      // standard error, as bytes
};

struct RunOptions {
    std::vector<std::string> args;
    std::string input;                          // bytes on standard input (then closed)
    std::map<std::string, std::string> env;     // set on top of a small clean environment
    std::vector<std::string> unsetEnv;
    std::string cwd;                            // default: the scratch directory given
    long fileSizeLimit = -1;                    // RLIMIT_FSIZE in bytes (SIGXFSZ ignored)
    bool fileSizeSignal = false;                // with the limit: SIGXFSZ left at its default
    bool asOtherUser = false;                   // when run by root: as nobody (65534)
    int timeoutSeconds = 60;
};

// The path of a built program (build/bin/NAME).
std::string programPath(std::string_view name);

// Runs a program and collects what it printed. The environment is PATH, HOME,
// LC_ALL=C.UTF-8 and XDG_CONFIG_HOME=<scratch>/.config unless `env` says
// otherwise.
RunResult run(const std::string& program, const RunOptions& opts, const ScratchDir& dir);

// The file's bytes, "" when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, std::string_view bytes);

// UTF-8 text of CP866 bytes and back, for readable assertions.
std::string utf8(std::string_view cp866);
std::string cp866(std::string_view utf8);

}  // namespace pcad::testkit
