/*
 * Finds the configuration file, or creates it by asking at the keyboard, and turns its lines into
 * the job's options and settings. readConfiguration settles the path, then hands each line to
 * applyConfigurationLine, which stores values through the pointers in ConfigJob or returns an
 * error text that stops the reading. The dialogue writes its answers as the same statements, and
 * the new file is then read like one found on disk; times, speeds and the comment reach the
 * settings only through that reading. job.options and job.settings must be set before the call.
 */
#include "slimpath/config.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/cp866.h"
#include "common/real48.h"
#include "common/rounding.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/places.h"
#include "platform/signals.h"
#include "slimpath/cmdline.h"
#include "slimpath/failure.h"
#include "slimpath/progress.h"
#include "slimpath/textin.h"

namespace pcad::slimpath {

// Works on the typed text because the number of places is lost once it is parsed: "2.250" gives 2,
// "1.50e3" stops at the e and gives 1.
int countDecimals(std::string_view t) {
    const std::size_t dot = t.find('.');
    if (dot == std::string_view::npos) {
        return 0;
    }
    std::size_t end = t.size();
    // Only the digits right after the "." count (an exponent is not a decimal).
    std::size_t stop = dot + 1;
    while (stop < end && t[stop] >= '0' && t[stop] <= '9') {
        ++stop;
    }
    // Stops at dot + 1, so "3.00" gives 0 and the "." is not stepped over.
    while (stop > dot + 1 && t[stop - 1] == '0') {
        --stop;
    }
    return static_cast<int>(stop - dot - 1);
}

std::string fixedText(long double v, int decimals) {
    char text[128];
    std::snprintf(text, sizeof text, "%.*Lf", decimals, v);
    return text;
}

namespace {

// Gives a dot and at most three characters: "PLT" becomes ".PLT", ".GERBER" becomes ".GER". Empty
// stays empty, which both callers take as "keep the extension already set".
std::string normaliseExtension(std::string ext) {
    if (ext.empty()) {
        return ext;
    }
    if (ext[0] != '.') {
        ext.insert(ext.begin(), '.');
    }
    if (ext.size() > 4) {
        ext.resize(4);
    }
    return ext;
}

std::string trimLeft(std::string s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
        ++i;
    }
    return s.substr(i);
}

// The error text of a bad statement: the file and the statement's keyword.
std::string badStatement(const std::string& path, std::string_view key) {
    return path + " (" + std::string(key) + "...)!";
}

}  // namespace

// Values stored by earlier lines stay when a later line fails. A blank line is good and changes
// nothing.
std::string applyConfigurationLine(const std::string& path, const std::string& rawLine,
                                   ConfigJob& job, bool& configured) {
    const std::string line = upperLatin(rawLine);
    const auto w = splitWords(line);
    if (w.empty()) {
        return {};
    }
    const std::string& key = w[0];
    const std::string error = badStatement(path, key);
    Settings& st = *job.settings;
    // A word that is not there reads as empty, so the branches need not check how long the line
    // is.
    auto word = [&](std::size_t i) -> std::string { return i < w.size() ? w[i] : std::string(); };
    if (key == "CONFIGURE") {
        if (word(1) != "SLIMPATH") {
            return error;
        }
        const auto v = parseReal(word(2));
        if (!v) {
            return error;
        }
        // The version is judged in two parts, the second in hundredths: 2.80 gives 2 and 80 and
        // passes, 2.81 gives 81 and fails, and 1.9 fails too, with 90.
        const long double whole = std::trunc(*v);
        // 0.80 has no exact binary form; unrounded, a tiny excess over 80 could refuse 2.80.
        const long double frac = roundHalfEven((*v - whole) * 100.0L);
        // A refused version is no error yet: readConfiguration reports the false flag after the
        // last line. A later CONFIGURE line overwrites it.
        configured = whole <= 2.0L && frac <= 80.0L;
        return {};
    }
    if (key == "COMMENT") {
        // COMMENT is 7 characters and its separator one, so the text starts at 8. Taken from the
        // line and not from the words, it keeps its inner blanks.
        st.comment = line.size() > 8 ? trimLeft(line.substr(8)) : std::string();
        return {};
    }
    if (key == "EXTENDED") {
        std::string* target = nullptr;
        if (word(1) == "FILE") {
            target = &st.gerberExtension;
        } else if (word(1) == "BACKUP") {
            target = &st.backupExtension;
        } else {
            return error;
        }
        const std::string ext = normaliseExtension(word(2));
        if (!ext.empty()) {
            *target = ext;
        }
        return {};
    }
    if (key == "TIME" || key == "SPEED") {
        long double* target = nullptr;
        if (key == "TIME" && word(1) == "CHANGE")
            target = &st.timing.changeTime;
        if (key == "TIME" && word(1) == "FLASH")
            target = &st.timing.flashTime;
        if (key == "SPEED" && word(1) == "LINE")
            target = &st.timing.drawSpeed;
        if (key == "SPEED" && word(1) == "SHIFT")
            target = &st.timing.travelSpeed;
        const auto v = parseReal(word(2));
        if (target == nullptr || !v) {
            return error;
        }
        *target = roundToReal48(*v);
        return {};
    }
    if (key == "OPTIONS") {
        // The whole line goes in, because with commandLine false the parser counts word 1 as the
        // keyword.
        if (!parseOptions(line, *job.options, false, false)) {
            return error;
        }
        return {};
    }
    return error;
}

