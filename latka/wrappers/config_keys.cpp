/*
 * Goes through a configuration text line by line and keeps the last value that a key gives.
 */
#include "latka/wrappers/config_keys.h"

namespace pcad::wrappers {

std::optional<std::string> findConfigValue(std::string_view text, std::string_view key) {
    std::optional<std::string> found;
    // An empty key would match at the start of any line.
    if (key.empty()) {
        return found;
    }
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t lf = text.find('\n', from);
        std::string_view line =
            text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from);
        from = lf == std::string_view::npos ? text.size() : lf + 1;
        // Trimming comes before the search, so a key with only blanks after it ends the line and
        // gives no value.
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        std::size_t at = line.find(key);
        while (at != std::string_view::npos) {
            std::size_t after = at + key.size();
            // Without a space after it the match may be part of a longer word, so the search goes
            // on one byte further.
            if (after < line.size() && line[after] == ' ') {
                while (after < line.size() && line[after] == ' ') {
                    ++after;
                }
                if (after < line.size()) {
                    found = std::string(line.substr(after));
                }
                break;
            }
            at = line.find(key, at + 1);
        }
    }
    return found;
}

}  // namespace pcad::wrappers
