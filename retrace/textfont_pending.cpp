// Font loading before the font library is part of the build.
#include "common/cp866.h"
#include "retrace/textfont.h"

namespace pcad::retrace {

// An empty definition is enough to complete the type, which unique_ptr needs in the destructor and
// moves below.
struct LoadedFont {};

TextDrawing::TextDrawing() = default;
TextDrawing::~TextDrawing() = default;
TextDrawing::TextDrawing(TextDrawing&&) noexcept = default;
TextDrawing& TextDrawing::operator=(TextDrawing&&) noexcept = default;

// Each call reports the slot's name and fails, leaving the TextDrawing untouched, so no font is
// ever set here.
bool loadSlotFont(TextDrawing&, RetraceRun& run, const MessageSink& sink, int slotIndex) {
    sink(MessageKind::FontError, std::string("Не могу распознать шрифт "_cp866) + run.settings.slot(slotIndex).name);
    return false;
}

void layoutSegments(const LoadedFont&, const FontSlot&, const DecodedText&, std::vector<LineSegment>&) {}

}  // namespace pcad::retrace
