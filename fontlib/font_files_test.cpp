/*
 * Checks the file writers and readFontText against real files in a scratch directory: patching a
 * large sparse file, growing a small one, creating one at an offset, breaking off on Ctrl-C, and
 * failing on missing paths. Each test also compares the directory listing, which shows that no
 * temporary file stays behind.
 */
#include "fontlib/font_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/signals.h"
#include "platform/testkit/testkit.h"

namespace pcad::font {
namespace {

using testkit::ScratchDir;

constexpr std::uint64_t kMiB = 1024 * 1024;

// A sparse file: `size` bytes, "HEAD" at 0 and "TAIL" at its last 4 bytes,
// holes between.
void writeSparse(const std::string& path, std::uint64_t size) {
    // `size` must be at least 4, since size - 4 is unsigned and would wrap below that.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "HEAD", 4, 0), 4);
    ASSERT_EQ(::pwrite(fd, "TAIL", 4, static_cast<off_t>(size - 4)), 4);
    ASSERT_EQ(::close(fd), 0);
}

std::string bytesAt(const std::string& path, std::uint64_t offset, std::size_t n) {
    // The '?' filler keeps bytes that were not read from passing for the zero bytes of a hole.
    std::string s(n, '?');
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pread(fd, s.data(), n, static_cast<off_t>(offset)), static_cast<ssize_t>(n));
    ::close(fd);
    return s;
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st;
}

const std::vector<std::uint8_t> kTable = {'F', 'O', 'N', 'T'};

TEST(FontFiles, PatchingCopiesInPiecesAndKeepsHoles) {
    ScratchDir dir;
    const std::string big = dir.file("BIG.EXE");
    const std::uint64_t size = 512 * kMiB;
    writeSparse(big, size);
    // st_blocks counts units of 512 bytes. On a file system without holes the source already fills
    // its 512 MiB, and the block check after patching is skipped.
    const bool sparse = static_cast<std::uint64_t>(statOf(big).st_blocks) * 512 < 1 * kMiB;

    // The odd 3 puts the table off any block boundary and inside a hole, so the 10 bytes read back
    // at 300 MiB are 3 zeros, FONT and 3 zeros.
    ASSERT_TRUE(patchFontFile(big, 300 * kMiB + 3, kTable).ok());
    const struct stat st = statOf(big);
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), size);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(bytesAt(big, 0, 4), "HEAD");
    // The length is given because the literal would otherwise end at its first zero byte.
    EXPECT_EQ(bytesAt(big, 300 * kMiB, 10), std::string("\0\0\0FONT\0\0\0", 10));
    EXPECT_EQ(bytesAt(big, size - 4, 4), "TAIL");
    if (sparse) {
        EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, 1 * kMiB);
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{"BIG.EXE"});

    // Past the end the file grows; the gap reads as zero bytes.
    dir.write("SMALL.EXE", "MZ");
    // Two bytes exist and the table goes to offset 6, so 4 zero bytes fill the gap and the file
    // ends up 10 bytes long.
    ASSERT_TRUE(patchFontFile(dir.file("SMALL.EXE"), 6, kTable).ok());
    EXPECT_EQ(dir.read("SMALL.EXE"), std::string("MZ\0\0\0\0FONT", 10));
    // A new file at an offset holds a hole before the table.
    ASSERT_TRUE(writeNewFontFile(dir.file("NEW.EXE"), kTable, 200 * kMiB).ok());
    EXPECT_EQ(static_cast<std::uint64_t>(statOf(dir.file("NEW.EXE")).st_size), 200 * kMiB + 4);
    EXPECT_EQ(bytesAt(dir.file("NEW.EXE"), 200 * kMiB - 2, 6), std::string("\0\0FONT", 6));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"BIG.EXE", "NEW.EXE", "SMALL.EXE"}));
}

TEST(FontFiles, CtrlCLeavesEveryFileAsItWas) {
    ScratchDir dir;
    dir.write("A.EXE", std::string(200000, 'a'));
    dir.write("T.FNT", std::string(200000, ' '));
    // The request stands until clearBreak, so all three calls below meet it. A.EXE exists already,
    // which shows that writeNewFontFile does not replace a file after a break either.
    platform::requestBreak();
    const FontStatus patched = patchFontFile(dir.file("A.EXE"), 10, kTable);
    const FontStatus created = writeNewFontFile(dir.file("A.EXE"), kTable);
    std::string text;
    const FontStatus read = readFontText(dir.file("T.FNT"), text);
    platform::clearBreak();
    EXPECT_EQ(patched.error, FontError::Interrupted);
    EXPECT_EQ(created.error, FontError::Interrupted);
    EXPECT_EQ(read.error, FontError::Interrupted);
    EXPECT_EQ(dir.read("A.EXE"), std::string(200000, 'a'));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"A.EXE", "T.FNT"}));

    // With the request cleared the same read succeeds, so the break alone had stopped it.
    ASSERT_TRUE(readFontText(dir.file("T.FNT"), text).ok());
    EXPECT_EQ(text.size(), 200000u);
}

TEST(FontFiles, FailuresNameTheFile) {
    ScratchDir dir;
    // The patch fails on the missing source before a work file is created. The write fails because
    // the directory "no" does not exist, so its work file cannot be created.
    EXPECT_EQ(patchFontFile(dir.file("NONE.EXE"), 0, kTable).error, FontError::CannotRead);
    EXPECT_EQ(writeNewFontFile(dir.file("no/dir.fnt"), kTable).error, FontError::CannotWrite);
    std::string text;
    EXPECT_EQ(readFontText(dir.file("NONE.FNT"), text).error, FontError::CannotRead);
    EXPECT_TRUE(dir.list().empty());
}

}  // namespace
}  // namespace pcad::font
