// End-to-end runs of latka over stand-in P-CAD directories.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "latka/standin_for_tests.h"
#include "platform/testkit/testkit.h"
#include "platform/textscreen/tmux_session.h"

namespace pcad::latka {
namespace {

using namespace testing;
using testkit::RunResult;
using testkit::ScratchDir;

// The menu ends with this item and no line break, so whatever follows it in the output belongs to
// the chosen action.
constexpr std::string_view kLastMenuItem = "3 - справка"_cp866;

// What latka printed after its start screen (raw CP866: LC_ALL=C).
std::string afterMenu(const RunResult& r) {
    // EXPECT is used because gtest's ASSERT macros need a function that returns void. Without the
    // menu the whole output is returned, and the caller's comparison then shows it.
    const std::size_t at = r.out.find(kLastMenuItem);
    EXPECT_NE(at, std::string::npos) << r.out;
    return at == std::string::npos ? r.out : r.out.substr(at + kLastMenuItem.size());
}

// Runs the built program as a process of its own. With no `cwd` given it works in the scratch
// directory, and the default PATH names system directories only, so no P-CAD directory turns up
// there by chance. LC_ALL=C makes the output raw CP866, which the expected strings are written in.
RunResult runLatka(const ScratchDir& dir, std::vector<std::string> args, std::string input = {},
                   std::string cwd = {}, std::string path = "/usr/bin:/bin") {
    testkit::RunOptions o;
    o.args = std::move(args);
    o.input = std::move(input);
    o.env["LC_ALL"] = "C";
    o.env["PATH"] = path;
    o.cwd = std::move(cwd);
    o.timeoutSeconds = 30;
    return testkit::run(testkit::programPath("latka"), o, dir);
}

// Each report stands between two CR LF, so neighbours are parted by an empty line: names A and B
// with the ending " x" give CR LF, "A x", CR LF, CR LF, "B x", CR LF.
std::string reportLines(const std::vector<std::string>& names, std::string_view ending) {
    std::string s;
    for (const std::string& n : names) {
        s += "\r\n" + n + std::string(ending) + "\r\n";
    }
    return s;
}

struct Placed {
    const PcadFile* file;
    int version;
    mode_t mode;
};

// The order of `placed` matters: latka reports the files in the order of pcadFiles(), and the
// expected report is built from this list.
TEST(Latka, InstallAndRestoreAStandInDirectoryByteForByte) {
    ScratchDir dir;
    // Every file, in both versions among them; PCFORM.EXE with a mode of its own.
    const std::vector<Placed> placed = {
        {findPcadFile("PCCAPS.EXE"), 1, 0644},  {findPcadFile("PCCARDS.EXE"), 2, 0644},
        {findPcadFile("PCPHOTO.EXE"), 2, 0644}, {findPcadFile("PCPLOTS.EXE"), 1, 0644},
        {findPcadFile("PCPRINT.EXE"), 1, 0644}, {findPcadFile("PDIFOUT.EXE"), 1, 0644},
        {findPcadFile("PDIFIN.EXE"), 2, 0644},  {findPcadFile("DXFOUT.EXE"), 1, 0644},
        {findPcadFile("DXFIN.EXE"), 2, 0644},   {findPcadFile("PCFORM.EXE"), 1, 0640},
        {findPcadFile("WINPLOT.EXE"), 2, 0644},
    };
    std::vector<std::string> names;
    for (const Placed& p : placed) {
        writeShipped(dir.path(), *p.file, p.version, p.mode);
        // A time far in the past shows any rewriting that fails to put the old time back.
        setModified(dir.file(p.file->name), 1000000000);
        names.emplace_back(p.file->name);
    }
    // Kept to prove later that the restore leaves no .BIN file or other leftover behind.
    const std::vector<std::string> shippedList = dir.list();

    // The second round must find everything done and change nothing: only the ending of the
    // reports differs, while the checks on bytes, modes and times are the same.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("install " + std::to_string(round));
        RunResult r = runLatka(dir, {"1"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        // The leading CR LF comes from clearing the screen after the menu, whose last line is
        // still open; choice 0, which does nothing else, leaves the same CR LF.
        EXPECT_EQ(afterMenu(r), "\r\n" + reportLines(names, round == 1 ? " изменен."_cp866
                                                                       : " уже изменен."_cp866));
        for (const Placed& p : placed) {
            const PcadFile& f = *p.file;
            const std::string exe = dir.file(f.name);
            const std::string bin = dir.file(f.binName);
            SCOPED_TRACE(f.name);
            // Where the shipped program is found after the install depends on the treatment: still
            // under its own name with a new font, or as .BIN with a wrapper in its place.
            switch (f.treatment) {
                case Treatment::FontInPlace:
                    EXPECT_EQ(testkit::readFile(exe), adaptedBytes(f, p.version));
                    EXPECT_EQ(statOf(exe).mode, p.mode);
                    EXPECT_EQ(statOf(exe).modified.tv_sec, 1000000000);
                    break;
                case Treatment::FileWrapper:
                    EXPECT_EQ(testkit::readFile(exe), wrapperBytes(f, p.version));
                    EXPECT_EQ(testkit::readFile(bin), shippedBytes(f, p.version));
                    // A wrapper takes the mode of the program it replaces plus the execute bits:
                    // 0644 becomes 0755, and the 0640 of PCFORM.EXE becomes 0751.
                    EXPECT_EQ(statOf(exe).mode, p.mode | 0111);
                    break;
                case Treatment::FontAndKeyboard:
                    EXPECT_EQ(testkit::readFile(exe), wrapperBytes(f, p.version));
                    EXPECT_EQ(testkit::readFile(bin), adaptedBytes(f, p.version));
                    EXPECT_EQ(statOf(exe).mode, p.mode | 0111);
                    // The .BIN is the program itself with the font changed, so it keeps the old
                    // mode without added execute bits, and the old time.
                    EXPECT_EQ(statOf(bin).mode, p.mode);
                    EXPECT_EQ(statOf(bin).modified.tv_sec, 1000000000);
                    break;
            }
        }
    }

    // Again two rounds: the first undoes the install, the second must recognise shipped files and
    // leave them alone.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("restore " + std::to_string(round));
        RunResult r = runLatka(dir, {"2"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(afterMenu(r),
                  "\r\n" + reportLines(names, round == 1 ? " восстановлен."_cp866
                                                         : " уже в исходном состоянии."_cp866));
        // An equal list means that the .BIN files are gone again.
        EXPECT_EQ(dir.list(), shippedList);
        for (const Placed& p : placed) {
            SCOPED_TRACE(p.file->name);
            const std::string exe = dir.file(p.file->name);
            EXPECT_EQ(testkit::readFile(exe), shippedBytes(*p.file, p.version));
            EXPECT_EQ(statOf(exe).mode, p.mode);
            // For the wrapped programs this also shows that the time survived the way to .BIN and
            // back.
            EXPECT_EQ(statOf(exe).modified.tv_sec, 1000000000);
        }
    }
}

// Two ways of not being a known program are tried: a wrong size, and the right size with a wrong
// font. Both must be reported and left as they are, and neither is a file error, so the exit code
// stays 0.
TEST(Latka, FilesOfOtherSizesOrOtherFontsAreNotTouched) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::uint64_t size;  // 0: version 1's size, with other bytes at the font position
    };
    const Case cases[] = {
        {"PCCARDS.EXE", 0}, {"PCPHOTO.EXE", 480545}, {"DXFOUT.EXE", 374339}, {"WINPLOT.EXE", 0}};
    std::vector<std::string> names;
    std::vector<std::string> contents;
    for (const Case& c : cases) {
        const PcadFile& f = *findPcadFile(c.name);
        std::string bytes = shippedBytes(f, 1);
        if (c.size != 0) {
            // Cuts the bytes to the wanted size or fills them up with zeros; the size alone must
            // then be enough to refuse the file.
            bytes.resize(c.size);
        } else {
            // Flips one bit in the sixth byte of the font, the smallest difference there can be.
            // For PCCARDS.EXE the size stays a known one, so the directory is still found without
            // a question.
            bytes[f.versions[0].fontPosition + 5] ^= 1;
        }
        writeSparse(dir.file(c.name), bytes);
        names.emplace_back(c.name);
        contents.push_back(bytes);
    }
    // The restore has to refuse these files just as the install does, with the same words.
    for (const char* choice : {"1", "2"}) {
        RunResult r = runLatka(dir, {choice});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(afterMenu(r), "\r\n" + reportLines(names, " по-моему не от PCAD 8.x."_cp866))
            << choice;
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(dir.read(names[i]), contents[i]) << names[i];
        }
    }
    // No .BIN may have been made for a refused file.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"DXFOUT.EXE", "PCCARDS.EXE", "PCPHOTO.EXE",
                                                    "WINPLOT.EXE"}));
}

