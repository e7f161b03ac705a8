// The strict Gerber reader: statistics, element records (ModeFull) and the
// streaming rewrite (ModeStream).
#pragma once

#include <cstdint>
#include <string>

#include "slimpath/apertures.h"
#include "slimpath/element_store.h"
#include "slimpath/options.h"
#include "slimpath/progress.h"
#include "slimpath/stats.h"
#include "slimpath/textout.h"
#include "slimpath/transforms.h"

namespace pcad::slimpath {

struct ReaderJob {
    ProcessingMode mode = ModeReport;
    std::string inputPath;
    const OptionSet* options = nullptr;
    ApertureTable* apertures = nullptr;
    const TimeEstimate* estimate = nullptr;
    FileStats* source = nullptr;
    FileStats* changed = nullptr;      // ModeStream
    ElementStore* store = nullptr;     // ModeFull: SLIMPATH.TMP; ModeStream: SLIMPATH.TM2
    ProgressLine* progress = nullptr;  // nullptr: no stage bar
    TextWriter* output = nullptr;      // ModeStream: the new text
    std::size_t inputBufferSize = 0;   // the block size of the input
    // Whole words found in the buffer are taken at once (the same result as
    // character by character; tests compare the two).
    bool wordsAtOnce = true;
    // Without plotting time, a report and a rewrite in absolute coordinates
    // read a large file in pieces of about this size on several threads
    // (0: in one piece, on this thread); pieceThreads of them (0: one less
    // than the machine has, at most six).
    std::size_t pieceSize = 128 * 1024;
    int pieceThreads = 0;
    PointTransform transform;

    // Result: 2 per line, 1 per flash.
    std::int32_t pointCount = 0;
    // ModeFull: the extent, D-code counts and kinds of the records written.
    ElementSummary summary;
};

// Reads the whole file or ends the run with a parse or file error.
void readGerber(ReaderJob& job);

// The message of a parse error at a line and block: "Ошибка в " with the
// position (the bell goes between it and the reason).
std::string parseErrorPosition(std::int32_t line, std::int32_t block);

}  // namespace pcad::slimpath
