/*
 * Runs a P-CAD conversion program from its .BIN and recodes the text files it exchanges with the
 * user between code page 866 and the P-CAD coding. runFileWrapper is the entry: planFileWrap works
 * out from the parameters and configuration files which files are concerned, and the resulting
 * jobs go to runImport or runExport. An import is recoded before the program runs, an export after
 * it. The plan is made before the program starts, so an unreadable configuration ends the run with
 * nothing changed. Errors are reported where they occur and become exit code 1.
 */
#include "latka/wrappers/file_wrapper.h"

#include "common/cp866.h"
#include "latka/wrappers/config_keys.h"
#include "latka/wrappers/own_path.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace pcad::wrappers {

namespace platform = pcad::platform;

// The names are capitals without an extension because fileProgramFor compares them with a base
// name brought to that form.
std::string_view fileProgramName(FileProgram p) {
    switch (p) {
        case FileProgram::PdifOut:
            return "PDIFOUT";
        case FileProgram::PdifIn:
            return "PDIFIN";
        case FileProgram::DxfOut:
            return "DXFOUT";
        case FileProgram::DxfIn:
            return "DXFIN";
        case FileProgram::PcForm:
            return "PCFORM";
    }
    return "";
}

// Directory, extension and letter case do not count: pdifout.exe and PDIFOUT.BIN both give
// PdifOut. Any other base name gives nullopt.
std::optional<FileProgram> fileProgramFor(std::string_view fileName) {
    std::string base = upperLatin(platform::withoutExtension(platform::lastComponent(fileName)));
    for (FileProgram p : {FileProgram::PdifOut, FileProgram::PdifIn, FileProgram::DxfOut,
                          FileProgram::DxfIn, FileProgram::PcForm}) {
        if (base == fileProgramName(p)) {
            return p;
        }
    }
    return std::nullopt;
}

// PcForm counts as an export, since its reports are recoded after the run.
bool isImport(FileProgram p) {
    return p == FileProgram::PdifIn || p == FileProgram::DxfIn;
}

namespace {

bool isCfgOption(std::string_view p) {
    return upperLatin(p) == "-CFG";
}

// A name with an extension is taken as it stands; A becomes A.CFG.
std::string configFileName(const std::string& p) {
    return platform::hasExtension(p) ? p : p + ".CFG";
}

// Holds only references, so it must not outlive the planFileWrap call that makes it. When load
// fails, the planners return at once and leave the name in the plan.
struct ConfigLookup {
    const ConfigReader& read;
    WrapPlan& plan;
    // Reads the configuration `param` names; false (and the name noted) when
    // it cannot be read.
    bool load(const std::string& param, std::string& text) {
        std::string name = configFileName(param);
        if (!read(name, text)) {
            plan.unreadConfig = name;
            return false;
        }
        return true;
    }
};

// Gives at most one job. The first plain parameter only suggests a name, and its extension is
// replaced; a later one names the file itself. So A.PCB alone gives A.PDF, and A.PCB B gives
// B.PDF.
void planPdif(FileProgram p, const std::vector<std::string>& params, ConfigLookup& cfg) {
    const std::string_view key = p == FileProgram::PdifOut ? "O_OutputFile" : "I_InputFile";
    std::optional<std::string> x;
    bool configured = false;
    bool first = true;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::string& q = params[i];
        if (isCfgOption(q)) {
            // From here on plain parameters are passed over. A name found earlier stays if the
            // configuration does not give the key.
            configured = true;
            if (i + 1 < params.size()) {
                std::string text;
                if (!cfg.load(params[++i], text)) {
                    return;
                }
                if (auto v = findConfigValue(text, key)) {
                    x = *v;
                }
            }
            continue;
        }
        if (q.empty() || q[0] == '-' || configured) {
            continue;
        }
        if (first) {
            x = platform::replaceExtension(q, ".PDF");
            first = false;
        } else {
            x = platform::hasExtension(q) ? q : q + ".PDF";
        }
    }
    if (x) {
        cfg.plan.jobs.push_back({*x, {}, false});
    }
}

// Only -a and -CFG name the file, and the later of them wins: -a OUT gives OUT.DXF. The loop stops
// before the last parameter because both options need a value after them.
void planDxf(FileProgram p, const std::vector<std::string>& params, ConfigLookup& cfg) {
    const std::string_view key = p == FileProgram::DxfOut ? "O_DXFFile" : "I_DXFFile";
    std::optional<std::string> x;
    for (std::size_t i = 0; i + 1 < params.size(); ++i) {
        const std::string& q = params[i];
        if (q == "-a" || q == "-A") {
            x = params[++i];
        } else if (isCfgOption(q)) {
            std::string text;
            if (!cfg.load(params[++i], text)) {
                return;
            }
            if (auto v = findConfigValue(text, key)) {
                x = *v;
            }
        }
    }
    // An empty name must not get an extension, or the job would be for a file called .DXF.
    if (x && !x->empty()) {
        if (!platform::hasExtension(*x)) {
            *x += ".DXF";
        }
        cfg.plan.jobs.push_back({*x, {}, false});
    }
}

