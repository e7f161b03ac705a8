/*
 * Turns option settings and file statistics into text blocks in code page 866; it prints nothing
 * and hands each block back as a string. Layout rests on one byte per character, so string sizes
 * serve as column positions. The summary of options flows its items into two columns, while the
 * file report sets source figures beside changed ones and adds a percentage to those that can be
 * compared. Two clock helpers at the end work on seconds since midnight.
 */
#include "slimpath/report.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/cp866.h"
#include "common/rounding.h"
#include "slimpath/transforms.h"

namespace pcad::slimpath {

std::string withThousands(std::int64_t v) {
    const bool neg = v < 0;
    std::string digits = std::to_string(neg ? -v : v);
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A comma goes in where the digits still to come are a multiple of three: for 1234567
        // before the second and the fifth, giving 1,234,567. The test on i prevents a leading
        // comma in 123456.
        if (i > 0 && (n - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return neg ? "-" + out : out;
}

std::string summaryNumber(long double v) {
    char text[128];
    std::snprintf(text, sizeof text, "%.10Lf", v);
    std::string s(text);
    // Zeros are stripped only behind a decimal point, so 100.0000000000 shrinks to 100 and no
    // further.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') {
            s.pop_back();
        }
        if (!s.empty() && s.back() == '.') {
            s.pop_back();
        }
    }
    // A tiny negative value such as -0.00000000001 prints as -0.0000000000 and is stripped to -0,
    // so the sign is dropped here.
    if (s == "-0") {
        s = "0";
    }
    return s;
}

// Each name begins with a space, so callers append it straight to a number. A value outside the
// three units gives an empty text.
std::string_view unitName(LengthUnit u) {
    switch (u) {
        case LengthUnit::InchMil:
            return " м.дюй."_cp866;
        case LengthUnit::RussianMil:
            return " р. м.дюй."_cp866;
        case LengthUnit::Micrometre:
            return " микр."_cp866;
    }
    return {};
}

// Seconds are left out once there are hours: 3725 gives hours 1 and minutes 2, while 125 gives
// minutes 2 and seconds 5. Zero still prints as 0 seconds.
std::string timeText(std::int64_t t) {
    std::string s;
    const std::int64_t h = t / 3600;
    std::int64_t rest = t % 3600;
    if (h > 0) {
        s += std::to_string(h) + std::string(" час."_cp866) + " ";
    }
    const std::int64_t m = rest / 60;
    rest %= 60;
    if (m > 0) {
        s += std::to_string(m) + std::string(" мин."_cp866);
        if (h == 0) {
            s += " ";
        }
    }
    if (h > 0) {
        return s;
    }
    if (m > 0 && rest == 0) {
        return s;
    }
    s += std::to_string(rest) + std::string(" сек."_cp866);
    return s;
}

// Pads on the left so that the value, already valueLength characters long, and the ratio together
// fill 30 columns, which lines up the closing brackets of successive rows. A source of 0 gives 0%
// instead of a division by zero.
std::string ratioText(std::int64_t source, std::int64_t changed, std::size_t valueLength) {
    std::int64_t pct = 0;
    if (source != 0) {
        pct = static_cast<std::int64_t>(roundHalfEven(static_cast<long double>(changed) * 100.0L /
                                                      static_cast<long double>(source)));
    }
    std::string r = " (" + std::to_string(pct) + "%)";
    while (valueLength + r.size() < 30) {
        r.insert(r.begin(), ' ');
    }
    return r;
}

// ------------------------------------------------------------- summary

namespace {

// Lays items out in pairs. right_ is true while a padded left item waits for its neighbour.
class TwoColumns {
  public:
    void item(const std::string& text) {
        out_ += text;
        if (right_) {
            out_ += "\n";
            right_ = false;
            return;
        }
        // A text of up to 34 characters is padded to 34 and leaves the row open: one of 10 gets 24
        // spaces. A longer one takes a row to itself. An item on the right is not measured at all.
        if (text.size() < 35) {
            out_.append(34 > text.size() ? 34 - text.size() : 0, ' ');
            right_ = true;
        } else {
            out_ += "\n";
        }
    }
    std::string finish() {
        // An odd number of short items leaves a row open, which must be closed before the rule is
        // drawn.
        if (right_) {
            out_ += "\n";
        }
        out_.append(70, '_');
        out_ += "\n";
        return out_;
    }
    std::string out_;

