// Keys as the BIOS keyboard service gave them: a 16-bit word, scan code x 256
// + character (Esc 011Bh, Enter 1C0Dh, Up 4800h, PgDn 5100h, F10 4400h).
// Letters carry the scan code of their key on the US layout, also when a
// Cyrillic letter is typed on it; the character is then its CP866 code.
//
// Keys come from a terminal read raw, or from any other standard input read
// as bytes with the same decoder (ESC followed by "[" or "O" starts a
// sequence; a lone ESC is Esc), so a script can type into every program.
// End of input counts as Esc; nothing ever waits on a closed input.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace pcad::platform {

using KeyWord = std::uint16_t;

namespace key {
constexpr KeyWord Esc = 0x011B;
constexpr KeyWord Enter = 0x1C0D;
constexpr KeyWord Tab = 0x0F09;
constexpr KeyWord ShiftTab = 0x0F00;
constexpr KeyWord Backspace = 0x0E08;
constexpr KeyWord Space = 0x3920;
constexpr KeyWord Up = 0x4800;
constexpr KeyWord Down = 0x5000;
constexpr KeyWord Left = 0x4B00;
constexpr KeyWord Right = 0x4D00;
constexpr KeyWord Home = 0x4700;
constexpr KeyWord End = 0x4F00;
constexpr KeyWord PgUp = 0x4900;
constexpr KeyWord PgDn = 0x5100;
constexpr KeyWord Ins = 0x5200;
constexpr KeyWord Del = 0x5300;
constexpr KeyWord F1 = 0x3B00;
constexpr KeyWord F2 = 0x3C00;
constexpr KeyWord F3 = 0x3D00;
constexpr KeyWord F4 = 0x3E00;
constexpr KeyWord F5 = 0x3F00;
constexpr KeyWord F6 = 0x4000;
constexpr KeyWord F7 = 0x4100;
constexpr KeyWord F8 = 0x4200;
constexpr KeyWord F9 = 0x4300;
constexpr KeyWord F10 = 0x4400;
constexpr KeyWord F11 = 0x8500;
constexpr KeyWord F12 = 0x8600;
// Not a key: the terminal changed its size (only for a screen that follows
// resizes, platform/signals.h; platform::readKey of the text screen redraws
// and reads on).
constexpr KeyWord Resize = 0xFFFF;
}  // namespace key

constexpr std::uint8_t keyChar(KeyWord k) { return static_cast<std::uint8_t>(k & 0xFF); }
constexpr std::uint8_t keyScan(KeyWord k) { return static_cast<std::uint8_t>(k >> 8); }

// The BIOS word of a CP866 character typed as one key: its US-layout scan
// code (Cyrillic letters: the key they lie on in the standard Russian layout)
// and the character. Control characters give their Ctrl-key words.
KeyWord keyForChar(std::uint8_t cp866);

// A source of bytes for the decoder: next() returns a byte, or -1 at the end
// of input; with a timeout (in milliseconds, for the byte after an ESC) -2
// when nothing came in time.
class ByteSource {
public:
    // What next() gives when a wait for a key ended at a terminal resize.
    static constexpr int kResized = -3;

    virtual ~ByteSource() = default;
    virtual int next(int timeoutMs = -1) = 0;
    // The decoder reads through take(), which gives back a byte it put back.
    int take(int timeoutMs = -1) {
        if (pending_ >= 0) {
            int c = pending_;
            pending_ = -1;
            return c;
        }
        return next(timeoutMs);
    }
    void unget(int c) { pending_ = c; }
    bool hasPending() const { return pending_ >= 0; }

private:
    int pending_ = -1;
};

// Reads one key from bytes: escape sequences, UTF-8 (when utf8 is set) and
// single bytes. Returns Esc at the end of input and sets `ended`.
KeyWord decodeKey(ByteSource& src, bool utf8, bool& ended);

// The keyboard the programs read. One interface, two implementations: the
// real standard input and a script for tests.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Waits for a key. Esc once the input has ended.
    virtual KeyWord readKey() = 0;
    // True when a key can be read without waiting.
    virtual bool keyReady() = 0;
    // True once the input has ended (every further key is Esc).
    virtual bool ended() const = 0;
};

// Standard input: raw (termios, signals kept) while it is a terminal, its
// bytes as they come otherwise. The terminal mode is put back at exit.
class StdinKeyboard : public Keyboard {
public:
    StdinKeyboard();
    ~StdinKeyboard() override;
    KeyWord readKey() override;
    bool keyReady() override;
    bool ended() const override { return ended_; }

private:
    class Source : public ByteSource {
    public:
        int next(int timeoutMs) override;
    };
    Source source_;
    bool ended_ = false;
};

// A script: bytes decoded like standard input, or words given directly.
class ScriptedKeyboard : public Keyboard {
public:
    ScriptedKeyboard() = default;
    explicit ScriptedKeyboard(std::string_view utf8Bytes) { typeBytes(utf8Bytes); }
    void typeBytes(std::string_view utf8Bytes);
    void typeKey(KeyWord k) { words_.push_back(k); }
    KeyWord readKey() override;
    bool keyReady() override { return !words_.empty(); }
    bool ended() const override { return ended_; }

private:
    std::deque<KeyWord> words_;
    bool ended_ = false;
};

// The standard keyboard of the process (created on first use).
Keyboard& standardKeyboard();

// A typed line, as the DOS line input gave it: characters echoed as typed
// (CP866 on the console), Backspace removes the last one, Enter ends the
// line. At the end of input the line ends with what was typed (often
// nothing). At most maxLength characters are taken.
std::string readLine(Keyboard& kb, std::size_t maxLength = 255, bool echo = true);

}  // namespace pcad::platform
