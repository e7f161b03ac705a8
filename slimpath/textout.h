// The output text (SLIMPATH.TM2, a new configuration file) through the
// second buffer. Every block write is checked: a failed or short write is
// "Не могу записать" with the file's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "slimpath/element_store.h"

namespace pcad::slimpath {

class TextWriter {
  public:
    explicit TextWriter(std::uint8_t* buffer) : buf_(buffer) {}

    void create(std::string_view path);
    void put(char c) {
        if (fill_ == kBufferSize) {
            writeBlock();
        }
        buf_[fill_++] = static_cast<std::uint8_t>(c);
    }
    void write(std::string_view s) {
        if (fill_ + s.size() > kBufferSize) {
            writeBlock();
            if (s.size() > kBufferSize) {
                writeDirect(s);
                return;
            }
        }
        std::memcpy(buf_ + fill_, s.data(), s.size());
        fill_ += s.size();
    }
    // Room for n bytes (n at most the buffer size) at the end of the
    // buffered text; commit() then says how many were used.
    char* reserve(std::size_t n) {
        if (fill_ + n > kBufferSize) {
            writeBlock();
        }
        return reinterpret_cast<char*>(buf_ + fill_);
    }
    void commit(std::size_t n) { fill_ += n; }
    // Writes what is buffered, flushes to disk and closes.
    void close();
    // Closes without caring for the data (clean-up).
    void abandon();
    bool isOpen() const { return file_.isOpen(); }

  private:
    void writeBlock();
    void writeDirect(std::string_view s);
    std::uint8_t* buf_;
    platform::File file_;
    std::string path_;
    std::size_t fill_ = 0;
};

// The decimal text of v padded after its sign with "0" until the whole
// text, sign included, has `digits` characters. Writes into out (at least
// 12 + digits bytes) and returns the length.
inline std::size_t formatCoordinate(std::int32_t v, unsigned digits, char* out) {
    char tmp[12];
    std::size_t n = 0;
    std::uint32_t mag = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    do {
        tmp[n++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag != 0);
    std::size_t len = 0;
    if (v < 0) {
        out[len++] = '-';
    }
    while (len + n < digits) {
        out[len++] = '0';
    }
    while (n > 0) {
        out[len++] = tmp[--n];
    }
    return len;
}
std::string formatCoordinate(std::int32_t v, unsigned digits);

}  // namespace pcad::slimpath
