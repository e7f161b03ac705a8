// The element store: the 38-byte element records, the statistics of a file,
// and the buffered file layer over the two 63992-byte buffers through which
// every work file goes.
//
// Work files: SLIMPATH.TMP (element records), SLIMPATH._MP (records being
// regrouped or reordered; it then takes the name SLIMPATH.TMP) and
// SLIMPATH.TM2 (the new Gerber text). Every work file that this run creates
// is marked; the clean-up deletes every marked file, so no failure leaves a
// work file behind.
//
// Every failed block read reports "Не могу прочитать", every failed or short
// block write "Не могу записать", with the file's name (see failure.h); the
// calls below do not return on failure.
// Changes since the first version: WindowChannel::abandon(),
// AppendChannel::close(bool sync = false), FileStats::extend(x, y); the
// append channel and the text writer share BlockFile, which writes behind
// the caller; AppendChannel::written() is gone (nothing asked for it).
#pragma once

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/background.h"
#include "platform/files.h"
#include "slimpath/options.h"

namespace pcad::slimpath {

// ---------------------------------------------------------------- records

constexpr std::size_t kRecordSize = 38;
constexpr std::size_t kBufferSize = 63992;  // exactly 1684 records
static_assert(kBufferSize % kRecordSize == 0);

enum ElementKind : std::uint8_t {
    KindOblique = 0,     // also what the reader writes
    KindPoint = 2,       // flash or zero-length line
    KindHorizontal = 4,  // y1 == y2
    KindVertical = 8,    // x1 == x2
    KindWritten = 255,   // set by the writer once the element is out
};

constexpr std::int32_t LinkNone = -1;    // live element
constexpr std::int32_t LinkDeleted = 0;  // deleted by a pass

// One line or flash. On disk: 38 bytes, little-endian, in this field order
// (offsets 0, 1, 2, 6, 10, 14, 18, 22, 26, 30, 34).
struct ElementRecord {
    std::uint8_t kind = KindOblique;
    std::uint8_t dcode = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;
    std::int32_t link = LinkNone;  // after the path pass: 1-based record number of the next
    std::int32_t boxMinX = 0;      // element box, filled by the optimisation stage
    std::int32_t boxMinY = 0;
    std::int32_t boxMaxX = 0;
    std::int32_t boxMaxY = 0;
    friend bool operator==(const ElementRecord&, const ElementRecord&) = default;
};

namespace detail {
inline std::int32_t loadI32(const std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                      (static_cast<std::uint32_t>(p[2]) << 16) |
                      (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}
inline void storeI32(std::uint8_t* p, std::int32_t s) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &s, 4);
        return;
    }
    std::uint32_t v = static_cast<std::uint32_t>(s);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
}  // namespace detail

// The fields of a record that say what it draws and where it goes on
// (kind, D-code, ends, link), each read on its own: a hot loop that builds
// a whole record in memory pays more for that copy than for the rest.
inline void decodeElement(const std::uint8_t* p, ElementRecord& r) {
    r.kind = p[0];
    r.dcode = p[1];
    r.x1 = detail::loadI32(p + 2);
    r.y1 = detail::loadI32(p + 6);
    r.x2 = detail::loadI32(p + 10);
    r.y2 = detail::loadI32(p + 14);
    r.link = detail::loadI32(p + 18);
}

inline ElementRecord decodeRecord(const std::uint8_t* p) {
    ElementRecord r;
    decodeElement(p, r);
    r.boxMinX = detail::loadI32(p + 22);
    r.boxMinY = detail::loadI32(p + 26);
    r.boxMaxX = detail::loadI32(p + 30);
    r.boxMaxY = detail::loadI32(p + 34);
    return r;
}

