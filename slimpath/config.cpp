#include "slimpath/config.h"

#include <cmath>
#include <cstdio>

#include "common/cp866.h"
#include "common/real48.h"
#include "common/rounding.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/names.h"
#include "slimpath/cmdline.h"
#include "slimpath/failure.h"
#include "slimpath/progress.h"
#include "slimpath/textin.h"

namespace pcad::slimpath {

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

bool readsAsReal(const std::vector<std::string>& w, std::size_t i, long double& out) {
    if (i >= w.size()) {
        return false;
    }
    auto v = parseReal(w[i]);
    if (!v) {
        return false;
    }
    out = *v;
    return true;
}

}  // namespace

std::string applyConfigurationLine(const std::string& path, const std::string& rawLine,
                                   ConfigJob& job, bool& configured) {
    const std::string line = upperLatin(rawLine);
    const auto w = splitWords(line);
    if (w.empty()) {
        return {};
    }
    const std::string& key = w[0];
    const std::string error = path + " (" + key + "...)!";
    Settings& st = *job.settings;
    auto word = [&](std::size_t i) -> std::string { return i < w.size() ? w[i] : std::string(); };
    if (key == "CONFIGURE") {
        if (word(1) != "SLIMPATH") {
            return error;
        }
        long double v = 0;
        if (!readsAsReal(w, 2, v)) {
            return error;
        }
        const long double whole = std::trunc(v);
        const long double frac = roundHalfEven((v - whole) * 100.0L);
        configured = whole <= 2.0L && frac <= 80.0L;
        return {};
    }
    if (key == "COMMENT") {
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
        long double v = 0;
        if (target == nullptr || !readsAsReal(w, 2, v)) {
            return error;
        }
        *target = roundToReal48(v);
        return {};
    }
    if (key == "OPTIONS") {
        if (!parseOptions(line, *job.options, false, false)) {
            return error;
        }
        return {};
    }
    return error;
}

namespace {

bool isYes(std::uint8_t c) {
    return c == 0x84 || c == 0xA4 || c == 'L';
}  // Д д L
bool isNo(std::uint8_t c) {
    return c == 0x8D || c == 0xAD || c == 'Y';
}  // Н н Y
bool isLocal(std::uint8_t c) {
    return c == 0x8B || c == 0xAB || c == 'K';
}  // Л л K
bool isGlobal(std::uint8_t c) {
    return c == 0x83 || c == 0xA3 || c == 'U';
}  // Г г U

std::string ask(platform::Keyboard& kb, std::string_view prompt) {
    platform::out(prompt);
    std::string answer = platform::readLine(kb, 255, true);
    checkBreak();
    return answer;
}

// The dialogue; returns the path of the new file.
std::string createConfiguration(const std::string& name, ConfigJob& job) {
    platform::Keyboard& kb = job.keyboard != nullptr ? *job.keyboard : platform::standardKeyboard();
    platform::out(std::string("Файл "_cp866) + platform::shownName(name) +
                  std::string(" Не найден, создать? (Д/Н)\b\b\b"_cp866));
    for (;;) {
        const std::uint8_t c = static_cast<std::uint8_t>(
            upperLatin(static_cast<char>(platform::keyChar(kb.readKey()))));
        checkBreak();
        if (isYes(c)) {
            break;
        }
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
    {
        std::string ext =
            upperLatin(trimLeft(ask(kb, "Расширение файла       (умолч. - .GBR)> "_cp866)));
        if (!ext.empty() && ext[0] != '.') {
            ext = "." + ext.substr(0, 3);
        }
        if (!ext.empty()) {
            st.gerberExtension = ext.substr(0, 4);
        }
    }
    {
        std::string ext =
            upperLatin(trimLeft(ask(kb, "Расширение страх. копии(умолч. - .OGB)> "_cp866)));
        if (!ext.empty() && ext[0] != '.') {
            ext = "." + ext;
        }
        if (!ext.empty()) {
            st.backupExtension = ext.substr(0, 4);
        }
    }
    static constexpr std::string_view kTimeQuestions[] = {
        "Время смены апертуры            (сек.)> "_cp866,
        "Время вспышки                   (сек.)> "_cp866,
        "Скорость рисов. линии  (исх. ед./сек.)> "_cp866,
        "Скорость перемещения   (исх. ед./сек.)> "_cp866,
    };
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
        if (answer.empty()) {
            break;
        }
        values[q] = *v;
        decimals = std::max(decimals, countDecimals(answer));
    }
    platform::out("Локальная или глобальная? (Л/Г)\b\b\b"_cp866);
    std::string path = name;
    for (;;) {
        const std::uint8_t c = static_cast<std::uint8_t>(
            upperLatin(static_cast<char>(platform::keyChar(kb.readKey()))));
        checkBreak();
        if (isLocal(c) || kb.ended()) {
            break;
        }
        if (isGlobal(c)) {
            path = platform::joinPath(platform::programDirectory(), name);
            break;
        }
    }
    clearLine();
    std::string text;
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
    if (info.status == platform::LookupStatus::Error) {
        failRead(path);
    }
    if (info.status != platform::LookupStatus::Found || info.isDirectory) {
        bool found = false;
        if (platform::directoryPart(job.name).empty()) {
            const std::string own = platform::joinPath(platform::programDirectory(), job.name);
            const platform::FileInfo o = platform::lookupFile(own);
            if (o.status == platform::LookupStatus::Error) {
                failRead(own);
            }
            if (o.status == platform::LookupStatus::Found && !o.isDirectory) {
                path = own;
                found = true;
            }
        }
        if (!found) {
            path = createConfiguration(job.name, job);
        }
    }
    TextReader in(job.readBuffer, job.readBufferSize);
    in.open(path);
    std::string line;
    bool configured = false;
    while (in.nextLine(line)) {
        std::string error = applyConfigurationLine(path, line, job, configured);
        if (!error.empty()) {
            in.close();
            job.name = path;
            return error;
        }
    }
    in.close();
    job.name = path;
    if (!configured) {
        return path + " (" + "CONFIGURE" + "...)!";
    }
    return {};
}

}  // namespace pcad::slimpath
