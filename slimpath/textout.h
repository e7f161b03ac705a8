// The output text (SLIMPATH.TM2) in blocks of the buffer size. The blocks
// are written behind the caller on a thread of their own, and handed to the
// disk as they go, since the text is flushed to disk before it replaces the
// board. Every block write is checked: a failed or short write is
// "Не могу записать" with the file's name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "slimpath/element_store.h"

namespace pcad::slimpath {

class TextWriter {
  public:
    // buffer: the block to fill while no file is open.
    explicit TextWriter(std::uint8_t* buffer) : file_(buffer), buf_(buffer) {}

    void create(std::string_view path);
    void put(char c) {
        if (fill_ == kBufferSize) {
            writeBlock();
        }
        buf_[fill_++] = static_cast<std::uint8_t>(c);
    }
    void write(std::string_view s) {
        if (s.empty()) {
            return;  // an empty text may have no bytes to point at
        }
        if (fill_ + s.size() > kBufferSize) {
            file_.append(s.data(), s.size(), fill_);
            buf_ = file_.block();
            return;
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
    BlockFile file_;
    std::uint8_t* buf_;  // file_.block(), kept at hand
    std::size_t fill_ = 0;
};

// A text built in memory with the writer's interface: a piece of the new
// text made apart from the rest.
class TextBuffer {
  public:
    void put(char c) {
        if (fill_ == size_) {
            grow(1);
        }
        data_[fill_++] = c;
    }
    void write(std::string_view s) {
        if (s.empty()) {
            return;
        }
        std::memcpy(reserve(s.size()), s.data(), s.size());
        fill_ += s.size();
    }
    char* reserve(std::size_t n) {
        if (fill_ + n > size_) {
            grow(n);
        }
        return data_.get() + fill_;
    }
    void commit(std::size_t n) { fill_ += n; }
    void clear() { fill_ = 0; }
    std::string_view text() const { return {data_.get(), fill_}; }
    char* data() { return data_.get(); }

  private:
    // The room is not cleared, so that its pages past the text are not
    // touched: a buffer grown to twice its text does not hold twice the
    // memory.
    void grow(std::size_t n) {
        const std::size_t size = std::max(2 * size_, fill_ + n + 4096);
        auto bigger = std::make_unique_for_overwrite<char[]>(size);
        if (fill_ > 0) {
            std::memcpy(bigger.get(), data_.get(), fill_);
        }
        data_ = std::move(bigger);
        size_ = size;
    }
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t fill_ = 0;
};

// The decimal text of v padded after its sign with "0" until the whole
// text, sign included, has `digits` characters. Writes into out (at least
// 12 + digits bytes) and returns the length.
inline std::size_t formatCoordinate(std::int32_t v, unsigned digits, char* out) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    std::uint32_t mag = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    const std::size_t count = mag < 10           ? 1
                              : mag < 100        ? 2
                              : mag < 1000       ? 3
                              : mag < 10000      ? 4
                              : mag < 100000     ? 5
                              : mag < 1000000    ? 6
                              : mag < 10000000   ? 7
                              : mag < 100000000  ? 8
                              : mag < 1000000000 ? 9
                                                 : 10;
    std::size_t len = 0;
    if (v < 0) {
        out[len++] = '-';
    }
    if (len + count < digits) {
        std::memset(out + len, '0', digits - len - count);
        len = digits - count;
    }
    // The digits from the last one back, two at a time.
    char* at = out + len + count;
    while (mag >= 100) {
        const std::uint32_t r = mag % 100;
        mag /= 100;
        at -= 2;
        std::memcpy(at, kPairs + 2 * r, 2);
    }
    if (mag >= 10) {
        std::memcpy(at - 2, kPairs + 2 * mag, 2);
    } else {
        at[-1] = static_cast<char>('0' + mag);
    }
    return len + count;
}

std::string formatCoordinate(std::int32_t v, unsigned digits);

}  // namespace pcad::slimpath
