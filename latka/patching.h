// The P-CAD 8.x executables that the adaptation changes, the states it finds
// them in, and the changes themselves.
//
// Three treatments:
//   FontInPlace      PCPHOTO, PCPLOTS, PCPRINT, WINPLOT: the font table at the
//                    font position is overwritten with the modified table;
//   FileWrapper      PDIFOUT, PDIFIN, DXFOUT, DXFIN, PCFORM: renamed to .BIN,
//                    a file wrapper written under the old name;
//   FontAndKeyboard  PCCAPS, PCCARDS: renamed to .BIN, the font of the .BIN
//                    overwritten, a keyboard wrapper written under the old name.
// Each file exists in two P-CAD versions, told apart by exact size. Restore
// takes each change back. A font table is written only into the file whose
// bytes were just found to hold the stock or the modified table, and only the
// table's bytes change; a wrapper keeps the permission bits of the file it
// stands for and always gets the execute bits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "latka/font_table.h"
#include "latka/output.h"

namespace pcad::latka {

enum class Treatment { FontInPlace, FileWrapper, FontAndKeyboard };

struct PcadVersion {
    std::uint64_t size = 0;
    std::uint64_t fontPosition = 0;  // FontInPlace, FontAndKeyboard
};

struct PcadFile {
    std::string_view name;     // "PCCAPS.EXE"
    std::string_view binName;  // "PCCAPS.BIN"
    Treatment treatment;
    FontTable font;             // which font table the file holds
    PcadVersion versions[2];    // P-CAD versions 1 and 2
    std::uint64_t wrapperSize;  // of the wrapper images of the DOS system
};

// The eleven files in the order install and restore treat them.
std::span<const PcadFile> pcadFiles();
const PcadFile* findPcadFile(std::string_view name);

// True when `size` is the size of a wrapper written as `file` for P-CAD
// `version`: the size of this build's image or of the DOS system's.
bool isWrapperSize(const PcadFile& file, int version, std::uint64_t size);

enum class FileState { Absent, Changed, Unchanged, NotRecognised };

// One run of install or restore over a P-CAD directory.
struct PatchRun {
    Output& output;
    std::string directory;  // "" (the current directory) or ending with a separator
    int handled = 0;        // files with a report line or a started change
    bool fileErrors = false;
};

struct CheckResult {
    FileState state = FileState::Absent;
    bool examinedBin = false;  // FontAndKeyboard: the .BIN was examined
    bool fromFont = false;     // the state comes from the bytes of the font table
};

// The state of a file for P-CAD version 1 or 2. Read errors are reported.
CheckResult checkFile(PatchRun& run, const PcadFile& file, int version);

// Install or restore one file: its state for version 1, then version 2, and
// the change, the report line or nothing, as the state asks.
void installFile(PatchRun& run, const PcadFile& file);
void restoreFile(PatchRun& run, const PcadFile& file);

}  // namespace pcad::latka
