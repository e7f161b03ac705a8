/*
 * Starts a child process with posix_spawn, waits for it and turns its wait status into a
 * RunOutcome. The file is looked up with resolvePath, and its first two bytes decide whether the
 * words of PCAD_DOS_RUNNER go in front of it. needsDosRunner looks at the same variable and bytes.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "common/words.h"
#include "platform/files.h"

extern char** environ;

namespace pcad::platform {

std::vector<std::string> splitWords(const std::string& text) {
    const std::vector<std::string_view> words = wordsOf(text);
    return {words.begin(), words.end()};
}

namespace {
// A file that cannot be opened or is shorter than two bytes counts as not a DOS program.
bool startsWithMz(const std::string& hostFile) {
    std::ifstream in(hostFile, std::ios::binary);
    char b[2] = {0, 0};
    return in.read(b, 2) && b[0] == 'M' && b[1] == 'Z';
}
}  // namespace

bool needsDosRunner(const std::string& program) {
    const char* runner = std::getenv("PCAD_DOS_RUNNER");
    return (runner == nullptr || *runner == '\0') && startsWithMz(resolvePath(program));
}

RunOutcome runProgram(const std::string& program, const std::vector<std::string>& args) {
    RunOutcome outcome;
    std::string host = resolvePath(program);
    std::vector<std::string> argvStrings;
    const char* runner = std::getenv("PCAD_DOS_RUNNER");
    if (runner != nullptr && *runner != '\0' && startsWithMz(host)) {
        argvStrings = splitWords(runner);
    }
    argvStrings.push_back(host);
    for (const auto& a : args) {
        argvStrings.push_back(a);
    }
    std::vector<char*> argv;
    // argv points into argvStrings, which must not change from here until the spawn.
    for (auto& s : argvStrings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    // The program started gets the signals as a program does: this one's
    // ignoring of the file-size signal is not handed on.
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // More strings than the host path and args means that runner words came first, and only then
    // is PATH searched. Two runner words and one argument make 4, above 1 + 1.
    int rc = (argvStrings.size() > args.size() + 1)
                 ? ::posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ)
                 : ::posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        return outcome;
    }
    int status = 0;
    // A signal handled here may interrupt the wait; the child still has to be collected.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return outcome;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        // posix_spawn reports a failed exec of the child as exit 127.
        outcome.started = ::access(host.c_str(), X_OK) == 0;
        outcome.exitCode = 127;
        return outcome;
    }
    outcome.started = true;
    // A child ended by signal 9 gives 137.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

}  // namespace pcad::platform
