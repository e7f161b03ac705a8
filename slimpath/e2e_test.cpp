// slimpath end to end: the built program run in a scratch directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/testkit/testkit.h"
#include "platform/testkit/writer_cases.h"

extern char** environ;

namespace {

using pcad::testkit::RunOptions;
using pcad::testkit::RunResult;
using pcad::testkit::ScratchDir;

// Three elements: two draws and a flash. "X300D01" gives no Y and so keeps Y 200; the tests of the
// report and of the writer both depend on that.
const std::string kBoard =
    "G54D10*\r\n"
    "X0Y0D02*\r\n"
    "X100Y200D01*\r\n"
    "X300D01*\r\n"
    "G54D11*\r\n"
    "X500Y500D03*\r\n"
    "M02*\r\n";

// TMP points at the scratch directory, so the work files appear where expectNoWorkFiles looks for
// them and runs of different tests do not meet.
RunResult slimpath(const ScratchDir& dir, std::vector<std::string> args, std::string input = {},
                   long fileSizeLimit = -1) {
    RunOptions o;
    o.args = std::move(args);
    o.input = std::move(input);
    o.env["TMP"] = dir.path();
    o.fileSizeLimit = fileSizeLimit;
    return pcad::testkit::run(pcad::testkit::programPath("slimpath"), o, dir);
}

bool contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

// Useful only after a run whose temporary directory was the scratch directory itself; elsewhere
// the names would be missing for another reason.
void expectNoWorkFiles(const ScratchDir& dir) {
    for (const char* f : {"SLIMPATH.TMP", "SLIMPATH.TM2", "SLIMPATH._MP"}) {
        EXPECT_FALSE(dir.exists(f)) << f;
    }
}

TEST(SlimpathUsage, NoArgumentsShowsThePagesAndEscEndsAtTheFirstPrompt) {
    ScratchDir dir;
    RunResult r = slimpath(dir, {}, "\x1b");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(
        r.out, "Программа для оптимизации GERBER-файла\nВызов: slimpath имя_файла [ключи]\n"));
    EXPECT_TRUE(contains(r.out, " -BN ..не создавать страховую копию (умолч.)\n"));
    EXPECT_TRUE(contains(r.out, "Esc - завершение, другую клавиша - продолжение"));
    // This heading belongs to a later page, so its absence shows that Esc stopped the program at
    // the first prompt.
    EXPECT_FALSE(contains(r.out, "Ключи трансформации:"));
}

TEST(SlimpathUsage, AllThreePagesWithKeys) {
    ScratchDir dir;
    // Three pages have two prompts between them, so two blanks are enough to see them all.
    RunResult r = slimpath(dir, {}, "  ");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.out, " -R1 ............................90° поворот\n"));
    EXPECT_TRUE(contains(r.out, " -PN ...................без оптимизации пути\n"
                                " -P2 ............тщательная оптимизация пути\n"
                                "Ключи сортировки D-кодов:\n"));
    EXPECT_TRUE(contains(r.out, "    |    |    |  |  |_ налич.\"перев. строки\"\n"));
    EXPECT_TRUE(contains(r.out, "    |_________________ ..........наличие G54"));
}

