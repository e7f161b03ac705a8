// The Gerber writer: the element records, in the order the optimisation
// stage left them, become the new text; and the replacement of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "slimpath/element_store.h"
#include "slimpath/options.h"
#include "slimpath/progress.h"
#include "slimpath/stats.h"
#include "slimpath/textout.h"

namespace pcad::slimpath {

struct WriterJob {
    const OptionSet* options = nullptr;
    ElementStore* store = nullptr;
    TextWriter* output = nullptr;
    FileStats* changed = nullptr;
    const TimeEstimate* estimate = nullptr;
    ProgressLine* progress = nullptr;
    FormatSpec format;
    std::int32_t liveCount = 0;   // elementCount - removedCount
    std::int32_t chainStart = 0;  // first record to write when above 1
    // Without plotting time, a file of more than one batch of this many
    // elements has its text made a batch at a time on several threads
    // (0: all on this thread); batchThreads of them (0: one less than the
    // machine has, at most six).
    std::size_t batchSize = 4096;
    int batchThreads = 0;
};

// Reads SLIMPATH.TMP, writes SLIMPATH.TM2 (closed, on disk), deletes
// SLIMPATH.TMP. One stage of the stage bar.
void writeElements(WriterJob& job);

// Puts SLIMPATH.TM2 in the place of the input; with a backup extension the
// old input becomes the backup copy. The input is never missing: the new
// file takes its name by one rename over it.
void replaceInput(const std::string& input, WorkFiles& files, bool backup,
                  const std::string& backupExtension);

}  // namespace pcad::slimpath
