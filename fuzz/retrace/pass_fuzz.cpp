// The plot-file pass on any bytes after a valid header of either version.
// Byte 0: bit 0 picks version 8.5, bit 1 metric units, bit 2 a font slot
// that draws every text, bit 3 a character table that maps everything to
// 'A'. Byte 1: the number of header-table entries (0..3). The rest follows
// the header: the table, then the element stream.
#include <cstdint>
#include <string>
#include <vector>

#include "fontlib/glypher_file.h"
#include "fontlib/model.h"
#include "retrace/pass.h"
#include "scratch.h"

using namespace pcad::retrace;

namespace {

const std::string& fontFile() {
    static const std::string path = [] {
        const std::string p = std::string(retrace_fuzz::scratchDir()) + "/FUZZ.FNT";
        pcad::font::StrokeFont f;
        f.cellWidth = 8;
        f.cellHeight = 12;
        for (int c : {'A', 'B', '.'}) {
            pcad::font::Glyph& g = f.glyphs[static_cast<std::size_t>(c)];
            g.rightBorder = 6;
            pcad::font::Stroke* s = pcad::font::appendStroke(g);
            pcad::font::appendPoint(*s, {0, 2});
            if (c != '.') {
                pcad::font::appendPoint(*s, {3, 10});
                pcad::font::appendPoint(*s, {6, 2});
            }
        }
        pcad::font::FontSettings settings;
        pcad::font::writeGlypherFnt(f, p, settings, true);
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const int entries = data[1] % 4;
    std::vector<std::uint8_t> file;
    if (mode & 1) {
        file.assign(40, 0x11);
        file[0] = 0x80;
        file[1] = 0x00;
        file[7] = 6;
        file[27] = (mode & 2) ? 9 : 0;
        file[35] = static_cast<std::uint8_t>(entries);
    } else {
        file.assign(20, 0x11);
        file[0] = 0x4E;
        file[1] = 0x80;
        file[2] = 0x04;
        file[12] = (mode & 2) ? 7 : 0;
        file[16] = static_cast<std::uint8_t>(entries);
    }
    file.insert(file.end(), data + 2, data + size);
    RetraceRun run;
    run.plotName = retrace_fuzz::writeScratch("BOARD.PLT", file.data(), file.size());
    if (mode & 4) {
        FontSlot s = run.settings.slot(1);
        s.name = fontFile();
        s.kind = 3;
        s.largest = pcad::Real48::fromLongDouble(1e12L);
        run.settings.setSlot(1, s);
    }
    if (mode & 8) {
        for (int c = 1; c < 256; ++c) {
            run.settings.setCharMap(static_cast<std::uint8_t>(c), 'A');
        }
    }
    processPlotFile(run, [](MessageKind, std::string_view) {});
    return 0;
}
