#include "slimpath/reader.h"

#include <string>

#include "common/cp866.h"
#include "platform/files.h"
#include "slimpath/failure.h"

namespace pcad::slimpath {

std::string parseErrorPosition(std::int32_t line, std::int32_t block) {
    std::string s(std::string("Ошибка в "_cp866));
    if (line != 1) {
        s += "строке: "_cp866;
        s += std::to_string(line);
        if (block != 1) {
            s += ", ";
            s += "кадре: "_cp866;
            s += std::to_string(block);
        }
    } else {
        s += "кадре: "_cp866;
        s += std::to_string(block);
    }
    return s;
}

namespace {

enum class Reason { BigNumber, UnknownDcode, UnknownChar, BadNumber, UnknownCommand };

[[noreturn]] void parseError(Reason r, std::int32_t line, std::int32_t block) {
    std::string_view why;
    switch (r) {
        case Reason::BigNumber: why = " (Большое число)."_cp866; break;
        case Reason::UnknownDcode: why = " (Неизвестный D-код)."_cp866; break;
        case Reason::UnknownChar: why = " (Неизвестный символ)."_cp866; break;
        case Reason::BadNumber: why = " (Плохое число)."_cp866; break;
        case Reason::UnknownCommand: why = " (Неизвестная команда)."_cp866; break;
    }
    throw Failure{parseErrorPosition(line, block), true, 1, std::string(why) + "\n"};
}

// A number text read as a decimal signed 32-bit integer: an optional "-"
// and at least one digit, nothing else.
bool valueOf(const char* t, std::size_t n, std::int32_t& out) {
    std::size_t i = 0;
    bool neg = false;
    if (n > 0 && t[0] == '-') {
        neg = true;
        i = 1;
    }
    if (i == n) {
        return false;
    }
    std::uint64_t mag = 0;
    for (; i < n; ++i) {
        const char c = t[i];
        if (c < '0' || c > '9') {
            return false;
        }
        mag = mag * 10 + static_cast<unsigned>(c - '0');
        if (mag > 2147483648ULL) {
            return false;
        }
    }
    if (!neg && mag > 2147483647ULL) {
        return false;
    }
    out = neg ? static_cast<std::int32_t>(-static_cast<std::int64_t>(mag)) : static_cast<std::int32_t>(mag);
    return true;
}

inline bool isNumberChar(std::uint8_t c) { return (c >= '0' && c <= '9') || c == '-'; }

template <ProcessingMode Mode>
class Reader {
public:
    explicit Reader(ReaderJob& j) : job_(j), src_(*j.source), est_(*j.estimate) {}

    void run();

private:
    static constexpr bool kStream = Mode == ModeStream;
    static constexpr bool kFull = Mode == ModeFull;

