// Makes the four font images that latka carries, when latka is built:
//
//     make_font_images cyrillic_glyphs.txt stock8x.tab stockwinplot.tab OUT.cpp DIR
//
// The stock tables are taken as they are; the modified tables are the stock
// tables with the glyphs of cyrillic_glyphs.txt put in, made by the glyph-
// table encoder of fontlib. OUT.cpp carries all four (latka/font_images.h);
// DIR gets modified8x.tab and modifiedwinplot.tab to look at.
#include <cstdio>
#include <string>
#include <vector>

#include "latka/font_table.h"
#include "latka/glyph_text.h"
#include "latka/images/tool_files.h"

namespace {

using pcad::latka::FontTable;
using pcad::latka::tools::readFile;
using pcad::latka::tools::writeFile;

// Appends one byte table as a C++ array definition, 16 bytes a row. The size is written out, so
// the sizeof in the code generated below gives the exact table length.
void appendArray(std::string& out, const char* name, const std::string& bytes) {
    out +=
        "const unsigned char " + std::string(name) + "[" + std::to_string(bytes.size()) + "] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) {
            out += "\n   ";
        }
        char hex[8];
        // The cast keeps a byte such as 0xE0 from being widened to a negative int, which would
        // print as FFFFFFE0. One entry is 6 characters and the ending zero, which fits in the 8.
        std::snprintf(hex, sizeof hex, " 0x%02X,", static_cast<unsigned char>(bytes[i]));
        out += hex;
    }
    out += "\n};\n\n";
}

// Gives main the exit code 1; wrong arguments give 2 instead.
int fail(const std::string& what) {
    std::fprintf(stderr, "make_font_images: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: make_font_images cyrillic_glyphs.txt stock8x.tab stockwinplot.tab "
                     "OUT.cpp DIR\n");
        return 2;
    }
    const std::string glyphFile = argv[1];
    const std::string stockFiles[2] = {argv[2], argv[3]};
    const std::string outCpp = argv[4];
    const std::string dir = argv[5];
    // tables, stockFiles and modifiedFiles run in step: index 0 is the 8.x table, index 1 the
    // WINPLOT one. A change of order must be made in all three and in the appendArray calls below.
    const FontTable tables[2] = {FontTable::Pcad8x, FontTable::Winplot};
    const char* modifiedFiles[2] = {"modified8x.tab", "modifiedwinplot.tab"};

    std::string text;
    if (!readFile(glyphFile, text)) {
        return fail("cannot read " + glyphFile);
    }
    std::vector<pcad::latka::GlyphLine> glyphs;
    std::string error;
    // The glyphs are parsed once for both tables; buildModifiedTable picks the lines meant for its
    // own table.
    if (!pcad::latka::parseGlyphText(text, glyphs, error)) {
        return fail(glyphFile + ": " + error);
    }

    std::string stock[2];
    std::string modified[2];
    for (int i = 0; i < 2; ++i) {
        if (!readFile(stockFiles[i], stock[i])) {
            return fail("cannot read " + stockFiles[i]);
        }
        std::vector<std::uint8_t> bytes(stock[i].begin(), stock[i].end());
        std::vector<std::uint8_t> out;
        if (!pcad::latka::buildModifiedTable(bytes, tables[i], glyphs, out, error)) {
            return fail(stockFiles[i] + ": " + error);
        }
        modified[i].assign(out.begin(), out.end());
        // Each modified table is written as soon as it is made, so a failure on the second leaves
        // the first file in DIR. OUT.cpp comes last, only when both tables were built.
        if (!writeFile(dir + "/" + modifiedFiles[i], modified[i])) {
            return fail("cannot write " + dir + "/" + modifiedFiles[i]);
        }
    }

    std::string cpp =
        "// Made by make_font_images from latka/images/ when latka is built.\n"
        "#include \"latka/font_images.h\"\n\n"
        "namespace pcad::latka {\n\n"
        "namespace {\n\n";
    appendArray(cpp, "kStock8x", stock[0]);
    appendArray(cpp, "kModified8x", modified[0]);
    appendArray(cpp, "kStockWinplot", stock[1]);
    appendArray(cpp, "kModifiedWinplot", modified[1]);
    // The four views are given by position, so their order has to be the one FontImages expects.
    // They point into the static arrays; the table bytes are not copied.
    cpp +=
        "std::string_view bytesOf(const unsigned char* p, std::size_t n) {\n"
        "    return {reinterpret_cast<const char*>(p), n};\n"
        "}\n\n"
        "}  // namespace\n\n"
        "const FontImages& fontImages() {\n"
        "    static const FontImages images{\n"
        "        bytesOf(kStock8x, sizeof kStock8x), bytesOf(kModified8x, sizeof kModified8x),\n"
        "        bytesOf(kStockWinplot, sizeof kStockWinplot),\n"
        "        bytesOf(kModifiedWinplot, sizeof kModifiedWinplot)};\n"
        "    return images;\n"
        "}\n\n"
        "}  // namespace pcad::latka\n";
    if (!writeFile(outCpp, cpp)) {
        return fail("cannot write " + outCpp);
    }
    return 0;
}
