/*
 * Converts stroke fonts to and from the FNT source text, in both directions by way of the binary
 * glyph table. Import splits the text into tokens, turns all of them into numbers, rebuilds a
 * counted table from the glyph data and lets decodeGlyphTable fill the font. Export encodes the
 * font into such a table and prints its index and glyph blocks as text. The text counts y downward
 * and the table counts it upward, so both directions subtract y from a height. Checks on the text
 * come before the decoding, so a file they refuse changes neither font nor settings.
 */
#include "fontlib/fnt_file.h"

#include <cstdio>
#include <vector>

#include "fontlib/font_files.h"
#include "fontlib/glyph_table.h"
#include "platform/files.h"
#include "platform/names.h"

namespace pcad::font {

namespace {

// Shared by reader and writer: the reader ends a line after this many characters and the writer
// wraps strokes to stay within it. If the writer's limit were larger, numbers could be cut in two
// on reading.
constexpr std::size_t kMaxLine = 255;

// Splits the text into tokens: lines end at every CR and LF and after 255
// characters; comments run from "/*" to the next "*/", also across lines; a
// token runs up to and including the next comma or to the end of its line.
// Spaces and tabs leave every token, commas every token after the fourth;
// empty tokens are dropped.
std::vector<std::string> tokenize(std::string_view text) {
    std::vector<std::string> tokens;
    // Kept outside the lambdas because a comment may stay open from one raw line to the next.
    bool inComment = false;
    std::string line;
    auto flushLine = [&]() {
        // Comments removed, `line` holds the content of one line.
        std::size_t i = 0;
        while (i < line.size()) {
            std::size_t comma = line.find(',', i);
            std::size_t end = comma == std::string::npos ? line.size() : comma + 1;
            std::string token;
            // Decided anew for each token from the number already kept. The four header values
            // therefore keep a comma, and "8," later fails as a number, while "0,6," behind the
            // header gives "0" and "6".
            const bool stripCommas = tokens.size() >= 4;
            for (std::size_t k = i; k < end; ++k) {
                char c = line[k];
                // Blanks are dropped and do not separate: "1 2," becomes the single token "12".
                // Only commas and line ends split values.
                if (c == ' ' || c == '\t' || (stripCommas && c == ',')) {
                    continue;
                }
                token.push_back(c);
            }
            // Dropping empty tokens makes blank lines harmless and guarantees parseInt16 at least
            // one character.
            if (!token.empty()) {
                tokens.push_back(std::move(token));
            }
            i = end;
        }
        line.clear();
    };
    std::string raw;
    auto endLine = [&]() {
        // Remove the comments of one raw line.
        std::size_t i = 0;
        while (i < raw.size()) {
            if (inComment) {
                std::size_t close = raw.find("*/", i);
                if (close == std::string::npos) {
                    i = raw.size();
                } else {
                    inComment = false;
                    i = close + 2;
                }
            } else {
                std::size_t open = raw.find("/*", i);
                if (open == std::string::npos) {
                    line.append(raw, i, std::string::npos);
                    i = raw.size();
                } else {
                    line.append(raw, i, open - i);
                    inComment = true;
                    i = open + 2;
                }
            }
        }
        raw.clear();
        // Runs at the end of every raw line, so a token never continues on the next line even when
        // a comment does.
        flushLine();
    };
    for (char c : text) {
        // CR LF ends a line twice; the second one is empty and adds no token.
        if (c == '\r' || c == '\n') {
            endLine();
            continue;
        }
        raw.push_back(c);
        if (raw.size() == kMaxLine) {
            endLine();
        }
    }
    // The last line may lack a line end, and its tokens would be lost without this call.
    endLine();
    return tokens;
}

// A decimal integer of 16 bits with an optional sign.
bool parseInt16(const std::string& token, int& out) {
    std::size_t i = 0;
    bool negative = false;
    if (token[0] == '-' || token[0] == '+') {
        negative = token[0] == '-';
        i = 1;
    }
    if (i == token.size()) {
        return false;
    }
    long v = 0;
    for (; i < token.size(); ++i) {
        char c = token[i];
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
        // Stops long digit strings before they can overflow. 32768 itself passes here so that
        // "-32768" is accepted; without the minus sign the check behind the loop refuses it.
        if (v > 32768) {
            return false;
        }
    }
    if (negative) {
        v = -v;
    }
    if (v > 32767) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// Keeps the value modulo 256, also for negative numbers: -1 gives 255 and 256 gives 0.
std::uint8_t low8(int v) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(v) & 0xFFu);
}

// The width is a minimum, so longer numbers are printed in full. The buffer has ample room for the
// widths 16 and 18 used here.
std::string rightAligned(long value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*ld", width, value);
    return buf;
}

std::string hex2(std::uint8_t c) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", c);
    return buf;
}

void putLine(std::string& out, std::string_view s) {
    out += s;
    out += "\r\n";
}

}  // namespace