TEST(Latka, ALinkUnderTheExecutablesNameIsFollowedAndStays) {
    // One program of each treatment lies in real/, a link of its name beside
    // latka: the program is changed (and its .BIN made) in real/.
    const std::vector<Placed> placed = {{findPcadFile("PCPRINT.EXE"), 1, 0644},
                                        {findPcadFile("PDIFOUT.EXE"), 1, 0644},
                                        {findPcadFile("PCCAPS.EXE"), 2, 0644}};
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    for (const Placed& p : placed) {
        writeShipped(dir.file("real"), *p.file, p.version, p.mode);
        // The target is relative, so it is resolved from the directory of the link, not from the
        // one latka runs in.
        ASSERT_EQ(::symlink(("real/" + std::string(p.file->name)).c_str(),
                            dir.file(p.file->name).c_str()),
                  0);
    }
    const std::vector<std::string> shippedReal = dir.list("real");
    for (const char* choice : {"1", "2"}) {
        SCOPED_TRACE(choice);
        // There is no PCCARDS.EXE here, so latka asks for the directory; the input is empty, which
        // means the current one, where the links lie.
        const RunResult r = runLatka(dir, {choice});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        for (const Placed& p : placed) {
            const PcadFile& f = *p.file;
            SCOPED_TRACE(f.name);
            struct stat st {};
            // lstat looks at the link itself. stat would follow it and could not tell a link from
            // a program written in its place.
            ASSERT_EQ(::lstat(dir.file(f.name).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            // readlink writes no ending zero. The zeroed buffer and the size less one make sure
            // there is one.
            char to[256] = {};
            EXPECT_GT(::readlink(dir.file(f.name).c_str(), to, sizeof to - 1), 0);
            EXPECT_EQ(std::string(to), "real/" + std::string(f.name));
            // The .BIN belongs beside the real program; one beside the link would mean that the
            // link was not followed when its name was made.
            EXPECT_FALSE(dir.exists(f.binName));
            const std::string exe = dir.file("real/" + std::string(f.name));
            const std::string bin = dir.file("real/" + std::string(f.binName));
            if (choice[0] == '2') {
                EXPECT_EQ(testkit::readFile(exe), shippedBytes(f, p.version));
            } else if (f.treatment == Treatment::FontInPlace) {
                EXPECT_EQ(testkit::readFile(exe), adaptedBytes(f, p.version));
            } else {
                EXPECT_EQ(testkit::readFile(exe), wrapperBytes(f, p.version));
                EXPECT_EQ(testkit::readFile(bin), f.treatment == Treatment::FileWrapper
                                                      ? shippedBytes(f, p.version)
                                                      : adaptedBytes(f, p.version));
            }
        }
        if (choice[0] == '2') {
            EXPECT_EQ(dir.list("real"), shippedReal);
        }
    }
}

// Runs latka in a real terminal, since a resize cannot be tried over a pipe. The first half
// resizes while the menu waits for a choice, the second while the closing prompt waits for a key.
TEST(Latka, TheStartScreenFollowsAResizeAndAResizeAnswersNothing) {
    if (!testkit::TmuxSession::available()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    ScratchDir dir;
    const PcadFile& pccards = *findPcadFile("PCCARDS.EXE");
    writeShipped(dir.path(), pccards, 1);
    const std::string shipped = dir.read("PCCARDS.EXE");
    // 80 x 25 is the smallest size that is accepted, so the menu shows at once. The UTF-8 locale
    // lets the test look for the texts in Unicode.
    testkit::TmuxSession t(80, 25, testkit::programPath("latka"), {}, dir.path(),
                           {{"LC_ALL", "C.UTF-8"}, {"PATH", "/usr/bin:/bin"}});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.waitFor("3 - справка"));
    const auto paneLines = [&t] {
        std::vector<std::string> lines;
        std::string pane = t.capture();
        // The piece after the last line break counts as a line too, even when empty. For "a\nb"
        // `p` takes the values 0 and 2 and ends the loop at 4, since `q` is held to the size when
        // no line break is left.
        for (std::size_t p = 0; p <= pane.size();) {
            const std::size_t q = std::min(pane.find('\n', p), pane.size());
            lines.push_back(pane.substr(p, q - p));
            p = q + 1;
        }
        return lines;
    };
    struct Step {
        int columns, lines;
        std::string shown;  // what the pane shows once latka has seen it
        const char* typed;  // keys typed then ("" none)
    };
    const std::string menu = "3 - справка";
    // The steps go from a fitting size to two too small ones and back. 70 x 20 is short both ways,
    // 80 x 24 by a single line, and 80 x 25 at the end leaves a terminal on which a choice is
    // taken again.
    const Step steps[] = {
        {90, 30, menu, ""},
        {70, 20, "а этот 70 x 20.", "1"},  // too small: the choice is dropped
        {80, 24, "а этот 80 x 24.", "2"},
        {100, 27, menu, ""},
        {80, 25, menu, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.columns) + " x " + std::to_string(step.lines));
        ASSERT_TRUE(t.resize(step.columns, step.lines));
        ASSERT_TRUE(t.waitFor(step.shown)) << t.capture();
        const std::vector<std::string> lines = paneLines();
        ASSERT_GE(lines.size(), 1u);
        if (step.shown == menu) {
            // The last menu item is on row 15, index 14, so the lines looked at below exist.
            ASSERT_GE(lines.size(), 16u);
            EXPECT_EQ(lines[0].rfind("    Latka for PCAD 8.x Version 2.81", 0), 0u) << lines[0];
            // Index 8 is row 9: the menu has to stand where it stood at the start, not below the
            // old text.
            EXPECT_EQ(lines[8], std::string(31, ' ') + "0 - выход");
            EXPECT_EQ(lines[14], std::string(31, ' ') + "3 - справка");
        } else {
            EXPECT_EQ(lines[0].rfind("Нужен терминал не меньше 80 x 25", 0), 0u) << lines[0];
            t.sendText(step.typed);
        }
    }
    // -1 means that latka is still running. Had the "1" been taken, the install would have stopped
    // at its closing prompt, and the "2" typed next would have answered it and ended the run.
    EXPECT_EQ(t.waitExit(300), -1) << "a choice typed on a too small terminal was taken";
    // The other half of the proof: neither key has changed the program.
    EXPECT_EQ(dir.read("PCCARDS.EXE"), shipped);

    // The install waits for a key at its end; a resize is none.
    t.sendText("1");
    ASSERT_TRUE(t.waitFor("Нажмите любую клавишу")) << t.capture();
    // The prompt comes after the files are done, so the wrapper must be in place as soon as the
    // prompt is seen.
    EXPECT_EQ(dir.read("PCCARDS.EXE"), wrapperBytes(pccards, 1));
    // One resize to a fitting size and one to a too small size; at the prompt neither may count as
    // a key.
    ASSERT_TRUE(t.resize(90, 30));
    ASSERT_TRUE(t.resize(70, 20));
    EXPECT_EQ(t.waitExit(300), -1) << "the resize answered the question";
    // The report must still be on the screen: at this point a resize draws neither the start
    // screen nor the too-small message.
    EXPECT_NE(t.capture().find("PCCARDS.EXE изменен."), std::string::npos) << t.capture();
    // Any ordinary key answers the prompt, not only one from the menu.
    t.sendText("x");
    EXPECT_EQ(t.waitExit(), 0);
}

// With mode 0444 not even the owner has write permission. The font must be changed all the same,
// and mode and time must look untouched after the install as well as after the restore.
TEST(Latka, AReadOnlyPcprintKeepsItsModeAndTime) {
    ScratchDir dir;
    const PcadFile& f = *findPcadFile("PCPRINT.EXE");
    writeShipped(dir.path(), f, 2, 0444);
    const std::string exe = dir.file("PCPRINT.EXE");
    setModified(exe, 900000000);
    for (const char* choice : {"1", "2"}) {
        SCOPED_TRACE(choice);
        RunResult r = runLatka(dir, {choice});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(testkit::readFile(exe),
                  choice[0] == '1' ? adaptedBytes(f, 2) : shippedBytes(f, 2));
        EXPECT_EQ(statOf(exe).mode, 0444u);
        EXPECT_EQ(statOf(exe).modified.tv_sec, 900000000);
        // setModified was given whole seconds, so the fraction has to come back as 0.
        EXPECT_EQ(statOf(exe).modified.tv_nsec, 0);
    }
}

TEST(Latka, RestoreWithoutPdifinBinReportsAReadErrorAndKeepsTheWrapper) {
    ScratchDir dir;
    // The content is filler: a wrapper of this size is known by its length alone, which makes the
    // restore look for PDIFIN.BIN.
    const std::string wrapper(6992, 'w');  // the DOS system's PDIFIN.EXE wrapper
    dir.write("PDIFIN.EXE", wrapper);
    RunResult r = runLatka(dir, {"2"});
    // A reported file error gives exit code 1, and the message goes to stderr, apart from the
    // report on stdout.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Ошибка чтения: PDIFIN.BIN\r\n"_cp866);
    // No PCCARDS.EXE: the directory is asked for (end of input: the current
    // one). The attempt counts: no "not found" message.
    EXPECT_EQ(afterMenu(r),
              "\r\n" + str("Укажите каталог с файлами PCAD 8.x: "_cp866) + "\r\n\r\n");
    // The wrapper may be given up only when the program to put in its place can be read.
    EXPECT_EQ(dir.read("PDIFIN.EXE"), wrapper);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"PDIFIN.EXE"});
}

