#include "slimpath/textout.h"

#include "slimpath/failure.h"

namespace pcad::slimpath {

void TextWriter::create(std::string_view path) {
    path_ = std::string(path);
    fill_ = 0;
    if (!file_.create(path)) {
        failWrite(path);
    }
}

void TextWriter::writeBlock() {
    if (fill_ > 0 && !file_.write(buf_, fill_)) {
        failWrite(path_);
    }
    fill_ = 0;
}

void TextWriter::writeDirect(std::string_view s) {
    if (!file_.write(s)) {
        failWrite(path_);
    }
}

void TextWriter::close() {
    if (!file_.isOpen()) {
        return;
    }
    writeBlock();
    if (!file_.close(true)) {
        failWrite(path_);
    }
}

void TextWriter::abandon() {
    if (file_.isOpen()) {
        file_.close(false);
    }
    fill_ = 0;
}

std::string formatCoordinate(std::int32_t v, unsigned digits) {
    std::string s(12 + digits, '\0');
    s.resize(formatCoordinate(v, digits, s.data()));
    return s;
}

}  // namespace pcad::slimpath
