// The words of a line of text: the runs of characters between blanks.
#pragma once

#include <string_view>
#include <vector>

namespace pcad {

// The words of `text`, in order, split at any of the characters of
// `blanks` (a tab counts as a blank unless the caller says otherwise). The
// words point into `text`.
inline std::vector<std::string_view> wordsOf(std::string_view text,
                                             std::string_view blanks = " \t") {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && blanks.find(text[i]) != std::string_view::npos) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && blanks.find(text[i]) == std::string_view::npos) {
            ++i;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

}  // namespace pcad
