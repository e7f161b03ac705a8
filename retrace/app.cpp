/*
 * Takes retrace from its parameters to an exit code. The command line is parsed twice around the
 * reading of the configuration: the first pass finds out which configuration to read, the second
 * lays the parameters over what it held. After that the run goes one of four ways: the menus, a
 * picture alone, an answer about the plot header, or the correction pass with an optional picture
 * after it. Messages from the working code arrive through the sink, and running out of memory is
 * turned into a message and a failure code at the outermost call.
 */
#include "retrace/app.h"

#include <new>

#include "common/cp866.h"
#include "platform/console.h"
#include "platform/entry.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/picture/picture.h"
#include "platform/signals.h"
#include "retrace/cmdline.h"
#include "retrace/menus_entry.h"
#include "retrace/pass.h"
#include "retrace/preview.h"

namespace pcad::retrace {

namespace {

void clearScreen() {
    // Output sent to a file or pipe gets no control sequences.
    if (platform::isTerminal(platform::Stream::Out)) {
        platform::out("\x1b[2J\x1b[H");
    }
}

int runBatch(const std::vector<std::string>& args, const std::string& programDirectory);

// The parameter that makes a pass fail: the last of the shortest failing
// beginning of the parameters, each tried on a copy of the run as it stood.
std::string badParameter(const std::vector<std::string>& args, int pass, const RetraceRun& before) {
    // For BOARD -V -S the first two beginnings parse and the third fails, so -S is named. This
    // also finds parameters that are wrong only in combination, which parseCommandLine checks
    // after its loop. Each trial needs a fresh copy because parsing writes into the run even when
    // it fails.
    for (std::size_t n = 1; n <= args.size(); ++n) {
        RetraceRun trial = before;
        bool asked = false;
        if (!parseCommandLine({args.begin(), args.begin() + static_cast<long>(n)}, pass, trial,
                              asked)) {
            return args[n - 1];
        }
    }
    return args.empty() ? std::string() : args.back();
}

// -P: the picture of the plot file as it now is.
int writePreview(const RetraceRun& run, const MessageSink& sink) {
    std::string bytes;
    if (!platform::readWholeFile(run.plotName, bytes)) {
        sink(MessageKind::Error,
             std::string("Не могу прочитать "_cp866) + platform::shownName(run.plotName) + "!");
        return kExitFailure;
    }
    const PlotPicture picture = readPlotPicture(bytes);
    // Version 0 marks contents that were not recognised as a plot file.
    if (picture.version == 0) {
        sink(MessageKind::Error, "Неизвестный формат файла!"_cp866);
        return kExitFailure;
    }
    // The extension is completed before formatOf sees the name, so a name without one is written
    // as .PNG.
    std::string name = run.previewName;
    if (!platform::hasExtension(name)) {
        name += ".PNG";
    }
    const std::string title =
        platform::shownName(run.plotName) + (picture.version == 4 ? " (PCAD 4.5)" : " (PCAD 8.5)");
    if (!platform::picture::writePicture(
            name, drawPlotPicture(picture, title, platform::picture::formatOf(name)))) {
        sink(MessageKind::Error,
             std::string("Не могу записать "_cp866) + platform::shownName(name) + "!");
        return kExitFailure;
    }
    return kExitOk;
}

// The -P word of the command line, named when a preview has no plot file.
std::string previewWord(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        // Both cases are tested because args still holds the parameters as typed; parseCommandLine
        // upper-cases only its own copy.
        if (a.size() > 2 && (a[0] == '-' || a[0] == '/') && (a[1] == 'P' || a[1] == 'p')) {
            return a;
        }
    }
    return args.empty() ? std::string() : args.front();
}

int usageError(const std::string& badWord) {
    clearScreen();
    // Clearing the terminal wiped the banner that runBatch had printed, so it is shown again.
    // Redirected output was not cleared and keeps its first one.
    if (platform::isTerminal(platform::Stream::Out)) {
        platform::out(retraceBanner());
    }
    // Standard output is flushed first so that the banner comes before the text on standard error.
    platform::flush();
    platform::err(std::string("Неверный ключ: "_cp866) + badWord + "\n");
    platform::err(usageText());
    platform::err("\n");
    return kExitUsage;
}

}  // namespace

std::string retraceBanner() {
    return std::string("Retrace Ver. 2.80  корректор PLT-файлов PCAD 4.5 и 8.5\n"_cp866) +
           std::string("Перекодировка символов и цветов, тексты шрифтами и апертурами\n"_cp866);
}

