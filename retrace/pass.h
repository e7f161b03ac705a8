// The plot-file pass: recognising a PLT file of version 4.5 or 8.5 and
// rewriting it through a .TMP file with the character and colour tables of
// the settings, redrawing texts with the font slots.
//
// Batch mode and the menus call the same two functions; how messages reach
// the user is the sink's business (see MessageKind in settings.h).
#pragma once

#include <cstddef>

#include "retrace/settings.h"

namespace pcad::retrace {

// What the header of a plot file says.
struct PlotHeaderInfo {
    int version = 0;             // 4 (PCAD 4.5) or 6 (PCAD 8.5)
    bool metric = false;         // unit flag: false English, true metric
    std::size_t headerSize = 0;  // 20 or 40
    int entryCount = 0;          // header-table entries
};

// Reads the header of run.plotName (found without regard to case) and
// closes the file: the work screen's Enter, and -V / -S.
// A file that cannot be opened or read reports "Не могу прочитать NAME.EXT!";
// a file that begins 80 00 with another version than 6 reports
// "Неизвестная версия!"; a file with neither signature gives false without a
// message.
bool readPlotHeader(const RetraceRun& run, const MessageSink& sink, PlotHeaderInfo& out);

enum class PassResult {
    Replaced,     // the plot file was rewritten; the sink got the final Notice
    Failed,       // a failure was reported (or the header was not recognised);
                  // the plot file is byte for byte as it was, the .TMP is gone
    Interrupted,  // Ctrl-C / SIGTERM: cleaned up like Failed, nothing reported
};

struct PassOutcome {
    PassResult result = PassResult::Failed;
    bool textLeftUndrawn = false;  // a text fitted no slot and was copied
};

// The whole pass over run.plotName with run.settings: the aperture file (when
// a slot is named), the header, the element walk into NAME.TMP beside the
// plot file, and the replacement of the plot file by one rename once the
// .TMP is complete. Loading a slot whose kind is automatic writes the
// character codes it settles on back into run.settings (not flagged as a
// change). Messages, in order: Progress "Работа...", then either Notice
// "NAME.EXT изменен." (with " Имеется необработанный текст!" when a text was
// copied undrawn) or the Error / FontError of the failure.
PassOutcome processPlotFile(RetraceRun& run, const MessageSink& sink);

}  // namespace pcad::retrace
