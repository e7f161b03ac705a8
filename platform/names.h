// File names as the programs see them. The file system is case-sensitive;
// the programs' names are not. A name keeps the spelling the user typed for
// the file system, while what is shown and compared is upper-cased.
//
// "\" and "/" both separate directories. A name's extension is the part of
// its last component after the last "."; a component is the text after the
// last separator.
#pragma once

#include <string>
#include <string_view>

namespace pcad::platform {

bool isSeparator(char c);
// The separator that a name already uses ('/' when it has none, or the first
// one found).
char separatorOf(std::string_view path);

// The last component ("name and extension without directory"), as spelled.
std::string_view lastComponent(std::string_view path);
// Everything before the last component, separator included ("" for none).
std::string_view directoryPart(std::string_view path);
// True when the last component holds a ".".
bool hasExtension(std::string_view path);
// The extension of the last component with its ".", or "".
std::string_view extensionOf(std::string_view path);
// The name without the extension of its last component.
std::string_view withoutExtension(std::string_view path);
// Replaces (or adds) the extension of the last component; ext includes ".".
std::string replaceExtension(std::string_view path, std::string_view ext);
// Joins a directory and a name with the directory's own separator.
std::string joinPath(std::string_view dir, std::string_view name);
// The last component upper-cased (Latin letters), as every name is shown.
std::string shownName(std::string_view path);

}  // namespace pcad::platform
