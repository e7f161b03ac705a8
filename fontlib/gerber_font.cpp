/*
 * Reads and writes stroke fonts in two forms: a set with one Gerber text file per character code,
 * and a single binary file around a glyph table. An import fills the glyphs first, then sets the
 * cell size, fits the borders to it and computes the capital metrics; the order matters because
 * the later steps use the earlier results. An export builds the contents of a file in memory
 * before writeNewFontFile puts them in place, and font.modified is cleared only after a successful
 * write.
 */
#include "fontlib/gerber_font.h"

#include <algorithm>

#include "fontlib/font_files.h"
#include "fontlib/glyph_table.h"
#include "platform/files.h"
#include "platform/names.h"

namespace pcad::font {

namespace {

// Keeps the value modulo 256: 256 gives 0 and -1 gives 255. The step through an unsigned type
// makes the mask independent of the sign.
std::uint8_t low8(std::int64_t v) {
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) & 0xFFu);
}

enum class PenState { None, Draw, Move, Flash };

// Clips borders to the cell, so with a cell width of 100 a border of 120 becomes 100. Codes below
// `first` get a left border of 0, and codes above `last` a right border of the full width.
// font.cellWidth must be set before the call.
void limitBorders(StrokeFont& font, std::uint8_t first, std::uint8_t last) {
    for (std::size_t c = 0; c < kGlyphCount; ++c) {
        Glyph& g = font.glyphs[c];
        g.leftBorder = c < first ? 0 : std::min(g.leftBorder, font.cellWidth);
        g.rightBorder = c > last ? font.cellWidth : std::min(g.rightBorder, font.cellWidth);
    }
}

}  // namespace

std::string gerberSetFileName(std::string_view setName, int code) {
    return std::string(platform::withoutExtension(setName)) + std::to_string(code) +
           std::string(platform::extensionOf(setName));
}

// Each turn of the loop takes one letter and the digits after it; nothing is drawn until '*' ends
// the block and the current state is carried out. State, x and y carry over from block to block,
// so a block may leave out what did not change. For X0Y0D02* X10Y0D01* X10Y20D01* the result is
// one stroke through (0,0), (10,0) and (10,20).
bool parseGerberGlyph(Glyph& glyph, std::string_view text) {
    PenState state = PenState::None;
    // True until a draw opens a stroke. A draw with no move before it therefore starts its stroke
    // at (0,0), the initial movePosition.
    bool penUp = true;
    bool flashed = false;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    StrokePoint movePosition{0, 0};
    Stroke* stroke = nullptr;

    std::size_t i = 0;
    while (i < text.size()) {
        const char letter = text[i++];
        if (letter == '\r' || letter == '\n') {
            continue;
        }
        // A letter without digits counts as 0, and an overlong number wraps in 32 bits.
        std::uint32_t number = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            number = number * 10u + static_cast<std::uint32_t>(text[i] - '0');
            ++i;
        }
        switch (letter) {
            case 'D':
                // Any other D number, such as the D10 that selects an aperture, gives None, so
                // that the '*' after it draws nothing.
                state = number == 1   ? PenState::Draw
                        : number == 2 ? PenState::Move
                        : number == 3 ? PenState::Flash
                                      : PenState::None;
                break;
            case 'G':
            case 'M':
                state = PenState::None;
                break;
            case 'X':
                x = number;
                break;
            case 'Y':
                y = number;
                break;
            case '*':
                switch (state) {
                    case PenState::Draw:
                        if (penUp) {
                            // The stroke is opened at the first draw and not at the move, so moves
                            // that follow each other leave no empty strokes. Its first point is
                            // the position of the last move.
                            stroke = appendStroke(glyph);
                            if (stroke == nullptr || !appendPoint(*stroke, movePosition)) {
                                return false;
                            }
                            penUp = false;
                        }
                        if (!appendPoint(*stroke, {low8(x), low8(y)})) {
                            return false;
                        }
                        break;
                    case PenState::Move:
                        // Only remembers the point; the next draw begins a new stroke there.
                        movePosition = {low8(x), low8(y)};
                        penUp = true;
                        break;
                    case PenState::Flash:
                        // The first flash is taken as the left border. A later one to its right
                        // becomes the right border; otherwise the two change places. Flashes at 14
                        // and then 0 give left 0 and right 14, the same as 0 and then 14.
                        if (!flashed) {
                            glyph.leftBorder = low8(x);
                            flashed = true;
                        } else if (glyph.leftBorder < low8(x)) {
                            glyph.rightBorder = low8(x);
                        } else {
                            glyph.rightBorder = glyph.leftBorder;
                            glyph.leftBorder = low8(x);
                        }
                        break;
                    case PenState::None:
                        break;
                }
                break;
            default:
                break;
        }
    }
    return true;
}

