/*
 * Reads font files in part or whole, and writes them by way of a temporary file beside the target.
 * Both writers follow one path: a target that exists but is not a regular file is refused, a
 * WorkFile is claimed and filled, and finishWorkFile flushes it and renames it over the target.
 * Until that rename the target is untouched, and the WorkFile destructor clears the temporary file
 * away on an early return. The remaining functions translate statuses and settings between the
 * font code and the glyph table encoder.
 */
#include "fontlib/font_files.h"

#include <string>

#include "platform/file_pieces.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace pcad::font {

// A short read is a success: with a limit of 32000 and 500 bytes read, `out` ends with size 500.
// On every failure `out` is empty, so a caller never sees bytes of an earlier read.
FontStatus readFontBytes(std::string_view name, std::int64_t offset, std::size_t limit,
                         std::vector<std::uint8_t>& out) {
    out.clear();
    platform::File file;
    if (!file.openRead(name)) {
        return FontStatus::fail(FontError::CannotRead, name);
    }
    // The sign is tested before the cast, because a negative offset would turn into a huge
    // unsigned position.
    if (offset < 0 || !file.seek(static_cast<std::uint64_t>(offset))) {
        return FontStatus::fail(FontError::CannotRead, name);
    }
    out.resize(limit);
    long got = file.read(out.data(), limit);
    if (got < 0) {
        out.clear();
        return FontStatus::fail(FontError::CannotRead, name);
    }
    out.resize(static_cast<std::size_t>(got));
    file.close(false);
    return FontStatus::success();
}

FontStatus fontFileExists(std::string_view name, bool& exists) {
    platform::FileInfo info = platform::lookupFile(name);
    // Set ahead of the status check, so that `exists` is false on the error return too.
    exists = false;
    if (info.status == platform::LookupStatus::Error) {
        return FontStatus::fail(FontError::CannotRead, name);
    }
    exists = info.status == platform::LookupStatus::Found && !info.isDirectory;
    return FontStatus::success();
}

// A missing name or a failed lookup passes here; the steps that follow in the writers report those
// when they open or create the file.
FontStatus refuseUnlessPlainFile(std::string_view name) {
    const platform::FileInfo info = platform::lookupFile(name);
    if (info.status == platform::LookupStatus::Found && !info.isRegular) {
        return FontStatus::fail(FontError::CannotWrite, name);
    }
    return FontStatus::success();
}

namespace {

// The temporary file beside a file that a writer replaces, this run's own
// (another run's, or a link planted under its name, is passed by for the next
// free variant); removed on every way out but the rename that puts it in
// place.
struct WorkFile {
    std::string name;
    platform::WorkFileLock lock;
    platform::File file;
    bool placed = false;

    explicit WorkFile(std::string_view target) : name(std::string(target) + ".~new") {}
    ~WorkFile() {
        // Without the lock the file under this name may belong to another run and has to stay.
        if (!placed && lock.held()) {
            file.close(false);
            platform::removeFile(name);
        }
    }
    // The claim comes first because openClaimed works on the lock that it takes.
    bool create(mode_t mode) {
        return platform::claimWorkFile(name, lock, mode) && file.openClaimed(lock, name);
    }
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
};

FontStatus statusOf(platform::PieceResult r, std::string_view readName,
                    std::string_view writeName) {
    switch (r) {
        case platform::PieceResult::Done:
            return FontStatus::success();
        case platform::PieceResult::ReadFailed:
            return FontStatus::fail(FontError::CannotRead, readName);
        // Leaves the switch for the CannotWrite return below, which also serves a value outside
        // the enumeration.
        case platform::PieceResult::WriteFailed:
            break;
        case platform::PieceResult::Interrupted:
            return FontStatus::fail(FontError::Interrupted, writeName);
    }
    return FontStatus::fail(FontError::CannotWrite, writeName);
}

// Writes the bytes at the offset into the open work file, flushes it and
// puts it in the place of `name`; a break seen up to the rename leaves the
// target alone.
FontStatus finishWorkFile(WorkFile& work, std::string_view name, std::uint64_t offset,
                          std::span<const std::uint8_t> bytes) {
    FontStatus st = statusOf(platform::writeInPieces(work.file, offset, bytes), name, name);
    if (!st.ok()) {
        return st;
    }
    // A write error can show up as late as the flush, so the result is checked before the rename;
    // otherwise an incomplete file could replace a good one.
    if (!work.file.close(true)) {
        return FontStatus::fail(FontError::CannotWrite, name);
    }
    // Catches a Ctrl-C that came after the last piece was written, at the last point where the
    // target can still be left alone.
    if (platform::breakRequested()) {
        return FontStatus::fail(FontError::Interrupted, name);
    }
    if (!platform::replaceFile(work.name, name)) {
        return FontStatus::fail(FontError::CannotWrite, name);
    }
    // After the rename the temporary name is free again, so the destructor must not remove what
    // another run may since have created under it.
    work.placed = true;
    return FontStatus::success();
}

}  // namespace

