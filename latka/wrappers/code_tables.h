// The code tables of the Cyrillic adaptation.
//
// The adapted P-CAD stores Cyrillic text in its own coding: the 22 Cyrillic
// letters without a Latin look-alike take the codes 61h..76h (Latin a..v),
// the 11 look-alikes are stored as the Latin capitals they resemble, and the
// case of Cyrillic letters is lost. Three 256-entry tables convert between
// code page 866 and that coding; each maps a byte c to table[c].
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pcad::wrappers {

using CodeTable = std::array<std::uint8_t, 256>;

// One Cyrillic letter: its CP866 capital and small letter and the P-CAD code
// that both become.
struct LetterCode {
    std::uint8_t upper;
    std::uint8_t lower;
    std::uint8_t pcad;
};

// The letter assignment, А to Я, then Ё.
inline constexpr std::array<LetterCode, 33> kLetterAssignment = {{
    {0x80, 0xA0, 0x41}, {0x81, 0xA1, 0x61}, {0x82, 0xA2, 0x42}, {0x83, 0xA3, 0x62},  // А Б В Г
    {0x84, 0xA4, 0x63}, {0x85, 0xA5, 0x45}, {0x86, 0xA6, 0x64}, {0x87, 0xA7, 0x65},  // Д Е Ж З
    {0x88, 0xA8, 0x66}, {0x89, 0xA9, 0x67}, {0x8A, 0xAA, 0x4B}, {0x8B, 0xAB, 0x68},  // И Й К Л
    {0x8C, 0xAC, 0x4D}, {0x8D, 0xAD, 0x48}, {0x8E, 0xAE, 0x4F}, {0x8F, 0xAF, 0x69},  // М Н О П
    {0x90, 0xE0, 0x50}, {0x91, 0xE1, 0x43}, {0x92, 0xE2, 0x54}, {0x93, 0xE3, 0x6A},  // Р С Т У
    {0x94, 0xE4, 0x6B}, {0x95, 0xE5, 0x58}, {0x96, 0xE6, 0x6C}, {0x97, 0xE7, 0x6D},  // Ф Х Ц Ч
    {0x98, 0xE8, 0x6E}, {0x99, 0xE9, 0x6F}, {0x9A, 0xEA, 0x70}, {0x9B, 0xEB, 0x71},  // Ш Щ Ъ Ы
    {0x9C, 0xEC, 0x72}, {0x9D, 0xED, 0x73}, {0x9E, 0xEE, 0x74}, {0x9F, 0xEF, 0x75},  // Ь Э Ю Я
    {0xF0, 0xF1, 0x76},                                                              // Ё
}};

namespace detail {

// Both cases of every letter to its P-CAD code; `other` for the rest of
// 80h..FFh (the pseudographics and the signs after Ё).
constexpr void putLetters(CodeTable& t, std::uint8_t other) {
    for (int c = 0x80; c <= 0xFF; ++c) {
        t[static_cast<std::size_t>(c)] = other;
    }
    for (const LetterCode& l : kLetterAssignment) {
        t[l.upper] = l.pcad;
        t[l.lower] = l.pcad;
    }
}

constexpr CodeTable identity() {
    CodeTable t{};
    for (int c = 0; c < 256; ++c) {
        t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
    }
    return t;
}

}  // namespace detail

// CP866 to the P-CAD coding, for files that P-CAD reads: Latin small letters
// become capitals, Cyrillic letters their P-CAD codes, pseudographics a space.
constexpr CodeTable makeImportTable() {
    CodeTable t = detail::identity();
    for (int c = 'a'; c <= 'z'; ++c) {
        t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 0x20);
    }
    detail::putLetters(t, 0x20);
    return t;
}

// The P-CAD coding to CP866, for files that P-CAD writes: 61h..76h become the
// Cyrillic capitals whose codes they are, w..z the Latin capitals W..Z. The
// look-alikes stay Latin capitals.
constexpr CodeTable makeExportTable() {
    CodeTable t = detail::identity();
    for (const LetterCode& l : kLetterAssignment) {
        if (l.pcad >= 0x61) {
            t[l.pcad] = l.upper;
        }
    }
    for (int c = 'w'; c <= 'z'; ++c) {
        t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 0x20);
    }
    return t;
}

// Typed characters to the P-CAD coding: as the import table, but w..z stay as
// typed (the adapted font draws them as capitals) and pseudographics give FFh.
constexpr CodeTable makeKeyboardTable() {
    CodeTable t = detail::identity();
    for (int c = 'a'; c <= 'v'; ++c) {
        t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 0x20);
    }
    detail::putLetters(t, 0xFF);
    return t;
}

inline constexpr CodeTable kImportTable = makeImportTable();
inline constexpr CodeTable kExportTable = makeExportTable();
inline constexpr CodeTable kKeyboardTable = makeKeyboardTable();

inline std::uint8_t recodeByte(const CodeTable& t, char c) {
    return t[static_cast<std::uint8_t>(c)];
}

// Every byte of a text through a table.
std::string recodeBytes(const CodeTable& t, std::string_view text);

}  // namespace pcad::wrappers