    void appendNumber(std::uint8_t c) {
        if (numLen_ >= 255) {
            parseError(Reason::BigNumber, line_, block_);
        }
        num_[numLen_++] = static_cast<char>(c);
    }
    std::int32_t number() const {
        std::int32_t v = 0;
        if (!valueOf(num_, numLen_, v)) {
            parseError(Reason::BadNumber, line_, block_);
        }
        return v;
    }
    bool numberIs(const char* t) const {
        return numLen_ == 2 && num_[0] == t[0] && num_[1] == t[1];
    }
    void detectLength() {
        const auto len = static_cast<std::uint8_t>(numLen_);
        if (!src_.lengthSeen) {
            src_.lengthSeen = true;
            src_.format.digitCount = len;
        } else if (src_.lengthsEqual && len != src_.format.digitCount) {
            src_.lengthsEqual = false;
            src_.format.digitCount = 0;
        }
    }
    void writeNumber(std::int32_t v, unsigned digits) {
        char text[300];
        const std::size_t n = formatCoordinate(v, digits, text);
        out_->write(std::string_view(text, n));
    }
    // Resolves the coordinate of an axis and, when streaming, writes it anew.
    void resolve(std::int32_t value, std::int32_t& raw, const AxisTransform& t) {
        const std::int32_t before = raw;
        raw = job_.options->absoluteMode ? value
                                         : static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) +
                                                                     static_cast<std::uint32_t>(value));
        if constexpr (kStream) {
            const std::int32_t shown =
                job_.options->absoluteMode
                    ? t.apply(raw)
                    : t.apply(static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) -
                                                        static_cast<std::uint32_t>(before)));
            writeNumber(shown, src_.format.digitCount);
            pending_ = false;
        } else {
            (void)before;
            (void)t;
        }
    }
    void completePoint(bool alone);
    void selectAperture(std::int32_t v);
    void endBlock();

    ReaderJob& job_;
    FileStats& src_;
    const TimeEstimate& est_;
    TextWriter* out_ = nullptr;
    AppendChannel* records_ = nullptr;

    char num_[256];
    std::size_t numLen_ = 0;
    char prevWord_ = 'U';
    std::int32_t line_ = 1, block_ = 1;
    int dState_ = 0;
    std::uint8_t dcode_ = 0;
    std::int32_t rawX_ = 0, rawY_ = 0;
    std::int32_t prevRawX_ = 0, prevRawY_ = 0;   // raw point before the last completed one
    std::int32_t ptRawX_ = 0, ptRawY_ = 0;       // raw point of the last completion
    std::int32_t curX_ = 0, curY_ = 0;
    std::int32_t prevX_ = 0, prevY_ = 0;
    std::int32_t points_ = 0;
    bool pending_ = false;
};

template <ProcessingMode Mode>
void Reader<Mode>::completePoint(bool alone) {
    prevX_ = curX_;
    prevY_ = curY_;
    prevRawX_ = ptRawX_;
    prevRawY_ = ptRawY_;
    ptRawX_ = rawX_;
    ptRawY_ = rawY_;
    if constexpr (kFull) {
        if (alone) {
            src_.format.bothCoordinates = false;
        }
    } else {
        (void)alone;
    }
    const long double d = addPathPoint(src_, rawX_, rawY_);
    if (dState_ != 0) {
        est_.addTravel(src_, d, false);
    }
    src_.extendX(rawX_);
    src_.extendY(rawY_);
    curX_ = job_.transform.x.apply(rawX_);
    curY_ = job_.transform.y.apply(rawY_);
    if constexpr (kStream) {
        FileStats& chg = *job_.changed;
        const long double dc = addPathPoint(chg, curX_, curY_);
        if (dState_ != 0) {
            est_.addTravel(chg, dc, true);
        }
        chg.extendX(curX_);
        chg.extendY(curY_);
    }
}

template <ProcessingMode Mode>
void Reader<Mode>::selectAperture(std::int32_t v) {
    dcode_ = static_cast<std::uint8_t>(v);
    ApertureTable& table = *job_.apertures;
    const long double scale = job_.options->apertureScale;
    if (table.fileRead && scale == 1.0L && !table.isDefined(v)) {
        parseError(Reason::UnknownDcode, line_, block_);
    }
    if constexpr (Mode != ModeReport) {
        if (scale != 1.0L && table.fileRead) {
            dcode_ = static_cast<std::uint8_t>(remapAperture(table, v, scale));
        }
    }
    if constexpr (kStream) {
        writeNumber(dcode_, 0);
        pending_ = false;
        est_.addApertureChange(*job_.changed);
    }
    est_.addApertureChange(src_);
}

