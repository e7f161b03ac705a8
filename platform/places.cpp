/*
 * Finds the suite's settings folder and the temporary directory from environment variables, and
 * creates the former when asked. makeConfigHome works on the path configHome returns and relies on
 * its closing slash.
 */
#include "platform/places.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/files.h"

namespace pcad::platform {

std::string configHome() {
    std::string base = environment("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/') {
        const std::string home = environment("HOME");
        if (home.empty()) {
            return {};
        }
        base = home + "/.config";
    }
    // A base of "/cfg//" becomes "/cfg", which gives "/cfg/pcad-suite/".
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return base + "/pcad-suite/";
}

bool makeConfigHome() {
    const std::string dir = configHome();
    if (dir.empty()) {
        return false;
    }
    // Each folder on the way that is missing is made private to the user.
    for (std::size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1)) {
        // For /home/u/.config/pcad-suite/ this is /home first; the closing slash brings in the
        // last folder too.
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    // EEXIST above also lets a plain file through, so the result is decided here.
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string temporaryDirectory() {
    for (const char* name : {"TMP", "TEMP", "TMPDIR"}) {
        std::string dir = environment(name);
        if (!dir.empty()) {
            return dir;
        }
    }
    return {};
}

}  // namespace pcad::platform
