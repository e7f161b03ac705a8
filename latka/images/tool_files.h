// Whole-file reading and writing for the build tools of this folder. They
// take host paths as the build gives them; they are not programs of the suite.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace pcad::latka::tools {

inline bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

inline bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace pcad::latka::tools
