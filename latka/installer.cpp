/*
 * Runs one session of the installer: start screen, choice, then one pass over the P-CAD files.
 * runLatka first settles the help and version words and a wrong choice, then draws the screen and
 * takes the choice from the argument or from a key loop. Choices 1 and 2 go to runOver, which
 * finds the directory and calls installFile or restoreFile for the files in turn with one shared
 * PatchRun. Its count of handled files and its error flag decide the closing key wait and the exit
 * code. Ctrl-C is polled through platform::breakRequested between the steps.
 */
#include "latka/installer.h"

#include <array>

#include "common/cp866.h"
#include "latka/patching.h"
#include "platform/console.h"
#include "platform/entry.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/names.h"
#include "platform/signals.h"

namespace pcad::latka {

namespace {

constexpr std::string_view kBanner1 =
    "Latka for PCAD 8.x Version 2.81 - простая русификация PCAD 8.x"_cp866;
constexpr std::string_view kBanner2 = "Свободная программа для пользователей PCAD."_cp866;

constexpr std::string_view kMenu =
    "                               0 - выход\r\n"
    "\r\n"
    "                               1 - установка\r\n"
    "\r\n"
    "                               2 - восстановление\r\n"
    "\r\n"
    "                               3 - справка"_cp866;

// The help text: 24 lines, shown separated by CR LF, no line break after the last.
constexpr std::array<std::string_view, 24> kHelpLines = {
    "                Простая русификация PCAD 8.x"_cp866,
    "   После выбора пункта меню \"установка\" будут изменены  фай-"_cp866,
    "лы: PCPHOTO.EXE, PCPLOTS.EXE, PCPRINT.EXE, WINPLOT.EXE. Фай-"_cp866,
    "лы   PCCAPS.EXE,   PCCARDS.EXE,   PDIFOUT.EXE,   PDIFIN.EXE,"_cp866,
    "DXFOUT.EXE,   DXFIN.EXE,   PCFORM.EXE будут переименованы  в"_cp866,
    "файлы с расширением .BIN, а вместо них будут записаны новые."_cp866,
    "   Переключение русский/латинский осуществляется Вашим руси-"_cp866,
    "фикатором. Недостатки русификации: неверное отображение тек-"_cp866,
    "ста и атрибутов в окне Properties и невозможность писать ма-"_cp866,
    "ленькими буквами.  Т.е.  коды 97..118 будут заняты  русскими"_cp866,
    "буквами: a b c d e f g h i j k l m n o p q r s t u v"_cp866,
    "         ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓"_cp866,
    "         Б Г Д Ж З И Й Л П У Ф Ц Ч Ш Щ Ъ Ы Ь Э Ю Я Ё"_cp866,
    "   Русские буквы, схожие с  латинскими будут  совмещены:"_cp866,
    "                   A B E K M H O P C T X"_cp866,
    "   Перед работой с нерусифицированным двоичным файлом сними-"_cp866,
    "те русификацию PCAD, получите PDF-файл, установите русифика-"_cp866,
    "кацию,  переведите PDF-файл в двоичную  базу.  При  передаче"_cp866,
    "двоичных файлов в другую организацию  позаботьтесь,  чтобы у"_cp866,
    "них был такой же русификатор или же передавайте плату в PDF-"_cp866,
    "формате.  При обработке PLT-файла не PCADовскими программами"_cp866,
    "Вам потребуется перекодировка по схеме, описанной выше!"_cp866,
    "   После выбора пункта меню  \"восстановление\"  система  PCAD"_cp866,
    "может быть восстановлена в первоначальном варианте."_cp866,
};

constexpr std::string_view kUsage =
    "Вызов: latka [выбор]\r\n"
    " 0 - выход\r\n"
    " 1 - установка русификации в каталог PCAD 8.x\r\n"
    " 2 - восстановление исходных файлов PCAD\r\n"
    " 3 - справка\r\n"
    "Без выбора он читается с клавиатуры."_cp866;
constexpr std::string_view kAskDirectory = "Укажите каталог с файлами PCAD 8.x: "_cp866;
constexpr std::string_view kNothingFound = "Файлы PCAD 8.x не найдены!"_cp866;
constexpr std::string_view kPressAnyKey = "Нажмите любую клавишу..."_cp866;

// A size that PCCARDS.EXE has in a P-CAD 8.x directory: that of either
// version as shipped, or of a keyboard wrapper written in its place.
bool isPccardsSize(std::uint64_t size) {
    const PcadFile& pccards = *findPcadFile("PCCARDS.EXE");
    // Versions are counted from 1, the versions array from 0.
    for (int version = 1; version <= 2; ++version) {
        if (size == pccards.versions[version - 1].size || isWrapperSize(pccards, version, size)) {
            return true;
        }
    }
    return false;
}

// A directory as the start of a file name: "" stays, others end with a
// separator (the one the name already uses).
std::string asDirectory(std::string dir) {
    if (!dir.empty() && !platform::isSeparator(dir.back())) {
        dir.push_back(platform::separatorOf(dir));
    }
    return dir;
}

// Returns the number of files handled and passes the error flag out by reference. The screen is
// cleared before the search because findPcadDirectory may have to ask for the directory.
int runOver(PcadIo& io, bool install, std::string_view pathVariable, bool& errors) {
    io.output.clearScreen();
    PatchRun run{io.output, findPcadDirectory(io, pathVariable)};
    for (const PcadFile& file : pcadFiles()) {
        // This loop looks for a break only between files; a file once begun is left to installFile
        // or restoreFile.
        if (platform::breakRequested()) {
            break;
        }
        if (install) {
            installFile(run, file);
        } else {
            restoreFile(run, file);
        }
    }
    // After a break the count may be 0 merely because no file was reached, so the message is held
    // back.
    if (run.handled == 0 && !platform::breakRequested()) {
        io.output.print(std::string(kNothingFound) + "\r\n");
    }
    errors = run.fileErrors;
    return run.handled;
}

std::string helpText() {
    std::string text(kHelpLines[0]);
    for (std::size_t i = 1; i < kHelpLines.size(); ++i) {
        text += "\r\n";
        text += kHelpLines[i];
    }
    return text;
}

}  // namespace

void showStartScreen(Output& output) {
    output.clearScreen();
    std::string screen;
    screen += "    " + std::string(kBanner1) + "\r\n";
    screen += "    " + std::string(kBanner2) + "\r\n";
    // Six empty lines, rows 3 to 8, put the menu on row 9.
    for (int row = 3; row < 9; ++row) {
        screen += "\r\n";
    }
    screen += kMenu;
    output.print(screen);
}

namespace {

// The terminal changed its size while the start screen waits for the
// choice: a terminal of 80 x 25 or more shows the screen again from the top
// left, a smaller one the too-small message. True while it is too small
// (the keys typed then are dropped).
bool startScreenResized(Output& output) {
    platform::takeResize();
    int columns = 0, lines = 0;
    if (!platform::terminalSize(columns, lines)) {
        return false;  // the size is not known: on as before
    }
    // Both sizes must suffice: 80 x 24 is one line short and gets the message.
    if (columns >= 80 && lines >= 25) {
        showStartScreen(output);
        return false;
    }
    output.clearScreen();
    output.print(platform::screenTooSmallText(columns, lines));
    return true;
}

// Waits for a key; a resize of the terminal is none.
void waitForAKey(platform::Keyboard& kb) {
    // Any key but a resize ends the loop. A break ends it too, and the caller has to test for that
    // itself.
    while (kb.readKey() == platform::key::Resize && !platform::breakRequested()) {
        platform::takeResize();
    }
}

}  // namespace

std::string findPcadDirectory(PcadIo& io, std::string_view pathVariable) {
    std::vector<std::string> places{""};
    // The entries are tried in PATH order after the current directory. From "/a::/b" the places
    // are the current directory, /a and /b: the empty entry is skipped.
    while (!pathVariable.empty()) {
        std::size_t colon = pathVariable.find(':');
        std::string_view entry = pathVariable.substr(0, colon);
        // npos + 1 would wrap to 0 and give the same entry again for ever, so the last entry is
        // handled apart.
        pathVariable =
            colon == std::string_view::npos ? std::string_view() : pathVariable.substr(colon + 1);
        if (!entry.empty()) {
            places.push_back(asDirectory(platform::programPath(entry)));
        }
    }
    for (const std::string& dir : places) {
        const platform::FileInfo info = platform::lookupFile(dir + "PCCARDS.EXE");
        // A missing file, or a directory of that name, leads on to the next place. A file of an
        // unknown size ends the search instead and brings the question.
        if (info.status != platform::LookupStatus::Found || info.isDirectory) {
            continue;
        }
        if (isPccardsSize(info.size)) {
            return dir;
        }
        break;  // the first PCCARDS.EXE found decides
    }
    io.output.print(kAskDirectory);
    // The typed line is echoed as it is typed; its Enter ends the line.
    std::string answer = platform::readLine(io.keyboard(), 255, !io.output.capture);
    // With captured output readLine does not echo, so the answer is printed here and appears in
    // the capture.
    if (io.output.capture) {
        io.output.print(answer + "\r\n");
    }
    // An echoed line did not pass through print, so Output is told by hand that the cursor stands
    // at the start of a line.
    io.output.atLineStart = true;
    io.output.print("\r\n");
    return asDirectory(answer);
}

std::string_view usageText() {
    return kUsage;
}

int runLatka(const std::vector<std::string>& args, PcadIo& io, std::string_view pathVariable) {
    // These words are answered before the start screen, so their output holds nothing but the text
    // asked for.
    switch (platform::entryWord(args)) {
        case platform::EntryWord::Help:
            io.output.print(std::string(kUsage) + "\r\n");
            return 0;
        case platform::EntryWord::Version:
            io.output.print(platform::versionLine("latka", "2.81"));
            return 0;
        case platform::EntryWord::None:
            break;
    }
    // Only the first character is looked at, so "12" means 1. An empty argument passes and ends in
    // the default case of the switch below.
    if (!args.empty() && !args[0].empty() && (args[0][0] < '0' || args[0][0] > '3')) {
        // A choice that is none of the menu's would do nothing at all.
        io.output.errorLine(std::string("Неверный выбор: "_cp866) + args[0]);
        io.output.errorLine(kUsage);
        return 2;
    }
    showStartScreen(io.output);
    char choice = 0;
    const bool fromKeyboard = args.empty();
    if (!fromKeyboard) {
        choice = args[0].empty() ? 0 : args[0][0];
    } else {
        platform::Keyboard& kb = io.keyboard();
        bool tooSmall = false;
        for (;;) {
            const platform::KeyWord k = kb.readKey();
            // A break wins over whatever key readKey gave.
            if (platform::breakRequested()) {
                return platform::kBreakExitCode;
            }
            if (k == platform::key::Resize) {
                tooSmall = startScreenResized(io.output);
                continue;
            }
            // 0 matches no choice, so a key typed on a too small terminal falls through and is
            // lost.
            const std::uint8_t c = tooSmall ? 0 : platform::keyChar(k);
            if (c >= '0' && c <= '3') {
                choice = static_cast<char>(c);
                break;
            }
            // Asked after the key was looked at, so a choice that is the very last input still
            // counts.
            if (kb.ended()) {
                choice = '0';  // nothing more will be typed: leave
                break;
            }
        }
    }
    int handled = 0;
    bool errors = false;
    switch (choice) {
        case '0':
            io.output.clearScreen();
            break;
        case '1':
            handled = runOver(io, true, pathVariable, errors);
            break;
        case '2':
            handled = runOver(io, false, pathVariable, errors);
            break;
        case '3':
            io.output.clearScreen();
            io.output.print(helpText());
            break;
        default:
            break;
    }
    // A break also wins over a file error: the exit code is kBreakExitCode even when `errors` is
    // set.
    if (platform::breakRequested()) {
        return platform::kBreakExitCode;
    }
    // A run with its choice given as an argument does not wait here, and neither does one in which
    // no file was handled.
    if (handled > 0 && fromKeyboard) {
        // The CR puts the cursor back at the start of the prompt. The 24 spaces printed after the
        // key are exactly its length in CP866, one byte a character, so they wipe it out.
        io.output.print(std::string(kPressAnyKey) + "\r");
        waitForAKey(io.keyboard());
        io.output.print(std::string(24, ' ') + "\r");
        if (platform::breakRequested()) {
            return platform::kBreakExitCode;
        }
    }
    return errors ? 1 : 0;
}

}  // namespace pcad::latka