// The index k ties a key, a report kind and an extension together across the arrays: 0 is
// components, 1 packaging, 2 materials. Once a configuration has been read, it alone decides the
// jobs, and options and base name no longer count.
void planPcForm(const std::vector<std::string>& params, ConfigLookup& cfg) {
    constexpr std::string_view kKeys[3] = {"O_ComponentListReport", "O_PackagingListReport",
                                           "O_MaterialsListReport"};
    constexpr ReportKind kKinds[3] = {kComponentReport, kPackagingReport, kMaterialsReport};
    std::optional<std::string> configured[3];
    bool configRead = false;
    std::string chosen[3];  // extensions chosen by options
    bool optionSeen = false;
    std::string base;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::string& q = params[i];
        if (isCfgOption(q) && i + 1 < params.size() && !params[i + 1].empty()) {
            std::string text;
            if (!cfg.load(params[++i], text)) {
                return;
            }
            configRead = true;
            for (int k = 0; k < 3; ++k) {
                if (auto v = findConfigValue(text, kKeys[k])) {
                    configured[k] = *v;
                }
            }
        } else if (!q.empty() && q[0] == '-') {
            optionSeen = true;
            std::string upper = upperLatin(q);
            // An option chooses one report at most, and the letters are tried in the order C, P,
            // M. Several options add up, as each sets its own entry.
            if (upper.find('C') != std::string::npos) {
                chosen[0] = ".CMP";
            } else if (upper.find('P') != std::string::npos) {
                chosen[1] = ".PKL";
            } else if (upper.find('M') != std::string::npos) {
                chosen[2] = ".MAT";
            }
        } else if (!q.empty() && q[0] != '@' && q[0] != '%') {
            // The last plain parameter wins; those that begin with @ or % are passed over.
            base = std::string(platform::withoutExtension(q));
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (configRead) {
            if (configured[k] && !configured[k]->empty()) {
                // The configuration may name reports that this run does not make, so the job is
                // marked as named and runExport skips it when the file is missing.
                cfg.plan.jobs.push_back({*configured[k], kKinds[k], true});
            }
        } else if (!base.empty()) {
            // The component report is the default only when there was no option: A.NET alone gives
            // A.CMP, A.NET with -P gives just A.PKL.
            if (!optionSeen && k == 0) {
                chosen[0] = ".CMP";
            }
            if (!chosen[k].empty()) {
                cfg.plan.jobs.push_back({base + chosen[k], kKinds[k], false});
            }
        }
    }
}

// The texts of one wrapper.
struct Messages {
    // report() adds the line end to the other texts; dosRunner is written by itself and so carries
    // its own.
    std::string_view read, write, fileEnd, execute, executeEnd, dosRunner;
};
constexpr Messages kEnglish{
    "Error of read: ",
    "Error of write: ",
    "!",
    "Error of execute: ",
    "!",
    "It is a DOS program: set PCAD_DOS_RUNNER to the command that runs one (a DOS emulator).\n"};
const Messages kRussian{
    "Ошибка чтения: "_cp866,
    "Ошибка записи: "_cp866,
    "!",
    "Ошибка запуска: "_cp866,
    "",
    "Это программа для DOS: задайте в PCAD_DOS_RUNNER команду, которая её запустит "
    "(эмулятор DOS).\n"_cp866};

void report(std::string_view what, std::string_view name, std::string_view end) {
    std::string line(what);
    line += name;
    line += end;
    line += '\n';
    platform::err(line);
}

enum class RecodeStatus { Done, ReadError, WriteError, Interrupted };

// Reads `from` and writes its recoded lines to a new file `to`.
RecodeStatus recodeFile(const std::string& from, const std::string& to, LineRecoder rec) {
    platform::File in;
    if (!in.openRead(from)) {
        return RecodeStatus::ReadError;
    }
    platform::File out;
    // The source is opened first, so a source that cannot be read leaves no empty target behind.
    if (!out.create(to)) {
        return RecodeStatus::WriteError;
    }
    // Reading goes by blocks of 65536 bytes but recoding by lines, so split and pending live
    // outside the loop and carry over from one block to the next.
    std::string buf(1 << 16, '\0');
    std::string pending;
    LineSplitter split;
    auto emit = [&](std::string_view line, std::string_view ending) {
        pending += recodeLine(rec, line);
        // The line ending is copied without recoding, so CR LF and LF stay as they were.
        pending += ending;
    };
    for (;;) {
        // Looked at once per block. The unfinished target is left to the caller, which removes it.
        if (platform::breakRequested()) {
            out.close(false);
            return RecodeStatus::Interrupted;
        }
        long k = in.read(buf.data(), buf.size());
        if (k < 0) {
            out.close(false);
            return RecodeStatus::ReadError;
        }
        if (k == 0) {
            break;
        }
        split.feed(std::string_view(buf.data(), static_cast<std::size_t>(k)), emit);
        // Output is gathered to about a block before it is written.
        if (pending.size() >= buf.size()) {
            if (!out.write(pending)) {
                out.close(false);
                return RecodeStatus::WriteError;
            }
            pending.clear();
        }
    }
    split.finish(emit);
    // The result of the close counts too, as a write error may show only there.
    if (!out.write(pending) || !out.close(true)) {
        return RecodeStatus::WriteError;
    }
    return RecodeStatus::Done;
}