inline void encodeRecord(const ElementRecord& r, std::uint8_t* p) {
    p[0] = r.kind;
    p[1] = r.dcode;
    detail::storeI32(p + 2, r.x1);
    detail::storeI32(p + 6, r.y1);
    detail::storeI32(p + 10, r.x2);
    detail::storeI32(p + 14, r.y2);
    detail::storeI32(p + 18, r.link);
    detail::storeI32(p + 22, r.boxMinX);
    detail::storeI32(p + 26, r.boxMinY);
    detail::storeI32(p + 30, r.boxMaxX);
    detail::storeI32(p + 34, r.boxMaxY);
}

// The kind from the end points: both ends equal a point, else equal X
// vertical, else equal Y horizontal, else oblique.
inline std::uint8_t kindOf(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    if (x1 == x2) {
        return y1 == y2 ? KindPoint : KindVertical;
    }
    return y1 == y2 ? KindHorizontal : KindOblique;
}

// A live record of a line or flash as the reader makes it: its kind from
// its ends, no link, no box yet.
inline ElementRecord makeElement(std::uint8_t dcode, std::int32_t x1, std::int32_t y1,
                                 std::int32_t x2, std::int32_t y2) {
    ElementRecord r;
    r.dcode = dcode;
    r.x1 = x1;
    r.y1 = y1;
    r.x2 = x2;
    r.y2 = y2;
    r.kind = kindOf(x1, y1, x2, y2);
    r.link = LinkNone;
    return r;
}

// Byte position of record n (1-based) in its file.
constexpr std::uint64_t recordPosition(std::int64_t n) {
    return static_cast<std::uint64_t>(n - 1) * kRecordSize;
}

// -------------------------------------------------------------- statistics

struct FileStats {
    bool lengthSeen = false;   // digit-count detection: a coordinate length was seen
    bool lengthsEqual = true;  // all coordinate lengths equal so far
    bool minXValid = false, minYValid = false, maxXValid = false, maxYValid = false;
    std::int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::int32_t elementCount = 0;
    long double pathLength = 0.0L;    // sum of 6-byte-real distances
    long double plottingTime = 0.0L;  // seconds
    FormatSpec format;                // detected (source) or chosen (changed)

    // The path-length total's own last point; its first point adds nothing.
    bool pathStarted = false;
    std::int32_t pathLastX = 0, pathLastY = 0;

    // Both axes at once, as every point does: the first point sets the box,
    // later ones widen it.
    void extend(std::int32_t x, std::int32_t y) {
        if (minXValid && minYValid && maxXValid && maxYValid) {
            minX = x < minX ? x : minX;
            maxX = x > maxX ? x : maxX;
            minY = y < minY ? y : minY;
            maxY = y > maxY ? y : maxY;
        } else {
            extendX(x);
            extendY(y);
        }
    }
    void extendX(std::int32_t x) {
        if (!minXValid || x < minX) {
            minX = x;
            minXValid = true;
        }
        if (!maxXValid || x > maxX) {
            maxX = x;
            maxXValid = true;
        }
    }
    void extendY(std::int32_t y) {
        if (!minYValid || y < minY) {
            minY = y;
            minYValid = true;
        }
        if (!maxYValid || y > maxY) {
            maxY = y;
            maxYValid = true;
        }
    }
};

// What the reader already knows of the records it wrote, so that the
// preparation need not read them for it: the extent of their end points,
// the count per D-code, and that every kind is set.
struct ElementSummary {
    bool filled = false;
    FileStats extent;  // only the box is used
    std::int32_t dcodeCount[256] = {};
};

// A bounding box kept in registers by hot loops: empty until its first
// point; merged into the statistics at the end as their extend() would
// have taken the same points.
struct PointBox {
    std::int32_t minX = INT32_MAX, minY = INT32_MAX;
    std::int32_t maxX = INT32_MIN, maxY = INT32_MIN;

    void extend(std::int32_t x, std::int32_t y) {
        minX = x < minX ? x : minX;
        maxX = x > maxX ? x : maxX;
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
    }
    void mergeInto(FileStats& s) const {
        if (minX <= maxX) {  // a point was taken
            s.extend(minX, minY);
            s.extend(maxX, maxY);
        }
    }
};