// Works in two passes, first probing which files exist and then reading them. The font is cleared
// only after the first pass, so a set that is not there or a failed search leaves the font as it
// was.
FontStatus readGerberSet(StrokeFont& font, std::string_view setName, FontSettings& settings) {
    const KindSettings& im = settings.importOf(FontKind::StrokyGbr);
    if (im.width == 0 || im.height == 0) {
        return FontStatus::fail(FontError::BadFormat, setName);
    }
    // Find the files of the range first: a set of which no file exists is
    // a name that is not there, not an empty font.
    std::array<bool, kGlyphCount> present{};
    bool any = false;
    // The counter is an int so that it can pass a last code of 255 and end the loop.
    for (int k = im.first; k <= im.last; ++k) {
        bool exists = false;
        FontStatus st = fontFileExists(gerberSetFileName(setName, k), exists);
        if (!st.ok()) {
            return st;
        }
        present[static_cast<std::size_t>(k)] = exists;
        any = any || exists;
    }
    if (!any) {
        return FontStatus::fail(FontError::CannotRead, gerberSetFileName(setName, im.first));
    }

    clearAllGlyphs(font);
    FontStatus result;
    bool memoryShort = false;
    for (int k = im.first; k <= im.last && !memoryShort; ++k) {
        if (!present[static_cast<std::size_t>(k)]) {
            continue;
        }
        Glyph& g = font.glyphs[static_cast<std::size_t>(k)];
        // These borders hold for a file without flashes, as formatGerberGlyph writes it for a
        // blank character; flashes in the text replace them.
        g.leftBorder = 0;
        g.rightBorder = im.width;
        const std::string file = gerberSetFileName(setName, k);
        std::string text;
        const FontStatus read = readFontText(file, text);
        // A break ends the import at once, before the cell size, file name and metrics are set.
        // Other read failures let the loop go on.
        if (read.error == FontError::Interrupted) {
            return read;
        }
        if (!read.ok()) {
            // Only the first failure is kept for the return value; the remaining characters are
            // still read.
            if (result.ok()) {
                result = read;
            }
            continue;
        }
        if (!parseGerberGlyph(g, text)) {
            memoryShort = true;
        }
    }
    // Running short of memory outranks a read failure noted earlier. All glyphs are blanked so
    // that no partial font remains, but the cell size and file name below are still set.
    if (memoryShort) {
        clearAllGlyphs(font);
        result = FontStatus::fail(FontError::NoMemory, setName);
    }
    font.cellWidth = im.width;
    font.cellHeight = im.height;
    font.centered = false;
    setFontFileName(font, setName);
    limitBorders(font, im.first, im.last);
    normalizeBlankBorders(font);
    takeCellSizeForExport(settings, FontKind::StrokyGbr, font.cellWidth, font.cellHeight);
    computeCapMetrics(font, low8(percentOf(font.cellHeight, 25)));
    return result;
}

// Gives "M02*" alone for a glyph without strokes. Coordinates are scaled to the export grid and
// then cut to 8 bits, the range that parseGerberGlyph keeps.
std::string formatGerberGlyph(const StrokeFont& font, const Glyph& glyph,
                              const KindSettings& exportSettings) {
    std::string text;
    auto line = [&](const std::string& s) {
        text += s;
        text += "\r\n";
    };
    auto sx = [&](std::int32_t v) {
        return std::to_string(low8(scaleX(font, v, exportSettings.width)));
    };
    auto sy = [&](std::int32_t v) {
        return std::to_string(low8(scaleY(font, v, exportSettings.height)));
    };
    if (glyph.strokes.has_value()) {
        line("G54D10*");
        bool written = false;
        for (const Stroke& s : *glyph.strokes) {
            // A single point would yield a move without a draw, which leaves nothing when read
            // back.
            if (s.points.size() < 2) {
                continue;
            }
            written = true;
            for (std::size_t i = 0; i < s.points.size(); ++i) {
                line("X" + sx(s.points[i].x) + "Y" + sy(s.points[i].y) +
                     (i == 0 ? "D02*" : "D01*"));
            }
        }
        // Borders are written only along with a drawn stroke; for other glyphs the reader falls
        // back on 0 and the import width. Both flashes come after the strokes, left one first.
        if (written) {
            line("X" + sx(glyph.leftBorder) + "Y0D03*");
            line("X" + sx(glyph.rightBorder) + "Y0D03*");
        }
    }
    line("M02*");
    return text;
}

// With `createFailures` given the return value is success even when files failed, so the caller
// has to look at the list. Without it the first failure ends the export; files written before it
// stay, and font.modified is not cleared.
FontStatus writeGerberSet(StrokeFont& font, std::string_view setName, const FontSettings& settings,
                          std::vector<FontStatus>* createFailures) {
    const KindSettings& ex = settings.exportOf(FontKind::StrokyGbr);
    bool lastWritten = false;
    for (int k = ex.first; k <= ex.last; ++k) {
        const std::string file = gerberSetFileName(setName, k);
        const std::string text =
            formatGerberGlyph(font, font.glyphs[static_cast<std::size_t>(k)], ex);
        FontStatus st = writeNewFontFile(
            file, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                text.size()));
        if (!st.ok()) {
            if (createFailures == nullptr) {
                return st;
            }
            createFailures->push_back(st);
            // Reset so that the flag tells about the last code of the range and not about an
            // earlier success. An empty range leaves it false as well.
            lastWritten = false;
            continue;
        }
        lastWritten = true;
    }
    if (lastWritten) {
        font.modified = false;
    }
    return FontStatus::success();
}

