// The text screen on a terminal, drawn with ncurses (wide characters).
//
// ncurses only draws here: it never reads standard input (typeahead is off,
// no getch), keys come from StdinKeyboard. The keyboard is set up before
// ncurses, so that the terminal modes come back in the right order: ncurses
// gives back the mode it found (the keyboard's raw mode) and the keyboard
// then the one the shell had.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "common/cp866.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "platform/textscreen/textscreen.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>  // after every use of the names it defines as macros

namespace pcad::platform {

namespace {

// PC colour order (blue before red) to the curses colour numbers.
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

enum class ColourMode { None, Eight, Sixteen };

std::string sizeMessage(int width, int height) {
    return screenTooSmallText(width, height);
}

class TerminalScreen : public TextScreen {
  public:
    TerminalScreen(SCREEN* screen, ColourMode mode, TerminalExit exit)
        : screen_(screen), mode_(mode), exit_(exit) {
        for (int c = 0; c < 256; ++c) {
            glyphs_[static_cast<std::size_t>(c)] = shownGlyph(static_cast<std::uint8_t>(c));
        }
        // One pair per foreground and background, as far as the terminal
        // has pairs (pair 0 is the terminal's own); backgrounds beyond them
        // show as black.
        foregrounds_ = mode_ == ColourMode::Sixteen ? 16 : 8;
        backgrounds_ =
            mode_ == ColourMode::None ? 1 : std::min(8, (COLOR_PAIRS - 1) / foregrounds_);
        if (mode_ != ColourMode::None) {
            for (int bg = 0; bg < backgrounds_; ++bg) {
                for (int fg = 0; fg < foregrounds_; ++fg) {
                    short f = static_cast<short>(kCursesColour[static_cast<std::size_t>(fg & 7)] +
                                                 (fg & 8));
                    init_pair(static_cast<short>(1 + bg * foregrounds_ + fg), f,
                              kCursesColour[static_cast<std::size_t>(bg)]);
                }
            }
        }
    }

    ~TerminalScreen() override {
        set_term(screen_);
        wattrset(stdscr, A_NORMAL);
        werase(stdscr);
        wrefresh(stdscr);
        curs_set(1);
        endwin();
        if (exit_ == TerminalExit::Clear) {
            char* clear = tigetstr(const_cast<char*>("clear"));
            if (clear != nullptr && clear != reinterpret_cast<char*>(-1)) {
                putp(clear);
            }
        }
        delscreen(screen_);
        std::fflush(stdout);
    }

    void present() override {
        set_term(screen_);
        for (int line = 1; line <= kLines; ++line) {
            for (int column = 1; column <= kColumns; ++column) {
                const ScreenCell& c = cells_[index(column, line)];
                ScreenCell& was = shown_[index(column, line)];
                if (!first_ && c == was) {
                    continue;
                }
                was = c;
                wchar_t text[2] = {glyphs_[c.ch], L'\0'};
                cchar_t cc;
                short pair = 0;
                attr_t attrs = attributes(c.attr, pair);
                setcchar(&cc, text, attrs, pair, nullptr);
                mvwadd_wch(stdscr, line - 1, column - 1, &cc);
            }
        }
        first_ = false;
        curs_set(cursorVisible_ ? 1 : 0);
        wmove(stdscr, cursorLine_ - 1, cursorColumn_ - 1);
        wrefresh(stdscr);
    }

    void resized(Keyboard& keyboard) override {
        set_term(screen_);
        for (;;) {
            takeResize();
            winsize ws{};
            if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
                return;  // the size is not known: draw on as before
            }
            resizeterm(ws.ws_row, ws.ws_col);
            werase(stdscr);
            clearok(stdscr, TRUE);
            if (ws.ws_col >= kColumns && ws.ws_row >= kLines) {
                first_ = true;  // every cell again, from the top left
                return;         // the caller presents
            }
            // Too small: the message until a resize, dropping the keys.
            const std::string text = sizeMessage(ws.ws_col, ws.ws_row);
            std::wstring shown;
            for (char c : text) {
                shown.push_back(glyphs_[static_cast<std::uint8_t>(c)]);
            }
            wattrset(stdscr, A_NORMAL);
            mvwaddnwstr(stdscr, 0, 0, shown.c_str(),
                        static_cast<int>(std::min<std::size_t>(
                            shown.size(), static_cast<std::size_t>(ws.ws_col) * ws.ws_row - 1)));
            curs_set(0);
            wrefresh(stdscr);
            for (;;) {
                const KeyWord k = keyboard.readKey();
                if (k == key::Resize) {
                    break;
                }
                if (keyboard.ended() || breakRequested()) {
                    first_ = true;
                    return;
                }
            }
        }
    }

