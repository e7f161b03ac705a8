// The keyboard wrappers: PCCAPS and PCCARDS run their ".BIN" and translate
// what the user types into P-CAD's text fields through the keyboard table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace pcad::wrappers {

using platform::KeyWord;

// One keyboard wrapper image: the program it stands for, the P-CAD version,
// and the places in that version's code that read typed text.
struct KeyboardImage {
    std::string_view program;
    int version = 0;
    std::array<std::uint16_t, 8> sites{};
    std::size_t siteCount = 0;
    std::span<const std::uint16_t> callSites() const { return {sites.data(), siteCount}; }
};

inline constexpr std::array<KeyboardImage, 4> kKeyboardImages = {{
    {"PCCAPS", 1, {0x7404, 0x7458, 0x7430, 0x7414, 0x7698, 0x7358, 0x6B7C}, 7},
    {"PCCAPS", 2, {0x30BC, 0x3118, 0x30F0, 0x30CC, 0x3350, 0x3010, 0x282C}, 7},
    {"PCCARDS", 1, {0x1C8C, 0x1D84, 0x1D5C, 0x1D44, 0x1EA0, 0x1EE4, 0x1BE0, 0x1404}, 8},
    {"PCCARDS", 2, {0xF6B4, 0xF7B4, 0xF78C, 0xF76C, 0xF8D0, 0xF914, 0xF608, 0xEE24}, 8},
}};

// The BIOS keyboard function whose results are translated (extended read).
inline constexpr std::uint8_t kExtendedRead = 0x10;

// A key read at one of P-CAD's text fields, through the keyboard table: an
// extended key (character 0) and the grey keys (E0h with a scan code) stay as
// they are; E0h with scan code 0 is the letter р and gets the scan code 23h;
// every other character goes through the table, its scan code kept.
KeyWord translateTypedKey(KeyWord key);

// The hooked keyboard service: `result` is what the BIOS gave for `function`;
// `word6` and `word8` are the 6th and 8th word of the caller's stack above
// the interrupt's frame, which hold the return address of a read made at a
// text field. Reads of function 10h from a call site are translated; all
// others are given back unchanged.
KeyWord translateKeyRead(std::uint8_t function, KeyWord result, std::uint16_t word6,
                         std::uint16_t word8, std::span<const std::uint16_t> callSites);

// The bytes typed on the terminal on their way to the program: UTF-8 (when
// the console is UTF-8) becomes CP866, every character goes through the
// keyboard table, and escape sequences (arrows, function keys) pass as they
// are. A sequence or character split between two reads waits for its rest.
class TypedInput {
  public:
    explicit TypedInput(bool utf8) : utf8_(utf8) {}
    void feed(std::string_view bytes, std::string& out);
    // Nothing more came in time (or the input ended): what waits goes on as
    // it is (an ESC alone is the Esc key; a broken UTF-8 character is dropped).
    void flush(std::string& out);
    bool waiting() const { return !pending_.empty(); }

  private:
    // Translates the complete keys at the start of pending_; with `all` the
    // incomplete rest as well.
    void drain(std::string& out, bool all);
    bool utf8_;
    std::string pending_;
};

// The whole program: runs the ".BIN" beside it on a pseudo-terminal with
// `args` unchanged and returns its exit code (1 when it could not be run,
// 130 after Ctrl-Break). `image` is null for a wrapper without a call-site
// list of its own.
int runKeyboardWrapper(const KeyboardImage* image, const std::vector<std::string>& args);

}  // namespace pcad::wrappers
