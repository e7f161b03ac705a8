/*
 * Turns a PSF console font into glyphs indexed by CP866 code. The file is read through zlib into
 * one string; the parser then picks the format by its leading bytes, checks the sizes before it
 * touches glyph data, and either copies glyphs in file order or goes from CP866 code to Unicode
 * value to glyph index. Failure comes back as an empty optional with the reason in `error`. A code
 * that finds no glyph is no failure: it stays blank and is listed as missing.
 */
#include "platform/graphics/console_font.h"

#include <zlib.h>

#include <cstdlib>
#include <map>

#include "common/cp866.h"

namespace pcad::platform::gfx {

namespace {

// Must equal the length of ConsoleFont::Glyph, since glyphAt fills that many rows.
constexpr int kHeight = 16;

// Little-endian read; the caller guarantees that at + 3 is within b. The casts through unsigned
// char matter where char is signed: 0xB5 would otherwise widen to 0xFFFFFFB5 and spoil the higher
// bytes.
std::uint32_t le32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Decodes one UTF-8 character of a PSF 2 table; -1 on a malformed one.
long nextUtf8(std::string_view t, std::size_t& i) {
    const unsigned char b = static_cast<unsigned char>(t[i]);
    int len = 0;
    long cp = 0;
    if (b < 0x80) {
        ++i;
        return b;
    }
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        cp = b & 0x07;
    } else {
        // A stray continuation byte costs one byte, so the caller's loop always moves on.
        ++i;
        return -1;
    }
    // A character cut off by the end of the table ends the whole walk, because i now equals
    // t.size().
    if (i + static_cast<std::size_t>(len) > t.size()) {
        i = t.size();
        return -1;
    }
    for (int k = 1; k < len; ++k) {
        const unsigned char c = static_cast<unsigned char>(t[i + static_cast<std::size_t>(k)]);
        // Stops at the offending byte without consuming it. In C3 FF the FF is the glyph
        // terminator; swallowing it would shift every later glyph number by one.
        if ((c & 0xC0) != 0x80) {
            i += static_cast<std::size_t>(k);
            return -1;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

// Stand-ins for code points that some fonts lack.
long fallbackFor(char32_t cp) {
    switch (cp) {
        case 0x25BA:
            return 0x25B6;  // black right-pointing pointer -> triangle
        case 0x25C4:
            return 0x25C0;
        case 0x00A0:
            return 0x0020;
        default:
            return -1;
    }
}

}  // namespace

std::optional<ConsoleFont> parsePsf(std::string_view b, std::string& error) {
    std::size_t glyphCount = 0;
    std::size_t dataAt = 0;
    std::size_t charSize = 0;
    bool hasTable = false;
    bool utf8Table = false;
    if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0x36 &&
        static_cast<unsigned char>(b[1]) == 0x04) {
        const unsigned mode = static_cast<unsigned char>(b[2]);
        charSize = static_cast<unsigned char>(b[3]);
        // PSF 1 has no glyph count field: bit 0 of the mode byte chooses between the two sizes,
        // and either of bits 1 and 2 announces a table.
        glyphCount = (mode & 1) ? 512 : 256;
        hasTable = (mode & 6) != 0;
        dataAt = 4;
        if (charSize != kHeight) {
            error = "not an 8 x 16 font";
            return std::nullopt;
        }
    } else if (b.size() >= 32 && le32(b, 0) == 0x864AB572u) {
        const std::uint32_t headerSize = le32(b, 8);
        const std::uint32_t flags = le32(b, 12);
        const std::uint32_t length = le32(b, 16);
        const std::uint32_t size = le32(b, 20);
        const std::uint32_t height = le32(b, 24);
        const std::uint32_t width = le32(b, 28);
        if (width != 8 || height != kHeight || size != kHeight) {
            error = "not an 8 x 16 font";
            return std::nullopt;
        }
        // headerSize <= b.size() keeps the subtraction in the size check below from wrapping, and
        // the cap on length keeps the product small: 65536 * 16 is 1 MiB.
        if (headerSize < 32 || headerSize > b.size() || length == 0 || length > 65536) {
            error = "damaged font header";
            return std::nullopt;
        }
        glyphCount = length;
        charSize = size;
        dataAt = headerSize;
        hasTable = (flags & 1) != 0;
        utf8Table = true;
    } else {
        error = "not a PSF font";
        return std::nullopt;
    }
    if (glyphCount * charSize > b.size() - dataAt) {
        error = "font file cut short";
        return std::nullopt;
    }
    auto glyphAt = [&](std::size_t index) {
        ConsoleFont::Glyph g{};
        for (int r = 0; r < kHeight; ++r) {
            g[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(
                b[dataAt + index * charSize + static_cast<std::size_t>(r)]);
        }
        return g;
    };

    ConsoleFont font;
    if (!hasTable) {
        // A 512-glyph font without a table gives only its first 256 glyphs.
        for (std::size_t c = 0; c < 256 && c < glyphCount; ++c) {
            font.glyph(static_cast<std::uint8_t>(c)) = glyphAt(c);
        }
        return font;
    }

    // Unicode table: for each glyph its code points, then a terminator;
    // sequences of combining characters (after a start mark) are skipped.
    std::map<long, std::size_t> byCodePoint;
    std::string_view t = b.substr(dataAt + glyphCount * charSize);
    std::size_t i = 0;
    std::size_t g = 0;
    bool inSequence = false;
    while (g < glyphCount && i < t.size()) {
        long cp;
        if (utf8Table) {
            const unsigned char c = static_cast<unsigned char>(t[i]);
            // FF and FE never occur in UTF-8, so they can be tested before decoding. FF closes the
            // entry of glyph g and moves to the next one.
            if (c == 0xFF) {
                ++i;
                ++g;
                inSequence = false;
                continue;
            }
            if (c == 0xFE) {
                ++i;
                inSequence = true;
                continue;
            }
            cp = nextUtf8(t, i);
        } else {
            if (i + 2 > t.size()) {
                break;
            }
            // Low byte first: 16 04 gives 0x0416.
            cp = static_cast<unsigned char>(t[i]) | static_cast<unsigned char>(t[i + 1]) << 8;
            i += 2;
            if (cp == 0xFFFF) {
                ++g;
                inSequence = false;
                continue;
            }
            if (cp == 0xFFFE) {
                inSequence = true;
                continue;
            }
        }
        // Once a sequence has started, everything up to the terminator is dropped. With 0041 FFFE
        // 0042 0301 FFFF the glyph is entered for 0x41 only, not for 0x42.
        if (cp >= 0 && !inSequence) {
            // emplace keeps the first entry, so when two glyphs claim a code point the lower index
            // wins.
            byCodePoint.emplace(cp, g);
        }
    }
    // Code 0 is left out: it stays blank and is not reported as missing.
    for (int c = 1; c < 256; ++c) {
        const char32_t cp = kCp866ToUnicode[static_cast<std::size_t>(c)];
        auto it = byCodePoint.find(static_cast<long>(cp));
        if (it == byCodePoint.end()) {
            const long alt = fallbackFor(cp);
            if (alt >= 0) {
                it = byCodePoint.find(alt);
            }
        }
        if (it == byCodePoint.end()) {
            font.missing().push_back(static_cast<std::uint8_t>(c));
            continue;
        }
        font.glyph(static_cast<std::uint8_t>(c)) = glyphAt(it->second);
    }
    return font;
}

std::optional<ConsoleFont> loadConsoleFont(const std::string& path, std::string& error) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    std::string bytes;
    char buf[16384];
    for (;;) {
        // gzread passes a file that is not gzip-compressed through unchanged, which is how plain
        // PSF files are served by the same path.
        const int n = gzread(f, buf, sizeof buf);
        if (n < 0) {
            gzclose(f);
            error = "cannot read " + path;
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
        // The limit of 4 MiB applies to the decompressed bytes, so a small archive cannot expand
        // without bound. It is tested after the append and may be passed by at most one buffer.
        if (bytes.size() > (4u << 20)) {
            gzclose(f);
            error = "font file too large: " + path;
            return std::nullopt;
        }
    }
    gzclose(f);
    return parsePsf(bytes, error);
}

std::optional<ConsoleFont> loadDefaultConsoleFont(std::string& error) {
    // An empty variable counts as unset. A font named here is final: if it fails, its error is
    // returned and the system fonts are not tried.
    if (const char* own = std::getenv("PCAD_CONSOLE_FONT"); own != nullptr && *own != '\0') {
        return loadConsoleFont(own, error);
    }
    static const char* const kCandidates[] = {
        "/usr/share/consolefonts/FullCyrSlav-VGA16.psf.gz",
        "/usr/share/consolefonts/CyrSlav-VGA16.psf.gz",
        "/usr/share/consolefonts/FullCyrAsia-TerminusBoldVGA16.psf.gz",
        "/usr/share/consolefonts/Uni2-VGA16.psf.gz",
    };
    std::string firstError;
    for (const char* path : kCandidates) {
        std::string e;
        if (auto font = loadConsoleFont(path, e)) {
            return font;
        }
        // Keeps the error of the first candidate, the preferred one. `error` is written only when
        // all of them fail.
        if (firstError.empty()) {
            firstError = e;
        }
    }
    error = firstError;
    return std::nullopt;
}

}  // namespace pcad::platform::gfx