// Ctrl-C while the usage pages wait for a key: from a terminal (the key,
// which the terminal turns into SIGINT) and as SIGINT with standard input a
// pipe. Both end the run as Ctrl-Break does.
TEST(SlimpathUsage, CtrlCAtThePagePromptIsCtrlBreak) {
    // Both rounds share the waiting and the checks below; only the wiring of standard input and
    // output and the way of interrupting differ.
    for (const bool terminal : {true, false}) {
        ScratchDir dir;
        const std::string program = pcad::testkit::programPath("slimpath");
        const std::string errFile = dir.file("err.txt");
        int keys = -1;    // where the test types or holds the input open
        int screen = -1;  // where the test reads the program's output
        std::string slave;
        int inPipe[2] = {-1, -1};
        int outPipe[2] = {-1, -1};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        if (terminal) {
            // O_NOCTTY keeps the test process from taking the pty as its own controlling terminal.
            // grantpt and unlockpt must both succeed before the other side can be opened.
            keys = ::posix_openpt(O_RDWR | O_NOCTTY);
            ASSERT_GE(keys, 0);
            ASSERT_EQ(::grantpt(keys), 0);
            ASSERT_EQ(::unlockpt(keys), 0);
            slave = ::ptsname(keys);
            // The master side carries both directions, so one descriptor serves for typing and for
            // reading.
            screen = keys;
            // A session of its own, whose controlling terminal is the pty.
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
            // The child is already a session leader when this open happens, and on Linux that
            // makes the terminal its controlling one. Without it the typed Ctrl-C would reach no
            // process.
            posix_spawn_file_actions_addopen(&fa, 0, slave.c_str(), O_RDWR, 0);
            posix_spawn_file_actions_addopen(&fa, 1, slave.c_str(), O_RDWR, 0);
        } else {
            ASSERT_EQ(::pipe(inPipe), 0);
            ASSERT_EQ(::pipe(outPipe), 0);
            keys = inPipe[1];
            screen = outPipe[0];
            posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
            posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
            // The child must not hold the test's ends of the pipes: with its own copy of the write
            // end open, its input could never come to an end.
            posix_spawn_file_actions_addclose(&fa, inPipe[1]);
            posix_spawn_file_actions_addclose(&fa, outPipe[0]);
        }
        posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<std::string> words = {program};
        // No arguments at all, which is what brings up the usage pages and their prompts.
        std::vector<char*> argv = {words[0].data(), nullptr};
        std::string lcVar = "LC_ALL=C.UTF-8";
        std::string tmpVar = "TMP=" + dir.path();
        // This replaces the whole environment, so nothing set for the test process reaches the
        // program. The strings stay in local variables because envp only points at them.
        std::vector<char*> envp = {tmpVar.data(), lcVar.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        // The parent lets go of the child's ends; otherwise a read from outPipe would not report
        // the end of the output when the program exits.
        if (!terminal) {
            ::close(inPipe[0]);
            ::close(outPipe[1]);
        }
        // Waits for the first prompt.
        std::string shown;
        // The text may come in pieces, so it is collected until the prompt is complete. With 10 ms
        // a poll, 500 rounds give up after about five seconds without output.
        for (int i = 0; i < 500 && !contains(shown, "Esc - завершение"); ++i) {
            pollfd p{screen, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buf[4096];
                const ssize_t n = ::read(screen, buf, sizeof buf);
                // 0 is the end of the output and a negative value an error, as a pty gives once
                // its other side is closed. Neither will bring the prompt.
                if (n <= 0) {
                    break;
                }
                shown.append(buf, static_cast<std::size_t>(n));
            }
        }
        EXPECT_TRUE(contains(shown, "Esc - завершение")) << terminal;
        // Byte 3 is Ctrl-C. The interrupt comes only after the prompt was seen, so it meets a
        // program that is waiting for a key and not one still starting.
        if (terminal) {
            ASSERT_EQ(::write(keys, "\x03", 1), 1);
        } else {
            ::kill(pid, SIGINT);
        }
        // The input stays open until the program is gone, so its end cannot be put down to closed
        // input.
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(keys);
        // In the terminal round both names hold the same descriptor, which is closed already.
        if (screen != keys) {
            ::close(screen);
        }
        // The program must exit by itself and not die of the signal; 130 is the usual 128 plus 2
        // for SIGINT.
        ASSERT_TRUE(WIFEXITED(status)) << terminal;
        EXPECT_EQ(WEXITSTATUS(status), 130) << terminal;
        EXPECT_EQ(dir.read("err.txt"), "Нажатие Ctrl-Break\n") << terminal;
    }
}

TEST(SlimpathUsage, InvalidCommandLinesNameTheWordThenShowTheUsageOnStderrAndExit2) {
    // The word under test is last in each entry. -Q11 and -Q-1 lie just outside the range whose
    // ends, 10 and 0, the next test accepts; -FLC has the letters in the wrong order. "-Z" stands
    // alone, to try an invalid option where no input name was given.
    const std::vector<std::vector<std::string>> cases = {
        {"B.GBR", "-Q11"}, {"B.GBR", "-Q-1"},
        {"B.GBR", "X"},    {"B.GBR", "-S"},
        {"B.GBR", "-FLC"}, {"B.GBR", "-F"},
        {"B.GBR", "-R4"},  {"B.GBR", "-W"},
        {"B.GBR", "-IN"},  {"B.GBR", "-Q1,5"},
        {"B.GBR", "-OX"},  {"B.GBR", "-S-1"},
        {"B.GBR", "-DX"},  {"-Z"},
    };
    for (const auto& args : cases) {
        ScratchDir dir;
        std::vector<std::string> a = args;
        // Added to a copy, so args.back() remains the invalid word for the messages. The error
        // must name that word and not the valid one after it.
        a.push_back("-C");
        RunResult r = slimpath(dir, a, "\x1b");
        EXPECT_EQ(r.exitCode, 2) << args.back();
        EXPECT_TRUE(r.err.starts_with("Неверный ключ: " + args.back() +
                                      "\nПрограмма для оптимизации GERBER-файла\n"
                                      "Вызов: slimpath имя_файла [ключи]\n"))
            << args.back() << "\n"
            << r.err;
        // All three pages at once: no key is waited for.
        EXPECT_TRUE(r.err.ends_with("    |_________________ ..........наличие G54\n"))
            << args.back();
        // The Esc given as input is left unused: a prompt in the error output would mean that the
        // program had waited for it.
        EXPECT_FALSE(contains(r.err, "Esc - завершение")) << args.back();
        EXPECT_FALSE(contains(r.out, "Вызов: slimpath")) << args.back();
    }
}

TEST(SlimpathUsage, OptionsWithoutFileNameEndQuietly) {
    ScratchDir dir;
    // Options that are valid but have no file to work on: success, with neither the usage pages
    // nor a report. Compare the single "-Z" above, which is an error.
    for (const std::vector<std::string>& a : {std::vector<std::string>{"-L", "-C"},
                                              {"-Q10", "-C"},
                                              {"-Q0", "-C"},
                                              {"-FG4+CL", "-C"},
                                              {"-FL", "-C"}}) {
        RunResult r = slimpath(dir, a);
        EXPECT_EQ(r.exitCode, 0) << a[0];
        EXPECT_FALSE(contains(r.out, "Ключи режима:")) << a[0];
        EXPECT_FALSE(contains(r.out, "Информация о файле")) << a[0];
    }
}

TEST(SlimpathReport, InformationOnlyReportsOneColumn) {
    ScratchDir dir;
    dir.write("BOARD.GBR", kBoard);
    // "BOARD" has no extension, so the run also shows that .GBR is added. -I only reports, and the
    // board is compared afterwards to prove it.
    RunResult r = slimpath(dir, {"BOARD", "-C", "-I", "-L", "-R1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(
        r.out,
        "BOARD.GBR\r\n______________________________ Ключи _________________________________\r\n"
        "Абсолютный режим                  \n"
        "______________________________________________________________________\n"));
    // The length sums the draws and the way to the flash: 0,0 to 100,200 is 223.6, on to 300,200
    // is 200, and to 500,500 is 360.6, together 784.2, shown as 784.
    EXPECT_TRUE(
        contains(r.out,
                 "_________________________ Информация о файле _________________________\r\n"
                 "Размер         : 500x500 р. м.дюй.\n"
                 "Начало         : X=0 Y=0\n"
                 "Длина пути     : 784 р. м.дюй.\n"
                 "Число элементов: 3\n"
                 "______________________________________________________________________\n"
                 "Файл прочитан за 0 сек.\n"));
    // That heading belongs to the report with two columns, printed when the file is changed.
    EXPECT_FALSE(contains(r.out, "ИСХОДНЫЙ"));
    EXPECT_EQ(dir.read("BOARD.GBR"), kBoard);
    expectNoWorkFiles(dir);
}

TEST(SlimpathReport, MissingInputIsReported) {
    ScratchDir dir;
    RunResult r = slimpath(dir, {"BOARD", "-C", "-I"});
    EXPECT_EQ(r.exitCode, 1);
    // The message carries the full name with the added extension, not the word as typed.
    EXPECT_EQ(r.err, "Не могу прочитать BOARD.GBR!\n");
}

TEST(SlimpathReport, FileNameFoundWithoutRegardToCase) {
    ScratchDir dir;
    dir.write("board.gbr", kBoard);
    RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-I"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Число элементов: 3\n"));
}

