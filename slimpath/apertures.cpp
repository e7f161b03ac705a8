/*
 * Fills the aperture table from a text file whose first line gives the number of apertures and
 * whose later lines each describe one. The position of a line, not its content, decides its
 * D-code. Shape apertures are measured by running the Gerber reader over their own file.
 * computeApertureSizes has to run after readApertureFile, which sets both integer sizes but not
 * the real size that sizeOf returns.
 */
#include <memory>
#include <vector>

#include "common/cp866.h"
#include "slimpath/aperture_file.h"
#include "slimpath/cmdline.h"
#include "slimpath/reader.h"
#include "slimpath/textin.h"

namespace pcad::slimpath {

int dcodeOfApertureLine(int k) {
    if (k >= 1 && k <= 10)
        return 9 + k;  // D10..D19
    if (k == 11 || k == 12)
        return 59 + k;  // D70, D71
    if (k >= 13 && k <= 22)
        return 7 + k;  // D20..D29
    if (k == 23 || k == 24)
        return 49 + k;  // D72, D73
    if (k >= 25 && k <= 64)
        return 5 + k;  // D30..D69
    if (k >= 65 && k <= 246)
        return 9 + k;  // D74..D255
    return 0;
}

bool readApertureInteger(std::string_view t, long lo, long hi, long& out) {
    std::size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        neg = t[i] == '-';
        ++i;
    }
    if (i == t.size()) {
        return false;
    }
    long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') {
            return false;
        }
        v = v * 10 + (t[i] - '0');
        // The limit is tested after each digit, so a long digit string cannot overflow v. It is
        // one above the largest positive value so that -2147483648 can be read.
        if (v > 2147483648L) {
            return false;
        }
    }
    v = neg ? -v : v;
    if (v < lo || v > hi) {
        return false;
    }
    out = v;
    return true;
}

void computeApertureSizes(ApertureTable& table) {
    for (int d = kFirstDcode; d <= table.highestDcode && d <= kLastDcode; ++d) {
        ApertureEntry& e = table[d];
        if (e.type != 0) {
            e.size = e.type == 3 ? e.size2 : e.size1;
        }
    }
}

namespace {

// The size of a shape drawn around the origin: twice the smaller magnitude
// of its negative minimum X and Y, else 0.
std::int16_t measureShape(const std::string& name, ApertureTable& table, const OptionSet& options) {
    FileStats stats;
    FileStats unused;
    TimeEstimate none;
    ReaderJob job;
    job.mode = ModeReport;
    job.inputPath = name + ".CAP";
    job.options = &options;
    job.apertures = &table;
    job.estimate = &none;
    job.source = &stats;
    job.changed = &unused;
    job.inputBufferSize = 4096;
    readGerber(job);
    // A shape reaching down to -50 in X and -30 in Y gives 60. One that does not extend below zero
    // in both directions gives 0.
    if (stats.minXValid && stats.minYValid && stats.minX < 0 && stats.minY < 0) {
        const std::int64_t mx = -static_cast<std::int64_t>(stats.minX);
        const std::int64_t my = -static_cast<std::int64_t>(stats.minY);
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(2 * (mx < my ? mx : my)));
    }
    return 0;
}

}  // namespace

std::string readApertureFile(const std::string& path, ApertureTable& table,
                             const OptionSet& options, std::uint8_t* textBuffer,
                             std::size_t textBufferSize) {
    TextReader in(textBuffer, textBufferSize);
    in.open(path);
    table.fileRead = true;
    // 9 lies below the first D-code, so loops up to highestDcode do nothing until a line is
    // stored.
    table.highestDcode = 9;
    auto bad = [&](const std::string& line) { return path + " (" + line + ")!"; };
    std::string line;
    if (!in.nextLine(line)) {
        return bad("");
    }
    {
        const auto words = splitWords(line);
        long n = 0;
        if (words.size() != 1 || !readApertureInteger(words[0], -2147483648L, 2147483647L, n)) {
            return bad(line);
        }
        // Only the low byte counts: 261 reads 5 lines. A low byte above 246 reads none and still
        // returns the empty text for good.
        const int count = static_cast<int>(static_cast<std::uint32_t>(n) & 0xFF);
        if (count > 246) {
            return {};
        }
        // A file with fewer lines than announced is accepted and ends the loop early.
        for (int k = 1; k <= count && in.nextLine(line); ++k) {
            const auto w = splitWords(line);
            long type = 0;
            if (w.empty() || !readApertureInteger(w[0], 0, 8, type)) {
                return bad(line);
            }
            ApertureEntry entry;
            entry.type = static_cast<std::uint8_t>(type);
            if (type == 6) {
                if (w.size() != 2 || w[1].size() > 8) {
                    return bad(line);
                }
                entry.name = upperLatin(w[1]);
                entry.size1 = measureShape(entry.name, table, options);
                entry.size2 = entry.size1;
            } else {
                long s1 = 0, s2 = 0;
                if (w.size() != 3 || !readApertureInteger(w[1], -32768, 32767, s1) ||
                    !readApertureInteger(w[2], -32768, 32767, s2)) {
                    return bad(line);
                }
                entry.size1 = static_cast<std::int16_t>(s1);
                entry.size2 = static_cast<std::int16_t>(s2);
            }
            const int d = dcodeOfApertureLine(k);
            // Fields are copied one by one so that the others, such as liveCount, keep their
            // values. A bad line returns before this point, leaving earlier entries in place.
            ApertureEntry& target = table[d];
            target.type = entry.type;
            target.size1 = entry.size1;
            target.size2 = entry.size2;
            target.name = entry.name;
            if (d > table.highestDcode) {
                table.highestDcode = d;
            }
        }
    }
    return {};
}

}  // namespace pcad::slimpath
