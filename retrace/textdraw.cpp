/*
 * Turns one decoded text into line segments and a line width. prepareTextDrawing must run first:
 * it stores the size factor and the aperture table converted to plot units. drawText then scales
 * the text size to font units, picks a font slot by that size, loads the slot's font if another is
 * held, and lays out the segments. Changed units in the settings take effect after
 * prepareTextDrawing is called again.
 */
#include "retrace/textdraw.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/rounding.h"
#include "fontlib/model.h"
#include "retrace/textfont.h"

namespace pcad::retrace {

// Factor from an aperture size to plot units. For version 4, metric, apertures in micrometres it
// is 0.1, so 250 becomes 25; other versions use units 100 times finer and get 2500.
long double apertureFactor(int version, bool metric, char pltUnit, char apertureUnit) {
    // Columns: from I, from R, from M.
    static constexpr long double k45InchPlt[3] = {1.0L, 0.9842519685L, 0.0393700787L};
    static constexpr long double k45RussianPlt[3] = {1.016L, 1.0L, 0.04L};
    static constexpr long double k85InchPlt[3] = {100.0L, 98.42519685L, 3.93700787L};
    static constexpr long double k85RussianPlt[3] = {101.6L, 100.0L, 4.0L};
    static constexpr long double k45Metric[3] = {2.54L, 2.5L, 0.1L};
    static constexpr long double k85Metric[3] = {254.0L, 250.0L, 10.0L};
    // An unknown unit letter falls into the R column.
    const int column = apertureUnit == kUnitInch ? 0 : apertureUnit == kUnitMetric ? 2 : 1;
    const bool inchPlt = pltUnit == kUnitInch;
    const long double* row;
    if (version == 4) {
        row = metric ? k45Metric : inchPlt ? k45InchPlt : k45RussianPlt;
    } else {
        row = metric ? k85Metric : inchPlt ? k85InchPlt : k85RussianPlt;
    }
    return row[column];
}

// Works the other way from apertureFactor, from plot units to font units. In a metric version 4
// plot a size of 250 with font unit M gives 250 / 100 = 2.5 mm.
long double textSizeFactor(int version, bool metric, char pltUnit, char fontUnit) {
    // A PLT unit other than I counts as R, as it does for the apertures.
    const char pu = pltUnit == kUnitInch ? kUnitInch : kUnitRussian;
    if (version == 4) {
        return metric ? fontUnitFactor(kUnitMetric, fontUnit) / 100.0L
                      : fontUnitFactor(pu, fontUnit);
    }
    return metric ? fontUnitFactor(kUnitMetric, fontUnit) / 10000.0L
                  : fontUnitFactor(pu, fontUnit) / 100.0L;
}

// Compares the rounded decimal texts, not the distance: 1.9996 equals 2.0004, but 2.0004 and
// 2.0006 differ.
bool equalAtThreeDecimals(long double a, long double b) {
    char ta[64];
    char tb[64];
    std::snprintf(ta, sizeof ta, "%.3Lf", a);
    std::snprintf(tb, sizeof tb, "%.3Lf", b);
    return std::strcmp(ta, tb) == 0;
}

// The lowest-numbered slot wins where ranges overlap; 0 means that none fits.
int chooseSlot(const SettingsBlock& block, long double size) {
    for (int i = 1; i <= kSlotCount; ++i) {
        FontSlot s = block.slot(i);
        if (s.isFree()) {
            continue;
        }
        const long double lo = s.smallest.toLongDouble();
        const long double hi = s.largest.toLongDouble();
        // The strict comparison leaves out the limits themselves; the rounded one lets them in, so
        // 50.0004 still fits a limit of 50.
        if ((lo < size && size < hi) || equalAtThreeDecimals(size, lo) ||
            equalAtThreeDecimals(size, hi)) {
            return i;
        }
    }
    return 0;
}

std::int32_t nearestAperture(const ApertureSizes& sizes, std::uint16_t width) {
    auto distance = [&](int e) {
        // Widened to 64 bits so that the subtraction cannot overflow.
        return std::llabs(static_cast<long long>(sizes.size[static_cast<std::size_t>(e)]) - width);
    };
    int choice = 1;
    for (int e = 2; e <= kApertureEntries && sizes.size[static_cast<std::size_t>(choice)] != width;
         ++e) {
        const long long d = distance(e);
        // The strict comparison keeps the earlier entry on a tie: with sizes 8 and 12, a width of
        // 10 gives 8.
        if (d == 0 || d < distance(choice)) {
            choice = e;
        }
    }
    return sizes.size[static_cast<std::size_t>(choice)];
}

// Gives a single point a second end one unit away in x and y, so the segment has a length. Just
// the low byte changes: 0x1200 becomes 0x1201 and 0x12FF becomes 0x12FE, so there is no carry or
// overflow.
LineSegment singlePointSegment(std::int32_t x, std::int32_t y) {
    auto nudge = [](std::int32_t v) {
        const std::uint32_t u = static_cast<std::uint32_t>(v);
        const std::uint32_t low = u & 0xFFu;
        return static_cast<std::int32_t>((u & ~0xFFu) | (low == 0xFFu ? low - 1 : low + 1));
    };
    return LineSegment{x, y, nudge(x), nudge(y)};
}

void prepareTextDrawing(TextDrawing& td, const SettingsBlock& block, int version, bool metric,
                        const ApertureSizes& read) {
    td.version = version;
    td.metric = metric;
    td.sizeFactor = textSizeFactor(version, metric, block.pltUnit(), block.fontUnit());
    const long double f = apertureFactor(version, metric, block.pltUnit(), block.apertureUnit());
    for (int e = 1; e <= kApertureEntries; ++e) {
        const std::size_t i = static_cast<std::size_t>(e);
        // Clamped because a factor as large as 254 can take the product beyond 32 bits.
        td.apertures.size[i] = roundToInt32Clamped(static_cast<long double>(read.size[i]) * f);
    }
}

DrawOutcome drawText(TextDrawing& td, RetraceRun& run, const MessageSink& sink,
                     const DecodedText& text, std::vector<LineSegment>& segments,
                     std::int32_t& width) {
    const long double size = static_cast<long double>(text.size) * td.sizeFactor;
    const int slotIndex = chooseSlot(run.settings, size);
    if (slotIndex == 0) {
        return DrawOutcome::NoSlot;
    }
    if (td.loadedSlot != slotIndex || !td.font) {
        // Cleared before loading, so that after a failure the next text tries again and does not
        // use a font that failed to load.
        td.loadedSlot = 0;
        if (!loadSlotFont(td, run, sink, slotIndex)) {
            return DrawOutcome::Failed;
        }
        td.loadedSlot = slotIndex;
    }
    const FontSlot slot = run.settings.slot(slotIndex);
    // Taken from the unscaled size because the apertures are in plot units too: size 250 at 10 per
    // cent asks for width 25.
    const auto asked = static_cast<std::uint16_t>(
        font::percentOf(static_cast<std::int32_t>(text.size), slot.thickness));
    width = nearestAperture(td.apertures, asked);
    layoutSegments(*td.font, slot, text, segments);
    return DrawOutcome::Drawn;
}

}  // namespace pcad::retrace