// ------------------------------------------------------- the buffer layer

// The two 63992-byte buffers of the run, taken once at start-up.
struct Buffers {
    std::unique_ptr<std::uint8_t[]> first;   // window channel, text reading
    std::unique_ptr<std::uint8_t[]> second;  // append channel, text writing
    // Takes both buffers; "Мало памяти!" when that fails.
    void allocate();
};

// Names and open marks of the run's work files. A mark is set when a file
// is created and cleared when the file is deleted or renamed away; the
// clean-up deletes every marked file.
//
// Each work file is this run's own: claimed (created exclusively and
// locked) under its name or, when another live run has that one, under the
// next free variant of it, which then is its name. Two runs with one
// temporary directory, or on one board, never share a work file.
struct WorkFiles {
    std::string elementFile;  // SLIMPATH.TMP, "" in ModeReport
    std::string spareFile;    // SLIMPATH._MP
    std::string outputFile;   // SLIMPATH.TM2
    bool elementMarked = false;
    bool spareMarked = false;
    bool outputMarked = false;
    platform::WorkFileLock elementLock, spareLock, outputLock;
    std::string spareWanted;  // the spare file's own name, before any variant

    // Claim a work file (while this run does not hold it yet) and mark it;
    // "Не могу записать" with its name when no variant can be created.
    void claimElement();
    void claimSpare();
    void claimOutput();
    // Deletes every marked file and clears the marks.
    void removeMarked();
};

// The window channel (first buffer): reads a file block-wise and lets its
// user change bytes in place.
class WindowChannel {
  public:
    explicit WindowChannel(std::uint8_t* buffer) : buf_(buffer) {}

    // Opens an existing file for reading and writing ("Не могу прочитать").
    void open(std::string_view path);
    bool isOpen() const { return file_.isOpen(); }
    // When the cursor has reached the fill: writes the window back, reads the
    // next block. Returns the bytes at the cursor (nullptr at the end).
    std::uint8_t* next();
    // Copies n bytes at the cursor and moves past them; dirty.
    void put(const void* bytes, std::size_t n);
    // Writes a dirty window back to its place in the file.
    void flush();
    // Goes to byte p; only the cursor moves when p lies inside the window
    // (its end included). True when the file was repositioned.
    bool seek(std::uint64_t p);
    std::uint64_t position() const { return filePos_ - fill_ + cursor_; }
    bool atEnd() const { return filePos_ >= fileSize_ && cursor_ >= fill_; }
    // Flushes and closes ("Не могу записать" when that fails).
    void close();
    // Closes without writing anything back (clean-up).
    void abandon();

    // Cursor handling for the users: bytes in the window and the cursor.
    std::size_t fill() const { return fill_; }
    std::size_t cursor() const { return cursor_; }
    void advance(std::size_t n) { cursor_ += n; }
    std::uint8_t* at() { return buf_ + cursor_; }
    void markDirty() { dirty_ = true; }
    const std::string& path() const { return path_; }
    std::uint64_t fileSize() const { return fileSize_; }

    // Record helpers (n is 1-based). readRecord leaves the cursor on the
    // record; writeRecord leaves it past the record.
    ElementRecord readRecord(std::int64_t n);
    void writeRecord(std::int64_t n, const ElementRecord& r);
    // The record at the cursor (reads the next block when needed); false at
    // the end of the file. The cursor stays on it.
    bool recordAtCursor(ElementRecord& r) {
        if (fill_ - cursor_ >= kRecordSize && cursor_ <= fill_) {
            r = decodeRecord(buf_ + cursor_);
            return true;
        }
        return recordAtCursorSlow(r);
    }
    std::int64_t recordCount() const { return static_cast<std::int64_t>(fileSize_ / kRecordSize); }

