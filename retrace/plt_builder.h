// Synthetic plot files for the tests: headers of both versions and every
// kind of element, byte by byte as the formats lay them out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace pcad::retrace::test {

inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) {
        s.push_back(static_cast<char>(b));
    }
    return s;
}

inline std::string be16(int v) {
    return bytes({(v >> 8) & 0xFF, v & 0xFF});
}
inline std::string be32(std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    return bytes({static_cast<int>(u >> 24), static_cast<int>((u >> 16) & 0xFF),
                  static_cast<int>((u >> 8) & 0xFF), static_cast<int>(u & 0xFF)});
}
inline std::string le16(int v) {
    return bytes({v & 0xFF, (v >> 8) & 0xFF});
}

// Version 4.5 header (20 bytes) and a table of entries whose byte 6 is the
// given colour.
inline std::string header45(bool metric, const std::vector<int>& colours, int unitByte = -1) {
    std::string h = bytes({0x4E, 0x80, 0x04, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    h.push_back(static_cast<char>(unitByte >= 0 ? unitByte : (metric ? 7 : 0)));
    h += bytes({0x11, 0x12, 0x13});
    h.push_back(static_cast<char>(colours.size()));
    h += bytes({0x21, 0x22, 0x23});
    for (std::size_t i = 0; i < colours.size(); ++i) {
        h += bytes({0x30 + static_cast<int>(i), 1, 2, 3, 4, 5, colours[i], 7});
    }
    return h;
}

// Version 8.5 header (40 bytes) and its 16-byte table entries (byte 15 the colour).
inline std::string header85(bool metric, const std::vector<int>& colours, int version = 6) {
    std::string h = bytes({0x80, 0x00, 1, 2, 3, 4, 5, version});
    for (int i = 0; i < 19; ++i) {
        h.push_back(static_cast<char>(0x40 + i));
    }
    h.push_back(static_cast<char>(metric ? 9 : 0));
    h += bytes({0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57});
    h.push_back(static_cast<char>(colours.size()));
    h += bytes({0x61, 0x62, 0x63, 0x64});
    for (std::size_t i = 0; i < colours.size(); ++i) {
        std::string e;
        for (int k = 0; k < 15; ++k) {
            e.push_back(static_cast<char>(0x70 + k));
        }
        e.push_back(static_cast<char>(colours[i]));
        h += e;
    }
    return h;
}

// n bytes counting up from `from` (never 0).
inline std::string filler(std::size_t n, int from = 1) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(static_cast<char>(1 + (from + static_cast<int>(i)) % 250));
    }
    return s;
}

// Version 4.5 text element: the string is padded with zeros to 4-byte units.
inline std::string text45(int x, int y, int size, int orientation, int alignment,
                          std::string_view s) {
    std::string e = bytes({0xA2, 0x80, 0xEE, 0xEF});
    e += le16(x) + le16(y);
    e.push_back(static_cast<char>(orientation));
    e += bytes({size % 128, size / 128});
    e.push_back(static_cast<char>(alignment));
    std::string str(s);
    str.push_back('\0');
    while (str.size() % 4 != 0) {
        str.push_back('\0');
    }
    return e + str;
}

// Version 8.5 string units: characters in reading order, each group of four
// stored reversed, a zero after them, filled up to 8-byte units.
inline std::string units85(std::string_view s) {
    std::string str(s);
    str.push_back('\0');
    while (str.size() % 8 != 0) {
        str.push_back('\0');
    }
    std::string out;
    for (std::size_t g = 0; g < str.size(); g += 4) {
        for (int k = 3; k >= 0; --k) {
            out.push_back(str[g + static_cast<std::size_t>(k)]);
        }
    }
    return out;
}

inline std::string text85(std::int32_t x, std::int32_t y, int size, int v, std::string_view s) {
    std::string e = bytes({0x80, 0x00, 0x04, 0x12, 0xE1, 0xE2, 0xE3, 0xE4});
    e += be32(x) + be32(y);
    e += bytes({0xD1, 0xD2, v & 0xFF, (v >> 8) & 0xFF, 0xD3, 0xD4});
    e += be16(size);
    return e + units85(s);
}

}  // namespace pcad::retrace::test
