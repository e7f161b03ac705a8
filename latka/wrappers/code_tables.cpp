/*
 * Recodes a text byte for byte through a table, so its length never changes.
 */
#include "latka/wrappers/code_tables.h"

namespace pcad::wrappers {

std::string recodeBytes(const CodeTable& t, std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(recodeByte(t, c));
    }
    return out;
}

}  // namespace pcad::wrappers
