/*
 * Converts between the strokes of a font and a binary table of an index followed by glyph blocks.
 * Encoding reserves a zeroed index, then appends one block after another through a writer that
 * refuses to pass the capacity, and fills in each index entry as the block's position becomes
 * known. Decoding follows the index entries through a bounds-checked reader and builds the glyphs
 * aside, moving them into the font only after the last block was read. The helpers report trouble
 * by return value; the two public functions turn it into a TableStatus and put the output or the
 * font into its defined failure state.
 */
#include "fontlib/glyph_table.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <utility>

namespace pcad::font {

namespace {

// The largest value a count byte can hold; it limits both the points of a counted stroke and the
// strokes of a glyph.
constexpr std::size_t kMaxCount = 255;

// Same strokes (non-empty ones, point by point) or both blank.
bool sameStrokes(const Glyph& a, const Glyph& b) {
    // This also guards the dereferences below. A glyph that has only empty strokes is not blank,
    // so it never matches a blank one, although both are written with a stroke count of 0.
    if (isBlank(a) || isBlank(b)) {
        return isBlank(a) && isBlank(b);
    }
    auto nextNonEmpty = [](const std::vector<Stroke>& v, std::size_t i) {
        while (i < v.size() && v[i].points.empty()) {
            ++i;
        }
        return i;
    };
    const std::vector<Stroke>& sa = *a.strokes;
    const std::vector<Stroke>& sb = *b.strokes;
    std::size_t i = nextNonEmpty(sa, 0);
    std::size_t j = nextNonEmpty(sb, 0);
    while (i < sa.size() && j < sb.size()) {
        if (sa[i].points != sb[j].points) {
            return false;
        }
        i = nextNonEmpty(sa, i + 1);
        j = nextNonEmpty(sb, j + 1);
    }
    // Both lists must be used up; otherwise a glyph would match another that merely begins with
    // the same strokes.
    return i == sa.size() && j == sb.size();
}

// The right border is compared even when borders are not written, so two characters with equal
// strokes but different right borders still get separate blocks.
bool mayShare(const Glyph& c, const Glyph& e, bool withBorders) {
    if (withBorders && c.leftBorder != e.leftBorder) {
        return false;
    }
    return c.rightBorder == e.rightBorder && sameStrokes(c, e);
}

// The points of a stroke that are written: first and last always; with
// packing an inner point on the straight line from the last written point to
// the next one is dropped, unless those two coincide (the tip of a spike).
void pointsToWrite(const Stroke& s, bool packed, std::vector<StrokePoint>& out) {
    out.clear();
    const std::vector<StrokePoint>& p = s.points;
    for (std::size_t j = 0; j < p.size(); ++j) {
        // The first point is always stored before this test can hold, so out.back() is valid. For
        // (0,0) (1,1) (1,1) (2,2) (2,4) (2,6) the points (0,0) (2,2) (2,6) remain: each candidate
        // is measured from the last point kept, not from its direct neighbour.
        if (packed && j > 0 && j + 1 < p.size()) {
            const StrokePoint last = out.back();
            const StrokePoint next = p[j + 1];
            if (!(last == next) && onSegment(p[j], last, next, 0)) {
                continue;
            }
        }
        out.push_back(p[j]);
    }
}

// Appends to a vector that already holds the index, so the capacity covers index and blocks
// together. A failed put2 may leave its first byte behind; that does no harm because
// encodeGlyphTable empties the output on failure.
class TableWriter {
  public:
    TableWriter(std::vector<std::uint8_t>& out, std::size_t capacity)
        : out_(out), capacity_(capacity) {}

    bool put(std::uint8_t b) {
        if (out_.size() >= capacity_) {
            return false;
        }
        out_.push_back(b);
        return true;
    }
    bool put2(std::uint8_t a, std::uint8_t b) { return put(a) && put(b); }
    std::size_t size() const { return out_.size(); }
    std::uint8_t& at(std::size_t i) { return out_[i]; }

