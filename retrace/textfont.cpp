/*
 * Turns a font slot into a loaded stroke font and a text into line segments. loadSlotFont settles
 * the font kind, completes the character range, writes the slot back, and passes offset and range
 * to the reader of that kind through a FontSettings of its own. layoutSegments then needs the font
 * it left in td.font and walks the laid-out points, joining neighbours within a stroke. Failures
 * are reported through the sink in CP866 and end with false.
 */
#include "retrace/textfont.h"

#include "common/cp866.h"
#include "fontlib/exe_font.h"
#include "fontlib/fnt_file.h"
#include "fontlib/gerber_font.h"
#include "fontlib/glypher_file.h"
#include "fontlib/kinds.h"
#include "fontlib/layout.h"
#include "fontlib/model.h"
#include "platform/names.h"

namespace pcad::retrace {

// The header only declares this type, so the destructor and moves of TextDrawing are defined below
// it, where unique_ptr can delete a complete type.
struct LoadedFont {
    font::StrokeFont font;
};

TextDrawing::TextDrawing() = default;
TextDrawing::~TextDrawing() = default;
TextDrawing::TextDrawing(TextDrawing&&) noexcept = default;
TextDrawing& TextDrawing::operator=(TextDrawing&&) noexcept = default;

namespace {

// The first and last character of a kind when the slot leaves them automatic.
void defaultRange(font::FontKind kind, std::uint16_t& first, std::uint16_t& last) {
    // Rows follow kindIndex, and each end is filled separately: a Glypher slot with first 65 and
    // an automatic last gets 65 to 255.
    static constexpr std::uint16_t kRanges[6][2] = {{32, 129}, {32, 132}, {1, 254},
                                                    {0, 255},  {0, 127},  {0, 127}};
    const auto k = font::kindIndex(kind);
    if (first == kCharAutomatic) {
        first = kRanges[k][0];
    }
    if (last == kCharAutomatic) {
        last = kRanges[k][1];
    }
}

// The message of a font failure, as retrace words it.
std::string fontMessage(const font::FontStatus& st, const std::string& name) {
    switch (st.error) {
        case font::FontError::CannotRead:
            // The file named by the status goes first, as it may differ from the slot's font; the
            // slot name serves when the status names none.
            return std::string("Не могу прочитать "_cp866) +
                   platform::shownName(st.file.empty() ? name : st.file) + "!";
        case font::FontError::CannotWrite:
            return std::string("Не могу записать "_cp866) +
                   platform::shownName(st.file.empty() ? name : st.file) + "!";
        case font::FontError::NoMemory:
            return std::string("Мало памяти!"_cp866);
        case font::FontError::BadFormat:
            return std::string("Неверный формат шрифта!"_cp866);
        default:
            return std::string("Не могу распознать шрифт "_cp866) + name;
    }
}

font::FontStatus readKind(font::StrokeFont& f, font::FontKind kind, const std::string& name,
                          font::FontSettings& settings) {
    switch (kind) {
        case font::FontKind::Pcad4Exe:
        case font::FontKind::Pcad8Exe:
            return font::readExeFont(f, kind, name, settings);
        case font::FontKind::Pcad8Fnt:
            return font::readPcadFnt(f, name, settings);
        case font::FontKind::GlypherFnt:
            return font::readGlypherFnt(f, name, settings);
        case font::FontKind::StrokyGbr:
            return font::readGerberSet(f, name, settings);
        case font::FontKind::PcgerberFnt:
            // This reader takes no settings, so the offset and range of the slot do not reach it.
            return font::readPcgerberFnt(f, name);
        default:
            return font::FontStatus::fail(font::FontError::UnknownExecutable, name);
    }
}

}  // namespace

bool loadSlotFont(TextDrawing& td, RetraceRun& run, const MessageSink& sink, int slotIndex) {
    td.font.reset();
    FontSlot slot = run.settings.slot(slotIndex);
    std::string name = upperLatin(slot.name);
    font::FontSettings settings;
    font::FontKind kind = static_cast<font::FontKind>(slot.kind);
    // Any value that is not a known kind is treated as automatic. The kind found stays in the
    // local variable, so the next load recognises the file again.
    if (!font::isKnownKind(kind)) {
        font::FontStatus st = font::recognizeKind(name, kind, settings);
        if (!st.ok()) {
            sink(MessageKind::FontError, st.error == font::FontError::UnknownExecutable
                                             ? std::string("Не могу распознать шрифт "_cp866) + name
                                             : fontMessage(st, name));
            return false;
        }
        if (!font::isKnownKind(kind)) {
            sink(MessageKind::FontError, std::string("Не могу распознать шрифт "_cp866) + name);
            return false;
        }
        // An earlier load may have written its defaults here. Without this reset, a file since
        // replaced by a font of another kind would keep the old range, such as 0 to 255.
        slot.offset = kOffsetAutomatic;
        slot.firstChar = kCharAutomatic;
        slot.lastChar = kCharAutomatic;
    }
    defaultRange(kind, slot.firstChar, slot.lastChar);
    // The slot is stored before the font is read, so the completed range stays in the settings
    // even when reading fails.
    run.settings.setSlot(slotIndex, slot);

    font::KindSettings& im = settings.importOf(kind);
    if (slot.offset != kOffsetAutomatic) {
        im.offset = slot.offset;
        im.offsetSet = true;
    }
    // defaultRange has to run first: an automatic code of 256 would become 0 in this cast to eight
    // bits.
    im.first = static_cast<std::uint8_t>(slot.firstChar);
    im.last = static_cast<std::uint8_t>(slot.lastChar);
    im.firstSet = im.lastSet = true;

    auto loaded = std::make_unique<LoadedFont>();
    font::FontStatus st = readKind(loaded->font, kind, name, settings);
    if (!st.ok()) {
        if (st.error != font::FontError::Interrupted) {  // the pass ends at Ctrl-C
            sink(MessageKind::FontError, fontMessage(st, name));
        }
        return false;
    }
    td.font = std::move(loaded);
    return true;
}

void layoutSegments(const LoadedFont& lf, const FontSlot& slot, const DecodedText& text,
                    std::vector<LineSegment>& segments) {
    font::TextRequest r;
    r.text = text.text;
    r.originX = text.x;
    r.originY = text.y;
    r.height = static_cast<std::int32_t>(text.size);
    r.horizontalJustify = static_cast<std::uint8_t>(text.horizontal);
    r.verticalJustify = static_cast<std::uint8_t>(text.vertical);
    r.rotation = static_cast<std::uint8_t>(text.rotation);
    r.mirror = text.mirror;
    r.proportional = true;
    r.fromBaseline = true;
    // Size and position refer to capitals and base line: with capitals 8 units high, a text size
    // of 800 scales by 100, and the base line falls on the text's Y.
    r.capScaling = true;
    r.style.lineWidthPercent = slot.thickness;
    r.style.widthPercent = slot.width;
    r.style.heightPercent = slot.height;
    r.style.indentPercent = slot.indent;
    font::TextCursor c = font::beginText(lf.font, r);
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    for (font::OutputPoint p = font::nextPoint(c); p.kind != font::PointKind::End;
         p = font::nextPoint(c)) {
        // A first point only moves the pen, so strokes are not joined to each other; a stroke of
        // three points gives two segments. Segments are appended, and clearing the vector is up to
        // the caller.
        if (p.kind == font::PointKind::Dot) {
            segments.push_back(singlePointSegment(p.x, p.y));
        } else if (p.kind != font::PointKind::First) {
            segments.push_back(LineSegment{cx, cy, p.x, p.y});
        }
        cx = p.x;
        cy = p.y;
    }
}

}  // namespace pcad::retrace
