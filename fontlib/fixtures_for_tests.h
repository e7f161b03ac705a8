// Small hand-made fonts and stand-in files for the tests of the font kinds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "fontlib/model.h"

namespace pcad::font::testing {

inline void addStroke(Glyph& g, std::initializer_list<StrokePoint> pts) {
    Stroke* s = appendStroke(g);
    ASSERT_NE(s, nullptr);
    for (StrokePoint p : pts) {
        ASSERT_TRUE(appendPoint(*s, p));
    }
}

// A 6 x 8 font as P-CAD executables hold it: "A" as a roof with a bar,
// "B" as one stroke, "-" as a bar, "." as a dot.
inline StrokeFont smallFont() {
    StrokeFont f;
    f.cellWidth = 6;
    f.cellHeight = 8;
    for (Glyph& g : f.glyphs) {
        g.leftBorder = 0;
        g.rightBorder = 6;
    }
    addStroke(f.glyphs['A'], {{0, 2}, {3, 8}, {6, 2}});
    addStroke(f.glyphs['A'], {{1, 4}, {5, 4}});
    addStroke(f.glyphs['B'], {{0, 2}, {0, 8}, {4, 8}});
    addStroke(f.glyphs['-'], {{1, 5}, {5, 5}});
    addStroke(f.glyphs['.'], {{3, 2}});
    return f;
}

inline std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

inline std::string stringOf(const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

// A stand-in file of exactly `size` bytes (sparse), holding `table` at
// `position`.
inline void writeStandIn(const std::string& path, std::uint64_t size, std::uint64_t position,
                         const std::vector<std::uint8_t>& table) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write("MZ", 2);
        out.seekp(static_cast<std::streamoff>(position));
        out.write(reinterpret_cast<const char*>(table.data()),
                  static_cast<std::streamsize>(table.size()));
    }
    std::filesystem::resize_file(path, size);
}

// The strokes of every glyph, for comparing fonts.
inline bool sameStrokes(const StrokeFont& a, const StrokeFont& b, int first = 0, int last = 255) {
    for (int c = first; c <= last; ++c) {
        if (a.glyphs[static_cast<std::size_t>(c)].strokes !=
            b.glyphs[static_cast<std::size_t>(c)].strokes) {
            ADD_FAILURE() << "glyph " << c << " differs";
            return false;
        }
    }
    return true;
}

}  // namespace pcad::font::testing
