// The optimisation stage between the reader and the writer: preparation
// always, then joining, removal of covered elements and ordering as the
// options say, each as one stage of the progress bar.
#include "slimpath/optimise/optimise.h"

namespace pcad::slimpath {

void runOptimisationStage(StageContext& ctx) {
    const OptionSet& opt = ctx.options;
    ctx.captureDistance =
        computeCaptureDistance(ctx.source, ctx.pointCount, opt.captureCoefficient);
    ctx.removedCount = 0;
    ctx.chainStart = 0;

    ctx.store.openElements();
    Optimiser o(ctx);
    prepareElements(o);
    if (opt.optimisePath && opt.thoroughPath) {
        noteInputOrder(o);
    }
    if (opt.joinLines) {
        ctx.progress.beginStage();
        joinLines(o);
        ctx.progress.stageFinish();
    }
    if (opt.removeCovered) {
        ctx.progress.beginStage();
        removeCovered(o);
        ctx.progress.stageFinish();
    }
    if (opt.optimisePath || opt.dcodeSort != SortNone) {
        ctx.progress.beginStage();
        orderElements(o);
        ctx.progress.stageFinish();
    }
    o.window.close();
}

}  // namespace pcad::slimpath