namespace {

// The answer keys, upper case: the Cyrillic letter or the Latin one on the
// same key.
bool isYes(std::uint8_t c) {
    return c == 0x84 || c == 'L';
}  // Д L
bool isNo(std::uint8_t c) {
    return c == 0x8D || c == 'Y';
}  // Н Y
// Л sits on the K key, so L, a yes at the first question, is no answer here.
bool isLocal(std::uint8_t c) {
    return c == 0x8B || c == 'K';
}  // Л K
bool isGlobal(std::uint8_t c) {
    return c == 0x83 || c == 'U';
}  // Г U

// Ctrl-C at a question: its line is cleared before the break is told.
void checkBreakAtPrompt() {
    if (platform::breakRequested()) {
        clearLine();
        failBreak();
    }
}

// One key of a one-key answer, Latin and Cyrillic letters upper-cased.
std::uint8_t answerKey(platform::Keyboard& kb) {
    // The break is checked after the wait, so a Ctrl-C during it is not taken for an answer.
    const std::uint8_t c = foldCaseCp866(platform::keyChar(kb.readKey()));
    checkBreakAtPrompt();
    return c;
}

std::string ask(platform::Keyboard& kb, std::string_view prompt) {
    platform::out(prompt);
    std::string answer = platform::readLine(kb, 255, true);
    checkBreakAtPrompt();
    return answer;
}

// The dialogue; returns the path of the new file.
std::string createConfiguration(const std::string& name, ConfigJob& job) {
    platform::Keyboard& kb = job.keyboard != nullptr ? *job.keyboard : platform::standardKeyboard();
    platform::out(std::string("Файл "_cp866) + platform::shownName(name) +
                  std::string(" Не найден, создать? (Д/Н)\b\b\b"_cp866));
    for (;;) {
        const std::uint8_t c = answerKey(kb);
        if (isYes(c)) {
            break;
        }
        // Tested after isYes, so a "Д" that is the last input still counts. Without the test for
        // ended input the loop would never finish on a closed one.
        if (isNo(c) || kb.ended()) {
            clearLine();
            failWith(std::string("Используйте ключ -C для игнорирования конфигурации.\n"_cp866),
                     false);
        }
    }
    clearLine();
    showUsage(kb, false);
    checkBreak();
    platform::out("\n\n");

    std::string options;
    for (;;) {
        options = upperLatin(ask(kb, "Постоянные ключи командной строки     > "_cp866));
        // Parsed into a copy, so a refused answer leaves nothing behind in job.options.
        OptionSet trial = *job.options;
        if (parseOptions("OPTIONS " + options, trial, false, false)) {
            *job.options = trial;
            break;
        }
        clearLine();
    }
    const std::string comment =
        upperLatin(trimLeft(ask(kb, "Комментарий                           > "_cp866)));
    Settings& st = *job.settings;
    auto askExtension = [&](std::string_view prompt, std::string& target) {
        const std::string ext = normaliseExtension(upperLatin(trimLeft(ask(kb, prompt))));
        if (!ext.empty()) {
            target = ext;
        }
    };
    askExtension("Расширение файла       (умолч. - .GBR)> "_cp866, st.gerberExtension);
    askExtension("Расширение страх. копии(умолч. - .OGB)> "_cp866, st.backupExtension);
    static constexpr std::string_view kTimeQuestions[] = {
        "Время смены апертуры            (сек.)> "_cp866,
        "Время вспышки                   (сек.)> "_cp866,
        "Скорость рисов. линии  (исх. ед./сек.)> "_cp866,
        "Скорость перемещения   (исх. ед./сек.)> "_cp866,
    };
    // Questions not answered keep 0.
    long double values[4] = {0, 0, 0, 0};
    int decimals = 0;
    for (int q = 0; q < 4; ++q) {
        std::string answer;
        std::optional<long double> v;
        for (;;) {
            answer = trimLeft(ask(kb, kTimeQuestions[q]));
            if (answer.empty()) {
                break;
            }
            v = parseReal(answer);
            if (v) {
                break;
            }
            clearLine();
        }
        // An empty answer ends all the remaining questions, not just this one.
        if (answer.empty()) {
            break;
        }
        values[q] = *v;
        // The four values share the largest count: "0.5" and "2.250" are written as 0.50 and 2.25,
        // the others as 0.00.
        decimals = std::max(decimals, countDecimals(answer));
    }
    platform::out("Локальная или глобальная? (Л/Г)\b\b\b"_cp866);
    std::string path = name;
    for (;;) {
        const std::uint8_t c = answerKey(kb);
        if (isLocal(c) || kb.ended()) {
            break;
        }
        if (isGlobal(c)) {
            // The user's settings folder: the program's own directory may
            // not be writable (an installed program) or may go with a build.
            path = platform::programPath(platform::configHome()) +
                   name.substr(platform::directoryPart(name).size());
            // path is already set, so the error names the file that could not be written.
            if (!platform::makeConfigHome()) {
                clearLine();
                failWrite(path);
            }
            break;
        }
    }
    clearLine();
    std::string text;
    // 2.80 is the highest version that applyConfigurationLine accepts; a higher one here would
    // make the new file unreadable.
    text += "CONFIGURE SLIMPATH 2.80\r\n";
    text += "OPTIONS " + options + "\r\n";
    text += "EXTENDED FILE " + st.gerberExtension + "\r\n";
    text += "EXTENDED BACKUP " + st.backupExtension + "\r\n";
    text += "COMMENT " + comment + "\r\n";
    text += "TIME CHANGE " + fixedText(values[0], decimals) + "\r\n";
    text += "TIME FLASH " + fixedText(values[1], decimals) + "\r\n";
    text += "SPEED LINE " + fixedText(values[2], decimals) + "\r\n";
    text += "SPEED SHIFT " + fixedText(values[3], decimals) + "\r\n";
    if (!platform::writeFileAtomically(path, text)) {
        failWrite(path);
    }
    return path;
}

}  // namespace

