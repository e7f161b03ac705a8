// Files as the DOS programs used them, on a case-sensitive file system.
//
// An existing file is found without regard to case: each component of a path
// that does not exist as spelled is matched against its directory ignoring
// the case of Latin and Cyrillic letters. A new file is created as spelled
// (in a directory found the same way).
//
// Every name handed to these functions is in the programs' own form: CP866
// text, "\" or "/" as separators. On the way to the host, CP866 letters become
// UTF-8, the host's encoding of names.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

namespace pcad::platform {

// The host form of a name: "\" becomes "/", CP866 bytes from 80h become UTF-8.
class WorkFileLock;

std::string hostPath(std::string_view path);
// The programs' form of a host name (UTF-8 to CP866).
std::string programPath(std::string_view host);

// The path of an existing file or directory as it is spelled on disk, found
// case-insensitively; when nothing matches, the path as given (host form),
// with its directory resolved where it exists.
std::string resolvePath(std::string_view path);

enum class LookupStatus { Found, NotFound, Error };

struct FileInfo {
    LookupStatus status = LookupStatus::NotFound;
    std::string path;  // resolved host path
    bool isDirectory = false;
    bool isRegular = false;  // a plain file (not a pipe, a terminal, a device)
    std::uint64_t size = 0;
    mode_t mode = 0;      // permission bits
    timespec modified{};  // modification time
};

// The directory search: stat of the resolved name. ENOENT and ENOTDIR are
// "not found" (DOS errors 2, 3, 18); any other failure is an error.
FileInfo lookupFile(std::string_view path);

// Attributes: read-only is a file without write permission.
struct FileAttributes {
    mode_t mode = 0;
    timespec modified{};
};
bool readAttributes(std::string_view path, FileAttributes& out);
// Gives the owner write permission ("archive only").
bool makeWritable(std::string_view path);
// Puts back the mode and the modification time that were read.
bool restoreAttributes(std::string_view path, const FileAttributes& attrs);
bool restoreModifiedTime(std::string_view path, const timespec& modified);
bool isReadOnly(const FileAttributes& attrs);

// A plain file handle. Every call reports failure by its result; a short
// write is a failure (a full disk). The destructor closes.
class File {
  public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Opens an existing file (found case-insensitively) for reading.
    bool openRead(std::string_view path);
    // Opens an existing file for reading and writing (no truncation).
    bool openReadWrite(std::string_view path);
    // Creates (or truncates) a file as spelled, in a directory found
    // case-insensitively.
    bool create(std::string_view path, mode_t mode = 0666);
    // Opens the work file that `lock` holds (claimed as `path`) for reading
    // and writing; the lock stays with `lock`.
    bool openClaimed(const WorkFileLock& lock, std::string_view path);

    // Reads up to n bytes; returns the count (0 at the end), or -1 on error.
    long read(void* buf, std::size_t n);
    // Reads up to n bytes at a byte offset, without moving the position; safe
    // from several threads at once. Returns the count (short only at the
    // end of the file), or -1 on error.
    long readAt(void* buf, std::size_t n, std::uint64_t offset) const;
    // Reads exactly n bytes; false at a short read or error.
    bool readExact(void* buf, std::size_t n);
    bool write(const void* buf, std::size_t n);
    bool write(std::string_view s) { return write(s.data(), s.size()); }
    // Writes the pieces one after the other, as one write where the system
    // allows; false at an error or a short write.
    bool write(std::span<const std::span<const std::uint8_t>> pieces);
    bool seek(std::uint64_t offset);
    bool size(std::uint64_t& out) const;
    // Closes; with `sync` the data is flushed to disk first. False when
    // either failed (the data is not safe).
    bool close(bool sync = true);

    bool isOpen() const { return fd_ >= 0; }
    // An open regular file (not a pipe, a terminal or a device).
    bool isRegular() const;
    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    std::string path_;
};

// Whole-file helpers for small files (settings, fonts, tables).
bool readWholeFile(std::string_view path, std::string& out);
// Writes a file as spelled through a temporary file in the same directory and
// one rename over the target; on failure the target is untouched and the
// temporary is gone.
bool writeFileAtomically(std::string_view path, std::string_view data, mode_t mode = 0666);

// Writes all n bytes to an open descriptor (a file, a pipe, a terminal),
// again after an interrupted call; false at an error or when nothing more
// can be written.
bool writeAll(int fd, const void* data, std::size_t n);

bool removeFile(std::string_view path);
// Renames; the new name is created as spelled. Replaces an existing target.
bool renameFile(std::string_view from, std::string_view to);
// Swaps two existing files' names in one step; false where the file system
// cannot (then nothing has changed).
bool exchangeFiles(std::string_view a, std::string_view b);

// The file a name stands for once symbolic links are followed: the target
// of the last link of the chain (a relative target counts from the link's
// directory), or the name itself when it is no link. A dangling link, or a
// chain that goes round, gives the name itself. Programs' form in and out.
std::string followLinks(std::string_view path);

// True when this user may write the existing file (a read-only file is
// refused unless the process may write it anyway); true when it does not
// exist.
bool mayWrite(std::string_view path);

// Puts a finished replacement file in the place of `target`, never leaving a
// moment without the target. A symbolic link is followed: its target is
// replaced and the link stays. With a backup name, the target is first
// linked (or, if links are impossible, copied) to the backup. Then the
// replacement is renamed over the target with the target's permission bits,
// and its owner and group where the process may set them. A target with
// several hard links is instead rewritten in place, so that every name sees
// the new content; its backup is then a copy, and the replacement is removed
// once the copy is flushed. The caller has closed (flushed) the replacement,
// which lies in the directory of the file it replaces. On failure nothing of
// the target has changed; the replacement is left for the caller's clean-up.
bool replaceFile(std::string_view replacement, std::string_view target,
                 std::string_view backup = {});

// A lock on a work file of this run, held while the value lives (closing it
// lets the file go; the file itself stays).
class WorkFileLock {
  public:
    WorkFileLock() = default;
    ~WorkFileLock() { release(); }
    WorkFileLock(const WorkFileLock&) = delete;
    WorkFileLock& operator=(const WorkFileLock&) = delete;
    WorkFileLock(WorkFileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    WorkFileLock& operator=(WorkFileLock&& other) noexcept;

    bool held() const { return fd_ >= 0; }
    void release();
    // The locked file's descriptor (-1 when nothing is held).
    int fd() const { return fd_; }

  private:
    friend bool claimWorkFile(std::string& name, WorkFileLock& lock, mode_t mode);
    int fd_ = -1;
};

// The n-th other name of a work file: n = 0 is the name itself; otherwise
// the base name, cut to leave room, ends in the number within eight
// characters ("SLIMPATH.TMP": "SLIMPAT1.TMP", ..., "SLIMPA10.TMP").
std::string workFileVariant(std::string_view name, unsigned n);
// How many names (the name and its variants) a work file is tried under.
constexpr unsigned kWorkFileNames = 1000;

// Creates an empty work file of this run exclusively (O_CREAT | O_EXCL): as
// `name` when that is free, otherwise as its next free variant, and sets
// `name` to the one taken; `lock` then holds it. A file under one of those
// names that no live run holds (a run that was killed left it) is removed
// and its name taken. A new file gets `mode` (less the umask). False when no
// name could be created; `name` is then as it was.
bool claimWorkFile(std::string& name, WorkFileLock& lock, mode_t mode = 0666);

// The program's own directory (that of /proc/self/exe), with a trailing "/".
std::string programDirectory();
// An environment variable, "" when unset.
std::string environment(const char* name);

}  // namespace pcad::platform