// text is the whole board file and message the complete error output expected for it.
struct ParseCase {
    std::string text;
    std::string message;
};

// The line after the error for a file that begins with a "%" parameter block.
const std::string kExtendedHint =
    "Файл в расширенном формате RS-274X (начат блоком параметров %): читается только строгий "
    "RS-274 с файлом апертур (-A).\n";

TEST(SlimpathReader, ParseErrorsNameLineBlockAndReason) {
    const std::vector<ParseCase> cases = {
        {"G01*", "Ошибка в кадре: 1 (Неизвестная команда).\n"},
        {"D1*", "Ошибка в кадре: 1 (Плохое число).\n"},
        {"D04*", "Ошибка в кадре: 1 (Плохое число).\n"},
        {"D256*", "Ошибка в кадре: 1 (Плохое число).\n"},
        {"M00*", "Ошибка в кадре: 1 (Неизвестная команда).\n"},
        {"M2*", "Ошибка в кадре: 1 (Неизвестная команда).\n"},
        {"D10*x1*", "Ошибка в кадре: 2 (Неизвестный символ).\n"},
        {"D10*\tX1*", "Ошибка в кадре: 2 (Неизвестный символ).\n"},
        {"%FSLAX24Y24*%", "Ошибка в кадре: 1 (Неизвестный символ).\n" + kExtendedHint},
        {"\r\n%MOIN*%", "Ошибка в строке: 2 (Неизвестный символ).\n" + kExtendedHint},
        {"X0Y0*", "Ошибка в кадре: 1 (Неизвестная команда).\n"},
        {"X1-2D02*", "Ошибка в кадре: 1 (Плохое число).\n"},
        {"X2147483648D02*", "Ошибка в кадре: 1 (Плохое число).\n"},
        {"D10*X,", "Ошибка в кадре: 2 (Плохое число).\n"},
        {"X" + std::string(256, '1') + "D02*", "Ошибка в кадре: 1 (Большое число).\n"},
        {"D10*\r\nX0Y0D02*\r\nX1D01*X2D01*,",
         "Ошибка в строке: 3, кадре: 3 (Неизвестный символ).\n"},
        {"D10*\r\nX0Y0D02*G01*\r\n", "Ошибка в строке: 2, кадре: 2 (Неизвестная команда).\n"},
        {"D10*\nG54D11*\n", "Ошибка в строке: 2 (Неизвестный D-код).\n"},
        {"M02*\r\nD10*X0Y0D02*Q", "Ошибка в строке: 2, кадре: 3 (Неизвестный символ).\n"},
    };
    for (const ParseCase& c : cases) {
        ScratchDir dir;
        dir.write("BOARD.GBR", c.text);
        // One aperture, so D10 is the only known code. The case with D11 needs this to fail as an
        // unknown D-code.
        dir.write("BOARD.GAP", "1\r\n1 10 10\r\n");
        RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-ABOARD", "-U"});
        EXPECT_EQ(r.exitCode, 1) << c.text;
        EXPECT_EQ(r.err, c.message) << c.text;
        // -U would rewrite the board, so an unchanged text shows that the error came before
        // anything was replaced.
        EXPECT_EQ(dir.read("BOARD.GBR"), c.text);
        expectNoWorkFiles(dir);
    }
}

TEST(SlimpathWriter, UpdateOnlyRewritesInTheGivenFormat) {
    ScratchDir dir;
    dir.write("BOARD.GBR", kBoard);
    // With 4 the numbers are padded to four digits, and without G the "G54" goes. 300 becomes
    // X0300, while the unchanged Y and the repeated D01 are left out.
    RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-U", "-F4CL"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dir.read("BOARD.GBR"),
              "D10*\r\n"
              "X0000Y0000D02*\r\n"
              "X0100Y0200D01*\r\n"
              "X0300*\r\n"
              "D11*\r\n"
              "X0500Y0500D03*\r\n"
              "M02*\r\n");
    EXPECT_TRUE(contains(r.out, "                 ИСХОДНЫЙ               ИЗМЕНЕННЫЙ\n"));
    // 3 of 3 elements is 100%: updating changes the spelling, not the number of elements.
    EXPECT_TRUE(contains(
        r.out, "Число элементов: 3                      3                       (100%)\n"));
    EXPECT_TRUE(contains(r.out, "Файл изменен за "));
    expectNoWorkFiles(dir);
}