  private:
    std::vector<std::uint8_t>& out_;
    std::size_t capacity_;
};

// Low byte first: 262 is stored as 06 01. With 4-byte entries the upper two bytes keep the 0 they
// got when the index was reserved.
void putEntry(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t getEntry(const std::vector<std::uint8_t>& out, std::size_t at) {
    return static_cast<std::uint16_t>(out[at] | (out[at + 1] << 8));
}

TableStatus encodeInto(const StrokeFont& font, const EncodeSettings& st,
                       std::vector<std::uint8_t>& out) {
    const std::size_t e = st.wideIndex ? 4 : 2;
    // The subtraction is done in int, so the range 0 to 255 gives 256 and does not wrap to 0.
    const std::size_t count = st.first <= st.last ? std::size_t(st.last - st.first + 1) : 0;
    const std::size_t indexSize = count * e + (st.withTrailer ? e : 0);
    if (indexSize > st.capacity) {
        return TableStatus::TooLarge;
    }
    // Reserving the full capacity up front means the later appends need no reallocation.
    out.reserve(st.capacity);
    out.assign(indexSize, 0);
    TableWriter w(out, st.capacity);
    std::vector<StrokePoint> pts;
    pts.reserve(kMaxCount + 1);
    std::size_t lastBlockStart = 0;  // relative to the end of the index

    auto x8 = [&](std::uint8_t v) { return static_cast<std::uint8_t>(scaleX(font, v, st.width)); };
    auto y8 = [&](std::uint8_t v) { return static_cast<std::uint8_t>(scaleY(font, v, st.height)); };

    for (std::size_t i = 0; i < count; ++i) {
        const Glyph& g = font.glyphs[st.first + i];
        if (st.packed) {
            bool shared = false;
            // An entry found here may itself be a copy of an earlier one; copying its offset still
            // leads to the block that was really written.
            for (std::size_t k = 0; k < i; ++k) {
                if (mayShare(g, font.glyphs[st.first + k], st.withBorders)) {
                    putEntry(out, i * e, getEntry(out, k * e));
                    shared = true;
                    break;
                }
            }
            if (shared) {
                continue;
            }
        }
        const std::size_t start = w.size();
        // With a 6-byte index the first block gets entry 6 in a terminated table and 0 in a
        // counted one.
        const std::size_t entry = st.terminated ? start : start - indexSize;
        // An offset equal to kNoGlyphEntry would be read back as a missing character. At the
        // default capacity no offset comes near either limit; the test matters when a caller sets
        // a larger one.
        if (entry > 0xFFFF || (st.terminated && entry == kNoGlyphEntry)) {
            return TableStatus::TooLarge;
        }
        putEntry(out, i * e, static_cast<std::uint16_t>(entry));
        if (st.terminated && !w.put2(0x00, 0x01)) {
            return TableStatus::TooLarge;
        }
        if (st.withBorders && !w.put2(x8(g.leftBorder), x8(g.rightBorder))) {
            return TableStatus::TooLarge;
        }
        // The number of strokes is known only after splitting and skipping, so a 0 holds the place
        // and is overwritten at the end of the block.
        const std::size_t countAt = w.size();
        if (!st.terminated && !w.put(0)) {
            return TableStatus::TooLarge;
        }
        std::size_t strokesWritten = 0;
        std::size_t lastEnd = 0;  // position of the last stroke end mark
        if (g.strokes) {
            for (const Stroke& s : *g.strokes) {
                if (s.points.empty() || (st.terminated && s.points.size() == 1)) {
                    continue;
                }
                pointsToWrite(s, st.packed, pts);
                if (st.terminated) {
                    for (StrokePoint p : pts) {
                        if (!w.put2(x8(p.x), y8(p.y))) {
                            return TableStatus::TooLarge;
                        }
                    }
                    // Each stroke gets FF FE at first; the position is remembered so that the last
                    // one can be turned into FF FF.
                    lastEnd = w.size();
                    if (!w.put2(0xFF, 0xFE)) {
                        return TableStatus::TooLarge;
                    }
                    ++strokesWritten;
                    continue;
                }
                // Counted: pieces of at most 255 points, each starting at the
                // last point of the piece before it.
                std::size_t from = 0;
                // For 300 points the first piece takes 0 to 254 and the second starts again at 254
                // with the remaining 46. A dot passes once with n = 1. The list is never empty
                // here, so n - 1 cannot wrap.
                do {
                    const std::size_t n = std::min(pts.size() - from, kMaxCount);
                    if (!w.put(static_cast<std::uint8_t>(n))) {
                        return TableStatus::TooLarge;
                    }
                    for (std::size_t k = from; k < from + n; ++k) {
                        if (!w.put2(x8(pts[k].x), y8(pts[k].y))) {
                            return TableStatus::TooLarge;
                        }
                    }
                    ++strokesWritten;
                    from += n - 1;
                } while (from + 1 < pts.size());
            }
        }
        if (st.terminated) {
            // Without any stroke there is no end mark to change, so a separate FF FF closes the
            // block.
            if (strokesWritten > 0) {
                w.at(lastEnd + 1) = 0xFF;
            } else if (!w.put2(0xFF, 0xFF)) {
                return TableStatus::TooLarge;
            }
        } else {
            // This counts the pieces after splitting, not the strokes of the font.
            if (strokesWritten > kMaxCount) {
                return TableStatus::TooLarge;
            }
            w.at(countAt) = static_cast<std::uint8_t>(strokesWritten);
        }
        // Characters that share a block skip this line, so the trailer names the last block
        // written, not the block of the last character. It is relative to the end of the index in
        // terminated tables too.
        lastBlockStart = start - indexSize;
    }
    if (st.withTrailer) {
        if (lastBlockStart > 0xFFFF) {
            return TableStatus::TooLarge;
        }
        putEntry(out, count * e, static_cast<std::uint16_t>(lastBlockStart));
    }
    return TableStatus::Ok;
}

// Reads a decoded table into glyphs built aside; the caller moves them into
// the font only when the whole table was read.
class TableReader {
  public:
    explicit TableReader(std::span<const std::uint8_t> bytes) : b_(bytes) {}
    // Comparing n with the bytes left avoids a sum that could overflow. byte() and word() check
    // nothing, so has() must come first.
    bool has(std::size_t pos, std::size_t n) const {
        return pos <= b_.size() && n <= b_.size() - pos;
    }
    std::uint8_t byte(std::size_t pos) const { return b_[pos]; }
    std::uint16_t word(std::size_t pos) const {
        return static_cast<std::uint16_t>(b_[pos] | (b_[pos + 1] << 8));
    }

  private:
    std::span<const std::uint8_t> b_;
};

enum class Built { Ok, BadFormat, OutOfMemory };

// The two borders that begin a block, where the table has them; false when
// the block ends before them.
bool readBorders(const TableReader& r, std::size_t& pos, const DecodeSettings& st, Glyph& g) {
    if (!st.withBorders) {
        return true;
    }
    if (!r.has(pos, 2)) {
        return false;
    }
    g.leftBorder = r.byte(pos);
    g.rightBorder = r.byte(pos + 1);
    pos += 2;
    return true;
}

// Checks the length before every read, so a damaged count ends in BadFormat. Strokes it must skip
// still move the position past their points; otherwise the next count would be read from
// coordinates.
Built readCountedBlock(const TableReader& r, std::size_t pos, const DecodeSettings& st, Glyph& g) {
    if (!readBorders(r, pos, st, g)) {
        return Built::BadFormat;
    }
    if (!r.has(pos, 1)) {
        return Built::BadFormat;
    }
    const std::size_t strokes = r.byte(pos++);
    for (std::size_t s = 0; s < strokes; ++s) {
        if (!r.has(pos, 1)) {
            return Built::BadFormat;
        }
        const std::size_t n = r.byte(pos++);
        if (!r.has(pos, 2 * n)) {
            return Built::BadFormat;
        }
        if (n == 0 || (st.absolute && n == 1)) {
            pos += 2 * n;
            continue;
        }
        // A null result means that memory ran out; it is passed on as a status, not as an
        // exception.
        Stroke* stroke = appendStroke(g);
        if (stroke == nullptr) {
            return Built::OutOfMemory;
        }
        for (std::size_t k = 0; k < n; ++k, pos += 2) {
            if (!appendPoint(*stroke, {r.byte(pos), r.byte(pos + 1)})) {
                return Built::OutOfMemory;
            }
        }
    }
    return Built::Ok;
}

Built readTerminatedBlock(const TableReader& r, std::size_t pos, const DecodeSettings& st,
                          Glyph& g) {
    // The mark is stepped over without being read. If this leads past the end, the next has()
    // catches it.
    pos += 2;  // block mark
    if (!readBorders(r, pos, st, g)) {
        return Built::BadFormat;
    }
    // Points wait here until the end mark shows how many there are, because a stroke of a single
    // point must not reach the glyph.
    std::vector<StrokePoint> pts;
    for (;;) {
        if (!r.has(pos, 2)) {
            return Built::BadFormat;
        }
        const std::uint8_t x = r.byte(pos);
        const std::uint8_t y = r.byte(pos + 1);
        pos += 2;
        // x = FF alone is still a coordinate; only the pairs FF FE and FF FF end a stroke.
        const bool strokeEnd = x == 0xFF && (y == 0xFE || y == 0xFF);
        if (!strokeEnd) {
            // This vector throws when memory runs out, unlike appendStroke and appendPoint, so the
            // exception becomes the same status here.
            try {
                pts.push_back({x, y});
            } catch (const std::bad_alloc&) {
                return Built::OutOfMemory;
            }
            continue;
        }
        // An FF FF right after the mark arrives with no points collected and leaves the glyph
        // blank.
        if (pts.size() > 1) {
            Stroke* stroke = appendStroke(g);
            if (stroke == nullptr) {
                return Built::OutOfMemory;
            }
            for (StrokePoint p : pts) {
                if (!appendPoint(*stroke, p)) {
                    return Built::OutOfMemory;
                }
            }
        }
        pts.clear();
        if (y == 0xFF) {
            return Built::Ok;
        }
    }
}

}  // namespace

TableStatus encodeGlyphTable(const StrokeFont& font, const EncodeSettings& settings,
                             std::vector<std::uint8_t>& out) {
    TableStatus status;
    try {
        status = encodeInto(font, settings, out);
    } catch (const std::bad_alloc&) {
        status = TableStatus::OutOfMemory;
    }
    // Partial bytes from a failed attempt, or whatever the caller had in the vector, must not pass
    // for a table.
    if (status != TableStatus::Ok) {
        out.clear();
    }
    return status;
}

TableStatus decodeGlyphTable(StrokeFont& font, std::span<const std::uint8_t> bytes,
                             const DecodeSettings& st) {
    const TableReader r(bytes);
    // An entry needs at least its 16-bit offset, so smaller widths are raised to 2.
    const std::size_t ew = st.entryWidth < 2 ? 2 : st.entryWidth;
    const std::size_t count = st.first <= st.last ? std::size_t(st.last - st.first + 1) : 0;
    const bool absolute = st.absolute || st.terminated;
    Built result = Built::Ok;
    std::unique_ptr<std::array<Glyph, kGlyphCount>> built;
    try {
        built = std::make_unique<std::array<Glyph, kGlyphCount>>();
        // Copying the borders first keeps those of characters outside the range, without a glyph,
        // or in a table that stores no borders, since the final move replaces whole glyphs.
        for (std::size_t c = 0; c < kGlyphCount; ++c) {
            (*built)[c].leftBorder = font.glyphs[c].leftBorder;
            (*built)[c].rightBorder = font.glyphs[c].rightBorder;
        }
        for (std::size_t i = 0; i < count && result == Built::Ok; ++i) {
            // Only the two offset bytes of an entry are needed; the upper bytes of a wider entry
            // are ignored.
            if (!r.has(i * ew, 2)) {
                result = Built::BadFormat;
                break;
            }
            const std::uint16_t v = r.word(i * ew);
            // In a relative table this value is an ordinary offset, so it is special only with
            // absolute ones.
            if (absolute && v == kNoGlyphEntry) {
                continue;
            }
            // Relative offsets start after the index: with 3 entries of 2 bytes, offset 0 means
            // position 6.
            const std::size_t pos = absolute ? v : v + count * ew;
            Glyph& g = (*built)[st.first + i];
            result = st.terminated ? readTerminatedBlock(r, pos, st, g)
                                   : readCountedBlock(r, pos, st, g);
        }
    } catch (const std::bad_alloc&) {
        result = Built::OutOfMemory;
    }
    switch (result) {
        case Built::BadFormat:
            // Nothing has been moved yet, so the font is still as the caller passed it.
            return TableStatus::BadFormat;
        case Built::OutOfMemory:
            clearAllGlyphs(font);
            return TableStatus::OutOfMemory;
        case Built::Ok:
            break;
    }
    for (std::size_t c = 0; c < kGlyphCount; ++c) {
        font.glyphs[c] = std::move((*built)[c]);
    }
    return TableStatus::Ok;
}

// Applying it twice restores the bytes, so the same call serves reading and writing. With `from` =
// 1, the bytes 1 2 3 4 5 become 1 3 2 5 4.
void swapWordBytes(std::span<std::uint8_t> bytes, std::size_t from) {
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
        std::swap(bytes[i], bytes[i + 1]);
    }
}

}  // namespace pcad::font