// The fixed texts are all padded to 12 characters. Code 127 is not printable and falls to the
// default.
std::string characterDescription(std::uint8_t code) {
    if (code >= 32 && code <= 126) {
        return std::string("'") + static_cast<char>(code) + "'";
    }
    switch (code) {
        case 129:
            return "Up Arrow    ";
        case 130:
            return "Down Arrow  ";
        case 131:
            return "Right Arrow ";
        case 132:
            return "Cycle Symbol";
        case 133:
            return "Filled Box  ";
        case 134:
            return "Open Box    ";
        case 135:
            return "Horiz Cursor";
        default:
            return "UNPRINTABLE ";
    }
}

FontStatus parsePcadFnt(StrokeFont& font, std::string_view text, std::string_view name,
                        FontSettings& settings) {
    const FontStatus bad = FontStatus::fail(FontError::BadFormat, name);
    std::vector<std::string> tokens = tokenize(text);
    std::vector<int> values;
    values.reserve(tokens.size());
    // Every token is converted before any is interpreted, so a bad one refuses the file even in
    // the offset table, whose values are otherwise ignored.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        int v = 0;
        if (!parseInt16(tokens[i], v)) {
            return bad;
        }
        values.push_back(v);
    }
    if (values.size() < 4) {
        return bad;
    }
    const int boxHeight = values[0];
    const int boxWidth = values[1];
    // Checked before low8, which would silently turn a character 256 into 0.
    if (values[2] < 0 || values[2] > 255 || values[3] < 0 || values[3] > 255) {
        return bad;
    }
    const std::uint8_t first = low8(values[2]);
    const std::uint8_t last = low8(values[3]);
    // The box size counts by its low byte, so a height of 256 is refused like 0.
    if (low8(boxHeight) == 0 || low8(boxWidth) == 0 || last < first) {
        return bad;
    }
    const std::size_t count = static_cast<std::size_t>(last - first + 1);
    // For 65..66 the glyph data start at value 4 + 2 + 1 = 7.
    std::size_t pos = 4 + count + 1;  // the offset table and the count line are ignored
    if (pos > values.size()) {
        return bad;
    }

    // Rebuild the counted table (relative offsets, 2-byte entries) from the
    // glyph data.
    std::vector<std::uint8_t> table(count * 2, 0);
    auto next = [&](int& v) {
        if (pos >= values.size()) {
            return false;
        }
        v = values[pos++];
        return true;
    };
    for (std::size_t c = 0; c < count; ++c) {
        // Offsets count from the end of the index. A first glyph with strokes of 3 and 2 points
        // takes 1 + (1 + 6) + (1 + 4) = 13 bytes, so the second starts at 13. The size checks
        // below keep offsets within two bytes.
        const std::size_t offset = table.size() - count * 2;
        table[c * 2] = static_cast<std::uint8_t>(offset & 0xFF);
        table[c * 2 + 1] = static_cast<std::uint8_t>(offset >> 8);
        int strokes = 0;
        if (!next(strokes) || strokes < 0 || strokes > 255) {
            return bad;
        }
        table.push_back(static_cast<std::uint8_t>(strokes));
        for (int s = 0; s < strokes; ++s) {
            int points = 0;
            if (!next(points) || points < 0 || points > 255) {
                return bad;
            }
            table.push_back(static_cast<std::uint8_t>(points));
            for (int p = 0; p < points; ++p) {
                int x = 0;
                int y = 0;
                if (!next(x) || !next(y)) {
                    return bad;
                }
                table.push_back(low8(x));
                // Turns y upward and wraps to a byte: in a box 200 high, y = -55 becomes 255.
                table.push_back(low8(boxHeight - y));
            }
            // Checked after each stroke, so large counts in the text cannot make the table grow
            // far past the limit.
            if (table.size() > kGlyphTableBufferSize) {
                return FontStatus::fail(FontError::NoMemory, name);
            }
        }
    }
    // Glyphs without strokes add a byte each but never reach the check inside the loop.
    if (table.size() > kGlyphTableBufferSize) {
        return FontStatus::fail(FontError::NoMemory, name);
    }

    DecodeSettings d;
    d.first = first;
    d.last = last;
    d.entryWidth = 2;
    // From here on the font may change.
    TableStatus ts = decodeGlyphTable(font, table, d);
    if (ts == TableStatus::BadFormat || ts == TableStatus::TooLarge) {
        return bad;
    }
    // The cell size has to be set first, because the borders, the export size and the cap metrics
    // below are derived from it.
    font.cellWidth = low8(boxWidth);
    font.cellHeight = low8(boxHeight);
    font.centered = false;
    setFullCellBorders(font);
    normalizeBlankBorders(font);
    setFontFileName(font, name);
    takeCellSizeForExport(settings, FontKind::Pcad8Fnt, font.cellWidth, font.cellHeight);
    computeCapMetrics(font, low8(percentOf(font.cellHeight, 25)));
    // Reported only now, so that the font does not keep its old cell size beside the blanked
    // glyphs.
    if (ts == TableStatus::OutOfMemory) {
        return FontStatus::fail(FontError::NoMemory, name);
    }
    return FontStatus::success();
}

