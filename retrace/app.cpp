#include "retrace/app.h"

#include <new>

#include "common/cp866.h"
#include "platform/console.h"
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
    if (platform::isTerminal(platform::Stream::Out)) {
        platform::out("\x1b[2J\x1b[H");
    }
}

int runBatch(const std::vector<std::string>& args, const std::string& programDirectory);

// -P: the picture of the plot file as it now is.
int writePreview(const RetraceRun& run, const MessageSink& sink) {
    std::string bytes;
    if (!platform::readWholeFile(run.plotName, bytes)) {
        sink(MessageKind::Error,
             std::string("Не могу прочитать "_cp866) + platform::shownName(run.plotName) + "!");
        return kExitFailure;
    }
    const PlotPicture picture = readPlotPicture(bytes);
    if (picture.version == 0) {
        return kExitFailure;  // not a plot file: as the pass, without a message
    }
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

int usageError() {
    clearScreen();
    if (platform::isTerminal(platform::Stream::Out)) {
        platform::out(retraceBanner());
    }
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
    platform::out(retraceBanner());
    RetraceRun run;
    run.programDirectory = programDirectory;
    const MessageSink sink = consoleSink();

    bool usageAsked = false;
    if (!parseCommandLine(args, 1, run, usageAsked)) {
        return usageError();
    }
    if (usageAsked) {
        platform::out(usageText());
        platform::out("\n");
    }
    // The configuration is chosen by the first pass: -COTHER reads OTHER.CFG.
    if (!run.configName.empty() && !platform::hasExtension(run.configName)) {
        run.configName += ".CFG";
    }
    const bool answering = run.reportVersion || run.reportUnits;
    const int failure = answering ? kExitAnswerFailure : kExitFailure;
    if (!readConfiguration(run, sink)) {
        return failure;
    }
    if (run.commandLineFontUnit != 0) {
        convertSlotSizes(run.settings, run.settings.fontUnit(), run.commandLineFontUnit);
    }
    if (!parseCommandLine(args, 2, run, usageAsked)) {
        return usageError();
    }
    completeNames(run);

    if (run.plotName.empty()) {
        if (!run.previewName.empty()) {
            return usageError();
        }
        return runRetraceMenus(run);
    }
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
            return info.version;
        }
        platform::out(std::string("Система единиц: "_cp866) +
                      std::string(info.metric ? "метрическая"_cp866 : "английская"_cp866) + "\n");
        return info.metric ? 1 : 0;
    }
    const PassOutcome outcome = processPlotFile(run, sink);
    switch (outcome.result) {
        case PassResult::Replaced:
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
