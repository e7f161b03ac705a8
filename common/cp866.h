// Code page 866: the character set of every user text and file of the suite.
//
// User texts live in the program as CP866 bytes. Source code writes them
// readably in UTF-8 and converts them at compile time:
//     constexpr std::string_view kReadError = "Не могу прочитать "_cp866;
// A character that has no CP866 code stops the compilation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pcad {

// Unicode code point of every CP866 byte. 01h..1Fh and 7Fh are the classic PC
// glyphs that a screen shows for them (04h is U+2666, 1Ah is U+2192); 00h is 0.
inline constexpr std::array<char32_t, 256> kCp866ToUnicode = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// The CP866 byte of a code point, or -1. Control code points U+0001..U+001F
// map to themselves, as do their PC glyphs; U+00A0 (no-break space) is FFh.
constexpr int unicodeToCp866(char32_t c) {
    if (c < 0x80) {
        return static_cast<int>(c);
    }
    for (int i = 0; i < 256; ++i) {
        if (kCp866ToUnicode[static_cast<std::size_t>(i)] == c) {
            return i;
        }
    }
    return -1;
}

namespace detail {

template <std::size_t N>
struct Utf8Literal {
    char text[N]{};
    constexpr Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            text[i] = s[i];
        }
    }
};

template <std::size_t N>
struct Cp866Bytes {
    char data[N]{};
    std::size_t size = 0;
};

// Decodes UTF-8 and maps every code point to CP866. Invalid input or a
// character outside CP866 makes the constant evaluation fail.
template <std::size_t N>
consteval Cp866Bytes<N> convertUtf8(const Utf8Literal<N>& lit) {
    Cp866Bytes<N> out;
    std::size_t i = 0;
    const std::size_t n = N - 1;  // without the terminating zero
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(lit.text[i]);
        char32_t cp = 0;
        std::size_t len = 0;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            len = 4;
        } else {
            throw "invalid UTF-8 in a CP866 literal";
        }
        if (i + len > n) {
            throw "truncated UTF-8 in a CP866 literal";
        }
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char c = static_cast<unsigned char>(lit.text[i + k]);
            if ((c & 0xC0) != 0x80) {
                throw "invalid UTF-8 in a CP866 literal";
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        int code = unicodeToCp866(cp);
        if (code < 0) {
            throw "character without a CP866 code";
        }
        out.data[out.size++] = static_cast<char>(code);
        i += len;
    }
    return out;
}

template <Utf8Literal L>
inline constexpr auto kCp866Storage = convertUtf8(L);

}  // namespace detail

// "Файл"_cp866 is the string_view of the bytes 94 A0 A9 AB, in static storage.
template <detail::Utf8Literal L>
constexpr std::string_view operator""_cp866() {
    return std::string_view(detail::kCp866Storage<L>.data, detail::kCp866Storage<L>.size);
}

// Run-time conversions. Unknown code points become '?'.
std::string utf8ToCp866(std::string_view utf8);
// Every byte as its Unicode character (control codes as their PC glyphs).
std::string cp866ToUtf8(std::string_view cp866);
// For the console: like cp866ToUtf8, but CR, LF, BS, BEL, TAB and 0 stay
// control bytes.
std::string cp866ToConsoleUtf8(std::string_view cp866);
void appendUtf8(std::string& out, char32_t cp);

// Upper-casing of the suite: Latin a..z only, Cyrillic letters keep their case.
constexpr char upperLatin(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string upperLatin(std::string_view s);

// Case folding for names: Latin and Cyrillic letters (CP866) to upper case.
constexpr unsigned char foldCaseCp866(unsigned char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<unsigned char>(c - 'a' + 'A');
    }
    if (c >= 0xA0 && c <= 0xAF) {  // а..п
        return static_cast<unsigned char>(c - 0x20);
    }
    if (c >= 0xE0 && c <= 0xEF) {  // р..я
        return static_cast<unsigned char>(c - 0x50);
    }
    if (c == 0xF1 || c == 0xF3 || c == 0xF5 || c == 0xF7) {  // ё є ї ў
        return static_cast<unsigned char>(c - 1);
    }
    return c;
}
bool equalIgnoringCaseCp866(std::string_view a, std::string_view b);
// Same, for names spelled in UTF-8 on the file system: both sides are folded
// per code point (ASCII and Cyrillic letters).
bool equalIgnoringCaseUtf8(std::string_view a, std::string_view b);

}  // namespace pcad
