// A directory of the fuzz process for the files a target hands to the code
// under test; removed when the process ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace retrace_fuzz {

inline const char* scratchDir() {
    // Plain storage: it must outlive the exit handler that removes it.
    static char dir[] = "/tmp/retrace-fuzz.XXXXXX";
    static const bool made = [] {
        if (::mkdtemp(dir) == nullptr) {
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        return true;
    }();
    (void)made;
    return dir;
}

inline std::string writeScratch(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = std::string(scratchDir()) + "/" + name;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0) {
            std::fwrite(data, 1, size, f);
        }
        std::fclose(f);
    }
    return path;
}

}  // namespace retrace_fuzz