TEST(Latka, ThePcadDirectoryIsFoundOnPathByAPccardsOfAWrapperSize) {
    // One size is given as a number, the other is taken from the wrapper image for version 2, so
    // it follows that image when it changes.
    const std::uint64_t sizes[] = {1443,
                                   wrappers::findWrapperImage("PCCARDS.EXE", 2)->bytes.size()};
    for (std::uint64_t size : sizes) {
        SCOPED_TRACE(size);
        ScratchDir dir;
        dir.write("work/note.txt", "");
        // Filler of the right length is enough to find the directory, but not to be taken for the
        // program: the same file is refused in the report below.
        dir.write("pcad/PCCARDS.EXE", std::string(size, 'k'));
        writeShipped(dir.file("pcad"), *findPcadFile("PCPHOTO.EXE"), 1);
        const std::string pcad = dir.file("pcad");
        // PATH holds a directory that does not exist, an empty entry and then the right one, so
        // both of the first two must be passed over. The working directory has no PCCARDS.EXE and
        // does not end the search.
        RunResult r = runLatka(dir, {"1"}, {}, dir.file("work"), "/nonexistent::" + pcad);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        // Files outside the current directory are reported with their full path, and the question
        // for the directory does not appear.
        EXPECT_EQ(afterMenu(r),
                  "\r\n" + reportLines({pcad + "/PCCARDS.EXE"}, " по-моему не от PCAD 8.x."_cp866) +
                      reportLines({pcad + "/PCPHOTO.EXE"}, " изменен."_cp866));
    }
}

