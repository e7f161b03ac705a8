#include "latka/installer.h"

#include <array>

#include "common/cp866.h"
#include "latka/patching.h"
#include "latka/wrappers/images.h"
#include "platform/files.h"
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

// The help text: 24 lines separated by CR LF, no line break after the last.
constexpr std::string_view kHelp =
    "                Простая русификация PCAD 8.x\r\n"
    "   После выбора пункта меню \"установка\" будут изменены  фай-\r\n"
    "лы: PCPHOTO.EXE, PCPLOTS.EXE, PCPRINT.EXE, WINPLOT.EXE. Фай-\r\n"
    "лы   PCCAPS.EXE,   PCCARDS.EXE,   PDIFOUT.EXE,   PDIFIN.EXE,\r\n"
    "DXFOUT.EXE,   DXFIN.EXE,   PCFORM.EXE будут переименованы  в\r\n"
    "файлы с расширением .BIN, а вместо них будут записаны новые.\r\n"
    "   Переключение русский/латинский осуществляется Вашим руси-\r\n"
    "фикатором. Недостатки русификации: неверное отображение тек-\r\n"
    "ста и атрибутов в окне Properties и невозможность писать ма-\r\n"
    "ленькими буквами.  Т.е.  коды 97..118 будут заняты  русскими\r\n"
    "буквами: a b c d e f g h i j k l m n o p q r s t u v\r\n"
    "         ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓ ↓\r\n"
    "         Б Г Д Ж З И Й Л П У Ф Ц Ч Ш Щ Ъ Ы Ь Э Ю Я Ё\r\n"
    "   Русские буквы, схожие с  латинскими будут  совмещены:\r\n"
    "                   A B E K M H O P C T X\r\n"
    "   Перед работой с нерусифицированным двоичным файлом сними-\r\n"
    "те русификацию PCAD, получите PDF-файл, установите русифика-\r\n"
    "кацию,  переведите PDF-файл в двоичную  базу.  При  передаче\r\n"
    "двоичных файлов в другую организацию  позаботьтесь,  чтобы у\r\n"
    "них был такой же русификатор или же передавайте плату в PDF-\r\n"
    "формате.  При обработке PLT-файла не PCADовскими программами\r\n"
    "Вам потребуется перекодировка по схеме, описанной выше!\r\n"
    "   После выбора пункта меню  \"восстановление\"  система  PCAD\r\n"
    "может быть восстановлена в первоначальном варианте."_cp866;

constexpr std::string_view kAskDirectory = "Укажите каталог с файлами PCAD 8.x: "_cp866;
constexpr std::string_view kNothingFound = "Файлы PCAD 8.x не найдены!"_cp866;
constexpr std::string_view kPressAnyKey = "Нажмите любую клавишу..."_cp866;

// Sizes of PCCARDS.EXE in a P-CAD 8.x directory: the two versions as shipped
// and the DOS system's keyboard wrapper.
constexpr std::array<std::uint64_t, 3> kPccardsSizes = {1569700, 1625556, 1443};

bool isPccardsSize(std::uint64_t size) {
    for (std::uint64_t s : kPccardsSizes) {
        if (size == s) {
            return true;
        }
    }
    for (int version = 1; version <= 2; ++version) {
        const wrappers::WrapperImage* w = wrappers::findWrapperImage("PCCARDS.EXE", version);
        if (w != nullptr && size == w->bytes.size()) {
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

int runOver(PcadIo& io, bool install, std::string_view pathVariable, bool& errors) {
    io.output.clearScreen();
    PatchRun run{io.output, findPcadDirectory(io, pathVariable)};
    for (const PcadFile& file : pcadFiles()) {
        if (platform::breakRequested()) {
            break;
        }
        if (install) {
            installFile(run, file);
        } else {
            restoreFile(run, file);
        }
    }
    if (run.handled == 0 && !platform::breakRequested()) {
        io.output.print(std::string(kNothingFound) + "\r\n");
    }
    errors = run.fileErrors;
    return run.handled;
}

}  // namespace

void showStartScreen(Output& output) {
    output.clearScreen();
    std::string screen;
    screen += "    " + std::string(kBanner1) + "\r\n";
    screen += "    " + std::string(kBanner2) + "\r\n";
    for (int row = 3; row < 9; ++row) {
        screen += "\r\n";
    }
    screen += kMenu;
    output.print(screen);
}

std::string findPcadDirectory(PcadIo& io, std::string_view pathVariable) {
    std::vector<std::string> places{""};
    while (!pathVariable.empty()) {
        std::size_t colon = pathVariable.find(':');
        std::string_view entry = pathVariable.substr(0, colon);
        pathVariable =
            colon == std::string_view::npos ? std::string_view() : pathVariable.substr(colon + 1);
        if (!entry.empty()) {
            places.push_back(asDirectory(platform::programPath(entry)));
        }
    }
    for (const std::string& dir : places) {
        const platform::FileInfo info = platform::lookupFile(dir + "PCCARDS.EXE");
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
    if (io.output.capture) {
        io.output.print(answer + "\r\n");
    }
    io.output.atLineStart = true;
    io.output.print("\r\n");
    return asDirectory(answer);
}

int runLatka(const std::vector<std::string>& args, PcadIo& io, std::string_view pathVariable) {
    showStartScreen(io.output);
    char choice = 0;
    const bool fromKeyboard = args.empty();
    if (!fromKeyboard) {
        choice = args[0].empty() ? 0 : args[0][0];
    } else {
        platform::Keyboard& kb = io.keyboard();
        for (;;) {
            const std::uint8_t c = platform::keyChar(kb.readKey());
            if (platform::breakRequested()) {
                return platform::kBreakExitCode;
            }
            if (c >= '0' && c <= '3') {
                choice = static_cast<char>(c);
                break;
            }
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
            io.output.print(kHelp);
            break;
        default:
            break;
    }
    if (platform::breakRequested()) {
        return platform::kBreakExitCode;
    }
    if (handled > 0 && fromKeyboard) {
        io.output.print(std::string(kPressAnyKey) + "\r");
        io.keyboard().readKey();
        io.output.print(std::string(24, ' ') + "\r");
        if (platform::breakRequested()) {
            return platform::kBreakExitCode;
        }
    }
    return errors ? 1 : 0;
}

}  // namespace pcad::latka
