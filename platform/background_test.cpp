/*
 * Checks the hand-over of file data between a caller and a background thread. BlockRing is driven
 * directly: acquire and publish on one side, take and release on the other, with close or cancel
 * to end it. ReadAhead and WriteBehind then run over real files, a pipe and /proc, and what
 * arrives is compared with what was sent. The last test reads the signal masks on both sides of
 * startBackgroundThread.
 */
#include "platform/background.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/testkit/testkit.h"

namespace pcad::platform {
namespace {

using testkit::ScratchDir;

// Bytes that tell their own position, so that a block out of order or
// twice shows.
std::string patterned(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        // 131 spreads neighbouring bytes, and i / 251 breaks the period of 256 that the product
        // alone has: byte 0 is 0 and byte 4096 is 16, so two swapped blocks of 4096 do not look
        // alike.
        s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    }
    return s;
}

TEST(BlockRing, BlocksArriveInOrderThroughAFullRingAndCloseEndsTheStream) {
    BlockRing ring(8, 2);
    constexpr int kBlocks = 500;  // far more than the ring holds: the producer waits
    std::thread producer([&] {
        for (int i = 0; i < kBlocks; ++i) {
            std::uint8_t* b = ring.acquire();
            ASSERT_NE(b, nullptr);
            // Lengths run from 1 to 8, the whole block, and start again: block 9 holds the two
            // bytes 9 and 10.
            const std::size_t n = 1 + static_cast<std::size_t>(i % 8);
            for (std::size_t k = 0; k < n; ++k) {
                b[k] = static_cast<std::uint8_t>(i + k);
            }
            ring.publish(n);
        }
        ring.close();
    });
    int seen = 0;
    std::size_t n = 0;
    // take must give null only once the stream is closed and the published blocks are used up; a
    // close that dropped waiting blocks would leave seen below 500.
    while (std::uint8_t* b = ring.take(n)) {
        ASSERT_EQ(n, 1 + static_cast<std::size_t>(seen % 8));
        for (std::size_t k = 0; k < n; ++k) {
            ASSERT_EQ(b[k], static_cast<std::uint8_t>(seen + k));
        }
        // Only after the check: once released, the block may be filled again by the producer.
        ring.release();
        ++seen;
    }
    producer.join();
    EXPECT_EQ(seen, kBlocks);
}

TEST(BlockRing, CancelWakesAProducerWaitingForAFreeBlockAndAConsumerWaitingForData) {
    BlockRing full(4, 2);
    // Nobody takes these two, so the ring is full and the third acquire below has to wait.
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(full.acquire(), nullptr);
        full.publish(1);
    }
    std::thread producer([&] { EXPECT_EQ(full.acquire(), nullptr); });
    BlockRing empty(4, 2);
    std::thread consumer([&] {
        // Not 0, so that the check below proves take has set it.
        std::size_t n = 7;
        EXPECT_EQ(empty.take(n), nullptr);
        EXPECT_EQ(n, 0u);
    });
    // No wait for the threads to get there first: cancel must give null whether it comes before or
    // during their wait.
    full.cancel();
    empty.cancel();
    producer.join();
    consumer.join();
}

TEST(ReadAhead, ReadsARegularFileWholeInOrderAndThenReportsTheEnd) {
    ScratchDir d;
    // Nothing, a lone byte, exactly one block, and 24 full blocks with 1696 bytes over, more than
    // three blocks can hold at once.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{100000}}) {
        const std::string content = patterned(size);
        d.write("IN.GBR", content);
        File f;
        ASSERT_TRUE(f.openRead(d.file("IN.GBR")));
        ReadAhead ahead(f, 4096, 3);
        std::string got;
        const std::uint8_t* data = nullptr;
        long n;
        while ((n = ahead.next(data)) > 0) {
            ASSERT_LE(n, 4096);
            got.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
        }
        EXPECT_EQ(n, 0) << size;
        EXPECT_EQ(ahead.next(data), 0) << "the end stays the end";
        EXPECT_EQ(got, content) << size;
    }
}

