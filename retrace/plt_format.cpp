/*
 * Converts between the raw bytes of plot elements and plain structures, with each version's byte
 * order and field positions kept in one place. A caller first has recogniseHeader pick the kind,
 * then headerInfo read the counts, and after that uses the text and line functions of the same
 * version. Nothing here checks a length, so each buffer must already hold the whole header or
 * element.
 */
#include "retrace/plt_format.h"

namespace pcad::retrace {

namespace {

std::int32_t be32(const std::uint8_t* p) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(p[0]) << 24) |
                                     (static_cast<std::uint32_t>(p[1]) << 16) |
                                     (static_cast<std::uint32_t>(p[2]) << 8) | p[3]);
}

// The unsigned copy keeps the bit pattern of a negative number, so be32 reads the same value back.
void putBe32(std::uint8_t* p, std::int32_t s) {
    std::uint32_t v = static_cast<std::uint32_t>(s);
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Only the low 16 bits are stored: 70000 becomes 4464.
void putLe16(std::uint8_t* p, std::int32_t s) {
    std::uint32_t v = static_cast<std::uint32_t>(s);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

bool isPad(std::uint8_t c) {
    return c == 'p' || c == 'a' || c == 'd';
}

void replaceAll(std::string& s, char letter, char by) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // A failed match advances by one character, so "$$$a" keeps its first dollar and replaces
        // the other three characters.
        if (i + 2 < s.size() && s[i] == '$' && s[i + 1] == '$' && s[i + 2] == letter) {
            out.push_back(by);
            i += 3;
        } else {
            out.push_back(s[i]);
            ++i;
        }
    }
    s.swap(out);
}

}  // namespace

HeaderKind recogniseHeader(const std::uint8_t* h) {
    if (h[0] == 0x4E && h[1] == 0x80 && h[2] == 0x04) {
        return HeaderKind::Version45;
    }
    if (h[0] == 0x80 && h[1] == 0x00) {
        return HeaderKind::Version85;
    }
    return HeaderKind::Unknown;
}

PlotHeaderInfo headerInfo(const std::uint8_t* h, HeaderKind kind) {
    PlotHeaderInfo info;
    if (kind == HeaderKind::Version45) {
        info.version = 4;
        info.headerSize = 20;
        info.metric = h[12] == 7;
        info.entryCount = h[16];
    } else {
        // Every kind other than Version45 is read as 8.5, so Unknown has to be ruled out first.
        // The version is set without looking at byte 7.
        info.version = 6;
        info.headerSize = 40;
        info.metric = h[27] == 9;
        info.entryCount = h[35];
    }
    return info;
}

void decodeText45Header(const std::uint8_t* e, DecodedText& t) {
    // Coordinates of 4.5 are read as unsigned, 0 to 65535.
    t.x = e[4] | (e[5] << 8);
    t.y = e[6] | (e[7] << 8);
    t.rotation = e[8] & 3;
    t.mirror = (e[8] & 4) != 0;
    // The size has two digits in base 128: bytes 72 and 2 give 72 + 256 = 328.
    t.size = static_cast<std::uint32_t>(e[9]) + 128u * e[10];
    // Bits 3 to 5 hold the horizontal code and bits 0 to 2 the vertical one. 19h splits into 3 and
    // 1, giving horizontal 2 and vertical 1.
    switch ((e[11] >> 3) & 7) {
        case 3:
            t.horizontal = 2;
            break;
        case 5:
            t.horizontal = 1;
            break;
        default:
            t.horizontal = 0;
            break;  // 4, and the patterns not in use
    }
    switch (e[11] & 7) {
        case 1:
            t.vertical = 1;
            break;
        case 3:
            t.vertical = 2;
            break;
        default:
            t.vertical = 0;
            break;  // 2, and the patterns not in use
    }
}

void decodeText85Header(const std::uint8_t* e, DecodedText& t) {
    t.x = be32(e + 8);
    t.y = be32(e + 12);
    // This word is low byte first although the coordinates are high byte first. 9501h gives
    // horizontal 2 and vertical 1, and its high byte 95h also gives rotation 1 with mirroring on.
    const unsigned v = e[18] | (static_cast<unsigned>(e[19]) << 8);
    switch (v & 0xC003u) {
        case 0x8001u:
            t.horizontal = 2;
            break;
        case 0x8002u:
            t.horizontal = 1;
            break;
        default:
            t.horizontal = 0;
            break;  // 0002h, and the patterns not in use
    }
    switch (v & 0x3000u) {
        case 0x1000u:
            t.vertical = 1;
            break;
        case 0x3000u:
            t.vertical = 2;
            break;
        default:
            t.vertical = 0;
            break;  // 2000h, and 0000h
    }
    t.rotation = e[19] & 3;
    t.mirror = (e[19] & 4) != 0;
    t.size = static_cast<std::uint32_t>((e[22] << 8) | e[23]);
}

void recodeText85(const SettingsBlock& settings, std::uint8_t* c, std::size_t len) {
    for (std::size_t j = 0; j < len;) {
        // The skipped characters stay recognisable to replaceDollarSequences. A skip may pass len,
        // which simply ends the loop.
        if (c[j] == '$' && ((j + 1 < len && c[j + 1] == '$') || (j + 2 < len && isPad(c[j + 2])))) {
            j += 3;
            continue;
        }
        c[j] = settings.charMap(c[j]);
        ++j;
    }
}

std::string replaceDollarSequences(std::string_view text) {
    std::string s(text);
    // No replacement byte is a dollar or one of the letters, so one pass cannot create a match for
    // the next.
    replaceAll(s, 'a', '\x83');
    replaceAll(s, 'd', '\x82');
    replaceAll(s, 'p', '\x81');
    return s;
}

void encodeLine(int version, const LineSegment& s, std::int32_t width, std::uint8_t* out) {
    if (version == 4) {
        out[0] = 0xA8;
        out[1] = 0x80;
        out[2] = 0;
        out[3] = static_cast<std::uint8_t>(width);
        // A coordinate of -1 is written as FF FF, which a 4.5 reader here takes as 65535.
        putLe16(out + 4, s.x1);
        putLe16(out + 6, s.y1);
        putLe16(out + 8, s.x2);
        putLe16(out + 10, s.y2);
        return;
    }
    out[0] = 0x80;
    out[1] = 0x00;
    out[2] = 0x04;
    out[3] = 0x18;
    out[4] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> 8);
    out[5] = static_cast<std::uint8_t>(width);
    out[6] = 0;
    out[7] = 0;
    putBe32(out + 8, s.x1);
    putBe32(out + 12, s.y1);
    putBe32(out + 16, s.x2);
    putBe32(out + 20, s.y2);
}

}  // namespace pcad::retrace
