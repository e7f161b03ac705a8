/*
 * Edits and reads back the cell buffer that the derived screens show. Text, fills and clears all
 * end in put(), which drops positions outside the screen. Nothing here draws: a change reaches a
 * terminal with the next present().
 */
#include "platform/textscreen/textscreen.h"

#include "common/cp866.h"

namespace pcad::platform {

void TextScreen::put(int column, int line, std::uint8_t ch, std::uint8_t attr) {
    if (inside(column, line)) {
        cells_[index(column, line)] = ScreenCell{ch, attr};
    }
}

void TextScreen::write(int column, int line, std::string_view cp866, std::uint8_t attr) {
    for (char c : cp866) {
        // Only the right edge ends the loop. A start left of the screen loses characters instead:
        // "abc" from column 0 leaves "bc" in columns 1 and 2.
        if (column > kColumns) {
            break;
        }
        put(column++, line, static_cast<std::uint8_t>(c), attr);
    }
}

void TextScreen::fill(int column, int line, int count, std::uint8_t ch, std::uint8_t attr) {
    for (int i = 0; i < count && column + i <= kColumns; ++i) {
        put(column + i, line, ch, attr);
    }
}

void TextScreen::clearLines(int first, int last) {
    for (int line = first; line <= last; ++line) {
        fill(1, line, kColumns, ' ', textAttr(colour::LightGrey));
    }
}

ScreenCell TextScreen::cell(int column, int line) const {
    return inside(column, line) ? cells_[index(column, line)] : ScreenCell{};
}

std::string TextScreen::text(int line, int first, int last) const {
    std::string s;
    for (int c = first; c <= last; ++c) {
        s.push_back(static_cast<char>(cell(c, line).ch));
    }
    return s;
}

void TextScreen::setCursor(int column, int line) {
    cursorColumn_ = column < 1 ? 1 : column > kColumns ? kColumns : column;
    cursorLine_ = line < 1 ? 1 : line > kLines ? kLines : line;
}

char32_t glyphOf(std::uint8_t ch) {
    return ch == 0 ? U' ' : kCp866ToUnicode[ch];
}

}  // namespace pcad::platform
