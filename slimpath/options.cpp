/*
 * Turns option words into an OptionSet and prints the usage pages. A text is cut into words, or
 * ready command-line arguments are stripped of blank ones; parseOptions then walks the words in
 * order, takes an option letter from each and hands the remainder to applyOption, which writes
 * straight into the caller's set. A later word therefore overrides an earlier one, and the words
 * before a bad one stay applied when parsing fails. Real-number arguments are checked by parseReal
 * and rounded to 6-byte precision before they are stored. The usage text sits in three constant
 * pages, shown with a key prompt between them or written in one go to a chosen stream.
 */
#include <cmath>
#include <cstdlib>

#include "common/cp866.h"
#include "common/real48.h"
#include "common/rounding.h"
#include "common/words.h"
#include "platform/console.h"
#include "slimpath/cmdline.h"
#include "slimpath/failure.h"
#include "slimpath/progress.h"

namespace pcad::slimpath {

namespace {
// A plain range test: unlike std::isdigit it ignores the locale and is defined for negative char
// values, which CP866 letters have where char is signed.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

std::vector<std::string> splitWords(std::string_view text) {
    using namespace std::string_view_literals;
    // Byte 0x1A, the DOS end-of-file mark, separates words just as a blank or a tab does.
    const std::vector<std::string_view> words = wordsOf(text, " \t\x1a"sv);
    return {words.begin(), words.end()};
}

// Checks the whole text by hand and only then lets strtold convert it. This keeps out what strtold
// takes on its own: leading blanks, hexadecimal numbers, "inf", "nan" and trailing characters.
// ".5", "5." and "-1e3" pass; "", "+", "." and "1e" give nullopt.
std::optional<long double> parseReal(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    // Digits on both sides of the point are counted together, so either side may be missing but
    // not both.
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) {
        ++i;
        ++digits;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
            ++i;
        }
        std::size_t expDigits = 0;
        while (i < t.size() && isDigit(t[i])) {
            ++i;
            ++expDigits;
        }
        // strtold would stop before the "E" of "2E" and quietly return 2, so an exponent without
        // digits is refused here.
        if (expDigits == 0) {
            return std::nullopt;
        }
    }
    if (i != t.size()) {
        return std::nullopt;
    }
    // The text is plain C syntax now; the numeric locale is "C" (main).
    std::string s(t);
    long double v = std::strtold(s.c_str(), nullptr);
    // An exponent too large for the type, as in "1E99999", comes back as infinity.
    if (!std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

// One cursor reads the parts in the fixed order G, number, +, C, L, each optional; a part out of
// order leaves the cursor short of the end and the text is refused. "G8+CL" gives g54, 8
// characters, both coordinates, CR and LF. out is written only on success, so a bad argument
// leaves the earlier format whole.
bool parseFormat(std::string_view a, FormatSpec& out) {
    if (a.empty()) {
        return false;
    }
    FormatSpec f;
    std::size_t i = 0;
    f.g54 = i < a.size() && a[i] == 'G';
    if (f.g54) {
        ++i;
    }
    unsigned digits = 0;
    while (i < a.size() && isDigit(a[i])) {
        digits = digits * 10 + static_cast<unsigned>(a[i] - '0');
        // Tested after each digit, so digits never passes 2559 and the narrowing to 8 bits below
        // loses nothing: "255" is accepted, "256" is not.
        if (digits > 255) {
            return false;
        }
        ++i;
    }
    f.digitCount = static_cast<std::uint8_t>(digits);
    // Assigned either way, so an argument without "+" switches off what FormatSpec has on by
    // default: "8" alone gives false.
    f.bothCoordinates = i < a.size() && a[i] == '+';
    if (f.bothCoordinates) {
        ++i;
    }
    f.cr = i < a.size() && a[i] == 'C';
    if (f.cr) {
        ++i;
    }
    f.lf = i < a.size() && a[i] == 'L';
    if (f.lf) {
        ++i;
    }
    if (i != a.size()) {
        return false;
    }
    out = f;
    return true;
}

namespace {

// A real argument that must be >= 0 (scales).
bool scaleArg(std::string_view a, long double& out) {
    auto v = parseReal(a);
    if (!v || *v < 0.0L) {
        return false;
    }
    out = roundToReal48(*v);
    return true;
}

// Offsets may be negative, unlike scales, and are kept whole: the 6-byte value is rounded to an
// integer with ties going to the even one, so "2.5" gives 2 and "3.5" gives 4.
bool offsetArg(std::string_view a, long double& out) {
    auto v = parseReal(a);
    if (!v) {
        return false;
    }
    out = roundHalfEven(roundToReal48(*v));
    return true;
}

// Serves both -R and -W. The letter must be upper case, which parseOptions sees to; for another
// letter out keeps its value.
bool unitArg(char c, LengthUnit& out) {
    switch (c) {
        case 'I':
            out = LengthUnit::InchMil;
            return true;
        case 'R':
            out = LengthUnit::RussianMil;
            return true;
        case 'M':
            out = LengthUnit::Micrometre;
            return true;
        default:
            return false;
    }
}

// The convention of the plain switches: no argument turns the flag on, "N" turns it off, and
// anything else is refused with the flag unchanged.
bool onOff(std::string_view a, bool& flag) {
    if (a.empty()) {
        flag = true;
        return true;
    }
    if (a == "N") {
        flag = false;
        return true;
    }
    return false;
}

// Here a is the word without its dash and letter, in upper case except for the file names of A, C
// and V. False means that the argument does not fit the letter, or that the letter is unknown.
bool applyOption(char letter, std::string_view a, OptionSet& s) {
    switch (letter) {
        case 'A':
            // An empty argument is valid for -A and -C: it stores an empty name over the earlier
            // one, such as the default configuration name.
            s.apertureFile = std::string(a);
            return true;
        case 'B':
            return onOff(a, s.backupCopy);
        case 'C':
            s.configFile = std::string(a);
            return true;
        case 'D':
            if (a == "A") {
                s.dcodeSort = SortAscending;
                return true;
            }
            if (a == "D") {
                s.dcodeSort = SortDescending;
                return true;
            }
            if (a == "N") {
                s.dcodeSort = SortNone;
                return true;
            }
            return false;
        case 'E':
            return onOff(a, s.removeBorders);
        case 'F':
            if (!parseFormat(a, s.format)) {
                return false;
            }
            // Set only once the text has parsed, so a given format can be told from the defaults.
            s.formatGiven = true;
            return true;
        case 'I':
            if (!a.empty())
                return false;
            s.informationOnly = true;
            return true;
        case 'N':
            if (!a.empty())
                return false;
            s.noOptimisation = true;
            return true;
        case 'U':
            if (!a.empty())
                return false;
            s.updateOnly = true;
            return true;
        case 'L':
            return onOff(a, s.joinLines);
        case 'M':
            if (a == "A") {
                s.absoluteMode = true;
                return true;
            }
            if (a == "I") {
                s.absoluteMode = false;
                return true;
            }
            if (a == "H") {
                s.mirroring = MirrorHorizontal;
                return true;
            }
            if (a == "V") {
                s.mirroring = MirrorVertical;
                return true;
            }
            if (a == "N") {
                s.mirroring = MirrorNone;
                return true;
            }
            return false;
        case 'O':
            // The bare and "N" forms change only autoOffset, the X and Y forms only the fixed
            // offsets. "-OX-50" passes "-50" on and offsetX becomes -50.
            if (a.empty() || a == "N") {
                s.autoOffset = a.empty();
                return true;
            }
            if (a[0] == 'X')
                return offsetArg(a.substr(1), s.offsetX);
            if (a[0] == 'Y')
                return offsetArg(a.substr(1), s.offsetY);
            return false;
        case 'P':
            if (a == "2") {
                s.optimisePath = true;
                s.thoroughPath = true;
                return true;
            }
            // Drops what an earlier -P2 set, so "-P2 -P" ends with ordinary optimisation.
            s.thoroughPath = false;
            return onOff(a, s.optimisePath);
        case 'Q': {
            auto v = parseReal(a);
            if (!v || *v < 0.0L || *v > 10.0L) {
                return false;
            }
            s.captureCoefficient = roundToReal48(*v);
            return true;
        }
        case 'R':
            // Three options share this letter and the argument tells them apart: "-R" and "-RN"
            // switch the removal of covered elements, "-R3" sets three quarter turns, and "-RM"
            // sets the read units.
            if (a.empty() || a == "N") {
                s.removeCovered = a.empty();
                return true;
            }
            if (a.size() == 1 && a[0] >= '0' && a[0] <= '3') {
                s.rotation = static_cast<std::uint8_t>(a[0] - '0');
                return true;
            }
            if (a.size() == 1)
                return unitArg(a[0], s.readUnits);
            return false;
        case 'S':
            if (a.empty())
                return false;
            if (a[0] == 'A') {
                if (a.size() == 1) {
                    // A marker, not a scale: scaleArg refuses numbers below zero, so no typed
                    // value can be mistaken for it.
                    s.apertureScale = -1.0L;
                    return true;
                }
                return scaleArg(a.substr(1), s.apertureScale);
            }
            if (a[0] == 'X')
                return scaleArg(a.substr(1), s.scaleX);
            if (a[0] == 'Y')
                return scaleArg(a.substr(1), s.scaleY);
            {
                // Parsed into a local first, so both axes change together or not at all. After
                // "-S2 -SX3" X has 3 and Y keeps 2.
                long double v = 0;
                if (!scaleArg(a, v))
                    return false;
                s.scaleX = s.scaleY = v;
                return true;
            }
        case 'V':
            s.pictureFile = std::string(a);
            // Unlike -A and -C, this option needs a name.
            return !a.empty();
        case 'W':
            return a.size() == 1 && unitArg(a[0], s.writeUnits);
        default:
            return false;
    }
}

}  // namespace

bool parseOptions(std::string_view text, OptionSet& set, bool commandLine, bool haveInputName,
                  std::string* badWord) {
    return parseOptions(splitWords(text), set, commandLine, haveInputName, badWord);
}

// Keeps each argument whole, so a file name with a blank inside stays one word. Empty and blank
// arguments are dropped because parseOptions goes by word positions and looks at the first
// character of each word.
std::vector<std::string> commandWords(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    for (const std::string& a : args) {
        if (a.find_first_not_of(" \t\x1a") != std::string::npos) {
            words.push_back(a);
        }
    }
    return words;
}

// Stops at the first word that does not fit and copies it to badWord unless that is null. A caller
// that needs the old set after a failure has to parse into a copy. The words must not be empty.
bool parseOptions(const std::vector<std::string>& words, OptionSet& set, bool commandLine,
                  bool haveInputName, std::string* badWord) {
    auto invalid = [&](std::size_t i) {
        if (badWord != nullptr) {
            *badWord = words[i];
        }
        return false;
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Letters and arguments count without case; file names keep the
        // spelling typed, for the file system.
        const std::string& raw = words[i];
        const std::string w = upperLatin(raw);
        // The first word is passed over unchecked, except on a command line without an input name,
        // where options start at once.
        if (i == 0 && (!commandLine || haveInputName)) {
            continue;
        }
        // Away from the command line a second word without a dash is passed over too: in "a b -N"
        // only "-N" is parsed, while in "a -N" the second word already is an option.
        if (i == 1 && !commandLine && w[0] != '-') {
            continue;
        }
        std::string_view rest = w;
        // The dash is optional from here on, so "N" and "-N" mean the same; a lone "-" leaves
        // nothing and is refused.
        if (rest[0] == '-') {
            rest.remove_prefix(1);
        }
        if (rest.empty()) {
            return invalid(i);
        }
        const char letter = rest[0];
        rest.remove_prefix(1);
        if (letter == 'A' || letter == 'C' || letter == 'V') {
            // Takes the same tail from the word as typed. Counting from the end works with and
            // without a dash: "-Aboard.gap" has 11 characters and rest has 9, so the tail starts
            // at 2. It needs upperLatin to keep the length.
            rest = std::string_view(raw).substr(raw.size() - rest.size());
        }
        if (!applyOption(letter, rest, set)) {
            return invalid(i);
        }
    }
    return true;
}

// ------------------------------------------------------------ usage pages

namespace {

// Option rows are padded with dots to 44 columns so that the descriptions share one right edge; a
// changed row needs its dots counted again.
constexpr std::string_view kPage1[] = {
    "Ключи режима:"_cp866,
    " -Qчисло .коэфф. захвата 0..10 (умолч.: 0.2)"_cp866,
    " -MA ....................абсолютный (умолч.)"_cp866,
    " -MI ..........................в приращениях"_cp866,
    " -U .......................только обновление"_cp866,
    " -N .........................без оптимизации"_cp866,
    " -I .......................только информация"_cp866,
    "Файловые ключи:"_cp866,
    " -Cимя[.CFG] .конфиг. (умолч.: slimpath.cfg)"_cp866,
    " -C ........................без конфигурации"_cp866,
    " -Afile_name[.GAP] .............файл апертур"_cp866,
    " -A .............................без апертур"_cp866,
    " -B ...............создавать страховую копию"_cp866,
    " -BN ..не создавать страховую копию (умолч.)"_cp866,
    " -Vимя[.PNG] ........картинка пути (PNG/SVG)"_cp866,
};

constexpr std::string_view kPage2[] = {
    "Ключи трансформации:"_cp866,
    " -R1 ............................90° поворот"_cp866,
    " -R2 ...........................180° поворот"_cp866,
    " -R3 ...........................270° поворот"_cp866,
    " -R0 ...........................без поворота"_cp866,
    " -SAчисло ...........масштабирование апертур"_cp866,
    " -SA .масштабирование апертур согласно -R/-W"_cp866,
    " -Sчисло ..........масштабирование координат"_cp866,
    " -SXчисло ..............масштабирование по X"_cp866,
    " -SYчисло ..............масштабирование по Y"_cp866,
    " -OXчисло .....................смещение по X"_cp866,
    " -OYчисло ........................смещение Y"_cp866,
    " -O ......................автосмещение в 0,0"_cp866,
    " -ON .......................без автосмещения"_cp866,
    " -MH ............горизонтальная зеркализация"_cp866,
    " -MV ..............вертикальная зеркализация"_cp866,
    " -MN .......................без зеркализации"_cp866,
    " -E .........................удалять границы"_cp866,
    " -EN ....................без удаления границ"_cp866,
};

// The five closing rows hang from the -F row, each bar under its own part (columns 4, 9, 14, 17
// and 20, counted from 0), so a change to that row moves the whole tree.
constexpr std::string_view kPage3[] = {
    "Ключи оптимизации:"_cp866,
    " -L ................склеивать линии (умолч.)"_cp866,
    " -LN ......................без склейки линий"_cp866,
    " -R ....удалять перекрытые элементы (умолч.)"_cp866,
    " -RN ......без удаления перекрытых элементов"_cp866,
    " -P ............оптимизировать путь (умолч.)"_cp866,
    " -PN ...................без оптимизации пути"_cp866,
    " -P2 ............тщательная оптимизация пути"_cp866,
    "Ключи сортировки D-кодов:"_cp866,
    " -DA ................по возрастанию (умолч.)"_cp866,
    " -DD ............................по убыванию"_cp866,
    " -DN .........................без сортировки"_cp866,
    "Ключи формата:"_cp866,
    " -Rединицы ..единицы файла чтения (умолч. R)"_cp866,
    " -Wединицы ..единицы файла записи (умолч. R)"_cp866,
    " Единицы: I ......................миллидюймы"_cp866,
    "          R ..............русские миллидюймы"_cp866,
    "          M .........................микроны"_cp866,
    " -F[G][число][+][C][L] ..формат файла записи"_cp866,
    "    |    |    |  |  |_ налич.\"перев. строки\""_cp866,
    "    |    |    |  |____ налич.\"возвр. карет.\""_cp866,
    "    |    |    |_______ обязат. пара координ."_cp866,
    "    |    |____________ ..фиксир. длина числа"_cp866,
    "    |_________________ ..........наличие G54"_cp866,
};

// The row count N comes from the array's type, so a page can grow without a change here.
template <std::size_t N>
void printPage(const std::string_view (&lines)[N], bool lastEndsLine,
               platform::Stream stream = platform::Stream::Out) {
    for (std::size_t i = 0; i < N; ++i) {
        platform::write(stream, lines[i]);
        if (i + 1 < N || lastEndsLine) {
            platform::write(stream, "\n");
        }
    }
}

void printHeading(platform::Stream stream) {
    platform::write(stream, "Программа для оптимизации GERBER-файла\n"_cp866);
    platform::write(stream, "Вызов: slimpath имя_файла [ключи]\n"_cp866);
}

// The prompt between pages: false when Esc was pressed. Ctrl-Break while
// it waits ends the run as anywhere else.
bool pagePrompt(platform::Keyboard& kb) {
    platform::out("Esc - завершение, другую клавиша - продолжение"_cp866);
    // The prompt has no line end, so it is flushed explicitly before the wait for a key.
    platform::flush();
    const platform::KeyWord k = kb.readKey();
    clearLine();
    checkBreak();
    return platform::keyChar(k) != 27;
}

}  // namespace

// Returns true after the last page. On Esc the result depends on the heading: false with it, true
// without it, so a caller that left the heading out cannot tell Esc from a full reading.
bool showUsage(platform::Keyboard& kb, bool withHeading) {
    if (withHeading) {
        printHeading(platform::Stream::Out);
    }
    printPage(kPage1, true);
    if (!pagePrompt(kb)) {
        return !withHeading;
    }
    printPage(kPage2, true);
    if (!pagePrompt(kb)) {
        return !withHeading;
    }
    // The last row is left without a line end, so the cursor is still on it when the caller goes
    // on.
    printPage(kPage3, false);
    return true;
}

// The same pages without prompts or key input, each row ended, so the output can go to a file or a
// pipe.
void printUsage(platform::Stream stream) {
    printHeading(stream);
    printPage(kPage1, true, stream);
    printPage(kPage2, true, stream);
    printPage(kPage3, true, stream);
}

}  // namespace pcad::slimpath
