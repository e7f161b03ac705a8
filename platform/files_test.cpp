/*
 * Runs the file layer against real files and checks the outcome on disk. Apart from the
 * name-variant table, which touches no files, the tests work in scratch directories of their own,
 * so they share no state and can run in any order. A typical test lays out files with the scratch
 * helper or plain POSIX calls, runs the platform functions on names in another case, and reads
 * back content, mode bits and the directory listing. Listings are compared whole, so a leftover
 * temporary file fails a test as surely as a missing one. ASSERT guards steps that later lines
 * depend on. Two tests need /dev/full, as Linux provides it.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "common/cp866.h"
#include "platform/testkit/testkit.h"

namespace pcad::platform {
namespace {

using testkit::ScratchDir;

TEST(Files, ExistingFileIsFoundWithoutRegardToCase) {
    ScratchDir d;
    d.write("sub/Deeper/board.gbr", "G54D10*");
    File f;
    ASSERT_TRUE(f.openRead(d.path() + "/SUB/deeper/BOARD.GBR"));
    // Eight zeroed bytes for seven of text: the last zero ends the string built from buf below.
    char buf[8] = {};
    EXPECT_EQ(f.read(buf, sizeof buf), 7);
    EXPECT_EQ(std::string(buf), "G54D10*");
    EXPECT_EQ(resolvePath(d.path() + "\\SUB\\DEEPER\\BOARD.GBR"), d.path() + "/sub/Deeper/board.gbr");
    EXPECT_EQ(lookupFile(d.path() + "/sub/deeper/Board.GBR").status, LookupStatus::Found);
    // The missing part is a directory in the middle of the path, which must still count as not
    // found and not as an error.
    EXPECT_EQ(lookupFile(d.path() + "/sub/none/board.gbr").status, LookupStatus::NotFound);
}

TEST(Files, CyrillicNamesMatchWithoutCaseAndNewFilesKeepTheirSpelling) {
    ScratchDir d;
    d.write("плата.gbr", "x");
    // The file was made under a lower-case name without the CP866 suffix; the lookup passes
    // upper-case CP866, so both the encoding and the case have to be bridged.
    EXPECT_EQ(lookupFile(d.path() + "/" + std::string("ПЛАТА.GBR"_cp866)).status, LookupStatus::Found);
    File f;
    ASSERT_TRUE(f.create(d.path() + "/SUB2.txt"));
    ASSERT_TRUE(f.write("abc"));
    ASSERT_TRUE(f.close());
    EXPECT_TRUE(d.exists("SUB2.txt"));
    EXPECT_FALSE(d.exists("sub2.txt"));
}

TEST(Files, AttributesAndTimeAreRestoredAroundAWriteToAReadOnlyFile) {
    ScratchDir d;
    d.write("PCPRINT.EXE", "original");
    // This spelling differs from the one on disk, so p suits only the platform functions; the raw
    // chmod and stat calls need the exact name.
    std::string p = d.file("pcprint.exe");
    ::chmod(d.file("PCPRINT.EXE").c_str(), 0444);
    // A time far in the past, so that the later write is sure to move it and the restore can be
    // seen.
    timespec old{1000000000, 0};
    ASSERT_TRUE(restoreModifiedTime(p, old));

    // Must be read before makeWritable, which changes the very mode that is to be put back.
    FileAttributes saved;
    ASSERT_TRUE(readAttributes(p, saved));
    EXPECT_TRUE(isReadOnly(saved));
    ASSERT_TRUE(makeWritable(p));
    File g;
    ASSERT_TRUE(g.openReadWrite(p));
    // As long as "original" (eight bytes): openReadWrite does not truncate, so a shorter text
    // would leave an old tail behind.
    ASSERT_TRUE(g.write("patched!"));
    ASSERT_TRUE(g.close());
    ASSERT_TRUE(restoreAttributes(p, saved));

    struct stat st;
    ASSERT_EQ(::stat(d.file("PCPRINT.EXE").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(st.st_mtim.tv_sec, old.tv_sec);
    EXPECT_EQ(d.read("PCPRINT.EXE"), "patched!");
}

TEST(Files, ReplaceKeepsTheTargetUntilTheNewFileIsInPlace) {
    ScratchDir d;
    d.write("BOARD.GBR", "old");
    ::chmod(d.file("BOARD.GBR").c_str(), 0640);
    d.write("SLIMPATH.TM2", "new");
    ASSERT_TRUE(replaceFile(d.file("SLIMPATH.TM2"), d.file("board.gbr"), d.file("BOARD.OGB")));
    EXPECT_EQ(d.read("BOARD.GBR"), "new");
    EXPECT_EQ(d.read("BOARD.OGB"), "old");
    EXPECT_FALSE(d.exists("SLIMPATH.TM2"));
    struct stat st;
    ASSERT_EQ(::stat(d.file("BOARD.GBR").c_str(), &st), 0);
    // 0640 was set on the old target, so finding it here shows that the bits were carried over to
    // the replacement.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A failed replacement (no such replacement file) leaves the target alone.
    EXPECT_FALSE(replaceFile(d.file("MISSING.TM2"), d.file("BOARD.GBR")));
    EXPECT_EQ(d.read("BOARD.GBR"), "new");
}

TEST(Files, AtomicWriteAndShortWritesAreFailures) {
    ScratchDir d;
    ASSERT_TRUE(writeFileAtomically(d.file("A.CFG"), "one"));
    // The lower-case name must land on the existing A.CFG; a second file would show in the
    // listing.
    ASSERT_TRUE(writeFileAtomically(d.file("a.cfg"), "two"));
    EXPECT_EQ(d.read("A.CFG"), "two");
    EXPECT_EQ(d.list(), std::vector<std::string>{"A.CFG"});
    File f;
    // /dev/full opens normally but refuses every write with "no space left", which stands in for a
    // full disk.
    ASSERT_TRUE(f.create("/dev/full"));
    EXPECT_FALSE(f.write("x"));
    const std::uint8_t byte = 'x';
    const std::span<const std::uint8_t> one(&byte, 1);
    // The same failure through the overload that takes a list of pieces.
    EXPECT_FALSE(f.write(std::span(&one, 1)));
}

TEST(Files, AnAtomicWriteTakesATemporaryFileOfItsOwn) {
    ScratchDir d;
    // A link planted under the temporary file's name is passed by, not
    // written through; a temporary file another run holds is left to it.
    d.write("PLANTED", "planted");
    ASSERT_EQ(::symlink("PLANTED", d.file("A.CFG.~new").c_str()), 0);
    std::string held = d.file("A.CFG.~new");
    WorkFileLock other;
    ASSERT_TRUE(claimWorkFile(held, other));
    ASSERT_EQ(held, d.file("A.CFG1.~new"));
    ASSERT_TRUE(writeFileAtomically(d.file("A.CFG"), "one", 0600));
    EXPECT_EQ(d.read("A.CFG"), "one");
    EXPECT_EQ(d.read("PLANTED"), "planted");
    EXPECT_EQ(d.list(),
              (std::vector<std::string>{"A.CFG", "A.CFG.~new", "A.CFG1.~new", "PLANTED"}));
    struct stat st;
    ASSERT_EQ(::stat(d.file("A.CFG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // the mode asked for, not the link's

    // Writers at once: each succeeds, one of them is the file, nothing is left.
    ScratchDir e;
    std::vector<std::thread> writers;
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i) {
        // i is captured by value because the loop goes on changing it; e and done outlive the
        // threads, which are joined below.
        writers.emplace_back([&e, &done, i] {
            for (int round = 0; round < 20; ++round) {
                // A success adds 1, so 4 threads of 20 rounds must reach 80.
                done += writeFileAtomically(e.file("B.CFG"), std::string(1000, char('a' + i)));
            }
        });
    }
    for (auto& t : writers) {
        t.join();
    }
    EXPECT_EQ(done, 80);
    const std::string last = e.read("B.CFG");
    ASSERT_EQ(last.size(), 1000u);
    // A file mixed from two writers would hold more than one letter.
    EXPECT_EQ(last, std::string(1000, last[0]));
    EXPECT_EQ(e.list(), std::vector<std::string>{"B.CFG"});
}

TEST(Files, WorkFileVariantsKeepEightCharacters) {
    const struct {
        const char* name;
        unsigned n;
        const char* variant;
    } cases[] = {
        {"T/SLIMPATH.TMP", 0, "T/SLIMPATH.TMP"},
        {"T/SLIMPATH.TMP", 1, "T/SLIMPAT1.TMP"},
        {"SLIMPATH._MP", 10, "SLIMPA10._MP"},
        {"C:\\X\\A.TM2", 3, "C:\\X\\A3.TM2"},
        {"NOEXT", 999, "NOEXT999"},
    };
    for (const auto& c : cases) {
        // The streamed name and number tell which row failed.
        EXPECT_EQ(workFileVariant(c.name, c.n), c.variant) << c.name << " " << c.n;
    }
}

TEST(Files, AWorkFileIsThisRunsOwn) {
    ScratchDir d;
    // Free: taken as named, empty, and held.
    std::string first = d.file("SLIMPATH.TMP");
    WorkFileLock held;
    ASSERT_TRUE(claimWorkFile(first, held));
    EXPECT_EQ(first, d.file("SLIMPATH.TMP"));
    EXPECT_TRUE(held.held());
    EXPECT_TRUE(claimWorkFile(first, held));  // already this run's: stays
    EXPECT_EQ(first, d.file("SLIMPATH.TMP"));

    // Held by a live run: the next free variant; a planted link is passed by
    // and left as it is.
    ASSERT_EQ(::symlink("/dev/full", d.file("SLIMPAT1.TMP").c_str()), 0);
    std::string second = d.file("SLIMPATH.TMP");
    WorkFileLock other;
    ASSERT_TRUE(claimWorkFile(second, other));
    // The plain name is locked by held and variant 1 is the link, so variant 2 is the first free
    // one.
    EXPECT_EQ(second, d.file("SLIMPAT2.TMP"));
    EXPECT_EQ(d.list(), (std::vector<std::string>{"SLIMPAT1.TMP", "SLIMPAT2.TMP", "SLIMPATH.TMP"}));

    // Let go (a run that was killed): the leftover is removed and its name
    // taken, as a new empty file.
    d.write("SLIMPAT2.TMP", "left over");
    struct stat before;
    ASSERT_EQ(::stat(d.file("SLIMPAT2.TMP").c_str(), &before), 0);
    // Only the lock goes; the file stays with its text, so the next claim has to recognise it as
    // abandoned by the missing lock.
    other.release();
    std::string third = d.file("SLIMPATH.TMP");
    WorkFileLock again;
    ASSERT_TRUE(claimWorkFile(third, again));
    EXPECT_EQ(third, d.file("SLIMPAT2.TMP"));
    EXPECT_EQ(d.read("SLIMPAT2.TMP"), "");

    // No directory to create it in: a failure, the name as it was.
    std::string none = d.file("NODIR/SLIMPATH.TMP");
    WorkFileLock no;
    EXPECT_FALSE(claimWorkFile(none, no));
    EXPECT_EQ(none, d.file("NODIR/SLIMPATH.TMP"));
    EXPECT_FALSE(no.held());
}

TEST(Files, LinksAreFollowedToTheFileTheyName) {
    ScratchDir d;
    d.write("real/BOARD.GBR", "x");
    ASSERT_EQ(::symlink("real/BOARD.GBR", d.file("ONE").c_str()), 0);
    ASSERT_EQ(::symlink("ONE", d.file("TWO").c_str()), 0);
    ASSERT_EQ(::symlink("../ONE", d.file("real/UP").c_str()), 0);
    ASSERT_EQ(::symlink("NOWHERE", d.file("DANGLING").c_str()), 0);
    ASSERT_EQ(::symlink("ROUND", d.file("ROUND").c_str()), 0);
    EXPECT_EQ(followLinks(d.file("TWO")), d.file("real/BOARD.GBR"));
    // "../ONE" counts from real/, giving real/../ONE, and ONE then leads to real/BOARD.GBR beside
    // it. The path is not tidied, so the ".." remains.
    EXPECT_EQ(followLinks(d.file("real/UP")), d.file("real/../real/BOARD.GBR"));
    EXPECT_EQ(followLinks(d.file("real/BOARD.GBR")), d.file("real/BOARD.GBR"));
    EXPECT_EQ(followLinks(d.file("DANGLING")), d.file("DANGLING"));
    EXPECT_EQ(followLinks(d.file("ROUND")), d.file("ROUND"));
    EXPECT_EQ(followLinks(d.file("MISSING")), d.file("MISSING"));

    // A whole-file write through a link writes its target.
    ASSERT_TRUE(writeFileAtomically(d.file("TWO"), "new"));
    EXPECT_EQ(d.read("real/BOARD.GBR"), "new");
    struct stat st;
    // lstat looks at the link itself; stat would report the target and hide a replaced link.
    ASSERT_EQ(::lstat(d.file("TWO").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(d.list("real"), (std::vector<std::string>{"BOARD.GBR", "UP"}));
}

// Pieces written as one: every byte in order, empty pieces and more pieces
// than one system write takes included.
TEST(Files, PiecesAreWrittenInOrder) {
    ScratchDir d;
    std::vector<std::string> texts;
    std::string all;
    for (int i = 0; i < 150; ++i) {
        // Every seventh piece, from the first on, is empty; the others vary in length, such as 37
        // bytes for i = 1 and 32 for i = 136 (5032 % 5000).
        texts.push_back(std::string(static_cast<std::size_t>(i % 7 == 0 ? 0 : i * 37 % 5000),
                                    static_cast<char>('a' + i % 26)));
        all += texts.back();
    }
    std::vector<std::span<const std::uint8_t>> pieces;
    // The spans point into the strings, so they are taken only once texts has stopped growing;
    // growth could move the characters.
    for (const std::string& t : texts) {
        pieces.emplace_back(reinterpret_cast<const std::uint8_t*>(t.data()), t.size());
    }
    File f;
    ASSERT_TRUE(f.create(d.file("OUT.GBR")));
    ASSERT_TRUE(f.write(pieces));
    ASSERT_TRUE(f.close());
    EXPECT_EQ(d.read("OUT.GBR"), all);
}

}  // namespace
}  // namespace pcad::platform
