/*
 * Turns bytes from a terminal or a script into 16-bit key words, and key words into typed lines.
 * Bytes come through a ByteSource; decodeKey folds an escape sequence or a UTF-8 character into
 * one word, and keyForChar gives single characters their scan codes. StdinKeyboard decodes as it
 * is read, while ScriptedKeyboard decodes its bytes up front into a queue. The saved terminal
 * settings and the raw-mode flag belong to the whole process, not to one keyboard object.
 */
#include "platform/keys.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "common/cp866.h"
#include "platform/console.h"
#include "platform/signals.h"

namespace pcad::platform {

namespace {

// US-layout scan codes of the printable ASCII characters 20h..7Eh.
constexpr std::uint8_t kAsciiScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

// The Latin key that a Cyrillic letter lies on in the Russian layout,
// indexed by the letter's place in А..Я (Ё separately).
constexpr char kCyrillicKey[32] = {
    'f', ',', 'd', 'u', 'l', 't', ';', 'p', 'b', 'q', 'r', 'k', 'v', 'y', 'j', 'g',  // А..П
    'h', 'c', 'n', 'e', 'a', '[', 'w', 'x', 'i', 'o', ']', 's', 'm', '\'', '.', 'z',  // Р..Я
};

}  // namespace

// The order of the tests matters: the switch comes before the Ctrl range, so 08h, 09h, 0Ah and 0Dh
// become Backspace, Tab and Enter and not Ctrl-letter words. For 'a' (61h) the table index is 41h,
// the scan code 1Eh and the word 1E61h.
KeyWord keyForChar(std::uint8_t c) {
    if (c >= 0x20 && c <= 0x7E) {
        return static_cast<KeyWord>((kAsciiScan[c - 0x20] << 8) | c);
    }
    switch (c) {
        case 0x1B:
            return key::Esc;
        case 0x0D:
        case 0x0A:
            return key::Enter;
        case 0x09:
            return key::Tab;
        case 0x08:
        case 0x7F:
            return key::Backspace;
        default:
            break;
    }
    if (c >= 0x01 && c <= 0x1A) {  // Ctrl-A .. Ctrl-Z
        // Ctrl-C (03h) borrows the scan code of 'c', 2Eh, and gives 2E03h.
        return static_cast<KeyWord>((kAsciiScan['a' + c - 1 - 0x20] << 8) | c);
    }
    // CP866 keeps the capitals in one run but splits the small letters in two, with other
    // characters between. The second run therefore starts at place 16: E0h finds 'h', scan code
    // 23h, and becomes 23E0h.
    int index = -1;
    if (c >= 0x80 && c <= 0x9F) {
        index = c - 0x80;
    } else if (c >= 0xA0 && c <= 0xAF) {
        index = c - 0xA0;
    } else if (c >= 0xE0 && c <= 0xEF) {
        index = c - 0xE0 + 16;
    }
    if (index >= 0) {
        char latin = kCyrillicKey[index];
        return static_cast<KeyWord>((kAsciiScan[latin - 0x20] << 8) | c);
    }
    if (c == 0xF0 || c == 0xF1) {  // Ё ё lie on the ` key
        return static_cast<KeyWord>((0x29 << 8) | c);
    }
    return c;  // no key of its own: scan code 0
}

namespace {

// Maps the number n of ESC [ n ~. Home and End have two numbers each because terminals differ. A
// number without a key, such as 16 or 22, gives 0, which decodeKey takes as unknown.
KeyWord tildeKey(int n) {
    switch (n) {
        case 1:
        case 7:
            return key::Home;
        case 2:
            return key::Ins;
        case 3:
            return key::Del;
        case 4:
        case 8:
            return key::End;
        case 5:
            return key::PgUp;
        case 6:
            return key::PgDn;
        case 11:
            return key::F1;
        case 12:
            return key::F2;
        case 13:
            return key::F3;
        case 14:
            return key::F4;
        case 15:
            return key::F5;
        case 17:
            return key::F6;
        case 18:
            return key::F7;
        case 19:
            return key::F8;
        case 20:
            return key::F9;
        case 21:
            return key::F10;
        case 23:
            return key::F11;
        case 24:
            return key::F12;
        default:
            return 0;
    }
}

// Maps the letter that ends a sequence. ESC [ and ESC O share this table, so both forms of H are
// Home; 0 again means unknown.
KeyWord finalKey(int c) {
    switch (c) {
        case 'A':
            return key::Up;
        case 'B':
            return key::Down;
        case 'C':
            return key::Right;
        case 'D':
            return key::Left;
        case 'H':
            return key::Home;
        case 'F':
            return key::End;
        case 'P':
            return key::F1;
        case 'Q':
            return key::F2;
        case 'R':
            return key::F3;
        case 'S':
            return key::F4;
        case 'Z':
            return key::ShiftTab;
        default:
            return 0;
    }
}

// Longest pause allowed inside one key. A terminal sends the bytes of a sequence together, so a
// longer silence after ESC means that the Esc key itself was pressed.
constexpr int kEscTimeoutMs = 50;

}  // namespace

// Loops until it has a key, because unknown sequences and characters are passed over. A resize is
// checked before the other negative values, so it does not set ended.
KeyWord decodeKey(ByteSource& src, bool utf8, bool& ended) {
    for (;;) {
        int b = src.take();
        if (b == ByteSource::kResized) {
            return key::Resize;
        }
        if (b < 0) {
            ended = true;
            return key::Esc;
        }
        if (b == 0x1B) {
            int n = src.take(kEscTimeoutMs);
            if (n != '[' && n != 'O') {
                // A lone ESC; a byte that followed is the next key.
                if (n >= 0) {
                    src.unget(n);
                }
                return key::Esc;
            }
            // Parameters, then a final byte.
            int param = 0;
            bool haveParam = false;
            // The limit of 16 bytes keeps an endless run of digits from holding the decoder in
            // this loop.
            for (int guard = 0; guard < 16; ++guard) {
                int c = src.take(kEscTimeoutMs);
                if (c < 0) {
                    return key::Esc;
                }
                if (c >= '0' && c <= '9') {
                    // Digits stop counting once the number reaches 1000, so param stays at 9999 or
                    // below and cannot overflow, while the surplus digits are still consumed.
                    if (!haveParam || param < 1000) {
                        param = param * 10 + (c - '0');
                    }
                    haveParam = true;
                    continue;
                }
                if (c == ';') {
                    param = 0;  // modifiers: keep the key number only
                    haveParam = false;
                    continue;
                }
                if (c == '~') {
                    KeyWord k = tildeKey(param);
                    if (k != 0) {
                        return k;
                    }
                    break;
                }
                // With a letter at the end the parameters play no part: ESC [ 1 ; 5 A is plain Up.
                KeyWord k = finalKey(c);
                if (k != 0) {
                    return k;
                }
                break;
            }
            continue;  // an unknown sequence: skip it, read the next key
        }
        if (utf8 && b >= 0x80) {
            std::string seq(1, static_cast<char>(b));
            // The lead byte tells the length: D0h of "й" (D0h B9h) has the bit pattern 110xxxxx,
            // so one more byte is read.
            int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
            for (int i = 1; i < len; ++i) {
                int c = src.take(kEscTimeoutMs);
                if (c < 0) {
                    break;
                }
                seq.push_back(static_cast<char>(c));
            }
            std::string cp = utf8ToCp866(seq);
            // A typed '?' is below 80h and never reaches this branch, so a '?' here can only come
            // from the conversion.
            if (cp.empty() || cp[0] == '?') {
                continue;  // not a CP866 character: ignored like an unknown key
            }
            return keyForChar(static_cast<std::uint8_t>(cp[0]));
        }
        return keyForChar(static_cast<std::uint8_t>(b));
    }
}

namespace {

// Holds the settings to put back; meaningful only while gRawMode is true.
termios gSavedTermios;
bool gRawMode = false;

// Runs from the keyboard's destructor and again from atexit. Clearing the flag makes the second
// run do nothing.
void restoreTerminal() {
    if (gRawMode) {
        ::tcsetattr(0, TCSANOW, &gSavedTermios);
        gRawMode = false;
    }
}

}  // namespace

namespace {

// Waits for standard input like poll(), with the break and resize signals
// held back until the wait has begun: one that came before it is seen here
// (EINTR at once), not left to wait for the next key.
int waitForInput(pollfd& p, int timeoutMs) {
    sigset_t held, before;
    sigemptyset(&held);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) {
        sigaddset(&held, sig);
    }
    // Blocking comes before the flags are tested. A signal arriving between the test and the wait
    // then stays pending until ppoll swaps in the old mask, and interrupts it at once.
    pthread_sigmask(SIG_BLOCK, &held, &before);
    int r = 0;
    // A pending resize cuts short only an unlimited wait. With a time limit the caller is in the
    // middle of a key and wants its remaining bytes.
    if (breakRequested() || (timeoutMs < 0 && resizePending())) {
        r = -1;
        errno = EINTR;
    } else {
        // 50 ms becomes 0 s and 50,000,000 ns. A negative timeout passes no limit at all, so the
        // value built from it is not used.
        timespec limit{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
        r = ::ppoll(&p, 1, timeoutMs < 0 ? nullptr : &limit, &before);
    }
    // Restoring the mask can run a held-back signal handler at once, which may change errno before
    // the caller looks at it.
    const int saved = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = saved;
    return r;
}

}  // namespace

int StdinKeyboard::Source::next(int timeoutMs) {
    {
        pollfd p{0, POLLIN, 0};
        for (;;) {
            int r = waitForInput(p, timeoutMs);
            if (r < 0 && errno == EINTR && !breakRequested() && resizePending()) {
                if (timeoutMs < 0) {
                    return kResized;  // a wait for a key: the screen redraws
                }
                // The wait starts again with the full timeout, and the resize is left for the next
                // readKey.
                continue;  // within a key's bytes: the rest still comes
            }
            if (r < 0 && errno == EINTR) {
                return -1;  // interrupted (Ctrl-C): the caller's clean-up runs
            }
            if (r == 0) {
                return -2;
            }
            // Unsigned, so that byte FFh is returned as 255 and not mistaken for a negative
            // result. Reading one byte at a time leaves the rest in the system's queue, where the
            // poll in keyReady can see it.
            unsigned char c;
            ssize_t n = ::read(0, &c, 1);
            if (n < 0 && errno == EINTR) {
                return -1;
            }
            if (n <= 0) {
                return -1;
            }
            return c;
        }
    }
}

namespace {

// Feeds a script to the decoder without copying it, so the text must outlive the source. It never
// reports a timeout: an ESC at the very end meets the end of input and still decodes as Esc.
class QueueByteSource : public ByteSource {
public:
    explicit QueueByteSource(std::string_view s) : s_(s) {}
    int next(int) override {
        if (pos_ >= s_.size()) {
            return -1;
        }
        return static_cast<unsigned char>(s_[pos_++]);
    }
    // Knows nothing of a byte put back with unget, hence the extra hasPending test in typeBytes.
    bool done() const { return pos_ >= s_.size(); }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

}  // namespace

StdinKeyboard::StdinKeyboard() {
    // The gRawMode test keeps a second keyboard from saving the raw settings as the ones to
    // restore.
    if (::isatty(0) && !gRawMode && ::tcgetattr(0, &gSavedTermios) == 0) {
        termios raw = gSavedTermios;
        // Without ICANON bytes arrive before Enter is pressed, and without ECHO only the program
        // shows them. ISIG is left alone, so Ctrl-C still raises its signal.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        // Enter now arrives as 0Dh, untranslated, and Ctrl-S and Ctrl-Q come through as keys
        // instead of stopping and starting output.
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (::tcsetattr(0, TCSANOW, &raw) == 0) {
            gRawMode = true;
            std::atexit(restoreTerminal);
        }
    }
}

StdinKeyboard::~StdinKeyboard() { restoreTerminal(); }

KeyWord StdinKeyboard::readKey() {
    if (ended_) {
        return key::Esc;
    }
    // A resize goes ahead of bytes already waiting. It is only reported here; readLine answers it
    // with takeResize.
    if (resizePending()) {
        return key::Resize;
    }
    return decodeKey(source_, consoleIsUtf8(), ended_);
}

bool StdinKeyboard::keyReady() {
    if (ended_) {
        return false;
    }
    // A byte put back by the decoder has already left the system's queue, so poll would not see
    // it.
    if (source_.hasPending()) {
        return true;
    }
    pollfd p{0, POLLIN, 0};
    // A closed input also counts as ready: readKey then returns at once with Esc and sets ended_.
    return ::poll(&p, 1, 0) > 0;
}

void ScriptedKeyboard::typeBytes(std::string_view utf8Bytes) {
    QueueByteSource src(utf8Bytes);
    while (!src.done() || src.hasPending()) {
        bool end = false;
        KeyWord k = decodeKey(src, true, end);
        // Reached when the script ends in something skipped, such as ESC [ 99 ~. The Esc that
        // decodeKey then returns was not typed and must not be queued.
        if (end) {
            break;
        }
        words_.push_back(k);
    }
}

KeyWord ScriptedKeyboard::readKey() {
    // The end is noticed by the read that finds the queue empty, not by the one that takes the
    // last word.
    if (words_.empty()) {
        ended_ = true;
        return key::Esc;
    }
    KeyWord k = words_.front();
    words_.pop_front();
    return k;
}

Keyboard& standardKeyboard() {
    // The terminal stays in its own mode until the first call constructs the keyboard.
    static StdinKeyboard kb;
    return kb;
}

std::string readLine(Keyboard& kb, std::size_t maxLength, bool echo) {
    std::string line;
    for (;;) {
        KeyWord k = kb.readKey();
        // Tested before the key itself, because the Esc of an ended input looks just like a typed
        // one; a typed Esc is merely ignored further down.
        if (kb.ended()) {
            break;
        }
        // Must come before keyChar: the low byte of FFFFh is FFh and would be added to the line as
        // a character.
        if (k == key::Resize) {
            takeResize();  // a resize of the terminal types nothing
            continue;
        }
        if (k == key::Enter) {
            break;
        }
        if (k == key::Backspace) {
            if (!line.empty()) {
                line.pop_back();
                if (echo) {
                    // Steps back, blanks the character and steps back again, since a backspace
                    // alone only moves the cursor.
                    out("\b \b");
                }
            }
            continue;
        }
        std::uint8_t c = keyChar(k);
        // Arrows and function keys have character 0 and fall out here with the control keys. A
        // full line goes on reading, so Backspace and Enter still work.
        if (c < 0x20 || line.size() >= maxLength) {
            continue;
        }
        line.push_back(static_cast<char>(c));
        if (echo) {
            out(std::string_view(&line.back(), 1));
        }
    }
    if (echo) {
        out("\r\n");
    }
    return line;
}

}  // namespace pcad::platform