template <ProcessingMode Mode>
void Reader<Mode>::endBlock() {
    if (prevWord_ != '-') {
        switch (dState_) {
            case 0:
                parseError(Reason::UnknownCommand, line_, block_);
            case 1: {
                est_.addDrawing(src_, distance48(prevRawX_, prevRawY_, ptRawX_, ptRawY_), false, true);
                if constexpr (kStream) {
                    est_.addDrawing(*job_.changed, distance48(prevX_, prevY_, curX_, curY_), true, true);
                }
                points_ += 2;
                break;
            }
            case 3:
                est_.addFlash(src_);
                if constexpr (kStream) {
                    est_.addFlash(*job_.changed);
                }
                points_ += 1;
                break;
            default:
                break;
        }
        if (dState_ == 1 || dState_ == 3) {
            ++src_.elementCount;
            if constexpr (kStream) {
                ++job_.changed->elementCount;
            }
            if constexpr (kFull) {
                ElementRecord r;
                r.kind = KindOblique;
                r.dcode = dcode_;
                if (dState_ == 1) {
                    r.x1 = prevX_;
                    r.y1 = prevY_;
                } else {
                    r.x1 = curX_;
                    r.y1 = curY_;
                }
                r.x2 = curX_;
                r.y2 = curY_;
                r.link = LinkNone;
                records_->appendRecord(r);
            }
        }
    }
    prevWord_ = 'U';
    numLen_ = 0;
    ++block_;
}

