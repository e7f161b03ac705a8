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
std::size_t formatCoordinate(std::int32_t v, unsigned digits, char* out);
std::string formatCoordinate(std::int32_t v, unsigned digits);

}  // namespace pcad::slimpath
