/*
 * Hands out a file's bytes from a block buffer, refilled when used up, and builds lines from them
 * with one byte of lookahead.
 */
#include "slimpath/textin.h"

#include "slimpath/failure.h"

namespace pcad::slimpath {

void TextReader::open(std::string_view path) {
    path_ = std::string(path);
    fill_ = pos_ = 0;
    ended_ = false;
    pushedBack_ = -1;
    if (!file_.openRead(path)) {
        failRead(path);
    }
}

int TextReader::nextByte() {
    if (pushedBack_ >= 0) {
        int c = pushedBack_;
        pushedBack_ = -1;
        return c;
    }
    if (pos_ >= fill_) {
        if (ended_) {
            return -1;
        }
        const long n = file_.read(buf_, size_);
        if (n < 0) {
            failRead(path_);
        }
        if (n == 0) {
            ended_ = true;
            return -1;
        }
        fill_ = static_cast<std::size_t>(n);
        pos_ = 0;
    }
    return buf_[pos_++];
}

bool TextReader::nextLine(std::string& line) {
    line.clear();
    int c = nextByte();
    // Only an end before the first byte means no line: "a\n" gives one line, and a last line
    // without LF still counts.
    if (c < 0) {
        return false;
    }
    while (c >= 0 && c != '\n' && c != '\r') {
        if (line.size() < 255) {
            line.push_back(static_cast<char>(c));
        }
        c = nextByte();
    }
    if (c == '\r') {
        const int d = nextByte();
        // The byte after a lone CR starts the next line, so "a\rb" gives "a", then "b".
        if (d != '\n' && d >= 0) {
            pushedBack_ = d;
        }
    }
    return true;
}

}  // namespace pcad::slimpath
