/*
 * Converts strings between UTF-8 and CP866 and compares names without regard to case in either
 * encoding. Conversions pass through single code points: decodeUtf8 takes one from the input and
 * unicodeToCp866 finds its byte, while the other direction looks the byte up in kCp866ToUnicode
 * and hands the result to appendUtf8. Malformed or unmappable input raises no error but is
 * replaced, and no state is kept between calls.
 */
#include "common/cp866.h"

namespace pcad {

// Picks the shortest form, one to four bytes, by the size of cp: U+0416 becomes D0 96. The value
// is not checked, so the caller must pass a valid code point.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

// Decodes one code point at s[i]; returns its length (at least 1). An invalid
// sequence yields U+FFFD for one byte.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t len = 1;
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        cp = b & 0x1F;
        len = 2;
    } else if ((b & 0xF0) == 0xE0) {
        cp = b & 0x0F;
        len = 3;
    } else if ((b & 0xF8) == 0xF0) {
        cp = b & 0x07;
        len = 4;
    } else {
        // A continuation byte without a lead, or F8h and above.
        cp = 0xFFFD;
        return 1;
    }
    // A sequence cut off by the end of the string consumes just one byte, so a final E2 99 yields
    // two U+FFFD.
    if (i + len > s.size()) {
        cp = 0xFFFD;
        return 1;
    }
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char c = static_cast<unsigned char>(s[i + k]);
        // The offending byte is left for the next call, so C3 41 gives U+FFFD and then 'A'.
        if ((c & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return 1;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    return len;
}

char32_t foldCodePoint(char32_t cp) {
    if (cp >= 'a' && cp <= 'z') {
        return cp - 'a' + 'A';
    }
    if (cp >= 0x0430 && cp <= 0x044F) {
        return cp - 0x20;
    }
    // This block lies 50h above its capitals, not 20h: U+0451 folds to U+0401.
    if (cp >= 0x0450 && cp <= 0x045F) {
        return cp - 0x50;
    }
    return cp;
}

}  // namespace

std::string utf8ToCp866(std::string_view utf8) {
    std::string out;
    // Enough for any input, since each code point takes at least one byte and yields exactly one.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        i += decodeUtf8(utf8, i, cp);
        int code = unicodeToCp866(cp);
        out.push_back(code < 0 ? '?' : static_cast<char>(code));
    }
    return out;
}

std::string cp866ToUtf8(std::string_view cp866) {
    std::string out;
    out.reserve(cp866.size() * 2);
    for (char c : cp866) {
        // The cast matters where char is signed: bytes from 80h up would otherwise index below the
        // table.
        appendUtf8(out, kCp866ToUnicode[static_cast<unsigned char>(c)]);
    }
    return out;
}

std::string cp866ToConsoleUtf8(std::string_view cp866) {
    std::string out;
    out.reserve(cp866.size() * 2);
    for (char c : cp866) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b == '\r' || b == '\n' || b == '\b' || b == '\a' || b == '\t' || b == 0) {
            out.push_back(c);
        } else {
            // Other control codes turn into visible glyphs; 1Bh, for instance, prints as U+2190
            // and starts no escape sequence.
            appendUtf8(out, kCp866ToUnicode[b]);
        }
    }
    return out;
}

std::string upperLatin(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Resolves to the char overload in the header, not to this function.
        c = upperLatin(c);
    }
    return out;
}

bool equalIgnoringCaseCp866(std::string_view a, std::string_view b) {
    // Folding maps one byte to one byte, so different lengths can never match.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldCaseCp866(static_cast<unsigned char>(a[i])) !=
            foldCaseCp866(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Invalid bytes all decode to U+FFFD and therefore match one another.
bool equalIgnoringCaseUtf8(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca = 0;
        char32_t cb = 0;
        i += decodeUtf8(a, i, ca);
        j += decodeUtf8(b, j, cb);
        if (foldCodePoint(ca) != foldCodePoint(cb)) {
            return false;
        }
    }
    // Both must be used up: "AB" against "ABC" leaves j at 2 and is unequal.
    return i == a.size() && j == b.size();
}

}  // namespace pcad
