/*
 * Moves file reading and writing to a second thread, with a fixed ring of blocks in between. For
 * reading, run() fills blocks and next() takes them; for writing, the caller fills them and run()
 * takes them. The ring's counters only grow, with released_ <= taken_ <= published_, and a block's
 * place is its number modulo the ring's size. One mutex guards them. A ring ends by close(), which
 * lets the queue drain, or by cancel(), which drops it.
 */
#include "platform/background.h"

#include <fcntl.h>
#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <span>
#include <vector>

namespace pcad::platform {

std::thread startBackgroundThread(std::function<void()> body) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    // The new thread inherits the mask in force while it is made.
    pthread_sigmask(SIG_BLOCK, &block, &old);
    std::thread t(std::move(body));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
}

int workerThreads(unsigned most) {
    const unsigned cores = std::thread::hardware_concurrency();
    // With 8 cores and most 4 this gives 4, with 4 cores and most 8 it gives 3. An unknown core
    // count is reported as 0 and gives no workers.
    return cores >= 3 ? static_cast<int>(std::min(cores - 1, most)) : 0;
}

// ------------------------------------------------------------ BlockRing

BlockRing::BlockRing(std::size_t blockSize, int blocks)
    : blockSize_(blockSize), length_(static_cast<std::size_t>(blocks < 2 ? 2 : blocks), 0) {
    data_.reserve(length_.size());
    for (std::size_t i = 0; i < length_.size(); ++i) {
        data_.push_back(std::make_unique<std::uint8_t[]>(blockSize));
    }
}

std::uint8_t* BlockRing::acquire() {
    std::unique_lock lock(mutex_);
    // With 4 blocks, 6 published and 2 released, the ring is full. One more release frees number
    // 2, and number 6 takes its place, as 6 % 4 = 2. The count moves in publish(), so a second
    // acquire() before that returns the same block.
    changed_.wait(lock, [&] { return cancelled_ || published_ - released_ < data_.size(); });
    if (cancelled_) {
        return nullptr;
    }
    return data_[published_ % data_.size()].get();
}

void BlockRing::publish(std::size_t n) {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) {
            return;
        }
        // The length is stored before the count goes up, under the same lock, so the consumer sees
        // a block's bytes and size together.
        length_[published_ % data_.size()] = n;
        ++published_;
    }
    changed_.notify_all();
}

void BlockRing::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

std::uint8_t* BlockRing::take(std::size_t& n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return cancelled_ || taken_ < published_ || closed_; });
    return takeLocked(n);
}

std::uint8_t* BlockRing::takeReady(std::size_t& n) {
    std::lock_guard lock(mutex_);
    return takeLocked(n);
}

std::uint8_t* BlockRing::takeLocked(std::size_t& n) {
    if (cancelled_ || taken_ == published_) {
        n = 0;
        return nullptr;
    }
    const std::size_t i = taken_ % data_.size();
    ++taken_;
    n = length_[i];
    return data_[i].get();
}

void BlockRing::release() {
    {
        std::lock_guard lock(mutex_);
        if (released_ < taken_) {
            ++released_;
        }
    }
    changed_.notify_all();
}

void BlockRing::cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

bool BlockRing::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// ------------------------------------------------------------ ReadAhead

ReadAhead::ReadAhead(File& file, std::size_t blockSize, int blocks)
    : file_(file), blockSize_(blockSize), background_(file.isRegular()) {
    if (!background_) {
        own_ = std::make_unique<std::uint8_t[]>(blockSize);
        return;
    }
    ring_ = std::make_unique<BlockRing>(blockSize, blocks);
    thread_ = startBackgroundThread([this] { run(); });
}