struct Wrapper {
    FileProgram program;
    const Messages& text;
    std::string bin;
    std::vector<std::string> args;

    // The scratch file stands beside the file it serves: A.PDF gives A.PD$. Import and export use
    // the same names, so either of them notices a scratch file that an earlier run left.
    std::string_view scratchExtension() const {
        switch (program) {
            case FileProgram::PdifOut:
            case FileProgram::PdifIn:
                return ".PD$";
            case FileProgram::DxfOut:
            case FileProgram::DxfIn:
                return ".DX$";
            case FileProgram::PcForm:
                break;
        }
        return ".$$$";
    }

    // The program fixes both the line format and the direction; only for PCFORM does the recoder
    // depend on the job.
    LineRecoder recoderFor(const RecodeJob& job) const {
        switch (program) {
            case FileProgram::PdifOut:
                return pdifRecoder(kExportTable);
            case FileProgram::PdifIn:
                return pdifRecoder(kImportTable);
            case FileProgram::DxfOut:
                return dxfRecoder(kExportTable);
            case FileProgram::DxfIn:
                return dxfRecoder(kImportTable);
            case FileProgram::PcForm:
                break;
        }
        return reportRecoder(job.report);
    }

    // Returns the exit code, so that a caller can report and leave in one statement.
    int readError(std::string_view name) const {
        report(text.read, name, text.fileEnd);
        return 1;
    }
    int writeError(std::string_view name) const {
        report(text.write, name, text.fileEnd);
        return 1;
    }

    // Runs the program; false (reported) when it could not be run.
    bool runBin(int& code) const {
        platform::RunOutcome r = platform::runProgram(bin, args);
        if (!r.started) {
            report(text.execute, bin, text.executeEnd);
            if (platform::needsDosRunner(bin)) {
                platform::err(text.dosRunner);
            }
            return false;
        }
        code = r.exitCode;
        return true;
    }

    // Export: the program writes the file, then each file is recoded through
    // a scratch file that replaces it only when it is complete.
    int runExport(const WrapPlan& plan) const {
        int code = 0;
        if (!runBin(code)) {
            return 1;
        }
        // After a break the program's files may be incomplete, so they are left as written.
        if (platform::breakRequested()) {
            return platform::kBreakExitCode;
        }
        // Files are recoded whatever exit code the program gave; that code is only passed on at
        // the end. The first job that fails ends the loop, and files already recoded stay so.
        for (const RecodeJob& job : plan.jobs) {
            platform::FileInfo xi = platform::lookupFile(job.file);
            if (xi.status == platform::LookupStatus::NotFound && job.named) {
                continue;  // a report of the configuration that this run did not make
            }
            if (xi.status != platform::LookupStatus::Found || xi.isDirectory) {
                return readError(job.file);
            }
            const std::string x = platform::programPath(xi.path);
            const std::string t = platform::replaceExtension(x, scratchExtension());
            if (platform::lookupFile(t).status != platform::LookupStatus::NotFound) {
                return writeError(t);  // not ours: it stays as it is
            }
            RecodeStatus s = recodeFile(x, t, recoderFor(job));
            // The program's file is untouched until this point, so a failure up to here costs only
            // the scratch file.
            if (s == RecodeStatus::Done && !platform::replaceFile(t, x)) {
                platform::removeFile(t);
                return writeError(x);
            }
            // A scratch file left behind would make the next run stop at the check above.
            if (s != RecodeStatus::Done) {
                platform::removeFile(t);
            }
            if (s == RecodeStatus::ReadError) {
                return readError(x);
            }
            if (s == RecodeStatus::WriteError) {
                return writeError(t);
            }
            if (s == RecodeStatus::Interrupted) {
                return platform::kBreakExitCode;
            }
        }
        return code;
    }