FontStatus readFontText(std::string_view name, std::string& out) {
    out.clear();
    platform::File file;
    if (!file.openRead(name)) {
        return FontStatus::fail(FontError::CannotRead, name);
    }
    const FontStatus st = statusOf(platform::readInPieces(file, out), name, name);
    file.close(false);
    // Drops the pieces read before a failure or a break: `out` holds the whole text or nothing.
    if (!st.ok()) {
        out.clear();
    }
    return st;
}

FontStatus writeNewFontFile(std::string_view name, std::span<const std::uint8_t> bytes,
                            std::uint64_t offset) {
    if (FontStatus st = refuseUnlessPlainFile(name); !st.ok()) {
        return st;
    }
    WorkFile work(name);
    if (!work.create(0666)) {
        return FontStatus::fail(FontError::CannotWrite, name);
    }
    return finishWorkFile(work, name, offset, bytes);
}

FontStatus patchFontFile(std::string_view name, std::uint64_t offset,
                         std::span<const std::uint8_t> bytes) {
    if (FontStatus st = refuseUnlessPlainFile(name); !st.ok()) {
        return st;
    }
    platform::FileAttributes attrs;
    if (!platform::readAttributes(name, attrs)) {
        return FontStatus::fail(FontError::CannotRead, name);
    }
    platform::File source;
    if (!source.openRead(name)) {
        return FontStatus::fail(FontError::CannotRead, name);
    }
    WorkFile work(name);
    if (!work.create(0600)) {
        return FontStatus::fail(FontError::CannotWrite, name);
    }
    // The copy has to precede finishWorkFile, which overwrites only the bytes from `offset` on;
    // everything around them is what was copied here.
    FontStatus st = statusOf(platform::copyInPieces(source, work.file), name, name);
    source.close(false);
    if (!st.ok()) {
        return st;
    }
    // The replacement takes the permission bits of the file it replaces, so
    // a read-only executable stays read-only.
    return finishWorkFile(work, name, offset, bytes);
}

FontStatus fontStatusOf(TableStatus ts, std::string_view name) {
    switch (ts) {
        case TableStatus::Ok:
            return FontStatus::success();
        case TableStatus::OutOfMemory:
            return FontStatus::fail(FontError::NoMemory, name);
        case TableStatus::TooLarge:
            return FontStatus::fail(FontError::TooLarge, name);
        case TableStatus::BadFormat:
            break;
    }
    return FontStatus::fail(FontError::BadFormat, name);
}

EncodeSettings encodeSettingsOf(const KindSettings& ex, bool packing) {
    EncodeSettings e;
    e.first = ex.first;
    e.last = ex.last;
    e.width = ex.width;
    e.height = ex.height;
    e.packed = packing;
    return e;
}

FontStatus encodeBorderedTable(const StrokeFont& font, const KindSettings& ex, bool packing,
                               bool terminated, std::vector<std::uint8_t>& table) {
    EncodeSettings e = encodeSettingsOf(ex, packing);
    e.withBorders = true;
    e.terminated = terminated;
    // No file name is known at this level, so a failure carries none; writePcgerberFnt, for one,
    // fills it in afterwards.
    return fontStatusOf(encodeGlyphTable(font, e, table), {});
}

}  // namespace pcad::font
