/*
 * Fills the aperture size table from a text file, where the place of a size is the running number
 * of its line among the lines of type 1, 2 or 8. Lines of fewer than two words or of another type
 * are skipped and take no number. The first malformed line ends the reading with a message.
 */
#include <charconv>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "common/words.h"
#include "platform/files.h"
#include "platform/names.h"
#include "retrace/textdraw.h"

namespace pcad::retrace {

namespace {

// A decimal integer with an optional sign.
template <typename T>
bool readInteger(std::string_view w, T& out) {
    // from_chars takes a minus but no plus, so the plus is removed here; "+-5" would otherwise
    // pass as -5.
    if (!w.empty() && w[0] == '+') {
        w.remove_prefix(1);
        if (!w.empty() && w[0] == '-') {
            return false;
        }
    }
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    // The whole word must be used up: "12x" fails, and so does a number outside the range of T.
    return ec == std::errc() && end == w.data() + w.size();
}

}  // namespace

bool readApertureFile(const RetraceRun& run, const MessageSink& sink, ApertureSizes& out) {
    // Cleared first, so sizes from an earlier file do not survive on any return.
    out = ApertureSizes{};
    std::string name = run.settings.apertureFileName();
    if (name.empty()) {
        return true;  // no aperture file: every size stays 0
    }
    if (!platform::hasExtension(name)) {
        name += ".GAP";
    }
    const std::string shown = platform::shownName(name);
    std::string text;
    if (!platform::readWholeFile(name, text)) {
        sink(MessageKind::Error, std::string("Не могу прочитать "_cp866) + shown + "!");
        return false;
    }
    int n = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        std::vector<std::string_view> words = wordsOf(line);
        if (words.size() < 2) {
            continue;
        }
        std::int32_t type = 0;
        bool good = readInteger(words[0], type);
        if (good && (type == 1 || type == 2 || type == 8)) {
            // Counted before the size is read, so entry 0 stays unused and the last usable number
            // is kApertureEntries - 1.
            ++n;
            std::uint16_t size = 0;
            good = readInteger(words[1], size) && n < kApertureEntries;
            if (good) {
                out.size[static_cast<std::size_t>(n)] = size;
            }
        }
        if (!good) {
            sink(MessageKind::Error, std::string("Плохой файл апертур "_cp866) + shown + "!");
            // Outside batch mode the call still succeeds, and the sizes read before the bad line
            // stay in out.
            return !run.batch;
        }
    }
    return true;
}

}  // namespace pcad::retrace
