// What the user sees of a run besides errors and the usage pages: the
// options summary, the report on the file before and after, and the times.
#pragma once

#include <cstdint>
#include <string>

#include "slimpath/element_store.h"
#include "slimpath/options.h"

namespace pcad::slimpath {

// 1234567 -> "1,234,567".
std::string withThousands(std::int64_t v);
// Fixed point with 10 decimals, trailing zeros and "." removed: 2.5, 13, 0.25.
std::string summaryNumber(long double v);
// " м.дюй.", " р. м.дюй.", " микр.".
std::string_view unitName(LengthUnit u);
// "1 час. 2 мин.", "2 мин. 5 сек.", "7 сек.", ...
std::string timeText(std::int64_t seconds);
// " (N%)" padded on the left so that value + ratio has at least 30 characters.
std::string ratioText(std::int64_t source, std::int64_t changed, std::size_t valueLength);

struct SummaryInput {
    const OptionSet* options = nullptr;
    const Settings* settings = nullptr;
    std::string apertureName;  // shown name of the aperture file, "" when none was read
};
std::string optionsSummary(const SummaryInput& in);

struct ReportInput {
    ProcessingMode mode = ModeReport;
    const OptionSet* options = nullptr;
    bool timePossible = false;
    const FileStats* source = nullptr;
    const FileStats* changed = nullptr;
};
std::string fileReport(const ReportInput& in);

// Seconds of the day from a time of day, hundredths of 50 or more rounding up.
std::int64_t secondsOfDay(int hour, int minute, int second, int hundredths);
// End minus start, plus one day when the end is earlier.
std::int64_t runSeconds(std::int64_t start, std::int64_t end);

}  // namespace pcad::slimpath
