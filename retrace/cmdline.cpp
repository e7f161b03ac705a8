/*
 * Turns the parameters into the fields of a RetraceRun. Most keys are applied in both passes, so
 * that they win over a configuration read in between; the configuration name and the remembered
 * font unit belong to the first pass, the font slots to the second. The parsers for -U and -F cut
 * their text into views of the upper-cased parameter and store values as they go, so after a false
 * result the run may be half changed and the caller needs its own copy. Missing extensions are
 * added by completeNames once both passes are done.
 */
#include "retrace/cmdline.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/cp866.h"
#include "platform/names.h"

namespace pcad::retrace {

namespace {

// The letter test of -U.
bool unitLetter(char c, char& out) {
    if (!isUnitLetter(c)) {
        return false;
    }
    out = c;
    return true;
}

// The type of the field sets the range: 256 fails for a std::uint8_t such as the thickness. A
// leading plus is removed because from_chars does not take it, and "+-5" is refused. The whole
// word has to be a number.
template <typename T>
bool parseInteger(std::string_view w, T& out) {
    if (w.empty()) {
        return false;
    }
    if (w[0] == '+') {
        w.remove_prefix(1);
        if (w.empty() || w[0] == '-') {
            return false;
        }
    }
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    return ec == std::errc() && end == w.data() + w.size();
}

bool parseReal(std::string_view w, long double& out) {
    if (w.empty() || w.size() > 64) {
        return false;
    }
    // strtold would also take leading blanks, hexadecimal numbers, INF and NAN; this filter leaves
    // only plain decimals. A capital E is enough because the parameters are upper-cased before.
    for (char c : w) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E')) {
            return false;
        }
    }
    // A view need not end in a zero byte, which strtold relies on, so the text is copied.
    std::string s(w);
    char* end = nullptr;
    out = std::strtold(s.c_str(), &end);
    // Rejects leftovers, as in "1.5.5", and numbers too large for a long double, which come back
    // as infinity.
    return end == s.c_str() + s.size() && std::isfinite(out);
}

// Empty parts are kept: "A,,-5" gives "A", "" and "-5". An empty text gives one empty part, so the
// result has at least one element and callers may use the first without a test.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t i = s.find(sep, start);
        if (i == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, i - start));
        start = i + 1;
    }
}

