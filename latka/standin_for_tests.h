// Stand-ins of P-CAD 8.x executables for the tests: sparse files of the exact
// size of a version, "MZ" at the start, and for the files with a font the
// stock table at the font position between two runs of marker bytes (so that
// a write beside the table shows).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "latka/font_images.h"
#include "latka/output.h"
#include "latka/patching.h"
#include "latka/wrappers/images.h"

namespace pcad::latka::testing {

inline std::string str(std::string_view s) {
    return std::string(s);
}

// An output that keeps what is written.
inline Output captured(bool terminal = false) {
    Output o;
    o.capture = true;
    o.terminal = terminal;
    return o;
}

inline constexpr std::string_view kMarker = "\xA5\xA5\xA5\xA5\xA5\xA5\xA5\xA5";

inline bool hasFont(const PcadFile& f) {
    return f.treatment != Treatment::FileWrapper;
}

inline const PcadVersion& versionOf(const PcadFile& f, int version) {
    return f.versions[version - 1];
}

inline void putAt(std::string& bytes, std::uint64_t position, std::string_view what) {
    bytes.replace(static_cast<std::size_t>(position), what.size(), what);
}

// The bytes of the executable as shipped.
inline std::string shippedBytes(const PcadFile& f, int version) {
    const PcadVersion& v = versionOf(f, version);
    std::string bytes(static_cast<std::size_t>(v.size), '\0');
    putAt(bytes, 0, "MZ");
    if (hasFont(f)) {
        const std::string_view stock = fontImages().stock(f.font);
        putAt(bytes, v.fontPosition - kMarker.size(), kMarker);
        putAt(bytes, v.fontPosition, stock);
        putAt(bytes, v.fontPosition + stock.size(), kMarker);
    }
    return bytes;
}

// The bytes of the executable (or its .BIN) with the modified font.
inline std::string adaptedBytes(const PcadFile& f, int version) {
    std::string bytes = shippedBytes(f, version);
    putAt(bytes, versionOf(f, version).fontPosition, fontImages().modified(f.font));
    return bytes;
}

inline std::string wrapperBytes(const PcadFile& f, int version) {
    return std::string(wrappers::findWrapperImage(f.name, version)->bytes);
}

// Writes `bytes` as a sparse file: only the runs that are not zero are
// written.
inline void writeSparse(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        throw std::runtime_error("cannot make " + path);
    }
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == '\0') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < bytes.size() && bytes[j] != '\0') {
            ++j;
        }
        if (::pwrite(fd, bytes.data() + i, j - i, static_cast<off_t>(i)) !=
            static_cast<ssize_t>(j - i)) {
            throw std::runtime_error("cannot write " + path);
        }
        i = j;
    }
    ::close(fd);
    ::chmod(path.c_str(), mode);
}

inline void writeShipped(const std::string& dir, const PcadFile& f, int version,
                         mode_t mode = 0644) {
    writeSparse(dir + "/" + std::string(f.name), shippedBytes(f, version), mode);
}

struct Stat {
    bool exists = false;
    mode_t mode = 0;
    timespec modified{};
};

inline Stat statOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {true, st.st_mode & 07777, st.st_mtim};
}

inline void setModified(const std::string& path, time_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace pcad::latka::testing
