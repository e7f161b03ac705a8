// Stands in for the graphic editor in a build that does not have it.
#include "glypher/run.h"
#include "platform/console.h"

namespace pcad::glypher {

int runGlyphEditor(GlypherRun&) {
    platform::err("The graphic editor is not built in this program!\r\n");
    platform::flush();
    return 1;
}

}  // namespace pcad::glypher
