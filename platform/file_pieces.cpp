/*
 * Copies, reads and writes file data in pieces of at most kPieceSize, looking at the break flag
 * before each. copyInPieces splits by kind: a regular file goes region by region through
 * copyRegion, which tries copy_file_range and falls back to readPiece and writePiece, while a pipe
 * or device goes through streamPieces, as readInPieces does too. A stop or failure leaves in place
 * what was already written; nothing here removes a part-written result.
 */
#include "platform/file_pieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/signals.h"

namespace pcad::platform {

namespace {

// One read of at most n bytes at `offset` (< 0: at the position): the count,
// 0 at the end, -1 at an error, -2 when Ctrl-C came first.
long readPiece(int fd, char* buf, std::size_t n, std::int64_t offset) {
    for (;;) {
        // Inside the loop, so that a read broken off by a signal comes back here and ends with -2
        // instead of blocking again.
        if (breakRequested()) {
            return -2;
        }
        const ssize_t r = offset < 0 ? ::read(fd, buf, n) : ::pread(fd, buf, n, offset);
        if (r >= 0) {
            return static_cast<long>(r);
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

bool writePiece(int fd, const char* buf, std::size_t n, std::uint64_t offset) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, buf, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes makes no progress; trying again could go on for ever.
        if (w <= 0) {
            return false;
        }
        buf += w;
        n -= static_cast<std::size_t>(w);
        offset += static_cast<std::uint64_t>(w);
    }
    return true;
}

// Copies bytes [at, end) of one data region, piece by piece.
PieceResult copyRegion(int in, int out, std::uint64_t at, std::uint64_t end, std::vector<char>& buf,
                       bool& kernelCopy) {
    while (at < end) {
        if (breakRequested()) {
            return PieceResult::Interrupted;
        }
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - at, kPieceSize));
        if (kernelCopy) {
            // With explicit offsets the call leaves both file positions alone, and source and copy
            // use the same offset, which keeps the layout.
            loff_t src = static_cast<loff_t>(at);
            loff_t dst = static_cast<loff_t>(at);
            const ssize_t c = ::copy_file_range(in, &src, out, &dst, n, 0);
            if (c > 0) {
                at += static_cast<std::uint64_t>(c);
                continue;
            }
            if (c == 0) {
                return PieceResult::ReadFailed;  // the file got shorter under us
            }
            if (errno == EINTR) {
                continue;
            }
            // The errors listed here are taken to mean that the kernel cannot copy between these
            // two files; others go to the caller, with a full disk, quota or size limit counted as
            // a write failure.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
                errno != EBADF) {
                return errno == ENOSPC || errno == EFBIG || errno == EDQUOT
                           ? PieceResult::WriteFailed
                           : PieceResult::ReadFailed;
            }
            kernelCopy = false;  // not between these files: read and write
        }
        if (buf.empty()) {
            buf.resize(kPieceSize);
        }
        const long r = readPiece(in, buf.data(), n, static_cast<std::int64_t>(at));
        if (r == -2) {
            return PieceResult::Interrupted;
        }
        // 0 here is an end before the size measured at the start, so the file has shrunk.
        if (r <= 0) {
            return PieceResult::ReadFailed;
        }
        if (!writePiece(out, buf.data(), static_cast<std::size_t>(r), at)) {
            return PieceResult::WriteFailed;
        }
        at += static_cast<std::uint64_t>(r);
    }
    return PieceResult::Done;
}

// Reads a file that need not be a plain one (a pipe, a device) from where
// it stands to its end, a piece at a time, each handed to `take`; a false
// from `take` is a failed write.
template <typename Take>
PieceResult streamPieces(int fd, std::vector<char>& buf, Take&& take) {
    for (;;) {
        const long r = readPiece(fd, buf.data(), buf.size(), -1);
        if (r == -2) {
            return PieceResult::Interrupted;
        }
        if (r < 0) {
            return PieceResult::ReadFailed;
        }
        if (r == 0) {
            return PieceResult::Done;
        }
        if (!take(buf.data(), static_cast<std::size_t>(r))) {
            return PieceResult::WriteFailed;
        }
    }
}

}  // namespace

PieceResult readInPieces(File& from, std::string& out) {
    std::vector<char> buf(kPieceSize);
    return streamPieces(from.fd(), buf, [&](const char* piece, std::size_t n) {
        // Pieces read before a stop or failure stay in out.
        out.append(piece, n);
        return true;
    });
}

PieceResult copyInPieces(File& from, File& to) {
    const int in = from.fd();
    const int out = to.fd();
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0) {
        return PieceResult::ReadFailed;
    }
    std::vector<char> buf;
    if (!S_ISREG(st.st_mode)) {
        buf.resize(kPieceSize);
        std::uint64_t at = 0;
        return streamPieces(in, buf, [&](const char* piece, std::size_t n) {
            const bool written = writePiece(out, piece, n, at);
            at += n;
            return written;
        });
    }
    // Taken once: bytes appended during the copy are left out.
    const auto size = static_cast<std::uint64_t>(st.st_size);
    bool kernelCopy = true;
    std::uint64_t at = 0;
    while (at < size) {
        // The next region that holds data; where the system cannot tell,
        // all of the rest.
        std::uint64_t begin = at;
        std::uint64_t end = size;
        // For data at 0 to 65536 and at 983040 to 1048576, the first turn copies the first region
        // and the second skips to 983040; the gap is never written and so stays a hole in the
        // copy.
        const off_t data = ::lseek(in, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            break;  // only a hole is left
        }
        if (data >= 0) {
            begin = static_cast<std::uint64_t>(data);
            const off_t hole = ::lseek(in, data, SEEK_HOLE);
            end = hole >= 0 ? std::min(size, static_cast<std::uint64_t>(hole)) : size;
        }
        const PieceResult r = copyRegion(in, out, begin, end, buf, kernelCopy);
        if (r != PieceResult::Done) {
            return r;
        }
        at = end;
    }
    // An empty file or one that is all hole gets here without a look at the flag.
    if (breakRequested()) {
        return PieceResult::Interrupted;
    }
    // Gives a hole at the end its length, which no write has reached.
    return ::ftruncate(out, static_cast<off_t>(size)) == 0 ? PieceResult::Done
                                                           : PieceResult::WriteFailed;
}

PieceResult writeInPieces(File& to, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (breakRequested()) {
            return PieceResult::Interrupted;
        }
        // 150000 bytes go as 65536, 65536 and 18928.
        const std::size_t n = std::min(bytes.size() - done, kPieceSize);
        if (!writePiece(to.fd(), reinterpret_cast<const char*>(bytes.data() + done), n,
                        offset + done)) {
            return PieceResult::WriteFailed;
        }
        done += n;
    }
    return PieceResult::Done;
}

}  // namespace pcad::platform
