// Without the optimisation passes no pass runs: the records stay in file
// order and the writer emits them as they were read.
#include "slimpath/stage.h"

namespace pcad::slimpath {

void runOptimisationStage(StageContext& ctx) {
    ctx.captureDistance = 0;
    ctx.removedCount = 0;
    ctx.chainStart = 0;
}

}  // namespace pcad::slimpath