std::string readConfiguration(ConfigJob& job) {
    std::string path = job.name;
    platform::FileInfo info = platform::lookupFile(path);
    // A failed lookup ends the run; only a name that is absent or a directory leads to the search
    // below.
    if (info.status == platform::LookupStatus::Error) {
        failRead(path);
    }
    if (info.status != platform::LookupStatus::Found || info.isDirectory) {
        bool found = false;
        // A name with a directory is not looked for elsewhere; if absent, it goes straight to the
        // dialogue.
        if (platform::directoryPart(job.name).empty()) {
            // The user's settings folder, then the program's own directory
            // (a portable copy keeps its file beside it).
            std::vector<std::string> places;
            if (const std::string home = platform::configHome(); !home.empty()) {
                places.push_back(platform::programPath(home) + job.name);
            }
            places.push_back(platform::joinPath(platform::programDirectory(), job.name));
            // The first regular hit wins, so the settings folder comes before the program's
            // directory.
            for (const std::string& candidate : places) {
                const platform::FileInfo o = platform::lookupFile(candidate);
                if (o.status == platform::LookupStatus::Error) {
                    failRead(candidate);
                }
                if (o.status == platform::LookupStatus::Found && !o.isDirectory) {
                    path = candidate;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            path = createConfiguration(job.name, job);
        }
    }
    job.name = path;
    TextReader in(job.readBuffer, job.readBufferSize);
    in.open(path);
    std::string line;
    bool configured = false;
    while (in.nextLine(line)) {
        std::string error = applyConfigurationLine(path, line, job, configured);
        if (!error.empty()) {
            return error;
        }
    }
    // A file without an accepted CONFIGURE line is refused, even an empty one; where that line
    // stands does not matter.
    return configured ? std::string() : badStatement(path, "CONFIGURE");
}

}  // namespace pcad::slimpath