FontStatus parsePcgerberFnt(StrokeFont& font, std::span<const std::uint8_t> bytes,
                            std::string_view name) {
    // Works on a copy because the bytes are exchanged in place; anything past the buffer size is
    // ignored.
    std::vector<std::uint8_t> table(
        bytes.begin(),
        bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), kGlyphTableBufferSize)));
    // The 128 codes have 2-byte entries, so the entries fill the first 256 bytes and stay as they
    // are; only the glyph data after them is swapped. This must come before decoding.
    swapWordBytes(table, 256);
    DecodeSettings d;
    d.first = 0;
    d.last = kPcgerberLast;
    d.entryWidth = 2;
    d.withBorders = true;
    d.terminated = true;
    d.absolute = true;
    TableStatus ts = decodeGlyphTable(font, table, d);
    // These two return before the cell size, borders and name are touched. OutOfMemory goes on
    // instead: the header values are set and the last line reports NoMemory.
    if (ts == TableStatus::BadFormat || ts == TableStatus::TooLarge) {
        return FontStatus::fail(FontError::BadFormat, name);
    }
    font.cellWidth = kPcgerberGrid;
    font.cellHeight = kPcgerberGrid;
    font.centered = false;
    for (std::size_t c = 0; c < kGlyphCount; ++c) {
        Glyph& g = font.glyphs[c];
        // A left border outside the grid falls back to 0, while a right border is cut to the grid:
        // a pair of 200 and 200 becomes 0 and 128. Codes above 127 are not in the table and get
        // the full width.
        if (g.leftBorder > kPcgerberGrid) {
            g.leftBorder = 0;
        }
        g.rightBorder = c > kPcgerberLast ? kPcgerberGrid : std::min(g.rightBorder, kPcgerberGrid);
    }
    normalizeBlankBorders(font);
    setFontFileName(font, name);
    computeCapMetrics(font, low8(percentOf(kPcgerberGrid, 25)));
    return fontStatusOf(ts, name);
}

FontStatus readPcgerberFnt(StrokeFont& font, std::string_view name) {
    std::vector<std::uint8_t> bytes;
    // Starts right behind the 320 zero bytes and the two 16-bit values, so neither the stored
    // length nor the stored height is used on import.
    FontStatus st = readFontBytes(name, kPcgerberHeaderSize, kGlyphTableBufferSize, bytes);
    if (!st.ok()) {
        return st;
    }
    return parsePcgerberFnt(font, bytes, name);
}

FontStatus formatPcgerberFnt(const StrokeFont& font, const FontSettings& settings, bool packing,
                             std::vector<std::uint8_t>& bytes) {
    const Glyph& a = font.glyphs['A'];
    const GlyphBounds b = glyphBounds(a);
    // Bounds of 0 at both ends mean that "A" has no height to store in the header. `bytes` is left
    // unchanged on this return and on a failed encoding.
    if (b.minY == 0 && b.maxY == 0) {
        return FontStatus::fail(FontError::NoCapitalA);
    }
    std::vector<std::uint8_t> table;
    const FontStatus encoded =
        encodeBorderedTable(font, settings.exportOf(FontKind::PcgerberFnt), packing, true, table);
    if (!encoded.ok()) {
        return encoded;
    }
    // The counterpart of the exchange in parsePcgerberFnt; it starts at 256 to leave the offsets
    // of the 128 codes alone.
    swapWordBytes(table, 256);
    bytes.assign(kPcgerberPrefixSize, 0);
    const std::size_t n = table.size();
    const std::int32_t aHeight = b.maxY - b.minY + 1;
    // Low byte first: a table of 1000 bytes is stored as 232, 3, since 3 * 256 + 232 = 1000.
    bytes.push_back(low8(static_cast<std::int64_t>(n)));
    bytes.push_back(low8(static_cast<std::int64_t>(n >> 8)));
    // An "A" from y 0 to y 20 gives 21, stored as 21, 0. The high byte is needed when the height
    // runs from 0 to 255, which gives 256.
    bytes.push_back(low8(aHeight));
    bytes.push_back(low8(aHeight >> 8));
    bytes.insert(bytes.end(), table.begin(), table.end());
    return FontStatus::success();
}

FontStatus writePcgerberFnt(StrokeFont& font, std::string_view name, const FontSettings& settings,
                            bool packing) {
    std::vector<std::uint8_t> bytes;
    FontStatus st = formatPcgerberFnt(font, settings, packing, bytes);
    if (!st.ok()) {
        // formatPcgerberFnt does not know the file name, so it is added to the failure here.
        // Nothing has been written at this point.
        st.file = std::string(name);
        return st;
    }
    st = writeNewFontFile(name, bytes);
    if (st.ok()) {
        font.modified = false;
    }
    return st;
}

}  // namespace pcad::font
