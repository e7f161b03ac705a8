// The optimisation stage: what runs between the reader and the writer in
// ModeFull. The main flow builds a StageContext and calls
// runOptimisationStage once, after the reader has filled SLIMPATH.TMP and the
// source statistics, and before the writer.
//
// runOptimisationStage is implemented in slimpath/optimise/. Without that
// folder, slimpath/stage_none.cpp runs no pass: the records stay in file
// order, chainStart stays 0, every link stays LinkNone.
//
// Failures: call failRead / failWrite / failMemory / failWith (failure.h);
// they throw Failure, which the main flow catches once, prints, cleans up
// (deleting SLIMPATH.TMP, SLIMPATH._MP and SLIMPATH.TM2 when this run made
// them) and exits. Nothing needs to be closed or deleted by the stage on the
// way out. Long loops call checkBreak() (stageProgress also does).
#pragma once

#include <cstdint>

#include "slimpath/apertures.h"
#include "slimpath/element_store.h"
#include "slimpath/failure.h"
#include "slimpath/options.h"
#include "slimpath/progress.h"

namespace pcad::slimpath {

struct StageContext {
    const OptionSet& options;  // the effective options
    const Settings& settings;  // extensions, comment, timing parameters
    ApertureTable& apertures;  // sizes; liveCount, ordered, remappedFrom
    ElementStore& store;       // window/append channels, work-file names, swapWorkFiles
    const FileStats& source;   // the file as read: bounding box, elementCount
    FileStats& changed;        // the file as written (filled by the writer)
    ProgressLine& progress;    // beginStage / stageProgress / stageFinish

    // From the reader: 2 per line, 1 per flash.
    std::int32_t pointCount = 0;
    // From the reader, when it gathered it (nullptr: the preparation reads
    // the records for it).
    const ElementSummary* summary = nullptr;

    // Set by the stage.
    std::int32_t captureDistance = 0;  // computed by the stage before its passes
    std::int32_t removedCount = 0;     // elements deleted by the passes
    std::int32_t chainStart = 0;       // first record the writer emits (0: record 1)
};

// On entry SLIMPATH.TMP (store.files.elementFile) holds source.elementCount
// records in file order, closed; the window channel is free. On return the
// work file is flushed and closed; the writer then reads it, starting at
// chainStart (when above 1) and following the links, skipping records whose
// link is LinkDeleted, until elementCount - removedCount elements are out.
void runOptimisationStage(StageContext& ctx);

}  // namespace pcad::slimpath
