#include "latka/patching.h"

#include <sys/stat.h>

#include <array>

#include "common/cp866.h"
#include "latka/font_images.h"
#include "latka/wrappers/images.h"
#include "platform/files.h"
#include "platform/names.h"

namespace pcad::latka {

namespace {

using platform::FileAttributes;
using platform::FileInfo;
using platform::LookupStatus;

// clang-format off
constexpr std::array<PcadFile, 11> kFiles = {{
    {"PCCAPS.EXE", "PCCAPS.BIN", Treatment::FontAndKeyboard, FontTable::Pcad8x,
     {{1067796, 1001564}, {1116116, 1048552}}, 1419},
    {"PCCARDS.EXE", "PCCARDS.BIN", Treatment::FontAndKeyboard, FontTable::Pcad8x,
     {{1569700, 1479160}, {1625556, 1533984}}, 1443},
    {"PCPHOTO.EXE", "PCPHOTO.BIN", Treatment::FontInPlace, FontTable::Pcad8x,
     {{480546, 468368}, {481314, 469136}}, 0},
    {"PCPLOTS.EXE", "PCPLOTS.BIN", Treatment::FontInPlace, FontTable::Pcad8x,
     {{480546, 468368}, {481314, 469136}}, 0},
    {"PCPRINT.EXE", "PCPRINT.BIN", Treatment::FontInPlace, FontTable::Pcad8x,
     {{479698, 467520}, {480466, 468288}}, 0},
    {"PDIFOUT.EXE", "PDIFOUT.BIN", Treatment::FileWrapper, FontTable::Pcad8x,
     {{407690, 0}, {408462, 0}}, 6912},
    {"PDIFIN.EXE", "PDIFIN.BIN", Treatment::FileWrapper, FontTable::Pcad8x,
     {{451706, 0}, {452286, 0}}, 6992},
    {"DXFOUT.EXE", "DXFOUT.BIN", Treatment::FileWrapper, FontTable::Pcad8x,
     {{374338, 0}, {375070, 0}}, 6512},
    {"DXFIN.EXE", "DXFIN.BIN", Treatment::FileWrapper, FontTable::Pcad8x,
     {{356410, 0}, {357142, 0}}, 6608},
    {"PCFORM.EXE", "PCFORM.BIN", Treatment::FileWrapper, FontTable::Pcad8x,
     {{281838, 0}, {305714, 0}}, 6880},
    {"WINPLOT.EXE", "WINPLOT.BIN", Treatment::FontInPlace, FontTable::Winplot,
     {{258048, 222306}, {306688, 267436}}, 0},
}};
// clang-format on

constexpr std::string_view kChanged = " изменен."_cp866;
constexpr std::string_view kRestored = " восстановлен."_cp866;
constexpr std::string_view kAlreadyChanged = " уже изменен."_cp866;
constexpr std::string_view kAlreadyUnchanged = " уже в исходном состоянии."_cp866;
constexpr std::string_view kNotPcad = " по-моему не от PCAD 8.x."_cp866;
constexpr std::string_view kReadError = "Ошибка чтения: "_cp866;
constexpr std::string_view kWriteError = "Ошибка записи: "_cp866;

constexpr mode_t kExecuteBits = S_IXUSR | S_IXGRP | S_IXOTH;
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

struct Names {
    std::string exe;  // directory + N.EXE, or the file a link of that name stands for
    std::string bin;  // N.BIN beside it
};

// A link under the executable's name is followed: the program it names is
// the one renamed and changed, its .BIN lies beside it, and the link stays.
Names namesOf(const PatchRun& run, const PcadFile& file) {
    std::string exe = platform::followLinks(run.directory + std::string(file.name));
    std::string bin = std::string(platform::directoryPart(exe)) + std::string(file.binName);
    return {std::move(exe), std::move(bin)};
}

void readError(PatchRun& run, const std::string& name) {
    run.output.errorLine(std::string(kReadError) + name);
    run.fileErrors = true;
}

void writeError(PatchRun& run, const std::string& name) {
    run.output.errorLine(std::string(kWriteError) + name);
    run.fileErrors = true;
}

void report(PatchRun& run, const std::string& name, std::string_view ending) {
    run.output.print("\r\n" + name + std::string(ending) + "\r\n");
}

const PcadVersion& versionOf(const PcadFile& file, int version) {
    return file.versions[version == 2 ? 1 : 0];
}

// The file's state from the bytes at the font position: as many bytes as the
// stock table has are read and compared.
enum class FontBytes { Stock, Modified, Other, ReadFailed };

FontBytes readFontBytes(const std::string& path, std::uint64_t position, FontTable table) {
    const FontImages& images = fontImages();
    const std::string_view stock = images.stock(table);
    const std::string_view modified = images.modified(table);
    std::string window(stock.size(), '\0');
    platform::File f;
    if (!f.openRead(path) || !f.seek(position) || !f.readExact(window.data(), window.size())) {
        return FontBytes::ReadFailed;
    }
    f.close(false);
    if (window == stock) {
        return FontBytes::Stock;
    }
    if (std::string_view(window).substr(0, modified.size()) == modified) {
        return FontBytes::Modified;
    }
    return FontBytes::Other;
}

// The state that the bytes of a font table tell (not ReadFailed).
FileState stateOf(FontBytes font) {
    switch (font) {
        case FontBytes::Stock:
            return FileState::Unchanged;
        case FontBytes::Modified:
            return FileState::Changed;
        case FontBytes::Other:
        case FontBytes::ReadFailed:
            break;
    }
    return FileState::NotRecognised;
}

// The search of a file while its state is checked: found (a plain file or
// not), or absent; a failing search other than "not found" is reported.
bool searchForCheck(PatchRun& run, const std::string& path, FileInfo& info) {
    info = platform::lookupFile(path);
    if (info.status == LookupStatus::Error) {
        readError(run, path);
        return false;
    }
    return info.status == LookupStatus::Found;
}

CheckResult checkFontInPlace(PatchRun& run, const PcadFile& file, int version) {
    const Names n = namesOf(run, file);
    const PcadVersion& v = versionOf(file, version);
    FileInfo info;
    if (!searchForCheck(run, n.exe, info)) {
        return {FileState::Absent};
    }
    if (info.isDirectory || info.size != v.size) {
        return {FileState::NotRecognised};
    }
    const FontBytes font = readFontBytes(n.exe, v.fontPosition, file.font);
    if (font != FontBytes::ReadFailed) {
        return {stateOf(font), false, true};
    }
    readError(run, n.exe);
    return {FileState::Absent};
}

CheckResult checkFontAndKeyboard(PatchRun& run, const PcadFile& file, int version) {
    const Names n = namesOf(run, file);
    const PcadVersion& v = versionOf(file, version);
    FileInfo exe;
    if (!searchForCheck(run, n.exe, exe)) {
        return {FileState::Absent};
    }
    const FileInfo bin = platform::lookupFile(n.bin);
    if (bin.status == LookupStatus::Error) {
        readError(run, n.bin);
        return {FileState::Absent};
    }
    const bool examinedBin = bin.status == LookupStatus::Found;
    const FileInfo& examined = examinedBin ? bin : exe;
    const std::string& examinedName = examinedBin ? n.bin : n.exe;
    if (examined.isDirectory || examined.size != v.size) {
        return {FileState::NotRecognised, examinedBin};
    }
    const FontBytes font = readFontBytes(examinedName, v.fontPosition, file.font);
    if (font != FontBytes::ReadFailed) {
        return {stateOf(font), examinedBin, true};
    }
    readError(run, examinedName);
    const bool wrapper = !exe.isDirectory && isWrapperSize(file, version, exe.size);
    return {wrapper ? FileState::Changed : FileState::NotRecognised, examinedBin, false};
}

CheckResult checkFileWrapper(PatchRun& run, const PcadFile& file, int version) {
    const Names n = namesOf(run, file);
    FileInfo info;
    if (!searchForCheck(run, n.exe, info)) {
        return {FileState::Absent};
    }
    if (info.isDirectory) {
        return {FileState::NotRecognised};
    }
    if (info.size == versionOf(file, version).size) {
        return {FileState::Unchanged};
    }
    if (isWrapperSize(file, version, info.size)) {
        return {FileState::Changed};
    }
    return {FileState::NotRecognised};
}

// Puts the mode that was read back after a failed change (the date stays
// as the failed change left it).
void putModeBack(const std::string& path, const FileAttributes& attrs) {
    FileAttributes now;
    if (platform::readAttributes(path, now)) {
        now.mode = attrs.mode;
        platform::restoreAttributes(path, now);
    }
}

// Writes a font table into `path` at the font position, where the check has
// just found the stock or the modified table, and gives the file the date
// and mode of `attrs`. Only the table's bytes change: a file that is not of
// the size the check found is not touched.
bool writeFontTable(PatchRun& run, const std::string& path, const PcadVersion& v,
                    std::string_view table, const FileAttributes& attrs) {
    if (!platform::makeWritable(path)) {
        writeError(run, path);
        return false;
    }
    platform::File f;
    std::uint64_t size = 0;
    bool ok = f.openReadWrite(path) && f.size(size) && size == v.size &&
              v.fontPosition + table.size() <= size && f.seek(v.fontPosition) && f.write(table);
    ok = f.close() && ok;
    ok = ok && platform::restoreAttributes(path, attrs);
    if (!ok) {
        writeError(run, path);
        putModeBack(path, attrs);
    }
    return ok;
}

// Writes a wrapper image under `path` (through a temporary file and a
// rename), with the permission bits of `mode` and the execute bits.
bool writeWrapper(const std::string& path, std::string_view image, mode_t mode) {
    if (image.empty() || !platform::writeFileAtomically(path, image, 0700)) {
        return false;
    }
    FileAttributes now;
    if (!platform::readAttributes(path, now)) {
        return false;
    }
    // Only the permission bits: a wrapper starts other programs, so it never
    // takes over set-user-ID, set-group-ID or sticky bits.
    now.mode = (mode & kPermissionBits) | kExecuteBits;
    return platform::restoreAttributes(path, now);
}

std::string_view wrapperImage(const PcadFile& file, int version) {
    const wrappers::WrapperImage* w = wrappers::findWrapperImage(file.name, version);
    return w != nullptr ? w->bytes : std::string_view();
}

// The attributes of a file about to be changed; a failing search is a read
// error.
bool searchForChange(PatchRun& run, const std::string& path, FileAttributes& attrs) {
    if (!platform::readAttributes(path, attrs)) {
        readError(run, path);
        return false;
    }
    return true;
}

// Install (the modified table) or restore (the stock one) in the executable
// itself, keeping its date and mode.
void rewriteFontInPlace(PatchRun& run, const PcadFile& file, int version, std::string_view table,
                        std::string_view ending) {
    const Names n = namesOf(run, file);
    FileAttributes attrs;
    if (!searchForChange(run, n.exe, attrs) ||
        !writeFontTable(run, n.exe, versionOf(file, version), table, attrs)) {
        return;
    }
    report(run, n.exe, ending);
}

// A .BIN left over from an earlier run goes before the executable takes its
// name; a failure here shows in the rename.
void removeOldBin(const std::string& bin) {
    if (platform::lookupFile(bin).status == LookupStatus::Found) {
        platform::removeFile(bin);
    }
}

void installFileWrapper(PatchRun& run, const PcadFile& file, int version) {
    const Names n = namesOf(run, file);
    FileAttributes attrs;
    if (!searchForChange(run, n.exe, attrs)) {
        return;
    }
    removeOldBin(n.bin);
    if (!platform::renameFile(n.exe, n.bin)) {
        writeError(run, n.exe);
        return;
    }
    if (!writeWrapper(n.exe, wrapperImage(file, version), attrs.mode)) {
        writeError(run, n.exe);
        return;
    }
    report(run, n.exe, kChanged);
}

void restoreFileWrapper(PatchRun& run, const PcadFile& file) {
    const Names n = namesOf(run, file);
    if (platform::lookupFile(n.bin).status != LookupStatus::Found) {
        readError(run, n.bin);
        return;
    }
    // The rename puts the .BIN over the wrapper in one step.
    if (!platform::renameFile(n.bin, n.exe)) {
        writeError(run, n.bin);
        return;
    }
    report(run, n.exe, kRestored);
}

void installFontAndKeyboard(PatchRun& run, const PcadFile& file, int version,
                            const CheckResult& check) {
    const Names n = namesOf(run, file);
    const PcadVersion& v = versionOf(file, version);
    const std::string_view modified = fontImages().modified(file.font);
    FileAttributes exeAttrs;
    if (!searchForChange(run, n.exe, exeAttrs)) {
        return;
    }
    if (check.examinedBin) {
        // The program already lies under its .BIN name, as shipped: its font
        // is changed there, and the wrapper takes the place of whatever
        // holds the executable's name.
        FileAttributes binAttrs;
        if (!searchForChange(run, n.bin, binAttrs) ||
            !writeFontTable(run, n.bin, v, modified, binAttrs)) {
            return;
        }
    } else {
        removeOldBin(n.bin);
        if (!platform::renameFile(n.exe, n.bin)) {
            writeError(run, n.exe);
            return;
        }
        if (!writeFontTable(run, n.bin, v, modified, exeAttrs)) {
            return;
        }
    }
    if (!writeWrapper(n.exe, wrapperImage(file, version), exeAttrs.mode)) {
        writeError(run, n.exe);
        return;
    }
    report(run, n.exe, kChanged);
}

void restoreFontAndKeyboard(PatchRun& run, const PcadFile& file, int version,
                            const CheckResult& check) {
    const Names n = namesOf(run, file);
    if (!check.fromFont) {
        // The font of the .BIN could not be read (reported by the check):
        // nothing is changed, so that a later run finds the same files.
        return;
    }
    FileInfo bin = platform::lookupFile(n.bin);
    if (bin.status != LookupStatus::Found) {
        readError(run, n.bin);
        return;
    }
    const FileAttributes binAttrs{bin.mode, bin.modified};
    if (!platform::renameFile(n.bin, n.exe)) {
        writeError(run, n.bin);
        return;
    }
    if (!writeFontTable(run, n.exe, versionOf(file, version), fontImages().stock(file.font),
                        binAttrs)) {
        return;
    }
    report(run, n.exe, kRestored);
}

enum class Direction { Install, Restore };

void treatFile(PatchRun& run, const PcadFile& file, Direction direction) {
    const std::string exe = namesOf(run, file).exe;
    for (int version = 1; version <= 2; ++version) {
        const CheckResult check = checkFile(run, file, version);
        switch (check.state) {
            case FileState::Absent:
                return;
            case FileState::NotRecognised:
                if (version == 2) {
                    ++run.handled;
                    report(run, exe, kNotPcad);
                    return;
                }
                continue;
            case FileState::Unchanged:
                ++run.handled;
                if (direction == Direction::Restore) {
                    report(run, exe, kAlreadyUnchanged);
                    return;
                }
                switch (file.treatment) {
                    case Treatment::FontInPlace:
                        rewriteFontInPlace(run, file, version, fontImages().modified(file.font),
                                           kChanged);
                        break;
                    case Treatment::FileWrapper:
                        installFileWrapper(run, file, version);
                        break;
                    case Treatment::FontAndKeyboard:
                        installFontAndKeyboard(run, file, version, check);
                        break;
                }
                return;
            case FileState::Changed:
                ++run.handled;
                if (direction == Direction::Install) {
                    report(run, exe, kAlreadyChanged);
                    return;
                }
                switch (file.treatment) {
                    case Treatment::FontInPlace:
                        rewriteFontInPlace(run, file, version, fontImages().stock(file.font),
                                           kRestored);
                        break;
                    case Treatment::FileWrapper:
                        restoreFileWrapper(run, file);
                        break;
                    case Treatment::FontAndKeyboard:
                        restoreFontAndKeyboard(run, file, version, check);
                        break;
                }
                return;
        }
    }
}

}  // namespace

std::span<const PcadFile> pcadFiles() {
    return kFiles;
}

const PcadFile* findPcadFile(std::string_view name) {
    for (const PcadFile& f : kFiles) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

bool isWrapperSize(const PcadFile& file, int version, std::uint64_t size) {
    if (file.treatment == Treatment::FontInPlace) {
        return false;
    }
    if (size == file.wrapperSize) {
        return true;
    }
    const std::string_view image = wrapperImage(file, version);
    return !image.empty() && size == image.size();
}

CheckResult checkFile(PatchRun& run, const PcadFile& file, int version) {
    switch (file.treatment) {
        case Treatment::FontInPlace:
            return checkFontInPlace(run, file, version);
        case Treatment::FileWrapper:
            return checkFileWrapper(run, file, version);
        case Treatment::FontAndKeyboard:
            return checkFontAndKeyboard(run, file, version);
    }
    return {};
}

void installFile(PatchRun& run, const PcadFile& file) {
    treatFile(run, file, Direction::Install);
}

void restoreFile(PatchRun& run, const PcadFile& file) {
    treatFile(run, file, Direction::Restore);
}

}  // namespace pcad::latka