template <ProcessingMode Mode>
void Reader<Mode>::run() {
    platform::File in;
    if (!in.openRead(job_.inputPath)) {
        failRead(job_.inputPath);
    }
    std::uint64_t size = 0;
    if (!in.size(size)) {
        failRead(job_.inputPath);
    }
    ElementStore* store = job_.store;
    if constexpr (kStream) {
        out_ = job_.output;
        store->files.outputMarked = true;
        out_->create(store->files.outputFile);
    }
    if constexpr (kFull) {
        records_ = store->append.get();
        store->files.elementMarked = true;
        records_->open(store->files.elementFile);
    }
    ProgressLine* progress = job_.progress;
    std::uint8_t* const buf = job_.inputBuffer;
    char ws = 'U';
    bool lineEnd = false;
    bool mOnLine = false;
    std::uint64_t base = 0;
    for (;;) {
        const long n = in.read(buf, job_.inputBufferSize);
        if (n < 0) {
            failRead(job_.inputPath);
        }
        if (n == 0) {
            break;
        }
        const std::uint8_t* p = buf;
        const std::uint8_t* const end = buf + n;
        while (p < end) {
            const std::uint8_t c = *p++;
            if (c == '\r' || c == '\n') {
                lineEnd = true;
                if (c == '\r') {
                    src_.format.cr = true;
                } else {
                    src_.format.lf = true;
                }
                if constexpr (kStream) {
                    if (!mOnLine) {
                        out_->put(static_cast<char>(c));
                    }
                }
                continue;
            }
            if (lineEnd) {
                ++line_;
                block_ = 1;
                mOnLine = false;
                lineEnd = false;
            }
            if (c == ' ' || c == 26) {
                if constexpr (kStream) {
                    if (!mOnLine && !pending_) {
                        out_->put(static_cast<char>(c));
                    }
                }
                continue;
            }
        again:
            switch (ws) {
                case 'U':
                    switch (c) {
                        case 'G':
                        case 'D':
                        case 'X':
                        case 'Y':
                            ws = static_cast<char>(c);
                            break;
                        case 'M':
                            ws = 'M';
                            mOnLine = true;
                            break;
                        case '*':
                            endBlock();
                            if (progress != nullptr) {
                                progress->stageProgress(static_cast<std::int64_t>(base + static_cast<std::uint64_t>(p - buf)),
                                                        static_cast<std::int64_t>(size));
                            }
                            break;
                        default:
                            parseError(Reason::UnknownChar, line_, block_);
                    }
                    break;
                case 'G': {
                    if (isNumberChar(c)) {
                        appendNumber(c);
                        break;
                    }
                    const std::int32_t v = number();
                    if (v != 54 || c != 'D') {
                        parseError(Reason::UnknownCommand, line_, block_);
                    }
                    src_.format.g54 = true;
                    prevWord_ = 'G';
                    ws = '-';
                    numLen_ = 0;
                    break;  // the D is taken; the aperture number follows
                }
                case '-': {
                    if (isNumberChar(c)) {
                        pending_ = true;
                        appendNumber(c);
                        break;
                    }
                    const std::int32_t v = number();
                    if (v < kFirstDcode || v > kLastDcode) {
                        parseError(Reason::BadNumber, line_, block_);
                    }
                    prevWord_ = '-';
                    ws = 'U';
                    numLen_ = 0;
                    selectAperture(v);
                    goto again;
                }
                case 'D': {
                    if (isNumberChar(c)) {
                        appendNumber(c);
                        if (num_[0] != '0') {
                            ws = '-';  // an aperture number
                        }
                        pending_ = kStream;  // written once the word is known
                        break;
                    }
                    if (numberIs("01") || numberIs("02") || numberIs("03")) {
                        dState_ = num_[1] - '0';
                        if constexpr (kStream) {
                            out_->write(std::string_view(num_, 2));
                            pending_ = false;
                        }
                        prevWord_ = 'D';
                        ws = 'U';
                        numLen_ = 0;
                        goto again;
                    }
                    const std::int32_t v = number();
                    if (v < kFirstDcode || v > kLastDcode) {
                        parseError(Reason::BadNumber, line_, block_);
                    }
                    prevWord_ = '-';
                    ws = 'U';
                    numLen_ = 0;
                    selectAperture(v);
                    goto again;
                }
                case 'X': {
                    if (isNumberChar(c)) {
                        pending_ = kStream;
                        appendNumber(c);
                        break;
                    }
                    const std::int32_t v = number();
                    detectLength();
                    resolve(v, rawX_, job_.transform.x);
                    numLen_ = 0;
                    ws = 'U';
                    prevWord_ = 'X';
                    if (c != 'Y') {
                        completePoint(true);
                    }
                    goto again;
                }
                case 'Y': {
                    if (isNumberChar(c)) {
                        pending_ = kStream;
                        appendNumber(c);
                        break;
                    }
                    const std::int32_t v = number();
                    detectLength();
                    resolve(v, rawY_, job_.transform.y);
                    numLen_ = 0;
                    ws = 'U';
                    completePoint(prevWord_ != 'X');
                    prevWord_ = 'Y';
                    goto again;
                }
                case 'M': {
                    if (isNumberChar(c)) {
                        appendNumber(c);
                        break;
                    }
                    (void)number();
                    if (!numberIs("02")) {
                        parseError(Reason::UnknownCommand, line_, block_);
                    }
                    dState_ = 2;
                    dcode_ = 0;
                    prevWord_ = 'M';
                    ws = 'U';
                    numLen_ = 0;
                    goto again;
                }
                default:
                    break;
            }
            if constexpr (kStream) {
                if (!mOnLine && !pending_) {
                    out_->put(static_cast<char>(c));
                }
            }
        }
        base += static_cast<std::uint64_t>(n);
    }
    in.close(false);
    if constexpr (kStream) {
        out_->write("M02*");
        if (src_.format.cr) {
            out_->put('\r');
        }
        if (src_.format.lf) {
            out_->put('\n');
        }
        out_->close();
    }
    if constexpr (kFull) {
        records_->close();
    }
    if (progress != nullptr) {
        progress->stageFinish();
    }
    job_.pointCount = points_;
}

}  // namespace

void readGerber(ReaderJob& job) {
    switch (job.mode) {
        case ModeReport: {
            Reader<ModeReport> r(job);
            r.run();
            break;
        }
        case ModeStream: {
            Reader<ModeStream> r(job);
            r.run();
            break;
        }
        case ModeFull: {
            Reader<ModeFull> r(job);
            r.run();
            break;
        }
    }
}

}  // namespace pcad::slimpath
