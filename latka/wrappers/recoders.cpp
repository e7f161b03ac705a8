/*
 * Translates the texts inside exchange files through a code table and leaves the syntax around
 * them alone. recodeText cuts a text into lines for recodeLine, which picks the function for the
 * recoder's format and passes it that format's state. What a line means depends on the lines
 * before it, so lines must come in file order and a new text needs a new recoder.
 */
#include "latka/wrappers/recoders.h"

namespace pcad::wrappers {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool contains(std::string_view line, std::string_view what) {
    return line.find(what) != npos;
}

std::string_view trimSpaces(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) {
        ++b;
    }
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) {
        --e;
    }
    return s.substr(b, e - b);
}

}  // namespace

std::string recodePdifString(std::string_view s, const CodeTable& table) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    auto put = [&](std::uint8_t c) {
        // The test is on the recoded byte, so a character that the table turns into a blank is
        // escaped as well.
        if (c == ' ') {
            out += "\\b";
        } else {
            out.push_back(static_cast<char>(c));
        }
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Of two backslashes and a b, the first two are copied as a pair and the b is then
        // ordinary text. A lone backslash at the end of s goes through the table.
        if (s[i] == '\\' && i + 1 < s.size()) {
            if (s[i + 1] == 'b') {
                put(recodeByte(table, ' '));
            } else {
                out.push_back(s[i]);
                out.push_back(s[i + 1]);
            }
            ++i;
            continue;
        }
        put(recodeByte(table, s[i]));
    }
    return out;
}

// Recodes at most one string a line: the one still open from the line before, or one that starts
// here. For an open string the search is skipped and start stays 0, the first column.
std::string recodePdifLine(std::string_view line, PdifState& state, const CodeTable& table) {
    const std::size_t n = line.size();
    std::size_t start = 0;
    if (state.closing == 0) {
        std::size_t at = line.find("{T ");
        int words = 1;
        if (at == npos) {
            at = line.find("{DT ");
        }
        if (at == npos) {
            at = line.find("{At ");
            words = 2;  // the attribute's name comes before its value
        }
        if (at == npos) {
            return std::string(line);
        }
        std::size_t i = at;
        // Each round passes one word and the blanks after it. In {At abc "abc"} the first round
        // ends at index 4, the second at the quote, index 8.
        for (int w = 0; w < words; ++w) {
            while (i < n && line[i] != ' ') {
                ++i;
            }
            while (i < n && line[i] == ' ') {
                ++i;
            }
        }
        // No value follows the mark: closing stays 0, so the next line is not taken for its
        // continuation.
        if (i >= n) {
            return std::string(line);
        }
        char open = line[i];
        if (open == '(') {
            state.closing = ')';
            start = i + 1;
        } else if (open == '"' || open == ')') {
            state.closing = open;
            start = i + 1;
        } else {
            // A bare word: it is the value itself and ends at a blank.
            state.closing = ' ';
            start = i;
        }
    }
    std::size_t j = start;
    bool closed = false;
    while (j < n) {
        if (line[j] == '\\') {
            // An escaped delimiter does not close the string. A backslash at the very end of the
            // line takes j to n + 1, hence the clamp below.
            j += 2;
            continue;
        }
        if (line[j] == state.closing) {
            closed = true;
            break;
        }
        ++j;
    }
    std::size_t end = j < n ? j : n;
    // A quoted string goes on on the next line; a bare word ends with its line.
    if (closed || state.closing == ' ') {
        state.closing = 0;
    }
    std::string out(line.substr(0, start));
    out += recodePdifString(line.substr(start, end - start), table);
    out += line.substr(end);
    return out;
}