// Each number of a comma-separated part into its field; an empty number keeps
// the field. More numbers than fields is an error.
template <typename T, std::size_t N>
bool parseNumbers(std::string_view part, T* (&fields)[N]) {
    std::vector<std::string_view> numbers = split(part, ',');
    if (numbers.size() > N) {
        return false;
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (!numbers[i].empty() && !parseInteger(numbers[i], *fields[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Each step takes its unit off the front of r. "I:I:M" sets the plot unit and leaves ":I:M", then
// the font unit and leaves ":M", then the aperture unit. Units not given keep their value.
bool parseUnits(std::string_view r, RetraceRun& run, bool firstPass) {
    SettingsBlock& b = run.settings;
    char u = 0;
    if (!r.empty() && r[0] != ':') {
        // Metric is a unit for fonts and apertures only, so "-UM" fails while "-U:M" is valid.
        if (!unitLetter(r[0], u) || u == kUnitMetric) {
            return false;
        }
        b.setPltUnit(u);
        r.remove_prefix(1);
    }
    if (r.size() >= 2 && r[0] == ':' && r[1] != ':') {
        if (!unitLetter(r[1], u)) {
            return false;
        }
        b.setFontUnit(u);
        // Stored apart from the settings because runBatch needs to know whether the command line
        // itself named a font unit, in order to convert the slots that came before.
        if (firstPass) {
            run.commandLineFontUnit = u;
        }
        r.remove_prefix(2);
    } else if (!r.empty()) {
        // Drops the colon of an empty font unit: "::M" becomes ":M", which the next step reads as
        // the aperture unit.
        r.remove_prefix(1);
    }
    if (r.size() >= 2 && r[0] == ':' && r[1] != ':') {
        if (!unitLetter(r[1], u)) {
            return false;
        }
        b.setApertureUnit(u);
    } else if (!r.empty()) {
        // A colon without a letter after it ends here, so "-U::" is an error.
        return false;
    }
    return true;
}

// The fields are collected in a copy of the new slot and stored at the end. The slot itself is
// inserted earlier, so a description that fails later leaves a slot without its values in the run.
bool parseFontDescription(std::string_view d, RetraceRun& run) {
    if (d.empty() || d[0] == ':') {
        return true;
    }
    std::vector<std::string_view> parts = split(d, ':');
    std::vector<std::string_view> head = split(parts[0], ',');
    if (head.size() > 5 || head[0].size() > kMaxFontName) {
        return false;
    }
    // The new slot goes in at the current position and moves the others on, so after -FA -FB slot
    // 1 holds B and slot 2 holds A.
    insertSlot(run.settings, run.currentSlot);
    // Starts from the values of the inserted slot; whatever the description leaves out keeps them.
    FontSlot s = run.settings.slot(run.currentSlot);
    s.name = std::string(head[0]);
    if (head.size() > 1 && !head[1].empty()) {
        // Read as an int so that the range can be checked before the value is narrowed to a byte;
        // -1 and 7 both fail.
        int kind = 0;
        if (!parseInteger(head[1], kind) || kind < 0 || kind > 5) {
            return false;
        }
        s.kind = static_cast<std::uint8_t>(kind);
    }
    if (head.size() > 2 && !head[2].empty() && !parseInteger(head[2], s.offset)) {
        return false;
    }
    if (head.size() > 3 && !head[3].empty() && !parseInteger(head[3], s.firstChar)) {
        return false;
    }
    if (head.size() > 4 && !head[4].empty() && !parseInteger(head[4], s.lastChar)) {
        return false;
    }
    // The first empty part ends the description without an error: in "A,,-5::12" the 12 is not
    // read and the thickness keeps its default.
    for (std::size_t k = 1; k < parts.size() && !parts[k].empty(); ++k) {
        if (k == 1) {
            std::vector<std::string_view> sizes = split(parts[1], ',');
            if (sizes.size() > 2) {
                return false;
            }
            Real48* fields[2] = {&s.smallest, &s.largest};
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                long double v = 0;
                // An empty size keeps its default, so ":,7.25" changes only the largest size.
                if (sizes[i].empty()) {
                    continue;
                }
                if (!parseReal(sizes[i], v)) {
                    return false;
                }
                *fields[i] = Real48::fromLongDouble(v);
            }
        } else if (k == 2) {
            std::uint8_t* fields[1] = {&s.thickness};
            if (!parseNumbers(parts[2], fields)) {
                return false;
            }
        } else if (k == 3) {
            std::uint8_t* fields[3] = {&s.width, &s.height, &s.indent};
            if (!parseNumbers(parts[3], fields)) {
                return false;
            }
        } else {
            return false;  // a fifth part
        }
    }
    run.settings.setSlot(run.currentSlot, s);
    return true;
}

bool parseCommandLine(const std::vector<std::string>& args, int pass, RetraceRun& run,
                      bool& usageAsked) {
    const bool first = pass == 1;
    for (const std::string& raw : args) {
        const std::string p = upperLatin(raw);
        // Handled before the test for keys, so a lone "-" asks for the usage text too, and p[1]
        // below exists. A plot file with a one-letter name needs its extension typed.
        if (p.size() == 1) {
            if (first) {
                usageAsked = true;
            }
            continue;
        }
        if (p.empty()) {
            continue;
        }
        if (p[0] != '-') {
            if (p.size() > kMaxFileName) {
                return false;
            }
            // The last file name given wins.
            run.plotName = p;
            continue;
        }
        const char key = p[1];
        const std::string_view rest = std::string_view(p).substr(2);
        if (key != 'P') {
            // Set by every key but -P, even one without a value; runBatch uses it to tell a run
            // that only draws from one that corrects.
            run.correctionKeys = true;
        }
        switch (key) {
            case 'P':
                // A new file: its name keeps the spelling typed.
                if (rest.empty() || rest.size() > kMaxFileName) {
                    return false;
                }
                run.previewName = raw.substr(2);
                break;
            case 'C':
                if (rest.size() > kMaxFileName) {
                    return false;
                }
                if (first) {
                    // A bare -C stores an empty name, which stands for no configuration. The
                    // length is checked in both passes, the name taken in the first only.
                    run.configName = std::string(rest);
                }
                break;
            case 'A':
                if (rest.size() > kMaxFileName) {
                    return false;
                }
                run.settings.setApertureFileName(rest);
                break;
            case 'F':
                // Applied in both passes, each description would insert its slot twice. A
                // malformed -F is therefore reported only after the configuration has been read.
                if (!first && !parseFontDescription(rest, run)) {
                    return false;
                }
                break;
            case 'U':
                if (!parseUnits(rest, run, first)) {
                    return false;
                }
                break;
            case 'V':
            case 'S':
                if (!rest.empty()) {
                    return false;
                }
                (key == 'V' ? run.reportVersion : run.reportUnits) = true;
                break;
            default:
                return false;
        }
    }
    // Checked after the loop so that the order of the keys does not matter. -V and -S each end the
    // run with their own exit code, so they exclude each other and the picture of -P.
    return !(run.reportVersion && run.reportUnits) &&
           !(!run.previewName.empty() && (run.reportVersion || run.reportUnits));
}

void completeNames(RetraceRun& run) {
    auto complete = [](std::string& name, std::string_view ext) {
        // An empty name stays empty, as runBatch takes an empty plot name as the call for the
        // menus.
        if (!name.empty() && !platform::hasExtension(name)) {
            name += ext;
        }
        name = upperLatin(name);
    };
    complete(run.plotName, ".PLT");
    complete(run.configName, ".CFG");
    std::string aperture = run.settings.apertureFileName();
    complete(aperture, ".GAP");
    // The extension can push a name over the limit; then the stored name is left as it was, and
    // readApertureFile adds .GAP when it opens the file.
    if (aperture.size() <= kMaxFileName) {
        run.settings.setApertureFileName(aperture);
    }
}

std::string usageText() {
    static constexpr std::string_view kLines[] = {
        "Корректировка PLT-файла PCAD 4.5 и 8.5."_cp866,
        "Вызов: retrace имя_файла[.PLT] [ключи]"_cp866,
        "Ключи: (в скобках значение по умолчанию)"_cp866,
        " -V - дать версию PLT, код выхода: 4, 6"_cp866,
        " -S - дать единицы PLT, код выхода: 0, 1 - англ./метрич."_cp866,
        " -Pкартинка[.PNG]     - картинка PLT-файла (PNG/SVG)"_cp866,
        " -Cконфигурация[.CFG] - конфигурация (RETRACE.CFG)"_cp866,
        " -C                   - без конфигурации"_cp866,
        " -Aапертуры[.GAP]     - апертуры от PCGERBER"_cp866,
        " -A                   - без апертур ()"_cp866,
        " -Fимя_шрифта[,тип][,#][,#][,#][:#,#][:%][:%,%,%] - шрифт"_cp866,
        "Тип: 0 PCAD4-EXE     |   |   |    |    |   | | |_ - отступ (10)"_cp866,
        "     1 PCAD8-EXE     |   н   к    |    |   | |___ - высота (80)"_cp866,
        "     2 PCAD8-FNT     |   а   о    |    |   |_____ - ширина (70)"_cp866,
        "     3 GLYPHER-FNT   |   ч.  н.   |    |_________ - толщина (10)"_cp866,
        "     4 STROKY-GBR    |   (авто)   |______________ - разм. (0,50)"_cp866,
        "     5 PCGERBER-FNT  |___________________________ - смещ. (авто)"_cp866,
        "    (авто)"_cp866,
        " -U[единицы][:единицы][:единицы] - единицы измерения"_cp866,
        "       |         |         |____ - апертур (R)"_cp866,
        "       |         |______________ - шрифта (M)"_cp866,
        "       |________________________ - PLT-файла (R)"_cp866,
        "Единицы: I - английские миллидюймы"_cp866,
        "         R - русские миллидюймы"_cp866,
        "         M - микроны для апертур или миллиметры для шрифта"_cp866,
    };
    std::string out;
    for (std::size_t i = 0; i < std::size(kLines); ++i) {
        out += kLines[i];
        // No break after the last line; callers print one themselves.
        if (i + 1 < std::size(kLines)) {
            out += "\n";
        }
    }
    return out;
}

}  // namespace pcad::retrace