MessageSink consoleSink() {
    return [](MessageKind kind, std::string_view text) {
        switch (kind) {
            case MessageKind::Progress:
                if (platform::isTerminal(platform::Stream::Out)) {
                    // The carriage return leaves the cursor on the same line, so the next message
                    // overwrites this one.
                    platform::out(std::string(text) + "\r");
                }
                break;
            case MessageKind::Notice:
                platform::out(std::string(text) + "\n");
                break;
            case MessageKind::FontError:
                clearScreen();
                if (platform::isTerminal(platform::Stream::Out)) {
                    platform::out(retraceBanner());
                }
                // An empty text brings up the banner only, without a blank line on standard error.
                if (!text.empty()) {
                    platform::err(std::string(text) + "\n");
                }
                break;
            case MessageKind::Error:
                platform::err(std::string(text) + "\n");
                break;
        }
    };
}

int runRetrace(const std::vector<std::string>& args, const std::string& programDirectory) {
    try {
        return runBatch(args, programDirectory);
    } catch (const std::bad_alloc&) {
        platform::err(std::string("Мало памяти!"_cp866) + "\n");
        return kExitFailure;
    }
}

namespace {

int runBatch(const std::vector<std::string>& args, const std::string& programDirectory) {
    const platform::EntryWord entry = platform::entryWord(args);
    // Answered before the banner is printed, so the version line is the only output.
    if (entry == platform::EntryWord::Version) {
        platform::out(platform::versionLine("retrace", "2.80"));
        return kExitOk;
    }
    platform::out(retraceBanner());
    if (entry == platform::EntryWord::Help) {
        platform::out(usageText());
        platform::out("\n");
        return kExitOk;
    }
    RetraceRun run;
    run.programDirectory = programDirectory;
    const MessageSink sink = consoleSink();

    bool usageAsked = false;
    // Kept because a failed pass leaves the run partly changed, and badParameter has to start from
    // the state before it.
    const RetraceRun fresh = run;
    if (!parseCommandLine(args, 1, run, usageAsked)) {
        return usageError(badParameter(args, 1, fresh));
    }
    // Asking for the usage text does not end the run; the remaining parameters are still carried
    // out.
    if (usageAsked) {
        platform::out(usageText());
        platform::out("\n");
    }
    // The configuration is chosen by the first pass: -COTHER reads OTHER.CFG.
    if (!run.configName.empty() && !platform::hasExtension(run.configName)) {
        // An empty name comes from a bare -C and must stay empty, as it means no configuration.
        run.configName += ".CFG";
    }
    const bool answering = run.reportVersion || run.reportUnits;
    // -S answers with exit code 0 or 1, so the ordinary failure code 1 would read as "metric";
    // these runs fail with 3 instead.
    const int failure = answering ? kExitAnswerFailure : kExitFailure;
    if (!readConfiguration(run, sink)) {
        return failure;
    }
    // Converts the sizes of the slots present so far to the font unit given by -U. This has to
    // come before the second pass: the -F slots added there are already typed in that unit and
    // must not be converted.
    if (run.commandLineFontUnit != 0) {
        convertSlotSizes(run.settings, run.settings.fontUnit(), run.commandLineFontUnit);
    }
    const RetraceRun beforeSecond = run;
    if (!parseCommandLine(args, 2, run, usageAsked)) {
        return usageError(badParameter(args, 2, beforeSecond));
    }
    // Has to follow the second pass, which stores the plot name again as typed, without an
    // extension.
    completeNames(run);

    // Without a plot file the menus take over, but a picture asked for with -P has nothing to draw
    // and is a usage error.
    if (run.plotName.empty()) {
        if (!run.previewName.empty()) {
            return usageError(previewWord(args));
        }
        return runRetraceMenus(run);
    }
    // With -P as the only key the plot file is drawn as it stands. With a further key, as in BOARD
    // -PX -UI, the file is corrected first and the picture is made after the pass.
    if (!run.previewName.empty() && !run.correctionKeys) {
        return writePreview(run, sink);
    }
    if (answering) {
        PlotHeaderInfo info;
        if (!readPlotHeader(run, sink, info)) {
            return kExitAnswerFailure;
        }
        if (run.reportVersion) {
            platform::out(std::string("Версия: "_cp866) + std::to_string(info.version) + "\n");
            // The version number itself is the exit code, for scripts to test.
            return info.version;
        }
        platform::out(std::string("Система единиц: "_cp866) +
                      std::string(info.metric ? "метрическая"_cp866 : "английская"_cp866) + "\n");
        return info.metric ? 1 : 0;
    }
    const PassOutcome outcome = processPlotFile(run, sink);
    switch (outcome.result) {
        case PassResult::Replaced:
            // The picture is read from the plot file again, so it shows the corrected contents;
            // its failure becomes the exit code of the run.
            return run.previewName.empty() ? kExitOk : writePreview(run, sink);
        case PassResult::Interrupted:
            return platform::kBreakExitCode;
        case PassResult::Failed:
            break;
    }
    return kExitFailure;
}

}  // namespace

}  // namespace pcad::retrace
