// Recoding of the text files that P-CAD exchanges: PDIF, DXF and part
// reports. Each recoder takes one line at a time (without its line end) and
// carries its state from line to line; only the texts inside a line change,
// everything else is copied byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "latka/wrappers/code_tables.h"

namespace pcad::wrappers {

// PDIF: the string of a text ("{T "), a display text ("{DT ") or an attribute
// ("{At ", its value after the attribute's name). A string may go on over
// several lines; `closing` is then the delimiter that ends it.
struct PdifState {
    char closing = 0;  // 0: no string open
};
std::string recodePdifLine(std::string_view line, PdifState& state, const CodeTable& table);

// The characters of one PDIF string: "\b" is a blank, every other character
// goes through the table, and every blank is written as "\b". A backslash
// keeps the character after it as it is.
std::string recodePdifString(std::string_view s, const CodeTable& table);

// DXF: only the values of group code 1 of TEXT, ATTRIB and DIMENSION entities
// in the ENTITIES section, and not for entities on the layer "0".
struct DxfState {
    long line = 0;             // lines seen so far; odd lines are group codes
    int state = 0;             // 0 outside ENTITIES ... 8 after a layer code
    int previous = 0;          // the state before the last change
    bool entityStart = false;  // a group code 0 came: its value may be ENDSEC
};
std::string recodeDxfLine(std::string_view line, DxfState& state, const CodeTable& table);

// Part reports: the value after the first "=" of the lines that matter.
// `free`: every line with "=" counts and a value ends only at its closing
// character; `blocked`: only the lines between "BEGIN" and "END" count.
struct ReportKind {
    bool free = false;
    bool blocked = false;
};
inline constexpr ReportKind kComponentReport{false, true};
inline constexpr ReportKind kPackagingReport{false, false};
inline constexpr ReportKind kMaterialsReport{true, false};

struct ReportState {
    ReportKind kind;
    bool inside = true;
    bool continued = false;  // the last recoded value went on with a ","
};
ReportState startReport(ReportKind kind);
std::string recodeReportLine(std::string_view line, ReportState& state, const CodeTable& table);

enum class RecodeFormat { Pdif, Dxf, Report };

// One recoder with its table and state, for a whole file.
struct LineRecoder {
    RecodeFormat format = RecodeFormat::Pdif;
    const CodeTable* table = &kExportTable;
    PdifState pdif;
    DxfState dxf;
    ReportState report;
};
LineRecoder pdifRecoder(const CodeTable& table);
LineRecoder dxfRecoder(const CodeTable& table);
LineRecoder reportRecoder(ReportKind kind);  // reports leave P-CAD: export table

std::string recodeLine(LineRecoder& r, std::string_view line);

// Splits text that arrives in pieces into lines at LF. A line's end is kept
// as it came: "\r\n", "\n", or nothing for a last line without one. Lines
// may be of any length.
class LineSplitter {
  public:
    template <class Emit>
    void feed(std::string_view chunk, Emit&& emit) {
        std::size_t from = 0;
        for (;;) {
            std::size_t lf = chunk.find('\n', from);
            if (lf == std::string_view::npos) {
                pending_.append(chunk.substr(from));
                return;
            }
            pending_.append(chunk.substr(from, lf - from));
            bool cr = !pending_.empty() && pending_.back() == '\r';
            if (cr) {
                pending_.pop_back();
            }
            emit(std::string_view(pending_), std::string_view(cr ? "\r\n" : "\n"));
            pending_.clear();
            from = lf + 1;
        }
    }
    template <class Emit>
    void finish(Emit&& emit) {
        if (!pending_.empty()) {
            emit(std::string_view(pending_), std::string_view());
            pending_.clear();
        }
    }

  private:
    std::string pending_;
};

// A whole text through a recoder, line ends kept.
std::string recodeText(LineRecoder& r, std::string_view text);

}  // namespace pcad::wrappers
