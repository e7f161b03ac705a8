/*
 * Asks /proc for the running program's path and names a neighbouring file by swapping the
 * extension.
 */
#include "latka/wrappers/own_path.h"

#include <unistd.h>

#include "platform/files.h"
#include "platform/names.h"

namespace pcad::wrappers {

std::string ownExecutable() {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink cuts a long path without an error, so a full buffer counts as failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) {
        return {};
    }
    buf.resize(static_cast<std::size_t>(n));
    return platform::programPath(buf);
}

std::string binBeside(std::string_view wrapperPath) {
    return platform::replaceExtension(wrapperPath, ".BIN");
}

}  // namespace pcad::wrappers
