/*
 * Turns program paths (CP866, backslashes, any case) into names on the host and does the file work
 * on them. Path arguments of the file calls go through resolvePath first. File and WorkFileLock
 * each own one descriptor. Writing a whole file anew runs in a chain: followHost finds the file
 * behind links, claimWorkFile takes a temporary name under a lock, the data is written and synced
 * there, and replaceHost renames it over the target or, for a target with several hard links,
 * rewrites that in place.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/cp866.h"
#include "platform/names.h"

namespace pcad::platform {

std::string hostPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        unsigned char b = static_cast<unsigned char>(c);
        if (c == '\\') {
            out.push_back('/');
        } else if (b >= 0x80) {
            // One CP866 byte can become several: 8Fh turns into D0h 9Fh, so the size reserved
            // above is only a start.
            appendUtf8(out, kCp866ToUnicode[b]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string programPath(std::string_view host) {
    return utf8ToCp866(host);
}

namespace {

bool existsAsSpelled(const std::string& p) {
    // lstat, so that a link counts as present even when what it points to is gone.
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` ignoring case, or "".
std::string matchInDirectory(const std::string& dir, const std::string& name) {
    // An empty prefix is the current directory. A directory that cannot be opened gives no match,
    // like an empty one.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) {
        return {};
    }
    std::string found;
    while (dirent* e = ::readdir(d)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") {
            continue;
        }
        if (equalIgnoringCaseUtf8(entry, name)) {
            found = std::string(entry);
            // An exact spelling would have been found by lstat; the first
            // case-insensitive match wins, in directory order.
            break;
        }
    }
    ::closedir(d);
    return found;
}

}  // namespace

std::string resolvePath(std::string_view path) {
    std::string host = hostPath(path);
    if (host.empty() || existsAsSpelled(host)) {
        return host;
    }
    // Walk the components; keep the resolved prefix.
    std::string resolved;
    std::size_t i = 0;
    if (host[0] == '/') {
        resolved = "/";
        i = 1;
    }
    bool lost = false;  // a component did not exist: keep the rest as spelled
    while (i <= host.size()) {
        std::size_t j = host.find('/', i);
        if (j == std::string::npos) {
            j = host.size();
        }
        std::string comp = host.substr(i, j - i);
        if (!comp.empty()) {
            std::string dirForMatch = resolved;
            std::string candidate = resolved + comp;
            if (!lost && !existsAsSpelled(candidate) && comp != "." && comp != "..") {
                std::string m = matchInDirectory(dirForMatch, comp);
                if (!m.empty()) {
                    candidate = resolved + m;
                } else {
                    lost = true;
                }
            }
            resolved = candidate;
        }
        // Put back for empty components too, so doubled and trailing slashes survive.
        if (j < host.size()) {
            resolved.push_back('/');
        }
        i = j + 1;
    }
    return resolved;
}

FileInfo lookupFile(std::string_view path) {
    FileInfo info;
    info.path = resolvePath(path);
    struct stat st;
    // stat follows links: a link to nothing is NotFound, and info.path is filled in all the same.
    if (::stat(info.path.c_str(), &st) != 0) {
        info.status =
            (errno == ENOENT || errno == ENOTDIR) ? LookupStatus::NotFound : LookupStatus::Error;
        return info;
    }
    info.status = LookupStatus::Found;
    info.isDirectory = S_ISDIR(st.st_mode);
    info.isRegular = S_ISREG(st.st_mode);
    info.size = static_cast<std::uint64_t>(st.st_size);
    // Drops the file type and keeps the permission, setuid, setgid and sticky bits.
    info.mode = st.st_mode & 07777;
    info.modified = st.st_mtim;
    return info;
}

bool readAttributes(std::string_view path, FileAttributes& out) {
    struct stat st;
    if (::stat(resolvePath(path).c_str(), &st) != 0) {
        return false;
    }
    out.mode = st.st_mode & 07777;
    out.modified = st.st_mtim;
    return true;
}

bool isReadOnly(const FileAttributes& attrs) {
    // The owner's bit alone decides, whoever runs the program.
    return (attrs.mode & S_IWUSR) == 0;
}

bool makeWritable(std::string_view path) {
    FileAttributes a;
    if (!readAttributes(path, a)) {
        return false;
    }
    return ::chmod(resolvePath(path).c_str(), a.mode | S_IWUSR) == 0;
}

bool restoreModifiedTime(std::string_view path, const timespec& modified) {
    timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = modified;
    return ::utimensat(AT_FDCWD, resolvePath(path).c_str(), times, 0) == 0;
}

bool restoreAttributes(std::string_view path, const FileAttributes& attrs) {
    std::string p = resolvePath(path);
    bool ok = restoreModifiedTime(path, attrs.modified);
    // The call stands before ok, so the mode is set even if the time could not be.
    ok = (::chmod(p.c_str(), attrs.mode) == 0) && ok;
    return ok;
}

File::~File() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    // One owner per descriptor: otherwise both destructors would close it.
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

bool File::openRead(std::string_view path) {
    path_ = resolvePath(path);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0) {
        struct stat st;
        // Linux opens a directory for reading without complaint, so it is turned away here.
        if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    return fd_ >= 0;
}

bool File::openReadWrite(std::string_view path) {
    path_ = resolvePath(path);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    return fd_ >= 0;
}

bool File::create(std::string_view path, mode_t mode) {
    path_ = resolvePath(path);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    return fd_ >= 0;
}

bool File::openClaimed(const WorkFileLock& lock, std::string_view path) {
    path_ = resolvePath(path);
    // A duplicate shares the lock's open file and its position, and flock belongs to that open
    // file: the lock lasts until both descriptors are closed.
    fd_ = lock.held() ? ::fcntl(lock.fd(), F_DUPFD_CLOEXEC, 0) : -1;
    return fd_ >= 0;
}

bool File::isRegular() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
// Reads up to n bytes, again after interruptions and short reads, until
// the end of the file; offset < 0 reads at the file's position.
long readFully(int fd, void* buf, std::size_t n, std::int64_t offset) {
    if (fd < 0) {
        return -1;
    }
    std::size_t done = 0;
    char* p = static_cast<char*>(buf);
    // Only the end of the file gives a count below n; an error after some bytes still returns -1.
    while (done < n) {
        const ssize_t r = offset < 0
                              ? ::read(fd, p + done, n - done)
                              : ::pread(fd, p + done, n - done,
                                        static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (r == 0) {
            break;
        }
        done += static_cast<std::size_t>(r);
    }
    return static_cast<long>(done);
}
}  // namespace

long File::readAt(void* buf, std::size_t n, std::uint64_t offset) const {
    return readFully(fd_, buf, n, static_cast<std::int64_t>(offset));
}

long File::read(void* buf, std::size_t n) {
    return readFully(fd_, buf, n, -1);
}

bool File::readExact(void* buf, std::size_t n) {
    return read(buf, n) == static_cast<long>(n);
}

bool File::write(const void* buf, std::size_t n) {
    const std::span<const std::uint8_t> one(static_cast<const std::uint8_t*>(buf), n);
    return write(std::span(&one, 1));
}

bool File::write(std::span<const std::span<const std::uint8_t>> pieces) {
    if (fd_ < 0) {
        return false;
    }
    // Large writes cost the system far less per byte than many small ones.
    constexpr std::size_t kMost = 64;
    iovec v[kMost];
    std::size_t first = 0, skip = 0;  // the piece to go on from, and its bytes done
    // Goes on after a short write. For pieces of 10, 20 and 5 bytes with 15 taken, the first is
    // done and 5 are left over, so first becomes 1 and skip 5, and the next call starts at the
    // sixth byte of the second piece.
    while (first < pieces.size()) {
        std::size_t count = 0;
        for (std::size_t i = first; i < pieces.size() && count < kMost; ++i, ++count) {
            const std::size_t from = i == first ? skip : 0;
            v[count].iov_base = const_cast<std::uint8_t*>(pieces[i].data() + from);
            v[count].iov_len = pieces[i].size() - from;
        }
        const ssize_t w = ::writev(fd_, v, static_cast<int>(count));
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        std::size_t left = static_cast<std::size_t>(w);
        // No progress though bytes remain: fail rather than loop. Empty pieces pass and are
        // stepped over below.
        if (left == 0 && pieces[first].size() > skip) {
            return false;
        }
        while (first < pieces.size() && left >= pieces[first].size() - skip) {
            left -= pieces[first].size() - skip;
            skip = 0;
            ++first;
        }
        skip += left;
    }
    return true;
}

bool File::seek(std::uint64_t offset) {
    return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool File::size(std::uint64_t& out) const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        return false;
    }
    out = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool File::close(bool sync) {
    if (fd_ < 0) {
        return true;
    }
    // EINVAL and EROFS come from files that cannot be synced, such as a pipe, and do not count as
    // failure. The descriptor is closed either way.
    bool ok = !sync || ::fsync(fd_) == 0 || errno == EINVAL || errno == EROFS;
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    return ok;
}

bool readWholeFile(std::string_view path, std::string& out) {
    File f;
    if (!f.openRead(path)) {
        return false;
    }
    // Cleared only once the file is open; a read that fails later leaves the part read so far.
    out.clear();
    char buf[65536];
    for (;;) {
        long n = f.read(buf, sizeof buf);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

bool writeAll(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    return true;
}

namespace {
bool replaceHost(const std::string& repl, const std::string& targ, const std::string& back);
std::string followHost(const std::string& host);
}  // namespace

bool writeFileAtomically(std::string_view path, std::string_view data, mode_t mode) {
    // Through links first, so that a link stays a link and the temporary file lies beside the real
    // one, where rename does not cross file systems.
    const std::string target = followHost(resolvePath(path));
    // The temporary file is this run's own: another run's, or a link planted
    // under its name, is passed by for the next free variant.
    std::string temp = programPath(target + ".~new");
    WorkFileLock lock;
    if (!claimWorkFile(temp, lock, mode)) {
        return false;
    }
    // After the claim, which may have changed temp to a numbered variant.
    const std::string host = resolvePath(temp);
    bool ok = writeAll(lock.fd(), data.data(), data.size());
    // Synced before it takes the target's name, so that the name does not reach the disk ahead of
    // the bytes.
    ok = ok && ::fsync(lock.fd()) == 0;
    ok = ok && replaceHost(host, target, {});
    if (!ok) {
        ::unlink(host.c_str());
    }
    return ok;
}

bool removeFile(std::string_view path) {
    return ::unlink(resolvePath(path).c_str()) == 0;
}

bool renameFile(std::string_view from, std::string_view to) {
    return ::rename(resolvePath(from).c_str(), resolvePath(to).c_str()) == 0;
}

bool exchangeFiles(std::string_view a, std::string_view b) {
    // Both names must exist, and neither is missing at any moment in between.
    return ::renameat2(AT_FDCWD, resolvePath(a).c_str(), AT_FDCWD, resolvePath(b).c_str(),
                       RENAME_EXCHANGE) == 0;
}

namespace {

bool copyFileContents(const std::string& from, const std::string& to, mode_t mode) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        if (!writeAll(out, buf.data(), static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    ok = ok && ::fsync(out) == 0;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    if (!ok) {
        ::unlink(to.c_str());
    }
    return ok;
}

}  // namespace

namespace {

// Writes the replacement's bytes over the target's own, so that every hard
// link sees them. Room for the new length is taken first, so that a full
// disk or a file-size limit fails before a byte of the target has changed.
bool rewriteInPlace(const std::string& repl, const std::string& targ, const struct stat& st) {
    int in = ::open(repl.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    struct stat rs;
    if (::fstat(in, &rs) != 0) {
        ::close(in);
        return false;
    }
    const off_t size = rs.st_size;
    rlimit limit{};
    // Growing past this limit would raise SIGXFSZ, whose default action ends the process, so the
    // size is checked beforehand.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > limit.rlim_cur) {
        ::close(in);
        return false;
    }
    int out = ::open(targ.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0 && errno == EACCES && (st.st_mode & S_IWUSR) == 0 &&
        ::chmod(targ.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0) {
        // A read-only file the owner gave to be written: writable only for
        // the copy, read-only again at once.
        out = ::open(targ.c_str(), O_WRONLY | O_CLOEXEC);
        ::chmod(targ.c_str(), st.st_mode & 07777);
    }
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    // Reserves blocks without changing the length. The three errors are taken to mean that the
    // file system cannot do this, and the copy goes on without.
    if (size > st.st_size && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
        ok = false;
    }
    std::vector<char> buf(1 << 16);
    for (off_t at = 0; ok && at < size;) {
        const long n = readFully(in, buf.data(), buf.size(), at);
        // 0 before size is reached means the replacement got shorter.
        if (n <= 0) {
            ok = false;
            break;
        }
        for (long done = 0; ok && done < n;) {
            const ssize_t w =
                ::pwrite(out, buf.data() + done, static_cast<std::size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            ok = w > 0;
            done += ok ? w : 0;
        }
        at += n;
    }
    // Cuts off the old tail: 6 new bytes over 10 old ones would otherwise keep the last 4.
    ok = ok && ::ftruncate(out, size) == 0;
    ok = ok && ::fsync(out) == 0;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    // The replacement goes only when its bytes are synced in the target.
    return ok && ::unlink(repl.c_str()) == 0;
}

std::string followHost(const std::string& host) {
    std::string at = host;
    // A dangling, unreadable or circular chain gives back the name it began with. The bound is
    // what ends a circle.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0) {
            return host;  // dangling
        }
        if (!S_ISLNK(st.st_mode)) {
            return at;
        }
        // Some links, as under /proc, report size 0. The spare byte shows a cut: a result that
        // fills the buffer may be incomplete and is refused.
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) {
            return host;
        }
        std::string to(buf.data(), static_cast<std::size_t>(n));
        // A relative target counts from the link's own directory: c.gbr read from /a/b.gbr is
        // /a/c.gbr.
        if (to[0] != '/') {
            const std::size_t slash = at.rfind('/');
            to = slash == std::string::npos ? to : at.substr(0, slash + 1) + to;
        }
        at = to;
    }
    return host;  // a chain that goes round
}

bool replaceHost(const std::string& repl, const std::string& targ, const std::string& back) {
    struct stat st;
    const bool targetExists = ::stat(targ.c_str(), &st) == 0;
    // A rename would give this name a new inode and leave the other hard links on the old bytes.
    const bool inPlace = targetExists && S_ISREG(st.st_mode) && st.st_nlink > 1;
    // Linking is enough for a backup when a rename follows: the old inode lives on under the
    // backup's name. The old backup goes first because link refuses an existing name, and a failed
    // backup stops before the target is touched.
    if (!back.empty() && targetExists) {
        ::unlink(back.c_str());
        // A backup linked to a file rewritten in place would change with it.
        if ((inPlace || ::link(targ.c_str(), back.c_str()) != 0) &&
            !copyFileContents(targ, back, st.st_mode & 07777)) {
            return false;
        }
    }
    if (inPlace) {
        return rewriteInPlace(repl, targ, st);
    }
    // The new file takes over owner and mode. chmod comes after chown, since chown may clear the
    // setuid and setgid bits.
    if (targetExists) {
        struct stat rs;
        if (::stat(repl.c_str(), &rs) == 0 && (rs.st_uid != st.st_uid || rs.st_gid != st.st_gid)) {
            // Only where the process may: a user gives a file to nobody else.
            if (::chown(repl.c_str(), st.st_uid, st.st_gid) != 0) {
                [[maybe_unused]] const int ignored =
                    ::chown(repl.c_str(), static_cast<uid_t>(-1), st.st_gid);
            }
        }
        ::chmod(repl.c_str(), st.st_mode & 07777);
    }
    return ::rename(repl.c_str(), targ.c_str()) == 0;
}

}  // namespace

std::string followLinks(std::string_view path) {
    const std::string host = resolvePath(path);
    const std::string target = followHost(host);
    // Without a link the caller gets its own spelling back, not the resolved one.
    return target == host ? std::string(path) : programPath(target);
}

bool mayWrite(std::string_view path) {
    const std::string host = resolvePath(path);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) {
        // Nothing is there to be protected; whether the directory lets a file be made is not
        // asked.
        return true;
    }
    // Asks with the effective ids, the ones a later open is judged by.
    return ::faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) == 0;
}

bool replaceFile(std::string_view replacement, std::string_view target, std::string_view backup) {
    return replaceHost(resolvePath(replacement), followHost(resolvePath(target)),
                       backup.empty() ? std::string() : resolvePath(backup));
}

WorkFileLock& WorkFileLock::operator=(WorkFileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void WorkFileLock::release() {
    // Closing drops the flock unless a duplicate from openClaimed is still open. The file itself
    // stays.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::string workFileVariant(std::string_view name, unsigned n) {
    if (n == 0) {
        return std::string(name);
    }
    const std::string_view dir = directoryPart(name);
    const std::string_view last = lastComponent(name);
    const std::size_t dot = last.rfind('.');
    const std::string_view base = last.substr(0, dot);
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : last.substr(dot);
    const std::string number = std::to_string(n);
    // Name and number share 8 characters: LONGNAME.TMP with 12 gives LONGNA12.TMP, and
    // BOARD.GBR.~new with 1 gives BOARD.G1.~new, as only the last dot starts the extension.
    const std::size_t keep = number.size() < 8 ? std::min(base.size(), 8 - number.size()) : 0;
    return std::string(dir) + std::string(base.substr(0, keep)) + number + std::string(ext);
}

namespace {

// What one try tells claimWorkFile: Again repeats the same name, Busy moves to the next variant,
// and Failed ends the whole search.
enum class Claim { Taken, Busy, Again, Failed };

bool sameFile(int fd, const std::string& host) {
    // Device and inode together identify a file; lstat keeps a link to it from counting.
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::lstat(host.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// One try at one name. A new file counts as this run's only once it is
// locked and still under its name: a run that took it for a leftover in
// between has removed it.
Claim claimOnce(const std::string& host, mode_t mode, int& fdOut) {
    int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
        // Another run may lock the new file between the create and this line, taking it for a
        // leftover.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            return Claim::Again;
        }
        // A file system without locks: the exclusive create alone decides.
        if (!sameFile(fd, host)) {
            ::close(fd);
            return Claim::Again;
        }
        fdOut = fd;
        return Claim::Taken;
    }
    if (errno != EEXIST) {
        return Claim::Failed;
    }
    // Someone's file, or a leftover that no live run holds.
    fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW refuses a link. ENOENT
    // means the name has just come free.
    if (fd < 0) {
        return errno == ENOENT ? Claim::Again : Claim::Busy;
    }
    struct stat st;
    // The kernel drops a flock when its holder ends, so getting it shows that no live run holds
    // the file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return Claim::Busy;
    }
    // The name may have passed to a new file since the open; unlinking then would take another
    // run's.
    if (!sameFile(fd, host)) {
        ::close(fd);
        return Claim::Again;
    }
    // Removed while still locked; Again then has it created afresh with O_EXCL.
    const bool removed = ::unlink(host.c_str()) == 0;
    ::close(fd);
    return removed ? Claim::Again : Claim::Busy;
}

}  // namespace

bool claimWorkFile(std::string& name, WorkFileLock& lock, mode_t mode) {
    if (lock.held()) {
        return true;
    }
    for (unsigned n = 0; n < kWorkFileNames; ++n) {
        const std::string candidate = workFileVariant(name, n);
        const std::string host = resolvePath(candidate);
        // Runs that keep removing each other's files are cut off after 100 tries and go on to the
        // next variant.
        for (int tries = 0; tries < 100; ++tries) {
            int fd = -1;
            const Claim c = claimOnce(host, mode, fd);
            if (c == Claim::Taken) {
                lock.fd_ = fd;
                // From here the caller's name is the variant really taken.
                name = candidate;
                return true;
            }
            if (c == Claim::Failed) {
                return false;
            }
            if (c == Claim::Busy) {
                break;
            }
        }
    }
    return false;
}

std::string programDirectory() {
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) {
        return "./";
    }
    std::string exe(buf.data(), static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    return programPath(slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1));
}

std::string environment(const char* name) {
    // An unset variable and an empty one look the same to the caller.
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace pcad::platform
