// Makes the stock font tables of the project, stock8x.tab and
// stockwinplot.tab, from the glyphs of stock_font.txt:
//
//     make_stock_tables stock_font.txt DIR            writes DIR/stock8x.tab, DIR/stockwinplot.tab
//     make_stock_tables --compare stock_font.txt DIR  exit 1 unless both files in DIR are equal,
//                                                     77 when there is no stock_font.txt
//
// The tables must come out at exactly the length of the tables they stand
// for (2025 and 1822 bytes); anything else is refused.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fontlib/model.h"
#include "latka/font_table.h"
#include "latka/glyph_text.h"
#include "latka/images/tool_files.h"

namespace {

using pcad::latka::FontTable;

using pcad::latka::tools::readFile;
using pcad::latka::tools::writeFile;

// --compare without the font: the stock tables are not the project's own (a
// test runner counts the check as skipped).
constexpr int kSkipped = 77;

struct Output {
    FontTable table;
    const char* file;
};
constexpr Output kOutputs[] = {{FontTable::Pcad8x, "stock8x.tab"},
                               {FontTable::Winplot, "stockwinplot.tab"}};

int run(bool compare, const std::string& fontFile, const std::string& dir) {
    std::string text;
    if (compare && !std::ifstream(fontFile)) {
        std::printf("make_stock_tables: no %s: the tables are not the project's font\n",
                    fontFile.c_str());
        return kSkipped;
    }
    if (!readFile(fontFile, text)) {
        std::fprintf(stderr, "make_stock_tables: cannot read %s\n", fontFile.c_str());
        return 1;
    }
    std::vector<pcad::latka::GlyphLine> lines;
    std::string error;
    if (!pcad::latka::parseGlyphText(text, lines, error)) {
        std::fprintf(stderr, "make_stock_tables: %s: %s\n", fontFile.c_str(), error.c_str());
        return 1;
    }
    int result = 0;
    for (const Output& o : kOutputs) {
        pcad::font::StrokeFont font;
        pcad::latka::resetToTableFont(font);
        pcad::latka::applyGlyphLines(lines, pcad::latka::tableTag(o.table), font);
        std::vector<std::uint8_t> table;
        if (pcad::latka::encodeFontTable(font, o.table, table) != pcad::font::TableStatus::Ok) {
            std::fprintf(stderr, "make_stock_tables: %s cannot be encoded\n", o.file);
            return 1;
        }
        const std::size_t want = pcad::latka::stockTableSize(o.table);
        if (table.size() != want) {
            std::fprintf(stderr, "make_stock_tables: %s would have %zu bytes, not %zu\n", o.file,
                         table.size(), want);
            result = 1;
            continue;
        }
        const std::string path = dir + "/" + o.file;
        const std::string bytes(table.begin(), table.end());
        if (compare) {
            std::string present;
            if (!readFile(path, present) || present != bytes) {
                std::fprintf(stderr, "make_stock_tables: %s differs from what %s gives\n",
                             path.c_str(), fontFile.c_str());
                result = 1;
            }
        } else if (!writeFile(path, bytes)) {
            std::fprintf(stderr, "make_stock_tables: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool compare = !args.empty() && args[0] == "--compare";
    if (compare) {
        args.erase(args.begin());
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: make_stock_tables [--compare] stock_font.txt DIR\n");
        return 2;
    }
    return run(compare, args[0], args[1]);
}