    // Import: the user's file is set aside as the scratch file, a recoded
    // copy takes its name while the program runs, and the user's file is
    // put back afterwards, whatever happened.
    int runImport(const WrapPlan& plan) const {
        int code = 0;
        if (plan.jobs.empty()) {
            return runBin(code) ? code : 1;
        }
        // The planners for the import programs give one job at most, so the first is the only one.
        const RecodeJob& job = plan.jobs.front();
        platform::FileInfo xi = platform::lookupFile(job.file);
        // When the lookup itself fails, it is unknown whether there is a file to protect, so the
        // program is not run.
        if (xi.status == platform::LookupStatus::Error) {
            return readError(job.file);
        }
        if (xi.status == platform::LookupStatus::NotFound || xi.isDirectory) {
            // Nothing of the user's to recode (the name may be the program's output).
            if (!runBin(code)) {
                return 1;
            }
            return platform::breakRequested() ? platform::kBreakExitCode : code;
        }
        const std::string x = platform::programPath(xi.path);
        const std::string t = platform::replaceExtension(x, scratchExtension());
        if (platform::lookupFile(t).status != platform::LookupStatus::NotFound) {
            return writeError(t);  // perhaps the user's file from an earlier run: keep it
        }
        // From here the user's text exists only under the scratch name, so a return before the
        // file is put back would leave it there.
        if (!platform::renameFile(x, t)) {
            return writeError(x);
        }
        RecodeStatus s = recodeFile(t, x, recoderFor(job));
        platform::FileInfo copy = platform::lookupFile(x);
        if (s != RecodeStatus::Done) {
            // An incomplete copy has to give up the name before the user's file returns to it.
            // There may be none, if the copy could not be created.
            if (copy.status == platform::LookupStatus::Found) {
                platform::removeFile(x);
            }
            if (!platform::renameFile(t, x)) {
                return writeError(t);
            }
            if (s == RecodeStatus::Interrupted) {
                return platform::kBreakExitCode;
            }
            return s == RecodeStatus::ReadError ? readError(t) : writeError(x);
        }
        // A failed start is not returned at once, because the user's file must be put back first.
        bool started = runBin(code);
        // Put the user's file back over our copy; a file that the program
        // made in its place is its output and stays.
        platform::FileInfo now = platform::lookupFile(x);
        // The same size and the same time to the nanosecond are taken to mean that the program
        // left the copy alone. If a copy of 1200 bytes has 1300 afterwards, it is the program's
        // output, and the user's file stays under the scratch name.
        bool ours = now.status == platform::LookupStatus::Found && !now.isDirectory &&
                    now.size == copy.size && now.modified.tv_sec == copy.modified.tv_sec &&
                    now.modified.tv_nsec == copy.modified.tv_nsec;
        // NotFound is the case where the program deleted the copy.
        if (now.status == platform::LookupStatus::NotFound || ours) {
            if (!platform::renameFile(t, x)) {
                return writeError(x);
            }
        }
        if (!started) {
            return 1;
        }
        return platform::breakRequested() ? platform::kBreakExitCode : code;
    }
};

}  // namespace

// Depends only on its arguments, with configuration files reached through readConfig, so a plan
// can be made without touching the disk.
WrapPlan planFileWrap(FileProgram p, const std::vector<std::string>& params,
                      const ConfigReader& readConfig) {
    WrapPlan plan;
    ConfigLookup cfg{readConfig, plan};
    switch (p) {
        case FileProgram::PdifOut:
        case FileProgram::PdifIn:
            planPdif(p, params, cfg);
            break;
        case FileProgram::DxfOut:
        case FileProgram::DxfIn:
            planDxf(p, params, cfg);
            break;
        case FileProgram::PcForm:
            planPcForm(params, cfg);
            break;
    }
    // A plan with an unread configuration has no jobs, so nobody can act on half a plan.
    if (!plan.unreadConfig.empty()) {
        plan.jobs.clear();
    }
    return plan;
}

int runFileWrapper(FileProgram p, const std::vector<std::string>& args) {
    platform::initConsole();
    // Comes before the program is started and files are moved, so that a break becomes a request
    // the steps above look for and can tidy up after.
    platform::installBreakHandler();
    const Messages& text = p == FileProgram::PcForm ? kRussian : kEnglish;
    // The path of the .BIN is derived from the wrapper's own path, not from the current directory.
    Wrapper w{p, text, binBeside(ownExecutable()), args};

    // The plan uses parameters converted from the console's coding, while the program gets args as
    // they came.
    std::vector<std::string> params;
    params.reserve(args.size());
    for (const std::string& a : args) {
        params.push_back(platform::fromConsole(a));
    }
    WrapPlan plan = planFileWrap(p, params, [](const std::string& name, std::string& out) {
        return platform::readWholeFile(name, out);
    });
    if (!plan.unreadConfig.empty()) {
        return w.readError(plan.unreadConfig);
    }
    return isImport(p) ? w.runImport(plan) : w.runExport(plan);
}

}  // namespace pcad::wrappers
