// Keys of P-CAD's own configuration files: a line that holds the key followed
// by a blank names a file, the rest of the line after the key and its blanks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pcad::wrappers {

// The file name that `key` gives in a configuration text; when several lines
// hold the key, the last one counts. Line ends (LF or CR LF) and blanks at
// the end of a line are not part of the name. nullopt when no line gives one.
std::optional<std::string> findConfigValue(std::string_view text, std::string_view key);

}  // namespace pcad::wrappers
