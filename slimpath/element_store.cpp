/*
 * Carries element records between disk and memory through two fixed buffers and keeps the work
 * files' names, locks and marks in step with what is on disk. A pass reads and edits records
 * through a window over the element file, or appends a new sequence to the spare file, which
 * swapWorkFiles() then puts in the element file's place. The buffers must be allocated before a
 * channel exists, and the spare name must be claimed before it is opened. On failure, cleanUp()
 * drops unwritten data, closes the channels and deletes what is marked.
 */
#include "slimpath/element_store.h"

#include <algorithm>
#include <new>

#include "slimpath/failure.h"

namespace pcad::slimpath {

void Buffers::allocate() {
    // The nothrow form gives null instead of an exception, so a shortage ends in failMemory()
    // below.
    first.reset(new (std::nothrow) std::uint8_t[kBufferSize]);
    second.reset(new (std::nothrow) std::uint8_t[kBufferSize]);
    if (!first || !second) {
        failMemory();
    }
}

namespace {
void claim(std::string& name, platform::WorkFileLock& lock, bool& mark) {
    if (!platform::claimWorkFile(name, lock)) {
        failWrite(name);
    }
    // Set only after the claim has succeeded, so removeMarked() cannot delete a file that this run
    // failed to get.
    mark = true;
}
}  // namespace

void WorkFiles::claimElement() {
    claim(elementFile, elementLock, elementMarked);
}

void WorkFiles::claimSpare() {
    // Each pass's spare file is claimed anew: it starts from its own name.
    if (spareWanted.empty()) {
        spareWanted = spareFile;
    }
    // While the lock is held, spareFile may be a variant name and must stay. Otherwise the name
    // goes back to the wanted one, or a variant from an earlier pass would become the base for the
    // next claim.
    if (!spareLock.held()) {
        spareFile = spareWanted;
    }
    claim(spareFile, spareLock, spareMarked);
}

void WorkFiles::claimOutput() {
    claim(outputFile, outputLock, outputMarked);
}

void WorkFiles::removeMarked() {
    if (elementMarked && !elementFile.empty()) {
        platform::removeFile(elementFile);
    }
    if (spareMarked && !spareFile.empty()) {
        platform::removeFile(spareFile);
    }
    if (outputMarked && !outputFile.empty()) {
        platform::removeFile(outputFile);
    }
    elementMarked = spareMarked = outputMarked = false;
    // The locks go last: released before the deletion, a name could be claimed by another run,
    // whose file would then be deleted here.
    elementLock.release();
    spareLock.release();
    outputLock.release();
}

// ------------------------------------------------------------ window channel

void WindowChannel::open(std::string_view path) {
    path_ = std::string(path);
    if (!file_.openReadWrite(path) || !file_.size(fileSize_)) {
        file_.close(false);
        failRead(path);
    }
    filePos_ = 0;
    fill_ = cursor_ = 0;
    dirty_ = false;
}

std::uint8_t* WindowChannel::next() {
    if (cursor_ >= fill_) {
        // The read below overwrites the buffer, so changed bytes must go out first. filePos_ is
        // both the end of the old window and the offset of the next block.
        flush();
        // A read at an offset comes back short only at the end of the file.
        const long n = file_.readAt(buf_, kBufferSize, filePos_);
        if (n < 0) {
            failRead(path_);
        }
        const auto got = static_cast<std::size_t>(n);
        filePos_ += got;
        fill_ = got;
        cursor_ = 0;
        dirty_ = false;
        if (fill_ == 0) {
            return nullptr;
        }
    }
    return buf_ + cursor_;
}

void WindowChannel::put(const void* bytes, std::size_t n) {
    if (cursor_ + n > kBufferSize) {
        // position() is derived from the three fields reset below, so it is taken first. With a
        // full first window, p is 63992; putting 38 bytes then leaves fill_ at 38 and filePos_ at
        // 64030. n must not exceed kBufferSize.
        const std::uint64_t p = position();
        flush();
        filePos_ = p;
        fill_ = cursor_ = 0;
    }
    std::memcpy(buf_ + cursor_, bytes, n);
    cursor_ += n;
    // Only bytes past the old fill move the window's end and perhaps the file's; overwriting
    // inside the window changes neither.
    if (cursor_ > fill_) {
        filePos_ += cursor_ - fill_;
        fill_ = cursor_;
        fileSize_ = std::max(fileSize_, filePos_);
    }
    dirty_ = true;
}

void WindowChannel::flush() {
    if (dirty_ && fill_ > 0) {
        if (!file_.seek(filePos_ - fill_) || !file_.write(buf_, fill_)) {
            failWrite(path_);
        }
    }
    dirty_ = false;
}

bool WindowChannel::seek(std::uint64_t p) {
    const std::uint64_t start = filePos_ - fill_;
    // The end counts as inside: with records 1 to 1684 loaded, record 1685 is at byte 63992, so
    // the cursor lands on fill_ and next() loads the following block.
    if (p >= start && p <= filePos_) {
        cursor_ = static_cast<std::size_t>(p - start);
        return false;
    }
    // Must come before filePos_ changes, since flush() works out the window's place in the file
    // from it.
    flush();
    filePos_ = p;
    fill_ = cursor_ = 0;
    return true;
}

void WindowChannel::close() {
    if (!file_.isOpen()) {
        return;
    }
    flush();
    if (!file_.close(false)) {
        failWrite(path_);
    }
    fill_ = cursor_ = 0;
}

void WindowChannel::abandon() {
    if (file_.isOpen()) {
        file_.close(false);
    }
    fill_ = cursor_ = 0;
    dirty_ = false;
}

bool WindowChannel::recordAtCursorSlow(ElementRecord& r) {
    std::uint8_t* p = next();
    if (p == nullptr) {
        return false;
    }
    // A window that starts on a record boundary holds whole records, so a shorter rest means a
    // truncated file, which is a failure and not a normal end.
    if (fill_ - cursor_ < kRecordSize) {
        failRead(path_);
    }
    r = decodeRecord(p);
    return true;
}

ElementRecord WindowChannel::readRecord(std::int64_t n) {
    seek(recordPosition(n));
    ElementRecord r;
    if (!recordAtCursor(r)) {
        failRead(path_);
    }
    return r;
}

void WindowChannel::writeRecord(std::int64_t n, const ElementRecord& r) {
    seek(recordPosition(n));
    std::uint8_t raw[kRecordSize];
    encodeRecord(r, raw);
    // At the end of the file there is nothing to read and put() extends it: with 10 records,
    // record 11 starts at 380, equal to fileSize_, which then becomes 418.
    if (cursor_ + kRecordSize > fill_ && position() < fileSize_) {
        next();  // the record lies in the next block: read it in first
    }
    put(raw, kRecordSize);
}

// ------------------------------------------------------------ block file

void BlockFile::create(std::string_view path, std::uint64_t writebackStep) {
    path_ = std::string(path);
    if (!file_.create(path)) {
        failWrite(path);
    }
    behind_.emplace(file_, kBufferSize, 8, writebackStep);
    block_ = behind_->block();
}

void BlockFile::handOn(std::size_t n) {
    if (n == 0 || !behind_) {
        return;
    }
    if (!behind_->publish(n)) {
        failWrite(path_);
    }
    // The block handed on now belongs to the writer, so filling must continue in the one fetched
    // here.
    block_ = behind_->block();
    if (block_ == nullptr) {
        failWrite(path_);
    }
}

void BlockFile::append(const void* bytes, std::size_t n, std::size_t& fill) {
    // A long run of bytes goes out in whole blocks whatever its length.
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    while (n > 0) {
        // A full block is handed on only when more bytes follow, so fill may be kBufferSize on
        // return. From fill 63990, 5 bytes go in as 2, a hand-on, then 3, leaving fill at 3.
        if (fill == kBufferSize) {
            handOn(fill);
            fill = 0;
        }
        const std::size_t take = std::min(n, kBufferSize - fill);
        std::memcpy(block_ + fill, from, take);
        fill += take;
        from += take;
        n -= take;
    }
}

void BlockFile::stop() {
    behind_.reset();
    // Destroying the writer ends the use of its blocks, so block_ returns to the idle buffer
    // instead of dangling.
    block_ = idle_;
}

void BlockFile::close(bool sync) {
    if (!file_.isOpen()) {
        return;
    }
    // The result is kept because stop() destroys the writer. The file is closed even when writing
    // failed, before failWrite() leaves this method.
    const bool written = behind_->finish();
    stop();
    if (!written) {
        file_.close(false);
        failWrite(path_);
    }
    if (!file_.close(sync)) {
        failWrite(path_);
    }
}

void BlockFile::abandon() {
    if (behind_) {
        behind_->abandon();
    }
    stop();
    if (file_.isOpen()) {
        file_.close(false);
    }
}

// ------------------------------------------------------------ append channel

void AppendChannel::open(std::string_view path) {
    file_.create(path);
    buf_ = file_.block();
    fill_ = 0;
}

void AppendChannel::flush() {
    file_.handOn(fill_);
    buf_ = file_.block();
    fill_ = 0;
}

void AppendChannel::close(bool sync) {
    if (!file_.isOpen()) {
        return;
    }
    // BlockFile does not know fill_, so the last partial block would be lost without this.
    flush();
    file_.close(sync);
    buf_ = file_.block();
}

void AppendChannel::abandon() {
    file_.abandon();
    buf_ = file_.block();
    fill_ = 0;
}

// ------------------------------------------------------------- the store

void ElementStore::allocate() {
    buffers.allocate();
    // The channels keep plain pointers into the buffers, which must therefore outlive them.
    window = std::make_unique<WindowChannel>(buffers.first.get());
    append = std::make_unique<AppendChannel>(buffers.second.get());
}

void ElementStore::openSpare() {
    // Claiming may change spareFile to a variant, so the name is read only afterwards.
    files.claimSpare();
    append->open(files.spareFile);
}

void ElementStore::swapWorkFiles() {
    append->close();
    window->close();
    // The names change in one step, so that neither is ever free for another
    // run to take. An exchange, where the file system has it, then deletes
    // the old records under the spare name: a rename over a file would have
    // the system write the new one out at once.
    if (platform::exchangeFiles(files.spareFile, files.elementFile)) {
        if (!platform::removeFile(files.spareFile)) {
            failWrite(files.elementFile);
        }
    } else if (!platform::renameFile(files.spareFile, files.elementFile)) {
        failWrite(files.spareFile);
    }
    // Marks and lock follow the file to its new name only once the change has succeeded; a failure
    // above leaves the spare marked for the clean-up.
    files.spareMarked = false;
    files.elementMarked = true;
    files.elementLock = std::move(files.spareLock);
    window->open(files.elementFile);
}

void ElementStore::cleanUp() {
    // Either channel may still be null if allocation failed. Both are closed before their files
    // are deleted.
    if (append) {
        append->abandon();
    }
    if (window) {
        window->abandon();
    }
    files.removeMarked();
}

}  // namespace pcad::slimpath