ReadAhead::~ReadAhead() {
    if (ring_) {
        // The reader may be waiting for a free block; without the cancel the join would not
        // return.
        ring_->cancel();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ReadAhead::run() {
    for (;;) {
        std::uint8_t* b = ring_->acquire();
        if (b == nullptr) {
            return;
        }
        const long n = file_.read(b, blockSize_);
        if (n < 0) {
            // Set before close(), since next() looks at it once take() reports the end. Blocks
            // read before the failure still reach the caller first.
            failed_ = true;
        }
        if (n <= 0) {
            ring_->close();
            return;
        }
        ring_->publish(static_cast<std::size_t>(n));
    }
}

long ReadAhead::next(const std::uint8_t*& data) {
    if (!background_) {
        const long n = file_.read(own_.get(), blockSize_);
        data = own_.get();
        return n;
    }
    if (holding_) {
        // The last block goes back just now, which is what keeps its bytes valid between two
        // calls.
        ring_->release();
        holding_ = false;
    }
    std::size_t n = 0;
    std::uint8_t* b = ring_->take(n);
    if (b == nullptr) {
        data = nullptr;
        return failed_ ? -1 : 0;
    }
    holding_ = true;
    data = b;
    return static_cast<long>(n);
}

// ---------------------------------------------------------- WriteBehind

WriteBehind::WriteBehind(File& file, std::size_t blockSize, int blocks, std::uint64_t writebackStep)
    : file_(file), step_(writebackStep), blocks_(static_cast<std::size_t>(blocks < 2 ? 2 : blocks)) {
    ring_ = std::make_unique<BlockRing>(blockSize, blocks);
    thread_ = startBackgroundThread([this] { run(); });
}

WriteBehind::~WriteBehind() {
    abandon();
}

void WriteBehind::run() {
    std::uint64_t written = 0, handed = 0, before = 0;
    std::vector<std::span<const std::uint8_t>> pieces;
    pieces.reserve(blocks_);
    for (;;) {
        std::size_t n = 0;
        std::uint8_t* b = ring_->take(n);
        if (b == nullptr) {
            return;
        }
        // Whatever else is waiting goes with it: one large write costs the
        // system much less than several of a block each.
        pieces.clear();
        std::size_t bytes = 0;
        do {
            pieces.emplace_back(b, n);
            bytes += n;
        } while (pieces.size() < blocks_ && (b = ring_->takeReady(n)) != nullptr);
        // After a failure blocks are still taken and released, without being written, so that the
        // caller does not wait for ever in acquire().
        if (!failed_) {
            if (file_.write(pieces)) {
                written += bytes;
            } else {
                failed_ = true;
            }
        }
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            ring_->release();
        }
        // With a step of 100 and writes of 100 bytes: at 100 the range 0 to 100 is started; at 200
        // the range 100 to 200 is started and 0 to 100 waited for.
        if (step_ != 0 && !failed_ && written - handed >= step_) {
            // Start the disk on what is new, then wait for the piece before
            // it, so that the dirty data in memory stays about two steps.
            ::sync_file_range(file_.fd(), static_cast<off_t>(handed),
                              static_cast<off_t>(written - handed), SYNC_FILE_RANGE_WRITE);
            if (handed > before) {
                ::sync_file_range(file_.fd(), static_cast<off_t>(before),
                                  static_cast<off_t>(handed - before),
                                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                      SYNC_FILE_RANGE_WAIT_AFTER);
            }
            before = handed;
            handed = written;
        }
    }
}

std::uint8_t* WriteBehind::block() {
    if (current_ == nullptr && ring_) {
        current_ = ring_->acquire();
    }
    return current_;
}

// With n 0 the block stays with the caller for reuse. The result tells of writes done so far, so a
// failure of this very block shows up later.
bool WriteBehind::publish(std::size_t n) {
    if (current_ == nullptr) {
        return !failed_ && n == 0;
    }
    if (n > 0) {
        ring_->publish(n);
        current_ = nullptr;
    }
    return !failed_;
}

bool WriteBehind::write(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        // With blocks of 4, 10 bytes go as 4, 4 and 2, the last block part full. A block got from
        // block() and not yet published is overwritten here, as both share current_.
        std::uint8_t* b = block();
        if (b == nullptr) {
            return false;
        }
        const std::size_t piece = n < ring_->blockSize() ? n : ring_->blockSize();
        std::memcpy(b, p, piece);
        if (!publish(piece)) {
            return false;
        }
        p += piece;
        n -= piece;
    }
    return !failed_;
}

bool WriteBehind::finish() {
    if (!ring_) {
        return !failed_;
    }
    // close() lets run() write the queue before it ends, and after the join failed_ is final. With
    // ring_ gone, a later block() returns nullptr and a second finish() repeats the result.
    ring_->close();
    if (thread_.joinable()) {
        thread_.join();
    }
    ring_.reset();
    current_ = nullptr;
    return !failed_;
}

// Blocks that run() has already taken are still written; those in the queue are not. After
// finish() this has nothing left to stop.
void WriteBehind::abandon() {
    if (ring_) {
        ring_->cancel();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    ring_.reset();
    current_ = nullptr;
}

}  // namespace pcad::platform
