/*
 * Takes one run from arguments to exit code. runSlimpath owns the shared Run and hands it through
 * runGuarded to runMain, which settles the options, picks a mode, then reads, optimises, writes
 * and reports as that mode needs. The order is strict: the options must be final before the mode
 * is chosen, and the mode before the stages are counted and the work files named. A Failure from
 * any step ends up in runSlimpath, which prints it and then cleans up just as after a normal
 * return.
 */
#include "slimpath/flow.h"

#include <memory>
#include <new>
#include <system_error>

#include "common/cp866.h"
#include "common/real48.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/entry.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/names.h"
#include "platform/places.h"
#include "platform/signals.h"
#include "slimpath/aperture_file.h"
#include "slimpath/cmdline.h"
#include "slimpath/config.h"
#include "slimpath/element_store.h"
#include "slimpath/failure.h"
#include "slimpath/picture.h"
#include "slimpath/progress.h"
#include "slimpath/reader.h"
#include "slimpath/report.h"
#include "slimpath/stage.h"
#include "slimpath/stats.h"
#include "slimpath/transforms.h"
#include "slimpath/writer.h"

namespace pcad::slimpath {

namespace {

// Lives outside runMain, so that after a throw the clock, the writer and the work files can still
// be reached for the clean-up.
struct Run {
    OptionSet firstPass;
    OptionSet options;
    Settings settings;
    ApertureTable apertures;
    ElementStore store;
    // Declared after store and so destroyed before it: the writer is given the store's second
    // buffer.
    std::unique_ptr<TextWriter> output;
    FileStats source;
    FileStats changed;
    ProgressLine progress;
    ProcessingMode mode = ModeReport;
    std::string inputName;
    std::string tempDir;
    bool reading = false;  // the Gerber reader has been started

