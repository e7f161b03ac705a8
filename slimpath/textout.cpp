#include "slimpath/textout.h"

#include "slimpath/failure.h"

namespace pcad::slimpath {

namespace {
// How much of the text is handed to the disk at a time while it is written.
constexpr std::uint64_t kWritebackStep = 8u << 20;
}  // namespace

void TextWriter::create(std::string_view path) {
    file_.create(path, kWritebackStep);
    buf_ = file_.block();
    fill_ = 0;
}

void TextWriter::writeBlock() {
    file_.handOn(fill_);
    buf_ = file_.block();
    fill_ = 0;
}

void TextWriter::close() {
    if (!file_.isOpen()) {
        return;
    }
    writeBlock();
    file_.close(true);
    buf_ = file_.block();
}

void TextWriter::abandon() {
    file_.abandon();
    buf_ = file_.block();
    fill_ = 0;
}

std::string formatCoordinate(std::int32_t v, unsigned digits) {
    std::string s(12 + digits, '\0');
    s.resize(formatCoordinate(v, digits, s.data()));
    return s;
}

}  // namespace pcad::slimpath
