// Reading a text file line by line through a block buffer. A line ends at
// LF (a CR before it is dropped, and a lone CR ends a line too); a line
// longer than 255 characters keeps its first 255 and loses the rest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace pcad::slimpath {

class TextReader {
  public:
    TextReader(std::uint8_t* buffer, std::size_t size) : buf_(buffer), size_(size) {}
    // Opens the file ("Не могу прочитать" when that fails).
    void open(std::string_view path);
    // The next line; false at the end of the file.
    bool nextLine(std::string& line);
    void close() { file_.close(false); }

  private:
    int nextByte();
    std::uint8_t* buf_;
    std::size_t size_;
    platform::File file_;
    std::string path_;
    std::size_t fill_ = 0, pos_ = 0;
    bool ended_ = false;
    int pushedBack_ = -1;
};

}  // namespace pcad::slimpath