  private:
    bool recordAtCursorSlow(ElementRecord& r);
    std::uint8_t* buf_;
    platform::File file_;
    std::string path_;
    std::uint64_t filePos_ = 0;  // file offset just after the window
    std::uint64_t fileSize_ = 0;
    std::size_t fill_ = 0;
    std::size_t cursor_ = 0;
    bool dirty_ = false;
};

// A file written sequentially in blocks of the buffer size, behind the
// caller (platform::WriteBehind): its user fills block() and hands it on.
// Every failure is "Не могу записать" with the file's name.
class BlockFile {
  public:
    // idle: the block to fill while no file is open.
    explicit BlockFile(std::uint8_t* idle) : idle_(idle), block_(idle) {}

    // Creates the file; with a writeback step its data is handed to the
    // disk every so many bytes (for a file flushed to disk at its close).
    void create(std::string_view path, std::uint64_t writebackStep = 0);
    bool isOpen() const { return file_.isOpen(); }
    std::uint8_t* block() const { return block_; }
    // The first n bytes of the block go to the file; block() is a new one.
    void handOn(std::size_t n);
    // n bytes more after the `fill` bytes of the block, blocks filled to
    // the brim and handed on as they fill; `fill` says how many bytes the
    // block then holds.
    void append(const void* bytes, std::size_t n, std::size_t& fill);
    // Waits for every block to be written and closes; with sync the data is
    // on disk first.
    void close(bool sync);
    // Closes without caring for the data (clean-up).
    void abandon();
    const std::string& path() const { return path_; }

  private:
    void stop();
    std::uint8_t* idle_;
    std::uint8_t* block_;
    platform::File file_;
    std::optional<platform::WriteBehind> behind_;
    std::string path_;
};

// The append channel (second buffer): writes a file sequentially. Work files
// are deleted when the run ends, so nothing hands them to the disk early.
class AppendChannel {
  public:
    // buffer: the block to fill while no file is open.
    explicit AppendChannel(std::uint8_t* buffer) : file_(buffer), buf_(buffer) {}

    // Creates the file ("Не могу записать").
    void open(std::string_view path);
    bool isOpen() const { return file_.isOpen(); }
    void append(const void* bytes, std::size_t n) {
        file_.append(bytes, n, fill_);
        buf_ = file_.block();
    }
    void appendRecord(const ElementRecord& r) {
        if (fill_ + kRecordSize > kBufferSize) {
            flush();
        }
        encodeRecord(r, buf_ + fill_);
        fill_ += kRecordSize;
    }
    // Hands the filled block on to be written.
    void flush();
    // Flushes, waits for every block to be written, and closes ("Не могу
    // записать"); with sync the data is on disk first.
    void close(bool sync = false);
    // Closes without caring for the data (clean-up).
    void abandon();
    const std::string& path() const { return file_.path(); }

  private:
    BlockFile file_;
    std::uint8_t* buf_;  // file_.block(), kept at hand
    std::size_t fill_ = 0;
};

// Everything of the element store in one place: the buffers, the names and
// marks, and the two channels.
struct ElementStore {
    Buffers buffers;
    WorkFiles files;
    std::unique_ptr<WindowChannel> window;
    std::unique_ptr<AppendChannel> append;

    // Takes the buffers and makes the channels.
    void allocate();

    // Window over SLIMPATH.TMP.
    void openElements() { window->open(files.elementFile); }
    // Append channel onto a new SLIMPATH._MP (marked).
    void openSpare();
    // Flushes and closes SLIMPATH._MP, writes back and closes SLIMPATH.TMP,
    // renames SLIMPATH._MP over SLIMPATH.TMP (the old one goes) and opens it
    // again through the window channel (cursor at its start).
    void swapWorkFiles();
    // Closes whatever is open without writing (clean-up), then deletes every
    // marked work file.
    void cleanUp();
};

}  // namespace pcad::slimpath
