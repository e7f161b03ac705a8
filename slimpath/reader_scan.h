// The first step of the Gerber reader, and the one place that knows
// characters: the scanner turns bytes into words (a letter and its number
// text, block ends, line ends), counts lines and blocks, copies the
// characters that are not words to the streaming text, and hands every
// word to the rules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The reader's steps are small functions folded into one loop, so that the
// state it keeps stays in registers.
#define SLIMPATH_HOT __attribute__((always_inline)) inline

namespace pcad::slimpath::reader {

// CR, LF, blank and ^Z: the characters that never reach a word.
inline constexpr auto kSpecial = [] {
    std::array<std::uint8_t, 256> t{};
    t['\r'] = t['\n'] = t[' '] = t[26] = 1;
    return t;
}();

SLIMPATH_HOT bool isNumberChar(std::uint8_t c) {
    return (c >= '0' && c <= '9') || c == '-';
}

// The number text of a word, kept as what it tells: length, sign, value,
// its first two characters, and whether it can still read as a 32-bit
// integer (the rules decide whether it does).
struct NumberText {
    std::size_t len = 0;
    bool neg = false, bad = false;
    std::uint64_t mag = 0;
    std::uint8_t c0 = 0, c1 = 0;

    SLIMPATH_HOT void reset() {
        len = 0;
        neg = bad = false;
        mag = 0;
    }
    SLIMPATH_HOT void feed(std::uint8_t ch) {
        if (len == 0) {
            c0 = ch;
        } else if (len == 1) {
            c1 = ch;
        }
        if (ch == '-') {
            if (len != 0) {
                bad = true;
            } else {
                neg = true;
            }
        } else {
            mag = mag * 10 + static_cast<unsigned>(ch - '0');
            if (mag > 2147483648ULL) {
                bad = true;
                mag = 4294967296ULL;
            }
        }
        ++len;
    }
    // Takes c and the number characters that follow it in the buffer; false
    // when the text would pass 255 characters.
    SLIMPATH_HOT bool take(std::uint8_t c, const std::uint8_t*& p, const std::uint8_t* end) {
        feed(c);
        const std::uint8_t* q = p;
        std::uint64_t m = mag;
        bool b = bad;
        while (q < end) {
            const unsigned d = static_cast<unsigned>(*q) - '0';
            if (d < 10) {
                m = m * 10 + d;
                m = m > 2147483648ULL ? 4294967296ULL : m;
            } else if (*q == '-') {
                b = true;  // a "-" only leads a number
            } else {
                break;
            }
            ++q;
        }
        const auto taken = static_cast<std::size_t>(q - p);
        if (taken > 0) {
            if (len + taken > 255) {
                return false;
            }
            if (len == 1) {
                c1 = *p;
            }
            len += taken;
            mag = m;
            bad = b || m > 2147483648ULL;
            p = q;
        }
        return true;
    }
    SLIMPATH_HOT bool is(char a, char b) const { return len == 2 && c0 == a && c1 == b; }
};

// A whole coordinate word in the buffer: the number after its letter (p is
// just past the letter) and the character that ends it, which must be
// neither a number character nor one that never reaches a word. True with
// the value, the length of the number text and the place of that character.
SLIMPATH_HOT bool wholeNumber(const std::uint8_t* p, const std::uint8_t* end, std::int32_t& v,
                              std::size_t& len, const std::uint8_t*& stop) {
    const std::uint8_t* q = p;
    const bool neg = q < end && *q == '-';
    q += neg ? 1 : 0;
    const std::uint8_t* const digits = q;
    std::uint64_t mag = 0;
    bool digitsEnded = false;  // *q is known not to be a digit
    if (end - q >= 9) {
        // Eight bytes at once: how many digits lead, and their value.
        std::uint64_t w;
        std::memcpy(&w, q, 8);
        const std::uint64_t x = w ^ 0x3030303030303030ULL;
        const std::uint64_t nonDigit = ((x + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL;
        const int n = nonDigit == 0 ? 8 : __builtin_ctzll(nonDigit) / 8;
        if (n > 0) {
            std::uint64_t u = x << (64 - 8 * n);
            u = (u * 10 + (u >> 8)) & 0x00FF00FF00FF00FFULL;
            u = ((u * (1 + (100ULL << 16))) >> 16) & 0x0000FFFF0000FFFFULL;
            u = (u * (1 + (10000ULL << 32))) >> 32;
            mag = u;
            q += n;
        }
        digitsEnded = n < 8;
    }
    if (!digitsEnded) {
        const std::uint8_t* const last = end - digits > 10 ? digits + 10 : end;
        for (unsigned d; q < last && (d = static_cast<unsigned>(*q) - '0') < 10u; ++q) {
            mag = mag * 10 + d;
        }
    }
    if (q > digits && q < end && *q != '-' &&
        (digitsEnded || static_cast<unsigned>(*q) - '0' >= 10u) && kSpecial[*q] == 0 &&
        mag <= (neg ? 2147483648ULL : 2147483647ULL)) {
        len = static_cast<std::size_t>(q - p);
        v = neg ? static_cast<std::int32_t>(-static_cast<std::int64_t>(mag))
                : static_cast<std::int32_t>(mag);
        stop = q;
        return true;
    }
    return false;
}

// The scanner over the rules R (which hold the position, the sink and the
// state of the file). scan() takes one buffer of the text; a word may go
// on in the next one.
template <class R>
struct Scanner : R {
    using R::R;

    // Whole words found in the buffer are taken at once (the same result as
    // character by character).
    bool atOnce = true;

    // Text that starts right after a line end: its first word begins a line.
    void startAfterLineEnd() { lineEnd_ = true; }

    // The bytes [buf, end), which start at offset `base` of the text.
    SLIMPATH_HOT void scan(const std::uint8_t* buf, const std::uint8_t* end, std::uint64_t base) {
        buf_ = buf;
        base_ = base;
        const std::uint8_t* p = buf;
        while (p < end) {
            std::uint8_t c = *p++;
            if (kSpecial[c] != 0) {
                if (c == '\r' || c == '\n') {
                    lineEnd_ = true;
                    if (c == '\r') {
                        this->src.format.cr = true;
                    } else {
                        this->src.format.lf = true;
                    }
                    this->sink.lineEndChar(static_cast<char>(c));
                    continue;
                }
                // a blank or ^Z
                if (lineEnd_) {
                    nextLine();
                }
                this->sink.copy(static_cast<char>(c));
                continue;
            }
            if (lineEnd_) {
                nextLine();
            }
            word(c, p, end);
            this->sink.copy(static_cast<char>(c));
        }
    }

  private:
    // The word being read: 'U' none, 'X', 'Y', 'D', 'G', 'M', '-' the
    // aperture number after G54D or of a D word.
    char ws_ = 'U';
    bool lineEnd_ = false;  // a line end came; the next word begins a line
    NumberText num_;
    const std::uint8_t* buf_ = nullptr;
    std::uint64_t base_ = 0;

    SLIMPATH_HOT void nextLine() {
        ++this->line;
        this->block = 1;
        this->sink.newLine();
        lineEnd_ = false;
    }
    SLIMPATH_HOT void takeNumber(std::uint8_t c, const std::uint8_t*& p, const std::uint8_t* end) {
        if (!num_.take(c, p, end)) {
            this->numberTooLong();
        }
    }
    // The number of the word ends; the word state is reset.
    SLIMPATH_HOT std::int32_t endNumber() {
        const std::int32_t v = this->numberValue(num_);
        num_.reset();
        ws_ = 'U';
        return v;
    }

    // The character c of a word, or the first character after it (which the
    // caller copies to the streaming text). c changes when words after it
    // in the buffer are taken at once.
    SLIMPATH_HOT void word(std::uint8_t& c, const std::uint8_t*& p, const std::uint8_t* end) {
        switch (ws_) {
            case 'U':
                break;
            case 'G':
                if (isNumberChar(c)) {
                    if constexpr (R::kStream) {
                        // copied as it stands: one character at a time
                        if (num_.len >= 255) {
                            this->numberTooLong();
                        }
                        num_.feed(c);
                    } else {
                        takeNumber(c, p, end);
                    }
                    return;
                }
                this->gWord(this->numberValue(num_), c == 'D');
                num_.reset();
                ws_ = '-';  // the D is taken; the aperture number follows
                return;
            case '-':
                if (isNumberChar(c)) {
                    this->sink.hold();
                    takeNumber(c, p, end);
                    return;
                }
                this->apertureWord(endNumber());
                break;
            case 'D':
                if (isNumberChar(c)) {
                    takeNumber(c, p, end);
                    if (num_.c0 != '0') {
                        ws_ = '-';  // an aperture number
                    }
                    this->sink.hold();  // written once the word is known
                    return;
                }
                if (num_.is('0', '1') || num_.is('0', '2') || num_.is('0', '3')) {
                    const int n = num_.c1 - '0';
                    num_.reset();
                    ws_ = 'U';
                    this->drawWord(n, false);
                } else {
                    this->apertureWord(endNumber());
                }
                break;
            case 'X':
            case 'Y':
                if (isNumberChar(c)) {
                    this->sink.hold();
                    takeNumber(c, p, end);
                    return;
                }
                endCoordinate(c);
                break;
            case 'M':
                if (isNumberChar(c)) {
                    takeNumber(c, p, end);
                    return;
                }
                {
                    const bool m02 = num_.is('0', '2');
                    (void)endNumber();
                    this->mWord(m02);
                }
                break;
            default:
                return;
        }
        startWord(c, p, end);
    }
    SLIMPATH_HOT void endCoordinate(std::uint8_t c) {
        const std::size_t len = num_.len;
        const bool x = ws_ == 'X';
        const std::int32_t v = endNumber();
        if (x) {
            this->xWord(v, len, c == 'Y', 0);
        } else {
            this->yWord(v, len, 0);
        }
    }

    // c begins a word or ends a block. The usual words that follow in the
    // buffer are taken here too, without going round the loop.
    SLIMPATH_HOT void startWord(std::uint8_t& c, const std::uint8_t*& p, const std::uint8_t* end) {
        for (;;) {
            if (c == 'X' || c == 'Y') {
                if (!(atOnce && wholeCoordinate(c, p, end))) {
                    ws_ = static_cast<char>(c);
                    return;
                }
            } else if (c == 'D') {
                if (!(atOnce && wholeDrawWord(c, p, end))) {
                    ws_ = 'D';
                    return;
                }
            } else if (c == '*') {
                if (!blockEnd(c, p, end)) {
                    return;
                }
            } else if (c == 'G') {
                ws_ = 'G';
                return;
            } else if (c == 'M') {
                ws_ = 'M';
                this->sink.muteLine();
                return;
            } else {
                this->unknownChar();
            }
        }
    }
    // A whole X or Y word with the character after it: c becomes that one.
    SLIMPATH_HOT bool wholeCoordinate(std::uint8_t& c, const std::uint8_t*& p,
                                      const std::uint8_t* end) {
        std::int32_t v;
        std::size_t len;
        const std::uint8_t* q;
        if (!wholeNumber(p, end, v, len, q)) {
            return false;
        }
        const std::uint8_t letter = c;
        c = *q;
        p = q + 1;
        if (letter == 'X') {
            this->xWord(v, len, c == 'Y', 'X');
        } else {
            this->yWord(v, len, 'Y');
        }
        return true;
    }
    // A whole D01, D02 or D03 with the character after it.
    SLIMPATH_HOT bool wholeDrawWord(std::uint8_t& c, const std::uint8_t*& p,
                                    const std::uint8_t* end) {
        if (end - p > 2 && p[0] == '0' && static_cast<unsigned>(p[1]) - '1' < 3u &&
            !isNumberChar(p[2]) && kSpecial[p[2]] == 0) {
            this->drawWord(p[1] - '0', true);
            c = p[2];
            p += 3;
            return true;
        }
        return false;
    }
    // A block ends; true when the line end after it and the first character
    // of the next line are taken too (c becomes that one).
    SLIMPATH_HOT bool blockEnd(std::uint8_t& c, const std::uint8_t*& p, const std::uint8_t* end) {
        this->endBlock();
        num_.reset();
        ++this->block;
        this->sink.blockEnded(base_ + static_cast<std::uint64_t>(p - buf_));
        if (atOnce && end - p > 2 && p[0] == '\r' && p[1] == '\n' && kSpecial[p[2]] == 0) {
            this->sink.blockLineEnd();
            this->src.format.cr = true;
            this->src.format.lf = true;
            nextLine();
            c = p[2];
            p += 3;
            return true;
        }
        return false;
    }
};

}  // namespace pcad::slimpath::reader