// The text is written out again here rather than taken from the program, so an accidental change
// of a single space in the help shows up.
TEST(Latka, HelpTextByteForByte) {
    const std::vector<std::string> lines = {
        "                Простая русификация PCAD 8.x",
        "   После выбора пункта меню \"установка\" будут изменены  фай-",
        "лы: PCPHOTO.EXE, PCPLOTS.EXE, PCPRINT.EXE, WINPLOT.EXE. Фай-",
        "лы   PCCAPS.EXE,   PCCARDS.EXE,   PDIFOUT.EXE,   PDIFIN.EXE,",
        "DXFOUT.EXE,   DXFIN.EXE,   PCFORM.EXE будут переименованы  в",
        "файлы с расширением .BIN, а вместо них будут записаны новые.",
        "   Переключение русский/латинский осуществляется Вашим руси-",
        "фикатором. Недостатки русификации: неверное отображение тек-",
        "ста и атрибутов в окне Properties и невозможность писать ма-",
        "ленькими буквами.  Т.е.  коды 97..118 будут заняты  русскими",
        "буквами: a b c d e f g h i j k l m n o p q r s t u v",
        "",  // the arrows, made below
        "         Б Г Д Ж З И Й Л П У Ф Ц Ч Ш Щ Ъ Ы Ь Э Ю Я Ё",
        "   Русские буквы, схожие с  латинскими будут  совмещены:",
        "                   A B E K M H O P C T X",
        "   Перед работой с нерусифицированным двоичным файлом сними-",
        "те русификацию PCAD, получите PDF-файл, установите русифика-",
        "кацию,  переведите PDF-файл в двоичную  базу.  При  передаче",
        "двоичных файлов в другую организацию  позаботьтесь,  чтобы у",
        "них был такой же русификатор или же передавайте плату в PDF-",
        "формате.  При обработке PLT-файла не PCADовскими программами",
        "Вам потребуется перекодировка по схеме, описанной выше!",
        "   После выбора пункта меню  \"восстановление\"  система  PCAD",
        "может быть восстановлена в первоначальном варианте.",
    };
    ASSERT_EQ(lines.size(), 24u);
    std::string expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = testkit::cp866(lines[i]);
        if (i == 11) {
            // A down arrow (19h) under each letter of the line above.
            const std::string letters = testkit::cp866(lines[10]);
            line = std::string(letters.size(), ' ');
            // The word and the colon take 8 characters and a space follows, so the first letter is
            // at index 9 and the others at every second place after it. The last of the 22 is at
            // index 51, the end of the line.
            for (std::size_t c = 9; c < letters.size(); c += 2) {
                line[c] = '\x19';
            }
            EXPECT_EQ(std::count(line.begin(), line.end(), '\x19'), 22);
        }
        expected += line;
        if (i + 1 < lines.size()) {
            expected += "\r\n";
        }
    }
    ScratchDir dir;
    // The "1" waiting on the input must be ignored, as the choice came as an argument.
    RunResult r = runLatka(dir, {"3"}, "1");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // Nothing may follow the last help line, not even a line break.
    EXPECT_EQ(afterMenu(r), "\r\n" + expected);

    // A UTF-8 terminal shows the same text in Unicode, the arrows as U+2193.
    testkit::RunOptions o;
    o.args = {"3"};
    o.env["PATH"] = "/usr/bin:/bin";
    RunResult u = testkit::run(testkit::programPath("latka"), o, dir);
    EXPECT_EQ(u.exitCode, 0);
    const std::string shown = cp866ToConsoleUtf8(expected);
    // Only the end of the output is compared, as the start screen comes before it. Without this
    // check the subtraction below could wrap round on short output.
    ASSERT_GE(u.out.size(), shown.size());
    EXPECT_EQ(u.out.substr(u.out.size() - shown.size()), shown);
    // Guards against both sides being wrong in the same way: the converted text itself must hold
    // arrows.
    EXPECT_NE(shown.find("         \u2193 \u2193 "), std::string::npos);
}

