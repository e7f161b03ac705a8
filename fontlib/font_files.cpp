#include "fontlib/font_files.h"

#include <cstring>
#include <exception>
#include <string>

#include "platform/files.h"

namespace pcad::font {

FontStatus readFontBytes(std::string_view name, std::int64_t offset, std::size_t limit,
                         std::vector<std::uint8_t>& out) {
    out.clear();
    platform::File file;
    if (!file.openRead(name)) {
        return FontStatus::fail(FontError::CannotRead, name);
    }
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
    exists = false;
    if (info.status == platform::LookupStatus::Error) {
        return FontStatus::fail(FontError::CannotRead, name);
    }
    exists = info.status == platform::LookupStatus::Found && !info.isDirectory;
    return FontStatus::success();
}

FontStatus writeNewFontFile(std::string_view name, std::span<const std::uint8_t> bytes) {
    std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!platform::writeFileAtomically(name, data)) {
        return FontStatus::fail(FontError::CannotWrite, name);
    }
    return FontStatus::success();
}

FontStatus patchFontFile(std::string_view name, std::uint64_t offset,
                         std::span<const std::uint8_t> bytes) {
    platform::FileAttributes attrs;
    if (!platform::readAttributes(name, attrs)) {
        return FontStatus::fail(FontError::CannotRead, name);
    }
    std::string contents;
    if (!platform::readWholeFile(name, contents)) {
        return FontStatus::fail(FontError::CannotRead, name);
    }
    const std::uint64_t end = offset + bytes.size();
    if (end > contents.size()) {
        try {
            contents.resize(static_cast<std::size_t>(end), '\0');
        } catch (const std::exception&) {
            return FontStatus::fail(FontError::NoMemory, name);
        }
    }
    if (!bytes.empty()) {
        std::memcpy(contents.data() + offset, bytes.data(), bytes.size());
    }
    // The replacement takes the permission bits of the file it replaces, so
    // a read-only executable stays read-only.
    if (!platform::writeFileAtomically(name, contents)) {
        return FontStatus::fail(FontError::CannotWrite, name);
    }
    return FontStatus::success();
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
    return fontStatusOf(encodeGlyphTable(font, e, table), {});
}

}  // namespace pcad::font