TEST(SlimpathWriter, DetectedFormatIsKeptWithoutF) {
    ScratchDir dir;
    // The second flash repeats Y and D03, the lines end in a bare LF and G54 is there. All of that
    // must come back, so the result equals the input.
    const std::string board = "G54D10*\nX1000Y1000D03*\nX2000Y1000D03*\nM02*\n";
    dir.write("BOARD.GBR", board);
    RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-U"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dir.read("BOARD.GBR"), "G54D10*\nX1000Y1000D03*\nX2000Y1000D03*\nM02*\n");
}

TEST(SlimpathWriter, BackupKeepsTheOldFileAndReplacesAnOldBackup) {
    ScratchDir dir;
    dir.write("BOARD.GBR", kBoard);
    dir.write("BOARD.OGB", "old backup");
    // -FCL makes the new text differ from kBoard; without it the check that the board was
    // rewritten would prove nothing.
    RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-U", "-B", "-F" + std::string("CL")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dir.read("BOARD.OGB"), kBoard);
    EXPECT_NE(dir.read("BOARD.GBR"), kBoard);
    expectNoWorkFiles(dir);
}

TEST(SlimpathWriter, BackupThatCannotBeMadeIsNamed) {
    // A directory stands where the backup goes, empty or not: the input
    // stays, and the message names the backup.
    for (const bool withFile : {false, true}) {
        ScratchDir dir;
        dir.write("BOARD.GBR", kBoard);
        ASSERT_EQ(::mkdir(dir.file("BOARD.OGB").c_str(), 0777), 0);
        // A directory with something in it cannot be removed as an empty one can, so both kinds
        // are tried.
        if (withFile) {
            dir.write("BOARD.OGB/KEEP", "x");
        }
        RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-U", "-B", "-FCL"});
        EXPECT_EQ(r.exitCode, 1) << withFile;
        // Output and errors are searched together; what counts is that the backup is named and the
        // board is not.
        EXPECT_TRUE(contains(r.err + r.out, "Не могу записать BOARD.OGB!")) << r.err << r.out;
        EXPECT_FALSE(contains(r.err + r.out, "Не могу записать BOARD.GBR!"));
        EXPECT_EQ(dir.read("BOARD.GBR"), kBoard);
        expectNoWorkFiles(dir);
    }
}

TEST(SlimpathStream, ScaleRewritesNumbersOnceAndDropsTheMLine) {
    ScratchDir dir;
    // D010 is read as a number and comes back as D10. Coordinates are multiplied once, 5 to 10 and
    // 7 to 14, and a single M02 ends the output.
    dir.write("BOARD.GBR", "G54D010*\r\nX5Y7D03*\r\nM02*\r\n");
    RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-N", "-S2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dir.read("BOARD.GBR"), "G54D10*\r\nX10Y14D03*\r\nM02*\r\n");
    EXPECT_TRUE(contains(r.out, "Масшт. коорд.: 2"));
    expectNoWorkFiles(dir);
}

TEST(SlimpathStream, ApertureScalingRemapsToTheNearestAperture) {
    ScratchDir dir;
    // The first line is the count, and the entries after it are D10, D11 and D12 in order, with
    // sizes 10, 20 and 40.
    dir.write("BOARD.GAP", "3\r\n1 10 10\r\n1 20 20\r\n1 40 40\r\n");
    dir.write("BOARD.GBR", "G54D10*X0Y0D03*G54D11*X1Y1D03*G54D12*X2Y2D03*");
    RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-N", "-SA2", "-ABOARD"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Doubled, 10 becomes 20, which is D11, and 20 becomes 40, which is D12. 40 becomes 80, whose
    // nearest is again D12. The coordinates stay, and M02 is added though the input had none.
    EXPECT_EQ(dir.read("BOARD.GBR"), "G54D11*X0Y0D03*G54D12*X1Y1D03*G54D12*X2Y2D03*M02*");
}

TEST(SlimpathStream, OffsetAndUnitsWithReport) {
    ScratchDir dir;
    dir.write("BOARD.GBR", "D10*X100Y1D03*\n");
    RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-N", "-RI", "-WM"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A thousandth of an inch is 25.4 microns: 100 gives 2540, and 1 gives 25.4, written as 25.
    // The input has no G54 and gets none.
    EXPECT_EQ(dir.read("BOARD.GBR"), "D10*X2540Y25D03*\nM02*\n");
    EXPECT_TRUE(contains(r.out, "Масшт. коорд.: м.дюй. в микр."));
}

