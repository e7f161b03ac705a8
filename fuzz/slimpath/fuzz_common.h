// A scratch directory of the fuzz process for the files the readers open.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace slimpath_fuzz {

inline const std::string& scratch() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/slimpath-fuzz.XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        std::string s = d != nullptr ? d : ".";
        // Shape files are looked for in the current directory.
        if (::chdir(s.c_str()) != 0) {
            std::abort();
        }
        return s;
    }();
    return dir;
}

inline std::string writeInput(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace slimpath_fuzz