FontStatus readPcadFnt(StrokeFont& font, std::string_view name, FontSettings& settings) {
    std::string text;
    const FontStatus st = readFontText(name, text);
    if (!st.ok()) {
        return st;
    }
    return parsePcadFnt(font, text, name, settings);
}

FontStatus formatPcadFnt(const StrokeFont& font, std::string_view name,
                         const FontSettings& settings, std::string& text) {
    const KindSettings& ex = settings.exportOf(FontKind::Pcad8Fnt);
    // Without a W or H key the box is the font's own cell, and nothing is scaled.
    const std::uint8_t boxWidth = ex.widthSet ? ex.width : font.cellWidth;
    const std::uint8_t boxHeight = ex.heightSet ? ex.height : font.cellHeight;
    const std::uint8_t first = ex.first;
    const std::uint8_t last = ex.last;

    EncodeSettings e;
    e.first = first;
    e.last = last;
    // The table is made in the font's own cell, not in the box. Scaling happens once, when the
    // points are printed.
    e.width = font.cellWidth;
    e.height = font.cellHeight;
    e.withTrailer = true;
    e.packed = false;
    std::vector<std::uint8_t> table;
    TableStatus ts = encodeGlyphTable(font, e, table);
    if (ts != TableStatus::Ok) {
        return fontStatusOf(ts, name);
    }
    // A range with first above last gives 0 instead of a negative difference turned into a huge
    // unsigned number.
    const std::size_t count = first <= last ? static_cast<std::size_t>(last - first + 1) : 0;
    // The trailer adds one more index entry, so glyph data start behind count + 1 entries.
    const std::size_t indexSize = (count + 1) * 2;
    auto entry = [&](std::size_t i) {
        return static_cast<std::size_t>(table[i * 2] | (table[i * 2 + 1] << 8));
    };

    text.clear();
    putLine(text, "/*");
    putLine(text, " **");
    putLine(text, " ** " + platform::shownName(name));
    putLine(text, " **");
    putLine(text, " */");
    auto headerLine = [&](int value, std::string_view comment) {
        std::string s = std::to_string(value);
        s.resize(s.size() < 8 ? 8 : s.size(), ' ');
        putLine(text, s + std::string(comment));
    };
    headerLine(boxHeight, "/* character box height */");
    headerLine(boxWidth, "/* character box width */");
    headerLine(first, "/* starting font */");
    headerLine(last, "/* ending font */");
    for (std::size_t i = 0; i < count; ++i) {
        const auto c = static_cast<std::uint8_t>(first + i);
        putLine(text, rightAligned(static_cast<long>(entry(i)), 18) + ",     /* " +
                          characterDescription(c) + " ASCII 0x" + hex2(c) + " */");
    }
    // The count leaves out the index entries of the characters but includes the trailer. For "A"
    // and "B" of the small test font the table has 6 + 21 = 27 bytes, and 27 - 4 = 23 is printed.
    putLine(text, rightAligned(static_cast<long>(table.size()) - static_cast<long>(2 * count), 18) +
                      ",     /* Number of elements in table */");
    for (std::size_t i = 0; i < count; ++i) {
        const auto c = static_cast<std::uint8_t>(first + i);
        putLine(text, "/* " + characterDescription(c) + " ASCII 0x" + hex2(c) + " */");
        // Walks one block in the order stroke count, then per stroke a point count and its x, y
        // pairs. at() throws if a count led past the end of the table.
        std::size_t p = indexSize + entry(i);
        const std::uint8_t strokes = table.at(p++);
        putLine(text, rightAligned(strokes, 16) + ",");
        for (std::uint8_t s = 0; s < strokes; ++s) {
            const std::uint8_t points = table.at(p++);
            std::string line = rightAligned(points, 16) + ",";
            // 17 columns: the count right-aligned in 16 and its comma.
            const std::size_t indent = line.size();
            for (std::uint8_t k = 0; k < points; ++k) {
                const std::uint8_t x = table.at(p++);
                const std::uint8_t y = table.at(p++);
                // y is flipped before it is scaled, and a point above the cell gives a negative
                // number. Each number ends with a comma, so a stroke can break between any two
                // points.
                const std::string point =
                    " " + std::to_string(scaleX(font, x, boxWidth)) + "," +
                    std::to_string(scaleY(font, font.cellHeight - y, boxHeight)) + ",";
                // The reader ends a line after 255 characters: the points go
                // on on further lines, lined up under the first point.
                if (line.size() + point.size() > kMaxLine) {
                    putLine(text, line);
                    line.assign(indent, ' ');
                }
                line += point;
            }
            putLine(text, line);
        }
    }
    return FontStatus::success();
}

FontStatus writePcadFnt(StrokeFont& font, std::string_view name, const FontSettings& settings) {
    // The whole text is built in memory first, so a formatting failure never touches the file.
    std::string text;
    FontStatus st = formatPcadFnt(font, name, settings, text);
    if (!st.ok()) {
        return st;
    }
    st = writeNewFontFile(
        name, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size()));
    if (st.ok()) {
        font.modified = false;
    }
    return st;
}

}  // namespace pcad::font