TEST(Latka, TheChoiceFromTheKeyboard) {
    const std::string ask = std::string("Укажите каталог с файлами PCAD 8.x: "_cp866);
    const std::string press = std::string("Нажмите любую клавишу..."_cp866) + "\r";
    // The prompt is wiped with as many spaces as it has characters, so both strings stay in
    // captured output.
    const std::string unpress = std::string(24, ' ') + "\r";
    struct Case {
        const char* keys;
        bool withPcad;
        std::string after;  // what follows the menu
    };
    // In the first case "x", "9" and the up arrow, one key although it is three bytes, are passed
    // over and "1" is the choice. There is no PCCARDS.EXE, so "pcad" and Enter answer the
    // question, and "q" answers the closing prompt.
    const Case cases[] = {
        // Other keys are ignored; the typed directory gets its separator.
        {"x9\x1b[A1pcad\rq", true,
         "\r\n" + ask + "pcad\r\n\r\n" + reportLines({"pcad/PCPHOTO.EXE"}, " изменен."_cp866) +
             press + unpress},
        // An empty answer is the current directory; nothing found: no key asked for.
        {"1\r", false,
         "\r\n" + ask + "\r\n\r\n" + std::string("Файлы PCAD 8.x не найдены!"_cp866) + "\r\n"},
        {"0", true, "\r\n"},
        {"", true, "\r\n"},  // nothing typed at all: leave
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ScratchDir dir;
        if (c.withPcad) {
            dir.write("pcad/README", "");
            writeShipped(dir.file("pcad"), *findPcadFile("PCPHOTO.EXE"), 2);
        }
        // With no arguments the choice has to come from the input.
        RunResult r = runLatka(dir, {}, c.keys);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(afterMenu(r), c.after);
        if (c.withPcad) {
            const PcadFile& f = *findPcadFile("PCPHOTO.EXE");
            // Only the first case begins with "x" and installs. For the empty string keys[0] is
            // the ending zero, so that case too expects the shipped bytes.
            EXPECT_EQ(dir.read("pcad/PCPHOTO.EXE"),
                      c.keys[0] == 'x' ? adaptedBytes(f, 2) : shippedBytes(f, 2));
        }
    }
}

}  // namespace
}  // namespace pcad::latka