    // The one clean-up: on every way out.
    void cleanUp() {
        // Runs even if the clock was stopped before or never started, as after the help text, so
        // stopClock has to bear both.
        progress.stopClock();
        if (output) {
            output->abandon();
        }
        store.cleanUp();
    }
};

std::string withDefaultExtension(const std::string& name, std::string_view ext) {
    return platform::hasExtension(name) ? name : name + std::string(ext);
}

std::int64_t nowSeconds() {
    const platform::TimeOfDay t = platform::localTimeOfDay();
    return secondsOfDay(t.hour, t.minute, t.second, t.hundredths);
}

// The path of a Gerber file as the picture draws it.
PathTrace traceFile(const std::string& name, bool absolute) {
    PathTrace t;
    if (!tracePathFile(name, absolute, t)) {
        failRead(name);
    }
    return t;
}

int runMain(Run& r, const std::vector<std::string>& args) {
    // The keyboard is taken (and a terminal set to single keys) only when
    // something asks.
    auto kb = []() -> platform::Keyboard& { return platform::standardKeyboard(); };

    const platform::EntryWord entry = platform::entryWord(args);
    if (entry == platform::EntryWord::Version) {
        platform::out(platform::versionLine("slimpath", "2.80"));
        return 0;
    }

    // Start-up.
    platform::out("SlimPath, Ver. 2.80 ___________________________________________________\n");
    platform::out("Оптимизатор GERBER-файлов PCAD, распространяется свободно\n"_cp866);
    // Must come before the configuration and aperture files are read, since both readers borrow
    // the store's first buffer.
    r.store.allocate();
    r.tempDir = platform::programPath(platform::temporaryDirectory());
    // An empty path stays empty: a lone separator would move the work files from the current
    // directory to the root.
    if (!r.tempDir.empty() && !platform::isSeparator(r.tempDir.back())) {
        r.tempDir += platform::separatorOf(r.tempDir);
    }

    // Setup.
    if (entry == platform::EntryWord::Help) {
        printUsage(platform::Stream::Out);
        return 0;
    }
    const auto words = commandWords(args);
    if (words.empty()) {
        showUsage(kb(), true);
        platform::out("\n");
        return 0;
    }
    if (words[0][0] != '-') {
        r.inputName = words[0];
    }
    const bool haveInput = !r.inputName.empty();
    std::string badWord;
    if (!parseOptions(words, r.firstPass, true, haveInput, &badWord)) {
        platform::flush();
        platform::err(std::string("Неверный ключ: "_cp866) + badWord + "\n");
        printUsage(platform::Stream::Err);
        return 2;
    }
    // The words are parsed twice when there is a configuration file. The first pass yields its
    // name, the file then fills options and settings, and the second pass lays the command line
    // over them, so the command line has the last word.
    if (!r.firstPass.configFile.empty()) {
        ConfigJob cj;
        cj.name = withDefaultExtension(r.firstPass.configFile, ".CFG");
        cj.options = &r.options;
        cj.settings = &r.settings;
        cj.readBuffer = r.store.buffers.first.get();
        cj.readBufferSize = kBufferSize;
        const std::string error = readConfiguration(cj);
        if (!error.empty()) {
            failWith(std::string("Плохой файл конфигурации "_cp866) + error + "\n", false);
        }
        parseOptions(words, r.options, true, haveInput);
        r.options.configFile = cj.name;
    } else {
        r.options = r.firstPass;
    }
    OptionSet& o = r.options;
    std::string apertureShown;
    if (!o.apertureFile.empty()) {
        o.apertureFile = withDefaultExtension(o.apertureFile, ".GAP");
        const std::string error = readApertureFile(o.apertureFile, r.apertures, o,
                                                   r.store.buffers.first.get(), kBufferSize);
        if (!error.empty()) {
            failWith(std::string("Плохой файл апертур "_cp866) + error + "\n", false);
        }
        apertureShown = platform::shownName(o.apertureFile);
    }
    computeApertureSizes(r.apertures);
    const long double factor = unitFactor(o.readUnits, o.writeUnits);
    // A change of units is folded into the scales: with a factor of 25.4, a scaleX of 2 becomes
    // 50.8. A scale of 1 becomes 25.4, so the mode choice below no longer takes the file for
    // unchanged.
    if (o.readUnits != o.writeUnits) {
        o.scaleX = roundToReal48(o.scaleX * factor);
        o.scaleY = roundToReal48(o.scaleY * factor);
    }
    if (o.apertureScale == -1.0L) {
        o.apertureScale = factor;
    }
    if (o.noOptimisation) {
        o.joinLines = o.removeCovered = o.optimisePath = false;
        o.dcodeSort = SortNone;
    }
    // Puts each option tested by the mode choice back to its neutral value, undoing the unit
    // factor in the scales too. With informationOnly the choice therefore comes out as ModeReport.
    if (o.informationOnly || o.updateOnly) {
        o.scaleX = o.scaleY = o.apertureScale = 1.0L;
        o.joinLines = o.removeCovered = o.optimisePath = false;
        o.dcodeSort = SortNone;
        o.noOptimisation = true;
        o.offsetX = o.offsetY = 0.0L;
        o.autoOffset = false;
        o.removeBorders = false;
        o.mirroring = MirrorNone;
        o.rotation = 0;
    }
    // ModeFull keeps the elements in a work file and writes them after the passes, ModeStream lets
    // the reader write the output as it goes, and ModeReport writes no Gerber text. A scaleX of 2
    // alone gives ModeStream, the same with a rotation gives ModeFull, and neutral values
    // throughout give ModeReport.
    if (o.joinLines || o.removeCovered || o.optimisePath || o.dcodeSort != SortNone ||
        o.autoOffset || o.removeBorders || o.mirroring != MirrorNone || o.rotation != 0) {
        r.mode = ModeFull;
    } else if (o.scaleX == 1.0L && o.scaleY == 1.0L && o.apertureScale == 1.0L &&
               o.offsetX == 0.0L && o.offsetY == 0.0L) {
        r.mode = ModeReport;
    } else {
        r.mode = ModeStream;
    }
    // The neutral options would have led to ModeReport, which leaves the file as it is. With
    // informationOnly also set, that is kept.
    if (o.updateOnly && !o.informationOnly) {
        r.mode = ModeFull;
    }
    // Without an input file the run ends here, after the switches and any configuration and
    // aperture files have been checked.
    if (!haveInput) {
        return 0;
    }
    int stages = 1;
    // Path optimisation and D-code sorting share one stage. Joining lines plus optimising the path
    // gives 1 + 1 + 0 + 1 + 1 = 4; updateOnly, with no pass chosen, gives 2.
    if (r.mode == ModeFull) {
        stages += (o.joinLines ? 1 : 0) + (o.removeCovered ? 1 : 0) +
                  ((o.optimisePath || o.dcodeSort != SortNone) ? 1 : 0) + 1;
    }
    r.progress.setStageCount(stages);
    r.inputName = withDefaultExtension(r.inputName, r.settings.gerberExtension);
    // The new text lies beside the file it replaces, also when the name
    // given is a link to it.
    const std::string inputTarget = platform::followLinks(r.inputName);
    const std::string inputDir(platform::directoryPart(inputTarget));
    WorkFiles& wf = r.store.files;
    if (r.mode == ModeStream) {
        wf.elementFile = inputDir + "SLIMPATH.TMP";
    } else if (r.mode == ModeFull) {
        wf.elementFile = r.tempDir + "SLIMPATH.TMP";
    }
    if (r.mode != ModeReport) {
        wf.outputFile = inputDir + "SLIMPATH.TM2";
    }
    // Follows the element file, so its name must be set first: beside the input in ModeStream, in
    // the temporary directory in ModeFull.
    wf.spareFile = std::string(platform::directoryPart(wf.elementFile)) + "SLIMPATH._MP";
    if (platform::lookupFile(r.inputName).status == platform::LookupStatus::Error) {
        failRead(r.inputName);
    }
    Timing& tm = r.settings.timing;
    tm.possible = tm.changeTime != 0.0L && tm.flashTime != 0.0L && tm.drawSpeed != 0.0L &&
                  tm.travelSpeed != 0.0L;
    const bool terminal = platform::isTerminal(platform::Stream::Out);
    r.progress.setEnabled(terminal);

    // Main sequence.
    platform::out(upperLatin(r.inputName));
    SummaryInput si;
    si.options = &o;
    si.settings = &r.settings;
    si.apertureName = apertureShown;
    platform::out(optionsSummary(si));
    r.progress.draw();
    const std::int64_t start = nowSeconds();
    r.progress.startClock();
    r.source = FileStats{};
    r.changed = FileStats{};
    const TimeEstimate estimate = TimeEstimate::from(tm, factor);

    // Holds pointers into r and to locals of this function, and the stage context later points at
    // its summary, so it has to outlive the optimisation stage.
    ReaderJob job;
    job.mode = r.mode;
    job.inputPath = r.inputName;
    job.options = &o;
    job.apertures = &r.apertures;
    job.estimate = &estimate;
    job.source = &r.source;
    job.changed = &r.changed;
    job.store = &r.store;
    job.progress = &r.progress;
    job.transform = PointTransform::from(o);
    job.inputBufferSize = kBufferSize;
    if (r.mode == ModeStream) {
        r.output = std::make_unique<TextWriter>(r.store.buffers.second.get());
        job.output = r.output.get();
    }
    // Set before the call, so that a Failure from inside the reader already counts as one while
    // reading.
    r.reading = true;
    readGerber(job);
    PathTrace inputTrace;
    // Has to be traced now: replaceInput later puts the new text under this same name, and the
    // second trace reads that.
    if (!o.pictureFile.empty()) {
        inputTrace = traceFile(r.inputName, o.absoluteMode);
    }
    if (r.mode == ModeStream) {
        replaceInput(r.inputName, wf, o.backupCopy, r.settings.backupExtension);
    }
    // Known only after reading, as the file's own format serves when none was given.
    const FormatSpec format = o.formatGiven ? o.format : r.source.format;
    if (r.mode == ModeFull) {
        r.changed.format = format;
        StageContext ctx{o, r.settings, r.apertures, r.store, r.source, r.changed, r.progress};
        ctx.pointCount = job.pointCount;
        ctx.summary = &job.summary;
        runOptimisationStage(ctx);
        checkBreak();
        r.output = std::make_unique<TextWriter>(r.store.buffers.second.get());
        WriterJob wj;
        wj.options = &o;
        wj.store = &r.store;
        wj.output = r.output.get();
        wj.changed = &r.changed;
        wj.estimate = &estimate;
        wj.progress = &r.progress;
        wj.format = format;
        // Removed elements stay in the work file marked as deleted, so the writer needs the number
        // left: 1000 read and 120 removed gives 880.
        wj.liveCount = r.source.elementCount - ctx.removedCount;
        wj.chainStart = ctx.chainStart;
        writeElements(wj);
        // The last look for a break while the input still has its old text.
        checkBreak();
        replaceInput(r.inputName, wf, o.backupCopy, r.settings.backupExtension);
    }
    r.progress.stopClock();
    r.progress.clear();
    ReportInput ri;
    ri.mode = r.mode;
    ri.options = &o;
    ri.timePossible = tm.possible;
    ri.source = &r.source;
    ri.changed = &r.changed;
    platform::out(fileReport(ri));
    if (!o.pictureFile.empty()) {
        const std::string shown = platform::shownName(r.inputName);
        // Declared outside the block that fills it, because the half keeps its address until
        // drawPathPicture has run.
        PathTrace outputTrace;
        PathPicture pp;
        pp.apertures = &r.apertures;
        pp.timePossible = tm.possible;
        const std::string name = withDefaultExtension(o.pictureFile, ".PNG");
        pp.format = platform::picture::formatOf(name);
        PathHalf in{&inputTrace,           std::string("ИСХОДНЫЙ: "_cp866) + shown,
                    r.source.elementCount, r.source.plottingTime,
                    o.readUnits,           1.0};
        pp.halves.push_back(in);
        if (r.mode != ModeReport) {
            outputTrace = traceFile(r.inputName, o.absoluteMode);
            PathHalf out{&outputTrace,           std::string("ИЗМЕНЕННЫЙ: "_cp866) + shown,
                         r.changed.elementCount, r.changed.plottingTime,
                         o.writeUnits,           static_cast<double>(1.0L / factor)};
            pp.halves.push_back(out);
        }
        if (!platform::picture::writePicture(name, drawPathPicture(pp))) {
            failWrite(name);
        }
    }
    const std::int64_t end = nowSeconds();
    std::string last("Файл"_cp866);
    if (r.mode == ModeReport) {
        last += " прочитан"_cp866;
    } else {
        last += " изменен"_cp866;
        if (terminal) {
            last += "\a\a";
        }
    }
    last += " за "_cp866;
    last += timeText(runSeconds(start, end));
    last += "\n";
    platform::out(last);
    return 0;
}

// The main flow, with running out of memory reported as "Мало памяти!".
int runGuarded(Run& r, const std::vector<std::string>& args) {
    // failMemory throws from inside a handler, and a handler beside it in the same try would not
    // catch that. Hence this separate layer: the new Failure travels up to the catch in
    // runSlimpath.
    try {
        return runMain(r, args);
    } catch (const std::bad_alloc&) {
        failMemory();
    } catch (const std::system_error&) {
        // No thread could be started for the work behind the main flow:
        // the machine is out of what the run needs, as with memory.
        failMemory();
    }
}

// An extended-format file begins with a "%" parameter block (after blanks
// and line ends); the reader takes only the strict dialect.
bool beginsWithParameterBlock(const std::string& name) {
    platform::File f;
    if (!f.openRead(name)) {
        return false;
    }
    // Looks at 64 bytes at most and decides on the first that is not blank: a line end followed by
    // "%" gives true, "G04" gives false. An empty file, a failed read or nothing but blanks gives
    // false, which merely drops the hint.
    char buf[64];
    const long n = f.read(buf, sizeof buf);
    f.close(false);
    for (long i = 0; i < n; ++i) {
        if (buf[i] != ' ' && buf[i] != '\r' && buf[i] != '\n' && buf[i] != '\t') {
            return buf[i] == '%';
        }
    }
    return false;
}

}  // namespace

int runSlimpath(const std::vector<std::string>& args) {
    platform::installBreakHandler();
    Run r;
    int code = 0;
    try {
        code = runGuarded(r, args);
    } catch (const Failure& f) {
        r.progress.stopClock();
        r.progress.clear();
        platform::err(f.message);
        if (f.bell) {
            platform::bell(platform::Stream::Err);
        }
        platform::err(f.afterBell);
        // Needs reading to have begun, so a bad configuration or aperture file, which also exits
        // with 1, brings no hint about the Gerber file.
        if (f.exitCode == 1 && r.reading && beginsWithParameterBlock(r.inputName)) {
            platform::err(
                "Файл в расширенном формате RS-274X (начат блоком параметров %): читается только "
                "строгий RS-274 с файлом апертур (-A).\n"_cp866);
        }
        code = f.exitCode;
    }
    r.cleanUp();
    return code;
}

}  // namespace pcad::slimpath
