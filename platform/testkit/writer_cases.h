// One table of cases for every program that rewrites a file: how it treats
// a read-only file, a symbolic link, hard links, the file's owner, a
// file-size limit, a link planted under its work file's name and two runs at
// once. Each case runs the program end to end in a fresh
// directory and checks the bytes, the kind of link, the mode and what is
// left in the directories.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/testkit/testkit.h"

namespace pcad::testkit {

struct RewriteRun {
    std::string program;                        // built program's name
    std::vector<std::string> args;              // name the rewritten file as `target`
    std::string target;                         // the file rewritten, in the run's directory
    std::string original;                       // its bytes before the run
    std::map<std::string, std::string> inputs;  // further files of the run
    std::string backup;           // the backup the arguments ask for, beside the file ("" none)
    bool refusesReadOnly = true;  // else a read-only file is rewritten and read-only again
    std::string readOnlyError;    // on standard error when refused
    long sizeLimit = 0;           // a file-size limit that the new file passes
    std::string sizeLimitError;   // on standard error then
    std::string workFile;         // the run's work file beside the target ("" none)
    std::string notPlainError;    // on standard error for a pipe or device ("" not checked)
};

namespace detail {

inline struct stat statOf(const std::string& path, bool follow = true) {
    struct stat st {};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        st.st_mode = 0;
    }
    return st;
}

inline RunResult runIn(const RewriteRun& w, const ScratchDir& dir, RunOptions o = {}) {
    o.args = w.args;
    return run(programPath(w.program), o, dir);
}

inline void putInputs(const RewriteRun& w, const ScratchDir& dir) {
    for (const auto& [name, bytes] : w.inputs) {
        dir.write(name, bytes);
    }
}

inline std::vector<std::string> withNames(std::vector<std::string> names,
                                          const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace detail

// Bytes are compared whole (a failure does not print them: they may be
// large).
inline void checkRewrites(const RewriteRun& w) {
    using detail::statOf;
    std::vector<std::string> inputNames;
    for (const auto& [name, bytes] : w.inputs) {
        inputNames.push_back(name);
    }
    // What a plain run makes of the file.
    std::string want;
    {
        ScratchDir dir;
        detail::putInputs(w, dir);
        dir.write(w.target, w.original);
        const RunResult r = detail::runIn(w, dir);
        ASSERT_EQ(r.exitCode, 0) << w.program << ": " << r.err;
        want = dir.read(w.target);
        ASSERT_NE(want, w.original) << w.program << ": the run changes nothing";
    }
    const std::string what = w.program + " " + w.target + ": ";

    {  // read-only
        ScratchDir dir;
        ::chmod(dir.path().c_str(), 0777);
        detail::putInputs(w, dir);
        dir.write(w.target, w.original);
        ::chmod(dir.file(w.target).c_str(), 0444);
        RunOptions o;
        o.asOtherUser = w.refusesReadOnly;  // root may write any file
        const RunResult r = detail::runIn(w, dir, o);
        if (w.refusesReadOnly) {
            EXPECT_EQ(r.exitCode, 1) << what << "read-only";
            EXPECT_NE(r.err.find(w.readOnlyError), std::string::npos) << what << r.err;
            EXPECT_TRUE(dir.read(w.target) == w.original) << what << "read-only";
        } else {
            EXPECT_EQ(r.exitCode, 0) << what << r.err;
            EXPECT_TRUE(dir.read(w.target) == want) << what << "read-only";
        }
        EXPECT_EQ(statOf(dir.file(w.target)).st_mode & 07777, 0444u) << what << "read-only";
        EXPECT_EQ(dir.list(), detail::withNames(inputNames, {w.target})) << what << "read-only";
    }
    {  // a symbolic link: its target is rewritten, the backup lies beside it
        ScratchDir dir;
        detail::putInputs(w, dir);
        dir.write("real/" + w.target, w.original);
        ASSERT_EQ(::symlink(("real/" + w.target).c_str(), dir.file(w.target).c_str()), 0);
        const RunResult r = detail::runIn(w, dir);
        EXPECT_EQ(r.exitCode, 0) << what << r.err;
        EXPECT_TRUE(S_ISLNK(statOf(dir.file(w.target), false).st_mode)) << what << "no link";
        char to[256] = {};
        EXPECT_GT(::readlink(dir.file(w.target).c_str(), to, sizeof to - 1), 0);
        EXPECT_EQ(std::string(to), "real/" + w.target) << what;
        EXPECT_TRUE(dir.read("real/" + w.target) == want) << what << "link";
        std::vector<std::string> real{w.target};
        if (!w.backup.empty()) {
            real.push_back(w.backup);
            EXPECT_TRUE(dir.read("real/" + w.backup) == w.original) << what << "backup";
        }
        EXPECT_EQ(dir.list("real"), detail::withNames(real, {})) << what << "link";
        EXPECT_EQ(dir.list(), detail::withNames(inputNames, {w.target, "real"})) << what << "link";
    }
    {  // hard links: every name sees the new bytes
        ScratchDir dir;
        detail::putInputs(w, dir);
        dir.write(w.target, w.original);
        ASSERT_EQ(::link(dir.file(w.target).c_str(), dir.file("OTHER.LNK").c_str()), 0);
        const RunResult r = detail::runIn(w, dir);
        EXPECT_EQ(r.exitCode, 0) << what << r.err;
        const struct stat a = statOf(dir.file(w.target)), b = statOf(dir.file("OTHER.LNK"));
        EXPECT_EQ(a.st_ino, b.st_ino) << what << "the link is lost";
        EXPECT_EQ(a.st_nlink, 2u) << what;
        EXPECT_TRUE(dir.read("OTHER.LNK") == want) << what << "hard link";
        std::vector<std::string> names{w.target, "OTHER.LNK"};
        if (!w.backup.empty()) {
            names.push_back(w.backup);
            EXPECT_TRUE(dir.read(w.backup) == w.original) << what << "backup of a hard link";
            EXPECT_NE(statOf(dir.file(w.backup)).st_ino, a.st_ino) << what;
        }
        EXPECT_EQ(dir.list(), detail::withNames(inputNames, names)) << what << "hard link";
    }
    if (::geteuid() == 0) {  // the owner, group and mode stay
        ScratchDir dir;
        detail::putInputs(w, dir);
        dir.write(w.target, w.original);
        ASSERT_EQ(::chown(dir.file(w.target).c_str(), 4321, 4322), 0);
        ::chmod(dir.file(w.target).c_str(), 0640);
        const RunResult r = detail::runIn(w, dir);
        EXPECT_EQ(r.exitCode, 0) << what << r.err;
        const struct stat st = statOf(dir.file(w.target));
        EXPECT_EQ(st.st_uid, 4321u) << what << "owner";
        EXPECT_EQ(st.st_gid, 4322u) << what << "group";
        EXPECT_EQ(st.st_mode & 07777, 0640u) << what << "mode";
        EXPECT_TRUE(dir.read(w.target) == want) << what << "owner";
    }
    if (!w.workFile.empty()) {  // a link planted under the work file's name is passed by
        ScratchDir dir;
        detail::putInputs(w, dir);
        dir.write(w.target, w.original);
        dir.write("PLANTED", "planted");
        ASSERT_EQ(::symlink("PLANTED", dir.file(w.workFile).c_str()), 0);
        const RunResult r = detail::runIn(w, dir);
        EXPECT_EQ(r.exitCode, 0) << what << r.err;
        EXPECT_TRUE(dir.read(w.target) == want) << what << "planted link";
        EXPECT_EQ(dir.read("PLANTED"), "planted") << what << "written through the link";
        EXPECT_TRUE(S_ISLNK(statOf(dir.file(w.workFile), false).st_mode)) << what;
        std::vector<std::string> names{w.target, w.workFile, "PLANTED"};
        if (!w.backup.empty()) {
            names.push_back(w.backup);
        }
        EXPECT_EQ(dir.list(), detail::withNames(inputNames, names)) << what << "planted link";
    }
    if (!w.workFile.empty()) {  // two runs at once on the same file each end well
        // The second of them may read what the first has made.
        std::string again;
        {
            ScratchDir dir;
            detail::putInputs(w, dir);
            dir.write(w.target, want);
            const RunResult r = detail::runIn(w, dir);
            ASSERT_EQ(r.exitCode, 0) << what << r.err;
            again = dir.read(w.target);
        }
        std::vector<std::string> names{w.target};
        if (!w.backup.empty()) {
            names.push_back(w.backup);
        }
        for (int round = 0; round < 3; ++round) {
            ScratchDir dir;
            detail::putInputs(w, dir);
            dir.write(w.target, w.original);
            RunResult first, second;
            std::thread other([&] { second = detail::runIn(w, dir); });
            first = detail::runIn(w, dir);
            other.join();
            EXPECT_EQ(first.exitCode, 0) << what << "at once: " << first.err;
            EXPECT_EQ(second.exitCode, 0) << what << "at once: " << second.err;
            const std::string got = dir.read(w.target);
            EXPECT_TRUE(got == want || got == again) << what << "at once, round " << round;
            EXPECT_EQ(dir.list(), detail::withNames(inputNames, names)) << what << "at once";
        }
    }
    if (!w.notPlainError.empty()) {  // a pipe or a device is refused and stays
        for (const bool device : {false, true}) {
            ScratchDir dir;
            detail::putInputs(w, dir);
            const std::string target = dir.file(w.target);
            const int made = device ? ::mknod(target.c_str(), S_IFCHR | 0666, ::makedev(1, 3))
                                    : ::mkfifo(target.c_str(), 0666);
            if (made != 0) {
                continue;  // devices only for root
            }
            RunOptions o;
            o.timeoutSeconds = 20;  // a run that opened the pipe would wait for a writer
            const RunResult r = detail::runIn(w, dir, o);
            const char* kind = device ? "device" : "pipe";
            EXPECT_EQ(r.exitCode, 1) << what << kind;
            EXPECT_NE(r.err.find(w.notPlainError), std::string::npos) << what << r.err;
            const struct stat st = statOf(target, false);
            EXPECT_TRUE(device ? S_ISCHR(st.st_mode) : S_ISFIFO(st.st_mode)) << what << kind;
            EXPECT_EQ(dir.list(), detail::withNames(inputNames, {w.target})) << what << kind;
        }
    }
    {  // a file-size limit with its signal at the default: a write error
        ScratchDir dir;
        detail::putInputs(w, dir);
        dir.write(w.target, w.original);
        RunOptions o;
        o.fileSizeLimit = w.sizeLimit;
        o.fileSizeSignal = true;
        const RunResult r = detail::runIn(w, dir, o);
        EXPECT_EQ(r.exitCode, 1) << what << "size limit";
        EXPECT_NE(r.err.find(w.sizeLimitError), std::string::npos) << what << r.err;
        EXPECT_TRUE(dir.read(w.target) == w.original) << what << "size limit";
        EXPECT_EQ(dir.list(), detail::withNames(inputNames, {w.target})) << what << "size limit";
    }
}

}  // namespace pcad::testkit