TEST(SlimpathApertures, ErrorsOfTheApertureFile) {
    // In order: a count that is not a number, an entry with a value too few, an unknown type, a
    // shape name of nine characters, and a shape whose file does not exist. The first four
    // messages quote the bad line; the last names the missing file.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x\r\n", "Плохой файл апертур BOARD.GAP (x)!\n"},
        {"2\r\n1 20\r\n", "Плохой файл апертур BOARD.GAP (1 20)!\n"},
        {"2\r\n9 10 10\r\n", "Плохой файл апертур BOARD.GAP (9 10 10)!\n"},
        {"1\r\n6 LONGNAME9\r\n", "Плохой файл апертур BOARD.GAP (6 LONGNAME9)!\n"},
        {"1\r\n6 TARGET\r\n", "Не могу прочитать TARGET.CAP!\n"},
    };
    for (const auto& [gap, message] : cases) {
        ScratchDir dir;
        dir.write("BOARD.GBR", kBoard);
        dir.write("BOARD.GAP", gap);
        RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-I", "-ABOARD.GAP"});
        EXPECT_EQ(r.exitCode, 1) << gap;
        EXPECT_EQ(r.err, message) << gap;
    }
}

TEST(SlimpathApertures, ShapeFileGivesTheSizeAndLaterLinesAreIgnored) {
    ScratchDir dir;
    // D10 is the shape, D11 a circle; line 4 lies beyond N and is not read.
    dir.write("BOARD.GAP", "2\r\n6 target\r\n1 20 20\r\nbad line\r\n");
    // The aperture file says "target" in small letters, yet the shape is found under TARGET.CAP.
    dir.write("TARGET.CAP", "D11*X-30Y-20D02*X30Y20D01*M02*");
    // D11 is the only entry of its type, so doubling its size leads back to D11 as well.
    dir.write("BOARD.GBR", "G54D10*X0Y0D03*G54D11*X100Y0D03*");
    RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-N", "-SA2", "-ABOARD"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // D10 has size 40: doubled it is 80, nearest of the same type 6 is D10 itself.
    EXPECT_EQ(dir.read("BOARD.GBR"), "G54D10*X0Y0D03*G54D11*X100Y0D03*M02*");
    EXPECT_TRUE(contains(r.out, "Апертуры: BOARD.GAP"));
}

TEST(SlimpathConfig, DialogueAnsweredFromAScriptWritesTheNineLines) {
    ScratchDir dir;
    dir.write("BOARD.GBR", kBoard);
    // In order: yes to creating the file, two blanks for the usage pages, the options, the
    // comment, two empty lines that keep both extensions, two times, an empty line that ends the
    // number questions, and Л for a local file.
    const std::string answers = std::string("Д") + "  " + "-P\n" + "test\n" + "\n" + "\n" +
                                "0.5\n" + "2.250\n" + "\n" + "Л";
    RunResult r = slimpath(dir, {"BOARD.GBR", "-I"}, answers);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Файл SLIMPATH.CFG Не найден, создать? (Д/Н)\b\b\b"));
    EXPECT_TRUE(contains(r.out, "Постоянные ключи командной строки     > "));
    EXPECT_TRUE(contains(r.out, "Локальная или глобальная? (Л/Г)"));
    EXPECT_EQ(dir.read("SLIMPATH.CFG"),
              "CONFIGURE SLIMPATH 2.80\r\n"
              "OPTIONS -P\r\n"
              "EXTENDED FILE .GBR\r\n"
              "EXTENDED BACKUP .OGB\r\n"
              "COMMENT TEST\r\n"
              "TIME CHANGE 0.50\r\n"
              "TIME FLASH 2.25\r\n"
              "SPEED LINE 0.00\r\n"
              "SPEED SHIFT 0.00\r\n");
    // The run goes on after the dialogue with what was just written, so the comment and the report
    // show up in the same output.
    EXPECT_TRUE(contains(r.out, "Комментарий: TEST"));
    EXPECT_TRUE(contains(r.out, "Число элементов: 3\n"));
}

// A configuration file that says where it was found through its comment.
std::string configNamed(const std::string& comment) {
    // -I makes these runs report only, so the same board can be used again by the next one.
    return "CONFIGURE SLIMPATH 2.80\r\nOPTIONS -I\r\nCOMMENT " + comment + "\r\n";
}

// Unlike slimpath, sets no TMP of its own: env and unset say exactly which variables the test
// changes.
RunResult slimpathWith(const ScratchDir& dir, std::vector<std::string> args,
                       std::map<std::string, std::string> env, std::string input = {},
                       std::vector<std::string> unset = {}) {
    RunOptions o;
    o.args = std::move(args);
    o.input = std::move(input);
    o.env = std::move(env);
    o.unsetEnv = std::move(unset);
    return pcad::testkit::run(pcad::testkit::programPath("slimpath"), o, dir);
}

