// Work on threads of their own behind a program's one main flow: reading a
// file ahead, writing it behind, or summing a stream of values, while the
// main flow goes on parsing or formatting.
//
// Every handoff goes through a BlockRing: a fixed number of blocks of a
// fixed size passed from one producer to one consumer, in order. Memory
// stays what the ring was made with, whatever the size of the file.
//
// The break signals (Ctrl-C) stay with the main thread: a background thread
// never takes them, so the main flow's loops see the flag as before.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace pcad::platform {

// Runs body on a new thread that has the break signals blocked.
std::thread startBackgroundThread(std::function<void()> body);

// How many worker threads pay for work split in pieces: one less than the
// machine has, at most `most`; 0 on a machine of fewer than three.
int workerThreads(unsigned most);

// Blocks of bytes from one producer to one consumer. The producer fills the
// block that acquire() gives and hands it on with publish(); the consumer
// takes blocks in the same order and gives each back with release().
class BlockRing {
  public:
    BlockRing(std::size_t blockSize, int blocks);
    BlockRing(const BlockRing&) = delete;
    BlockRing& operator=(const BlockRing&) = delete;

    std::size_t blockSize() const { return blockSize_; }

    // Producer: the next free block (waits while every block is in use);
    // nullptr once the ring is cancelled.
    std::uint8_t* acquire();
    // Producer: the acquired block holds n bytes and goes to the consumer.
    void publish(std::size_t n);
    // Producer: nothing more comes; take() returns nullptr when all is taken.
    void close();

    // Consumer: the oldest published block and its byte count (waits for
    // one); nullptr at the end (closed and empty) or once cancelled.
    std::uint8_t* take(std::size_t& n);
    // Consumer: like take, without waiting: nullptr when no block is there.
    std::uint8_t* takeReady(std::size_t& n);
    // Consumer: the oldest taken block is free again.
    void release();

    // Either side: ends the handoff at once; both sides' waits return.
    void cancel();
    bool cancelled() const;

  private:
    std::uint8_t* takeLocked(std::size_t& n);  // with the mutex held
    std::size_t blockSize_;
    std::vector<std::unique_ptr<std::uint8_t[]>> data_;
    std::vector<std::size_t> length_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t published_ = 0;  // blocks published so far
    std::size_t released_ = 0;   // blocks released so far
    std::size_t taken_ = 0;      // blocks taken so far
    bool closed_ = false;
    bool cancelled_ = false;
};

// Reads an open file from its current position to its end in blocks, a few
// blocks ahead of the caller. A file that is not a regular file (a pipe, a
// terminal) is read on the caller's own thread, so that a read that may
// wait for ever never holds a thread the program cannot stop.
class ReadAhead {
  public:
    ReadAhead(File& file, std::size_t blockSize, int blocks = 4);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next block: data points at its bytes, which stay valid until the
    // next call. Returns the count, 0 at the end of the file, -1 when a
    // read failed (and from then on).
    long next(const std::uint8_t*& data);

  private:
    void run();
    File& file_;
    std::size_t blockSize_;
    bool background_ = false;
    std::atomic<bool> failed_{false};  // set by the reading thread before it closes the ring
    bool holding_ = false;             // the caller holds a taken block
    std::unique_ptr<BlockRing> ring_;
    std::unique_ptr<std::uint8_t[]> own_;  // the block of a non-regular file
    std::thread thread_;
};

// Writes an open file behind the caller: write() queues a copy of the bytes
// and returns; a thread of its own writes them in order, every block that
// is waiting in one write. A failed or short write (a full disk) is kept and
// told by the next write() and by finish().
//
// With a writeback step, the data written so far is handed to the disk every
// step bytes (without waiting for it), so that a file that is flushed to
// disk at its close does not wait for all of it then.
class WriteBehind {
  public:
    WriteBehind(File& file, std::size_t blockSize, int blocks = 4, std::uint64_t writebackStep = 0);
    // Stops the thread; what is still queued is dropped.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Queues n bytes (any count; larger pieces are queued block by block).
    // False when an earlier write has failed.
    bool write(const void* data, std::size_t n);
    // The block that the caller may fill in place, and its size; then
    // publish(n) queues its first n bytes. Saves the copy of write().
    std::uint8_t* block();
    bool publish(std::size_t n);
    // Waits until everything queued is written. False when any write failed.
    bool finish();
    // Drops what is queued and stops (the file is being given up).
    void abandon();

  private:
    void run();
    File& file_;
    std::uint64_t step_;
    std::size_t blocks_;
    std::atomic<bool> failed_{false};
    std::unique_ptr<BlockRing> ring_;
    std::uint8_t* current_ = nullptr;
    std::thread thread_;
};

}  // namespace pcad::platform