  private:
    bool right_ = false;
};

// A scale exactly equal to the unit conversion factor is shown as the two unit names instead of a
// number. The comparison has no tolerance, so a nearly equal scale prints as digits.
std::string scaleText(long double s, const OptionSet& o) {
    if (o.readUnits != o.writeUnits && s == unitFactor(o.readUnits, o.writeUnits)) {
        return std::string(unitName(o.readUnits)) + std::string(" в"_cp866) +
               std::string(unitName(o.writeUnits));
    }
    return " " + summaryNumber(s);
}

}  // namespace

std::string optionsSummary(const SummaryInput& in) {
    const OptionSet& o = *in.options;
    TwoColumns c;
    // The heading is assigned, not appended, so it has to be set before the first item.
    c.out_ = std::string(
        "\r\n______________________________ Ключи _________________________________\r\n"_cp866);
    if (!in.settings->comment.empty()) {
        c.item(std::string("Комментарий: "_cp866) + in.settings->comment);
    }
    c.item(std::string(o.absoluteMode ? "Абсолютный режим"_cp866 : "Режим в приращениях"_cp866));
    if (!in.apertureName.empty()) {
        c.item(std::string("Апертуры: "_cp866) + in.apertureName);
    }
    // With information only, the settings below are not listed.
    if (o.informationOnly) {
        return c.finish();
    }
    if (o.joinLines || o.removeCovered || o.optimisePath || o.dcodeSort != SortNone) {
        c.item(std::string("Коэффициэнт захвата: "_cp866) + summaryNumber(o.captureCoefficient));
    }
    if (o.offsetX != 0.0L) {
        c.item(std::string("Смещение по X: "_cp866) + summaryNumber(o.offsetX));
    }
    if (o.offsetY != 0.0L) {
        c.item(std::string("Смещение по Y: "_cp866) + summaryNumber(o.offsetY));
    }
    if (o.autoOffset) {
        c.item(std::string("Авто смещение"_cp866));
    }
    if (o.apertureScale != 1.0L) {
        c.item(std::string("Масшт. апертур:"_cp866) + scaleText(o.apertureScale, o));
    }
    // Equal scales share one line; otherwise each axis that differs from 1 gets its own, so X 1
    // and Y 2 show Y alone.
    if (o.scaleX == o.scaleY) {
        if (o.scaleX != 1.0L) {
            c.item(std::string("Масшт. коорд.:"_cp866) + scaleText(o.scaleX, o));
        }
    } else {
        if (o.scaleX != 1.0L) {
            c.item(std::string("Масштаб. по X: "_cp866) + scaleText(o.scaleX, o));
        }
        if (o.scaleY != 1.0L) {
            c.item(std::string("Масштаб. по Y: "_cp866) + scaleText(o.scaleY, o));
        }
    }
    if (o.removeBorders) {
        c.item(std::string("Удаление границ"_cp866));
    }
    if (o.mirroring == MirrorHorizontal) {
        c.item(std::string("Горизонтальная зеркализация"_cp866));
    } else if (o.mirroring == MirrorVertical) {
        c.item(std::string("Вертикальная зеркализация"_cp866));
    }
    if (o.rotation != 0) {
        static constexpr std::string_view kTurns[] = {""_cp866, "90°"_cp866, "180°"_cp866,
                                                      "270°"_cp866};
        // The rotation counts quarter turns; the mask keeps the index within the four entries.
        c.item(std::string(kTurns[o.rotation & 3]) + std::string(" поворот"_cp866));
    }
    if (o.joinLines) {
        c.item(std::string("Склейка линий"_cp866));
    }
    if (o.removeCovered) {
        c.item(std::string("Удаление перекрытых элементов"_cp866));
    }
    if (o.dcodeSort != SortNone) {
        c.item(std::string("Сортировка D-кодов"_cp866) + std::string(o.dcodeSort == SortAscending
                                                                         ? " по возрастанию"_cp866
                                                                         : " по убыванию"_cp866));
    }
    if (o.optimisePath) {
        c.item(std::string(o.thoroughPath ? "Тщательная оптимизация пути"_cp866
                                          : "Оптимизация пути"_cp866));
    }
    return c.finish();
}

// -------------------------------------------------------------- report

namespace {

std::string sizeText(const FileStats& s, LengthUnit u) {
    // Widened before subtracting, since 2000000000 minus -2000000000 does not fit in 32 bits.
    const std::int64_t w = static_cast<std::int64_t>(s.maxX) - s.minX;
    const std::int64_t h = static_cast<std::int64_t>(s.maxY) - s.minY;
    return std::to_string(w) + "x" + std::to_string(h) + std::string(unitName(u));
}

std::string originText(const FileStats& s) {
    return "X=" + std::to_string(s.minX) + " Y=" + std::to_string(s.minY);
}

// Halves go to the even neighbour, 2.5 to 2 and 3.5 to 4, and the conversion to an integer
// saturates.
std::int64_t roundedLength(long double v) {
    return toInt64Saturated(roundHalfEven(v));
}

}  // namespace

// The changed column is computed even in report mode, where row drops it, so in.changed must point
// to statistics in every mode.
std::string fileReport(const ReportInput& in) {
    const OptionSet& o = *in.options;
    const FileStats& s = *in.source;
    const FileStats& c = *in.changed;
    const bool two = in.mode != ModeReport;
    std::string out(std::string(
        "_________________________ Информация о файле _________________________\r\n"_cp866));
    if (two) {
        out += "                 ИСХОДНЫЙ"_cp866;
        out += "               ИЗМЕНЕННЫЙ"_cp866;
        out += "\n";
    }
    auto row = [&](std::string_view label, const std::string& src, const std::string& chg) {
        std::string line(label);
        line += src;
        if (two) {
            // The changed figures start at column 40, counted with the label.
            while (line.size() < 40) {
                line += ' ';
            }
            line += chg;
        }
        out += line;
        out += "\n";
    };
    row("Размер         : "_cp866, sizeText(s, o.readUnits), sizeText(c, o.writeUnits));
    row("Начало         : "_cp866, originText(s), originText(c));
    {
        const std::int64_t sl = roundedLength(s.pathLength);
        const std::int64_t cl = roundedLength(c.pathLength);
        std::string chg = withThousands(cl) + std::string(unitName(o.writeUnits));
        std::int64_t rs = sl;
        std::int64_t rc = cl;
        // Lengths in different units are compared in micrometres: 1000 mil against 25400
        // micrometres is 100%, where the raw numbers would give 2540%. The printed lengths keep
        // their own units.
        if (o.readUnits != o.writeUnits) {
            rs = roundedLength(s.pathLength * unitFactor(o.readUnits, LengthUnit::Micrometre));
            rc = roundedLength(c.pathLength * unitFactor(o.writeUnits, LengthUnit::Micrometre));
        }
        chg += ratioText(rs, rc, chg.size());
        row("Длина пути     : "_cp866, withThousands(sl) + std::string(unitName(o.readUnits)), chg);
    }
    {
        std::string chg = std::to_string(c.elementCount);
        chg += ratioText(s.elementCount, c.elementCount, chg.size());
        row("Число элементов: "_cp866, std::to_string(s.elementCount), chg);
    }
    if (in.timePossible) {
        // Fractions of a second are cut off before the ratio is taken, so the percentage matches
        // the times shown.
        const auto st = static_cast<std::int64_t>(truncateTowardZero(s.plottingTime));
        const auto ct = static_cast<std::int64_t>(truncateTowardZero(c.plottingTime));
        std::string chg = timeText(ct);
        chg += ratioText(st, ct, chg.size());
        row("Время вывода   : "_cp866, timeText(st), chg);
    }
    out.append(70, '_');
    out += "\n";
    return out;
}

// Rounds to the nearest second and wraps at midnight: 23:59:59.50 becomes 86400 and then 0.
std::int64_t secondsOfDay(int hour, int minute, int second, int hundredths) {
    std::int64_t t = static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second;
    if (hundredths >= 50) {
        ++t;
    }
    return t % 86400;
}

// An end before the start means midnight has passed: from 86390 to 10 is 20 seconds. Whole days
// are not counted.
std::int64_t runSeconds(std::int64_t start, std::int64_t end) {
    return end < start ? end + 86400 - start : end - start;
}

}  // namespace pcad::slimpath