TEST(SlimpathConfig, TheCurrentDirectoryComesBeforeTheSettingsFolder) {
    ScratchDir dir;
    dir.write("BOARD.GBR", kBoard);
    // At first the file exists only in the settings folder, to prove that it is found there before
    // a second one is set against it.
    dir.write("cfg/pcad-suite/SLIMPATH.CFG", configNamed("FOLDER"));
    const std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", dir.file("cfg")},
                                                 {"TMP", dir.path()}};
    RunResult r = slimpathWith(dir, {"BOARD.GBR"}, env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Комментарий: FOLDER")) << r.out;
    // Now both places hold a file, and only the comment tells them apart.
    dir.write("SLIMPATH.CFG", configNamed("HERE"));
    r = slimpathWith(dir, {"BOARD.GBR"}, env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Комментарий: HERE")) << r.out;
    // Without XDG_CONFIG_HOME the folder is ~/.config/pcad-suite/.
    ScratchDir other;
    other.write("BOARD.GBR", kBoard);
    other.write("home/.config/pcad-suite/SLIMPATH.CFG", configNamed("HOME"));
    // XDG_CONFIG_HOME is removed and not just left out of env, so a value set for the test process
    // cannot win over HOME.
    r = slimpathWith(other, {"BOARD.GBR"}, {{"HOME", other.file("home")}}, {}, {"XDG_CONFIG_HOME"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Комментарий: HOME")) << r.out;
}

TEST(SlimpathConfig, TheGlobalAnswerWritesIntoTheSettingsFolderMadePrivate) {
    // Of the three empty lines two keep the extensions and the third ends the number questions; Г
    // then chooses the settings folder.
    const std::string answers = std::string("Д") + " " + "-I\n" + "global\n" + "\n\n\n" + "Г";
    ScratchDir dir;
    dir.write("BOARD.GBR", kBoard);
    // Neither a nor a/b exists yet, so the program has to make the whole chain of folders.
    RunResult r = slimpathWith(dir, {"BOARD.GBR"}, {{"XDG_CONFIG_HOME", dir.file("a/b")}}, answers);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(dir.read("a/b/pcad-suite/SLIMPATH.CFG"), "COMMENT GLOBAL\r\n"));
    // Each level it made is checked, not just the last, and must be open to its owner alone.
    for (const char* folder : {"a", "a/b", "a/b/pcad-suite"}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.file(folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    // The file must be in one place only: neither in the current directory nor beside the program.
    EXPECT_FALSE(dir.exists("SLIMPATH.CFG"));
    EXPECT_FALSE(std::filesystem::exists(std::string(PCAD_BIN_DIR) + "/SLIMPATH.CFG"));
    // The next run finds it there without asking.
    r = slimpathWith(dir, {"BOARD.GBR"}, {{"XDG_CONFIG_HOME", dir.file("a/b")}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Комментарий: GLOBAL"));
    EXPECT_FALSE(contains(r.out, "Не найден"));

    // A folder that cannot be made is a write error for the file.
    ScratchDir blocked;
    blocked.write("BOARD.GBR", kBoard);
    blocked.write("cfg", "a file where the folder would be");
    // A regular file stands where the folder would be made, so that step fails before any writing.
    r = slimpathWith(blocked, {"BOARD.GBR"}, {{"XDG_CONFIG_HOME", blocked.file("cfg")}}, answers);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Не могу записать SLIMPATH.CFG!\n");
    // The failed attempt leaves nothing new behind.
    EXPECT_EQ(blocked.list(), (std::vector<std::string>{"BOARD.GBR", "cfg"}));
}

TEST(SlimpathWorkFiles, TheTemporaryDirectoryIsTmpThenTempThenTmpdir) {
    // A directory that does not exist shows which variable was taken: the
    // element work file cannot be made there.
    const std::string missing = "/nonexistent/pcad-test";
    // The first three entries show that each variable counts when set alone. The next three set
    // one against another: TMP beats TMPDIR, TEMP beats TMPDIR and TMP beats TEMP, which fixes the
    // whole order.
    const struct {
        std::map<std::string, std::string> env;
        bool works;
    } cases[] = {
        {{{"TMPDIR", missing}}, false},
        {{{"TEMP", missing}}, false},
        {{{"TMP", missing}}, false},
        {{{"TMP", "."}, {"TMPDIR", missing}}, true},
        {{{"TEMP", "."}, {"TMPDIR", missing}}, true},
        {{{"TMP", "."}, {"TEMP", missing}}, true},
        {{}, true},  // none: beside the input file
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        dir.write("BOARD.GBR", kBoard);
        RunResult r = slimpathWith(dir, {"BOARD.GBR", "-C"}, c.env);
        std::string shown;
        for (const auto& [k, v] : c.env) {
            shown += k + "=" + v + " ";
        }
        EXPECT_EQ(r.exitCode, c.works ? 0 : 1) << shown << r.err;
        if (!c.works) {
            EXPECT_EQ(r.err, "Не могу записать SLIMPATH.TMP!\n") << shown;
        }
        // Holds for good and failed runs alike: no work file stays behind in either case.
        EXPECT_EQ(dir.list(), std::vector<std::string>{"BOARD.GBR"}) << shown;
    }
}

TEST(SlimpathConfig, DeclinedOrClosedInputEndsWithTheHint) {
    // Н is the refusal, Y the Latin letter on the same key, and the empty string an input that
    // ends before any answer.
    for (const std::string& input : {std::string("Н"), std::string("Y"), std::string()}) {
        ScratchDir dir;
        dir.write("BOARD.GBR", kBoard);
        RunResult r = slimpath(dir, {"BOARD.GBR", "-I"}, input);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "Используйте ключ -C для игнорирования конфигурации.\n");
        EXPECT_FALSE(dir.exists("SLIMPATH.CFG"));
    }
}

TEST(SlimpathConfig, StatementsAndTheirErrors) {
    struct Case {
        std::string cfg;
        std::string err;
    };
    // "2" passes because its fraction is 0, and an empty line does no harm. 1.9 is below 2.80 and
    // still refused, since its 90 hundredths exceed 80. The expected text names the keyword of the
    // bad statement only.
    const std::vector<Case> cases = {
        {"CONFIGURE SLIMPATH 2.80\r\n", ""},
        {"configure slimpath 2\r\n\r\n", ""},
        {"CONFIGURE SLIMPATH 2.81\r\n", "Плохой файл конфигурации MY.CFG (CONFIGURE...)!\n"},
        {"CONFIGURE SLIMPATH 1.9\r\n", "Плохой файл конфигурации MY.CFG (CONFIGURE...)!\n"},
        {"CONFIGURE OTHERNAME 2.80\r\n", "Плохой файл конфигурации MY.CFG (CONFIGURE...)!\n"},
        {"CONFIGURE SLIMPATH 2.80\r\nTIME CHANGE 1,5\r\n",
         "Плохой файл конфигурации MY.CFG (TIME...)!\n"},
        {"CONFIGURE SLIMPATH 2.80\r\nOPTIONS -Q11\r\n",
         "Плохой файл конфигурации MY.CFG (OPTIONS...)!\n"},
        {"CONFIGURE SLIMPATH 2.80\r\nSPEED FAST 1\r\n",
         "Плохой файл конфигурации MY.CFG (SPEED...)!\n"},
        {"CONFIGURE SLIMPATH 2.80\r\nHELLO\r\n", "Плохой файл конфигурации MY.CFG (HELLO...)!\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.write("BOARD.GBR", kBoard);
        dir.write("MY.CFG", c.cfg);
        // "-CMY" gives the name without extension, and the messages show that .CFG was added.
        RunResult r = slimpath(dir, {"BOARD.GBR", "-I", "-CMY"});
        EXPECT_EQ(r.err, c.err) << c.cfg;
        EXPECT_EQ(r.exitCode, c.err.empty() ? 0 : 1) << c.cfg;
    }
}

TEST(SlimpathConfig, FileSettingsAreOverriddenByTheCommandLine) {
    ScratchDir dir;
    // Begins at 0,0, draws 3600 along X, then travels 3600 along Y to the flash, so the two speeds
    // each get a round distance.
    dir.write("BOARD.PLT", "D10*X0Y0D02*X3600Y0D01*X3600Y3600D03*");
    // The "L" after OPTIONS has no "-" and is passed over. "PLT" lacks its dot, and the comment
    // has extra blanks in front; both are tidied on reading.
    dir.write(
        "SLIMPATH.CFG",
        "CONFIGURE SLIMPATH 2.80\r\nOPTIONS L -S3 -N\r\nEXTENDED FILE PLT\r\nCOMMENT   my board\r\n"
        "TIME CHANGE 1\r\nTIME FLASH 1\r\nSPEED LINE 10\r\nSPEED SHIFT 100\r\n");
    RunResult r = slimpath(dir, {"BOARD", "-S1", "-I"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "BOARD.PLT"));
    EXPECT_TRUE(contains(r.out, "Комментарий: MY BOARD"));
    // 3600 drawn at 10/s, 3600 travelled at 100/s, one change, one flash.
    EXPECT_TRUE(contains(r.out, "Время вывода   : 6 мин. 38 сек.\n")) << r.out;
}

TEST(SlimpathFailures, FullDiskWhileWritingTheWorkFileLeavesNothingBehind) {
    ScratchDir dir;
    std::string board = "G54D10*\r\n";
    // 300 lines take about 3.8 KB, well under the limit of 8192 bytes, so it is the work file and
    // not a board-sized text that runs into it.
    for (int i = 0; i < 300; ++i) {
        board += "X" + std::to_string(i * 10) + "Y0D03*\r\n";
    }
    dir.write("BOARD.GBR", board);
    RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-U"}, {}, 8192);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Не могу записать SLIMPATH.TMP!\n");
    EXPECT_EQ(dir.read("BOARD.GBR"), board);
    expectNoWorkFiles(dir);
}

TEST(SlimpathFailures, FullDiskWhileStreamingLeavesTheInputIntact) {
    ScratchDir dir;
    std::string board = "G54D10*\r\n";
    // Here the text itself is the point: 1200 lines take over 15 KB, so the output written while
    // reading passes the limit.
    for (int i = 0; i < 1200; ++i) {
        board += "X" + std::to_string(i * 10) + "Y0D03*\r\n";
    }
    dir.write("BOARD.GBR", board);
    RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-N", "-S2"}, {}, 8192);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Не могу записать SLIMPATH.TM2!\n");
    EXPECT_EQ(dir.read("BOARD.GBR"), board);
    expectNoWorkFiles(dir);
}

TEST(SlimpathFailures, CtrlCWhileReadingDeletesTheWorkFile) {
    ScratchDir dir;
    const std::string fifo = dir.file("BOARD.GBR");
    // A fifo in place of the board lets the test decide how far the program can read before it is
    // interrupted.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string program = pcad::testkit::programPath("slimpath");
    const std::string errFile = dir.file("err.txt");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = {program, "BOARD.GBR", "-C", "-U"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string tmpVar = "TMP=" + dir.path();
    std::string lcVar = "LC_ALL=C.UTF-8";
    std::vector<char*> envp = {tmpVar.data(), lcVar.data(), nullptr};
    const std::string oldCwd = std::filesystem::current_path().string();
    // The child takes over the current directory at its start, so it is changed just around the
    // spawn and put back at once.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
    ASSERT_EQ(::chdir(oldCwd.c_str()), 0);
    posix_spawn_file_actions_destroy(&fa);
    // Opening for writing blocks until the program has opened the fifo for reading, which also
    // shows that it got that far.
    const int w = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(w, 0);
    // No M02 and no end of file: after these two blocks the program has to wait for more.
    const std::string part = "G54D10*\r\nX0Y0D03*\r\n";
    ASSERT_EQ(::write(w, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    // Waits up to five seconds for the work file, since before it exists there would be nothing to
    // delete.
    for (int i = 0; i < 500 && !dir.exists("SLIMPATH.TMP"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(dir.exists("SLIMPATH.TMP"));
    // Leaves time to return to the read. The signal goes out before the fifo is closed; the other
    // way round the program could see the end of its input and finish normally.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(pid, SIGINT);
    ::close(w);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(dir.read("err.txt"), "Нажатие Ctrl-Break\n");
    expectNoWorkFiles(dir);
}

// A board whose path the optimiser changes: flashes far apart, in a bad order.
std::string scatteredBoard(int count) {
    // The multipliers and moduli scatter the points over about 10000 by 10000 and always in the
    // same order: after 0,0 comes 7919,4639. i * 104729 stays within int up to i = 20505.
    std::string b = "G54D10*\r\n";
    for (int i = 0; i < count; ++i) {
        const int x = (i * 7919) % 10007, y = (i * 104729) % 10009;
        b += "X" + std::to_string(x) + "Y" + std::to_string(y) + "D03*\r\n";
    }
    return b + "M02*\r\n";
}

TEST(SlimpathFiles, ReadOnlyLinksOwnerAndSizeLimit) {
    // Full optimisation with a backup, and update only.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"BOARD.GBR", "-C", "-P", "-B"}, {"BOARD.GBR", "-C", "-U", "-FCL"}}) {
        pcad::testkit::RewriteRun w;
        w.program = "slimpath";
        w.args = args;
        w.target = "BOARD.GBR";
        w.original = scatteredBoard(300);
        // Follows from the arguments: only the first set ends in -B and leaves a backup.
        w.backup = args.back() == "-B" ? "BOARD.OGB" : "";
        w.readOnlyError = "Не могу записать BOARD.GBR!\n";
        // Below the size of the board, about 4.7 KB, so the limit is certain to be met.
        w.sizeLimit = 2000;
        // Cut after ".T", the part that SLIMPATH.TMP and SLIMPATH.TM2 have in common.
        w.sizeLimitError = "Не могу записать SLIMPATH.T";
        pcad::testkit::checkRewrites(w);
    }
}

TEST(SlimpathFiles, ALeftoverWorkFileIsRemovedAndItsNameTaken) {
    // What a killed run left in the temporary directory: no live run holds it.
    ScratchDir dir;
    dir.write("BOARD.GBR", kBoard);
    // Both names are taken by files of foreign content, which must neither stop the run nor be
    // read as elements.
    dir.write("SLIMPATH.TMP", std::string(380, 'x'));
    dir.write("SLIMPATH._MP", std::string(38, 'y'));
    RunResult r = slimpath(dir, {"BOARD.GBR", "-C", "-P"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectNoWorkFiles(dir);
    // Stricter than the check before it: no file under any other name may remain either.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"BOARD.GBR"});
}

TEST(SlimpathFiles, EachArgumentIsOneWord) {
    ScratchDir dir;
    dir.write("my board.gbr", kBoard);
    dir.write("my apertures.gap", "2\r\n1 20 20\r\n1 10 10\r\n");
    // Names hold blanks, the switches are in small letters, and the empty argument must drop out
    // and not count as an invalid word.
    RunResult r = slimpath(dir, {"my board.gbr", "-C", "-Amy apertures.gap", "-u", "", "-fcl"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "MY BOARD.GBR")) << r.out;
    EXPECT_TRUE(contains(r.out, "MY APERTURES.GAP")) << r.out;
    EXPECT_TRUE(contains(dir.read("my board.gbr"), "*\r\n"));  // -FCL: lines end in CR LF
    expectNoWorkFiles(dir);
    // Blanks inside an argument stay in it: "-U -I" is -U with an argument.
    RunResult two = slimpath(dir, {"my board.gbr", "-C", "-U -I"});
    EXPECT_EQ(two.exitCode, 2);
}

TEST(SlimpathConfig, CtrlCAtTheQuestionClearsItsLine) {
    ScratchDir dir;
    dir.write("BOARD.GBR", kBoard);
    const std::string program = pcad::testkit::programPath("slimpath");
    // Nothing is ever written to this pipe; it only keeps the standard input open, so the program
    // stays at its question.
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addopen(&fa, 1, dir.file("out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, dir.file("err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = {program, "BOARD.GBR", "-I"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string lcVar = "LC_ALL=C.UTF-8";
    // Neither HOME nor XDG_CONFIG_HOME is passed on, so these variables cannot lead to a
    // configuration that would make the question disappear.
    std::vector<char*> envp = {lcVar.data(), nullptr};
    const std::string oldCwd = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
    ASSERT_EQ(::chdir(oldCwd.c_str()), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    const std::string question = "Не найден, создать? (Д/Н)\b\b\b";
    // Output goes to a file, so the test reads that again every 10 ms until the question is
    // complete, for up to five seconds.
    for (int i = 0; i < 500 && !contains(dir.read("out.txt"), question); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(contains(dir.read("out.txt"), question));
    ::kill(pid, SIGINT);
    // The write end is closed only after the program has gone. Closed earlier, it would end the
    // input, which counts as a refusal and exits with 1 and the hint about -C.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(in[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // Not a terminal: the cleared line is a line end.
    EXPECT_TRUE(dir.read("out.txt").ends_with(question + "\n")) << dir.read("out.txt");
    EXPECT_EQ(dir.read("err.txt"), "Нажатие Ctrl-Break\n");
    // The question was never answered, so no file may have been made.
    EXPECT_FALSE(dir.exists("SLIMPATH.CFG"));
}

}  // namespace