std::string recodeDxfLine(std::string_view line, DxfState& st, const CodeTable& table) {
    ++st.line;
    const bool odd = (st.line % 2) == 1;
    const std::string_view v = trimSpaces(line);
    auto set = [&st](int s) {
        st.previous = st.state;
        st.state = s;
    };
    // This comes before the switch because state 5 would take ENDSEC for an entity's name and go
    // to 4, still inside the section.
    if (st.state >= 4 && !odd) {
        if (st.entityStart && v == "ENDSEC") {
            set(0);
        }
        st.entityStart = false;
    }
    switch (st.state) {
        case 0:
            if (odd && v == "0") {
                set(1);
            }
            break;
        case 1:
            set(v == "SECTION" ? 2 : 0);
            break;
        case 2:
            set(v == "2" ? 3 : 0);
            break;
        case 3:
            set(v == "ENTITIES" ? 4 : 0);
            break;
        case 4:
            if (odd && v == "0") {
                set(5);
                st.entityStart = true;
            } else if (odd && v == "2") {
                set(5);
            }
            break;
        case 5:
            set((v == "TEXT" || v == "ATTRIB" || v == "DIMENSION") ? 6 : 4);
            break;
        case 6:
            if (odd) {
                if (v == "0") {
                    set(5);
                    st.entityStart = true;
                } else if (v == "8") {
                    set(8);
                } else if (v == "1") {
                    set(7);
                }
            }
            break;
        case 7:
            set(6);
            return recodeBytes(table, line);
        // previous is 6 here, since state 8 is entered from there alone. A text that came before
        // the layer code has already been recoded.
        case 8:
            if (v == "0") {
                set(4);  // layer "0": the rest of this entity stays as it is
            } else {
                set(st.previous);
            }
            break;
        default:
            set(0);
            break;
    }
    return std::string(line);
}

ReportState startReport(ReportKind kind) {
    ReportState st;
    st.kind = kind;
    st.inside = !kind.blocked;
    st.continued = false;
    return st;
}

std::string recodeReportLine(std::string_view line, ReportState& st, const CodeTable& table) {
    // The flag changes before the line is examined, so a BEGIN line can itself count, and an END
    // line no longer counts by its bracket.
    if (!st.inside) {
        if (contains(line, "BEGIN")) {
            st.inside = true;
        }
    } else if (st.kind.blocked && contains(line, "END")) {
        st.inside = false;
    }
    const bool examined = st.kind.free || st.continued || (st.inside && contains(line, "["));
    const std::size_t e = examined ? line.find('=') : npos;
    // continued is left as it was, so a pending continuation waits through lines without "=".
    if (e == npos) {
        return std::string(line);
    }
    const std::size_t n = line.size();
    const std::size_t valueStart = e + 1;
    char closing = ' ';
    if (valueStart < n) {
        if (line[valueStart] == '(') {
            closing = ')';
        } else if (line[valueStart] == '"') {
            closing = '"';
        }
    }
    const bool separators = !st.kind.free && closing == ' ';
    std::size_t end = n;
    for (std::size_t i = e + 2; i < n; ++i) {
        char c = line[i];
        if (c == closing || (separators && (c == ',' || c == ']'))) {
            end = i;
            break;
        }
    }
    std::string out(line);
    for (std::size_t i = valueStart; i < end; ++i) {
        out[i] = static_cast<char>(recodeByte(table, line[i]));
    }
    // The comma is sought from the value's last character on: in "P [N=ab," end is 7, tail is 6,
    // and the comma at 7 sets continued. The comma inside (ab,cd) lies before tail and does not
    // count.
    const std::size_t tail = end > valueStart ? end - 1 : end;
    st.continued = line.find(',', tail) != npos;
    return out;
}

// The recoder keeps the table's address, so the table must outlive it.
LineRecoder pdifRecoder(const CodeTable& table) {
    LineRecoder r;
    r.format = RecodeFormat::Pdif;
    r.table = &table;
    return r;
}

LineRecoder dxfRecoder(const CodeTable& table) {
    LineRecoder r;
    r.format = RecodeFormat::Dxf;
    r.table = &table;
    return r;
}

LineRecoder reportRecoder(ReportKind kind) {
    LineRecoder r;
    r.format = RecodeFormat::Report;
    r.table = &kExportTable;
    r.report = startReport(kind);
    return r;
}

std::string recodeLine(LineRecoder& r, std::string_view line) {
    switch (r.format) {
        case RecodeFormat::Pdif:
            return recodePdifLine(line, r.pdif, *r.table);
        case RecodeFormat::Dxf:
            return recodeDxfLine(line, r.dxf, *r.table);
        case RecodeFormat::Report:
            return recodeReportLine(line, r.report, *r.table);
    }
    return std::string(line);
}

std::string recodeText(LineRecoder& r, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    LineSplitter split;
    auto emit = [&](std::string_view line, std::string_view ending) {
        out += recodeLine(r, line);
        out += ending;
    };
    split.feed(text, emit);
    split.finish(emit);
    return out;
}

}  // namespace pcad::wrappers