  private:
    // The character a cell shows: the PC glyph when the locale can write it
    // in one column, else "?".
    static wchar_t shownGlyph(std::uint8_t ch) {
        wchar_t w = static_cast<wchar_t>(glyphOf(ch));
        if (w < 0x80) {
            return w < 0x20 ? L'?' : w;
        }
        char buf[MB_LEN_MAX];
        std::mbstate_t st{};
        if (std::wcrtomb(buf, w, &st) == static_cast<std::size_t>(-1) || ::wcwidth(w) != 1) {
            return L'?';
        }
        return w;
    }

    attr_t attributes(std::uint8_t attr, short& pair) const {
        int fg = attrForeground(attr);
        int bg = attrBackground(attr);
        if (bg >= backgrounds_) {
            bg = 0;
        }
        switch (mode_) {
            case ColourMode::Sixteen:
                pair = static_cast<short>(1 + bg * foregrounds_ + fg);
                return A_NORMAL;
            case ColourMode::Eight:
                pair = static_cast<short>(1 + bg * foregrounds_ + (fg & 7));
                return (fg & 8) ? A_BOLD : A_NORMAL;
            case ColourMode::None:
                break;
        }
        pair = 0;
        attr_t a = A_NORMAL;
        if (fg & 8) {
            a |= A_BOLD;
        }
        if (attrBackground(attr) != 0) {
            a |= A_REVERSE;
        }
        return a;
    }

    SCREEN* screen_;
    ColourMode mode_;
    TerminalExit exit_;
    int foregrounds_ = 8;
    int backgrounds_ = 1;
    std::array<wchar_t, 256> glyphs_{};
    std::array<ScreenCell, kColumns * kLines> shown_{};
    bool first_ = true;
};

}  // namespace

std::unique_ptr<TextScreen> openTerminalScreen(std::string& message, TerminalExit exit,
                                               bool followResize) {
    if (!::isatty(STDOUT_FILENO)) {
        message = "Нужен терминал: стандартный вывод не терминал."_cp866;
        return nullptr;
    }
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col != 0 && ws.ws_row != 0 &&
        (ws.ws_col < TextScreen::kColumns || ws.ws_row < TextScreen::kLines)) {
        message = sizeMessage(ws.ws_col, ws.ws_row);
        return nullptr;
    }
    // The keyboard first (see above).
    standardKeyboard();
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        message = "Нужен терминал: не задана переменная TERM."_cp866;
        return nullptr;
    }
    std::fflush(stdout);
    if (followResize) {
        installResizeHandler();  // before ncurses, which then leaves SIGWINCH alone
    }
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) {
        message = std::string("Неизвестный терминал "_cp866) + term + ".";
        return nullptr;
    }
    set_term(screen);
    if (COLS < TextScreen::kColumns || LINES < TextScreen::kLines) {
        message = sizeMessage(COLS, LINES);
        endwin();
        delscreen(screen);
        return nullptr;
    }
    typeahead(-1);
    nonl();
    ColourMode mode = ColourMode::None;
    if (has_colors() && start_color() == OK) {
        if (COLORS >= 16 && COLOR_PAIRS >= 1 + 16) {
            mode = ColourMode::Sixteen;
        } else if (COLORS >= 8 && COLOR_PAIRS >= 1 + 8) {
            mode = ColourMode::Eight;
        }
    }
    return std::make_unique<TerminalScreen>(screen, mode, exit);
}

}  // namespace pcad::platform
