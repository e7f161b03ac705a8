/*
 * Splits and joins file names purely as text, without touching the file system. lastComponent is
 * the base of the others: directoryPart and the extension functions work from its result, so a dot
 * in a directory name is not taken for an extension. Returned views point into the caller's text
 * and are valid only as long as it is.
 */
#include "platform/names.h"

#include "common/cp866.h"

namespace pcad::platform {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

char separatorOf(std::string_view path) {
    for (char c : path) {
        if (isSeparator(c)) {
            return c;
        }
    }
    return '/';
}

std::string_view lastComponent(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (isSeparator(path[i - 1])) {
            return path.substr(i);
        }
    }
    return path;
}

std::string_view directoryPart(std::string_view path) {
    return path.substr(0, path.size() - lastComponent(path).size());
}

bool hasExtension(std::string_view path) {
    return lastComponent(path).find('.') != std::string_view::npos;
}

std::string_view extensionOf(std::string_view path) {
    std::string_view last = lastComponent(path);
    // The last dot decides: "a.b.c" gives ".c", and a name ending in a dot gives ".".
    std::size_t dot = last.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : last.substr(dot);
}

std::string_view withoutExtension(std::string_view path) {
    return path.substr(0, path.size() - extensionOf(path).size());
}

std::string replaceExtension(std::string_view path, std::string_view ext) {
    std::string out(withoutExtension(path));
    out += ext;
    return out;
}

std::string joinPath(std::string_view dir, std::string_view name) {
    std::string out(dir);
    // An empty directory gets no separator, which would turn "A" into "/A".
    if (!out.empty() && !isSeparator(out.back())) {
        out.push_back(separatorOf(dir));
    }
    out += name;
    return out;
}

std::string shownName(std::string_view path) { return upperLatin(lastComponent(path)); }

}  // namespace pcad::platform
