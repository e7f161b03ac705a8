/*
 * Checks the key decoder and the line reader without a terminal. Most tests pass bytes through
 * ScriptedKeyboard, which shares decodeKey with standard input, and compare the resulting words.
 * The resize test supplies its own ByteSource, because a script's bytes cannot express an
 * interrupted wait.
 */
#include "platform/keys.h"

#include <gtest/gtest.h>

#include "common/cp866.h"

namespace pcad::platform {
namespace {

// Stops on keyReady and not on ended, so the Esc that stands for the end of input does not appear
// in the result.
std::vector<KeyWord> decodeAll(std::string_view bytes) {
    ScriptedKeyboard kb(bytes);
    std::vector<KeyWord> keys;
    while (kb.keyReady()) {
        keys.push_back(kb.readKey());
    }
    return keys;
}

TEST(Keys, EscapeSequencesBecomeBiosWords) {
    struct Case {
        const char* bytes;
        KeyWord word;
    };
    const Case cases[] = {
        {"\x1b[A", key::Up},     {"\x1b[B", key::Down},    {"\x1b[C", key::Right},
        {"\x1b[D", key::Left},   {"\x1bOA", key::Up},      {"\x1b[5~", key::PgUp},
        {"\x1b[6~", key::PgDn},  {"\x1b[H", key::Home},    {"\x1b[F", key::End},
        {"\x1b[1~", key::Home},  {"\x1b[4~", key::End},    {"\x1bOH", key::Home},
        {"\x1b[2~", key::Ins},   {"\x1b[3~", key::Del},    {"\x1b[21~", key::F10},
        {"\x1bOP", key::F1},     {"\x1b[1;5A", key::Up},   {"\r", key::Enter},
        {"\n", key::Enter},      {"\t", key::Tab},         {"\x7f", key::Backspace},
        {"\b", key::Backspace},  {" ", key::Space},        {"\x1b", key::Esc},
    };
    for (const auto& c : cases) {
        // Names the byte sequence in a failure message, as the loop runs all cases through one
        // EXPECT line.
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(decodeAll(c.bytes), std::vector<KeyWord>{c.word});
    }
}

TEST(Keys, LettersCarryTheirUsLayoutScanCodes) {
    // 'a' and 'A' share scan code 1Eh and differ only in the character byte, 61h against 41h.
    EXPECT_EQ(decodeAll("aA1/"), (std::vector<KeyWord>{0x1E61, 0x1E41, 0x0231, 0x352F}));
    // Cyrillic letters: the scan code of the key they lie on, the CP866 code.
    EXPECT_EQ(decodeAll("д"), std::vector<KeyWord>{0x26A4});   // on L
    EXPECT_EQ(decodeAll("Н"), std::vector<KeyWord>{0x158D});   // on Y
    EXPECT_EQ(decodeAll("й"), std::vector<KeyWord>{0x10A9});   // on Q
    EXPECT_EQ(decodeAll("ё"), std::vector<KeyWord>{0x29F1});
    // Д is 84h in CP866, place 4 among the letters, which lies on 'l'; both give scan code 26h.
    EXPECT_EQ(keyForChar('l') >> 8, keyForChar(static_cast<std::uint8_t>("Д"_cp866[0])) >> 8);
}

TEST(Keys, LoneEscBeforeAnotherKeyKeepsThatKey) {
    // The byte after ESC is neither '[' nor 'O', so it is put back and decoded as a key of its
    // own.
    EXPECT_EQ(decodeAll("\x1bq"), (std::vector<KeyWord>{key::Esc, 0x1071}));
    EXPECT_EQ(decodeAll("\x1b\x1b[A"), (std::vector<KeyWord>{key::Esc, key::Up}));
}

TEST(Keys, EndOfInputIsEscAndAnEmptyLine) {
    ScriptedKeyboard kb("ab");
    EXPECT_EQ(kb.readKey(), 0x1E61);
    EXPECT_EQ(kb.readKey(), 0x3062);
    // Both letters are read, but the end shows only after one more read.
    EXPECT_FALSE(kb.ended());
    EXPECT_EQ(kb.readKey(), key::Esc);
    EXPECT_TRUE(kb.ended());
    EXPECT_EQ(kb.readKey(), key::Esc);
    EXPECT_EQ(readLine(kb, 255, false), "");
}

TEST(Keys, AResizeWhileWaitingIsNoEndOfInput) {
    // A source whose wait for a key ended at a resize between two keys.
    struct Source : ByteSource {
        // After 'a' the wait breaks off once, then a complete Up sequence follows. When the list
        // runs out, next gives -1, the real end.
        std::vector<int> bytes = {'a', kResized, 0x1b, '[', 'A'};
        std::size_t at = 0;
        int next(int) override { return at < bytes.size() ? bytes[at++] : -1; }
    } src;
    bool ended = false;
    EXPECT_EQ(decodeKey(src, true, ended), 0x1E61);
    EXPECT_EQ(decodeKey(src, true, ended), key::Resize);
    EXPECT_FALSE(ended);
    EXPECT_EQ(decodeKey(src, true, ended), key::Up);
    EXPECT_EQ(decodeKey(src, true, ended), key::Esc);
    EXPECT_TRUE(ended);
}

TEST(Keys, TypedLineHonoursBackspaceAndItsLength) {
    // The literal is split because 'd' is a hex digit and would otherwise be taken into the \x7f
    // escape. Backspace removes the 'c', 'd' follows, and "rest" stays unread after Enter.
    ScriptedKeyboard kb("abc\x7f" "d\rrest");
    EXPECT_EQ(readLine(kb, 255, false), "abd");
    ScriptedKeyboard kb2("abcdef\r");
    // The surplus "def" is swallowed up to Enter and does not end the line early.
    EXPECT_EQ(readLine(kb2, 3, false), "abc");
    ScriptedKeyboard kb3("плата\r");
    // The script is UTF-8, but the line comes back with one CP866 byte per letter.
    EXPECT_EQ(readLine(kb3, 255, false), std::string("плата"_cp866));
    // A resize of the terminal in the middle types nothing.
    ScriptedKeyboard kb4("a");
    // Put in as a word, since no byte sequence decodes to Resize.
    kb4.typeKey(key::Resize);
    kb4.typeBytes("b\r");
    EXPECT_EQ(readLine(kb4, 255, false), "ab");
}

}  // namespace
}  // namespace pcad::platform
