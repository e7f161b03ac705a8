// Loading the font of a slot and laying a text out with it.
#pragma once

#include <vector>

#include "retrace/settings.h"
#include "retrace/textdraw.h"

namespace pcad::retrace {

// Loads the font of slot `slotIndex` into td.font. A slot of automatic kind
// gets its kind from the file, and its character codes (offset -1, then the
// kind's defaults for a code of 256) are written back into the slot. False
// after the failure was reported (FontError); td.font is then empty.
bool loadSlotFont(TextDrawing& td, RetraceRun& run, const MessageSink& sink, int slotIndex);

// The segments of one text in drawing order: a single-point stroke gives a
// single-point segment, every later point of a stroke a segment from the
// point before it.
void layoutSegments(const LoadedFont& font, const FontSlot& slot, const DecodedText& text,
                    std::vector<LineSegment>& segments);

}  // namespace pcad::retrace