TEST(ReadAhead, APipeIsReadOnTheCallersThreadAndAFailedReadIsReported) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // With the writing end closed the second read meets the end; while it stood open, that read
    // would wait.
    ASSERT_EQ(::write(fds[1], "abc", 3), 3);
    ::close(fds[1]);
    const std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
    File pipe;
    ASSERT_TRUE(pipe.openRead(path));
    ::close(fds[0]);
    {
        ReadAhead ahead(pipe, 64);
        const std::uint8_t* data = nullptr;
        ASSERT_EQ(ahead.next(data), 3);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 3), "abc");
        EXPECT_EQ(ahead.next(data), 0);
    }
    // A regular file whose first byte cannot be read (the unmapped page at
    // address 0 of this process): the reading thread's failure comes through.
    File mem;
    ASSERT_TRUE(mem.openRead("/proc/self/mem"));
    ReadAhead ahead(mem, 64);
    const std::uint8_t* data = nullptr;
    EXPECT_EQ(ahead.next(data), -1);
}

TEST(WriteBehind, PiecesOfEverySizeLandInOrderWithAndWithoutWriteback) {
    ScratchDir d;
    const std::string content = patterned(300000);
    for (std::uint64_t step : {std::uint64_t{0}, std::uint64_t{8192}}) {
        File f;
        ASSERT_TRUE(f.create(d.file("OUT.GBR")));
        WriteBehind behind(f, 4096, 3, step);
        std::size_t at = 0, piece = 1;
        while (at < content.size()) {
            const std::size_t n = std::min(piece, content.size() - at);
            ASSERT_TRUE(behind.write(content.data() + at, n));
            at += n;
            piece = piece * 3 % 10007 + 1;  // small, block-sized and larger pieces
        }
        // In place: the block the caller fills itself.
        std::uint8_t* b = behind.block();
        ASSERT_NE(b, nullptr);
        std::memcpy(b, "END", 3);
        ASSERT_TRUE(behind.publish(3));
        // Before close, as blocks may still be waiting for the file.
        ASSERT_TRUE(behind.finish());
        ASSERT_TRUE(f.close());
        EXPECT_EQ(d.read("OUT.GBR"), content + "END") << step;
    }
}

TEST(WriteBehind, AFailedWriteIsToldByTheNextCallsAndByFinish) {
    ScratchDir d;
    d.write("RO.GBR", "keep");
    File f;
    ASSERT_TRUE(f.openRead(d.file("RO.GBR")));  // writes to it fail
    WriteBehind behind(f, 16, 2);
    const std::string block(16, 'x');
    bool refused = false;
    // The write fails on the other thread, so the first calls may still succeed; the bound only
    // keeps the test from running for ever.
    for (int i = 0; i < 1000 && !refused; ++i) {
        refused = !behind.write(block.data(), block.size());
    }
    EXPECT_TRUE(refused) << "the failure reaches the writer while it goes on";
    EXPECT_FALSE(behind.finish());
    EXPECT_EQ(d.read("RO.GBR"), "keep");
}

TEST(Background, TheBreakSignalsStayWithTheMainThread) {
    std::atomic<bool> blocked{false};
    std::thread t = startBackgroundThread([&] {
        sigset_t now;
        pthread_sigmask(SIG_SETMASK, nullptr, &now);
        blocked = sigismember(&now, SIGINT) == 1 && sigismember(&now, SIGTERM) == 1 &&
                  sigismember(&now, SIGHUP) == 1;
    });
    t.join();
    EXPECT_TRUE(blocked);
    // A thread inherits its creator's mask; whatever the start blocks for that must be undone
    // here, or the main thread would miss Ctrl-C.
    sigset_t mine;
    pthread_sigmask(SIG_SETMASK, nullptr, &mine);
    EXPECT_EQ(sigismember(&mine, SIGINT), 0);
}

}  // namespace
}  // namespace pcad::platform
