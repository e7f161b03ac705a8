#include "slimpath/textout.h"

#include "slimpath/failure.h"

namespace pcad::slimpath {

namespace {
// How much of the text is handed to the disk at a time while it is written.
constexpr std::uint64_t kWritebackStep = 8u << 20;
}  // namespace

void TextWriter::create(std::string_view path) {
    path_ = std::string(path);
    fill_ = 0;
    if (!file_.create(path)) {
        failWrite(path);
    }
    behind_.emplace(file_, kBufferSize, 4, kWritebackStep);
    buf_ = behind_->block();
}

void TextWriter::writeBlock() {
    if (!behind_) {
        fill_ = 0;
        return;
    }
    if (!behind_->publish(fill_)) {
        failWrite(path_);
    }
    fill_ = 0;
    buf_ = behind_->block();
    if (buf_ == nullptr) {
        failWrite(path_);
    }
}

// Only right after writeBlock(): the block being filled is empty, and the
// write-behind queues the text through it.
void TextWriter::writeDirect(std::string_view s) {
    if (!behind_ || !behind_->write(s.data(), s.size())) {
        failWrite(path_);
    }
    buf_ = behind_->block();
    if (buf_ == nullptr) {
        failWrite(path_);
    }
}

void TextWriter::stop() {
    behind_.reset();
    buf_ = own_;
    fill_ = 0;
}

void TextWriter::close() {
    if (!file_.isOpen()) {
        return;
    }
    writeBlock();
    const bool written = behind_->finish();
    stop();
    if (!written) {
        file_.close(false);
        failWrite(path_);
    }
    if (!file_.close(true)) {
        failWrite(path_);
    }
}

void TextWriter::abandon() {
    if (behind_) {
        behind_->abandon();
    }
    stop();
    if (file_.isOpen()) {
        file_.close(false);
    }
}

std::string formatCoordinate(std::int32_t v, unsigned digits) {
    std::string s(12 + digits, '\0');
    s.resize(formatCoordinate(v, digits, s.data()));
    return s;
}

}  // namespace pcad::slimpath
