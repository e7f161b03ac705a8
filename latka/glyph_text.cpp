/*
 * Turns glyph text into GlyphLine records and lays those over a stroke font. parseGlyphText cuts
 * the text into lines and hands each trimmed, non-empty one to parseLine, which takes tag, code
 * and label off the front of a string_view and gives each piece between bars to parseStroke. The
 * views point into the caller's text, and what is kept is copied into the GlyphLine.
 * applyGlyphLines then works on the result and uses the code as an index, relying on the limit of
 * 0..255 set here.
 */
#include "latka/glyph_text.h"

#include <cctype>
#include <charconv>

namespace pcad::latka {

namespace {

// CR counts as a space, so a text with CR LF line ends parses like one with LF alone.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// A number 0..255 at the front of `s`; advances past it.
bool takeByte(std::string_view& s, int& value) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars accepts a minus sign, so "-1" is read as a number and has to be refused by its
    // range, as 300 is. On failure neither `s` nor `value` is changed.
    if (ec != std::errc() || end == s.data() || v < 0 || v > 255) {
        return false;
    }
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    value = v;
    return true;
}

// One stroke: points "x,y" separated by spaces.
bool parseStroke(std::string_view s, font::Stroke& stroke) {
    s = trim(s);
    while (!s.empty()) {
        int x = 0;
        int y = 0;
        if (!takeByte(s, x) || s.empty() || s.front() != ',') {
            return false;
        }
        s.remove_prefix(1);
        if (!takeByte(s, y)) {
            return false;
        }
        // A space or the end must follow each point: "1,23,4" stops here, after 1,23 was read.
        if (!s.empty() && !isSpace(s.front())) {
            return false;
        }
        stroke.points.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)});
        s = trim(s);
    }
    return !stroke.points.empty();
}

bool parseLine(std::string_view s, GlyphLine& line, std::string& what) {
    // The line comes in trimmed and not empty, so front() is valid. The cast is needed because
    // isalpha is undefined for negative char values.
    if (std::isalpha(static_cast<unsigned char>(s.front()))) {
        std::size_t n = 0;
        while (n < s.size() && !isSpace(s[n])) {
            ++n;
        }
        line.tag = std::string(s.substr(0, n));
        s = trim(s.substr(n));
    }
    if (!takeByte(s, line.code)) {
        what = "a character code 0..255 is missing";
        return false;
    }
    // The label: one word that ends with ":" (so that ":" and "|" can be labels).
    s = trim(s);
    std::size_t n = 0;
    while (n < s.size() && !isSpace(s[n])) {
        ++n;
    }
    if (n == 0 || s[n - 1] != ':') {
        what = "the label word ending with \":\" is missing";
        return false;
    }
    s = s.substr(n);
    std::string_view body = trim(s);
    if (body.empty()) {
        return true;
    }
    for (;;) {
        // A bar with nothing after it leaves an empty piece, which parseStroke refuses: "0,0 1,1
        // |" is a fault.
        std::size_t bar = body.find('|');
        font::Stroke stroke;
        if (!parseStroke(body.substr(0, bar), stroke)) {
            what = "a stroke is not a run of points x,y (0..255)";
            return false;
        }
        line.strokes.push_back(std::move(stroke));
        if (bar == std::string_view::npos) {
            return true;
        }
        body = body.substr(bar + 1);
    }
}

}  // namespace

bool parseGlyphText(std::string_view text, std::vector<GlyphLine>& out, std::string& error) {
    int number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        std::string_view s = trim(raw);
        if (s.empty() || s.front() == '#') {
            continue;
        }
        GlyphLine line;
        line.lineNumber = number;
        std::string what;
        if (!parseLine(s, line, what)) {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        }
        // The pair of code and tag must be unique, so "110 n:" and "winplot 110 n:" may stand
        // together. Lines that were in `out` before the call are compared too.
        for (const GlyphLine& earlier : out) {
            if (earlier.code == line.code && earlier.tag == line.tag) {
                error = "line " + std::to_string(number) + ": character " +
                        std::to_string(line.code) + " again (first on line " +
                        std::to_string(earlier.lineNumber) + ")";
                return false;
            }
        }
        out.push_back(std::move(line));
    }
    return true;
}

void applyGlyphLines(const std::vector<GlyphLine>& lines, std::string_view tag,
                     font::StrokeFont& font) {
    auto apply = [&font](const GlyphLine& line) {
        font::Glyph& g = font.glyphs[static_cast<std::size_t>(line.code)];
        if (line.strokes.empty()) {
            g.strokes.reset();
        } else {
            g.strokes = line.strokes;
        }
    };
    // Two passes let a tagged line win wherever it stands in the text.
    for (const GlyphLine& line : lines) {
        if (line.tag.empty()) {
            apply(line);
        }
    }
    if (tag.empty()) {
        return;
    }
    for (const GlyphLine& line : lines) {
        if (line.tag == tag) {
            apply(line);
        }
    }
}

}  // namespace pcad::latka
