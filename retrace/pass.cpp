#include "retrace/pass.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "common/cp866.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/signals.h"
#include "retrace/plt_format.h"
#include "retrace/textdraw.h"

namespace pcad::retrace {

namespace {

// ---------------------------------------------------------------------------
// Element tables. Each entry is 18 bytes: the element code as it stands in
// the file (2 bytes in version 4.5, 4 in 8.5), then (operation, argument)
// pairs ending with operation 0; operation 6 is followed by its pattern. The
// table ends with an entry whose byte after the code is 1.
//
//   0     end of the element
//   2 N   copy N bytes
//   3     recolour the last byte written
//   7 N   move the last N bytes written to the element buffer
//   4     one 4-byte unit of a version 4.5 text string (again until its zero)
//   5     one 8-byte unit of a version 8.5 text string (again until a zero)
//   6 N p the last N bytes equal the pattern p, else copy 4 more and test again
//   8     a zero-terminated string in 8-byte units, copied unchanged
//   9     (last byte - 1) blocks of 8 bytes, as a 16-bit count
constexpr std::size_t kEntrySize = 18;
using Entry = std::array<std::uint8_t, kEntrySize>;

constexpr Entry kTable45[] = {
    {0xA9, 0x80, 2, 2, 3, 0, 0, 0},                       // pen: 2 bytes, the second a colour
    {0xA2, 0x80, 7, 2, 2, 10, 7, 10, 4, 0, 0, 0},         // text
    {0xA8, 0x80, 2, 10, 0, 0},                            // line
    {0xA7, 0x80, 2, 10, 0, 0},                            //
    {0xA6, 0x80, 2, 10, 0, 0},                            //
    {0xA5, 0x80, 2, 14, 0, 0},                            //
    {0x7A, 0x80, 2, 14, 0, 0},                            //
    {0x95, 0x80, 2, 6, 0, 0},                             //
    {0xA3, 0x80, 2, 6, 6, 4, 0x80, 0x80, 0x00, 0x00, 0},  // end-marked
    {0x00, 0x00, 1},
};

constexpr Entry kTable85[] = {
    {0x80, 0x00, 0x04, 0x19, 2, 2, 3, 0, 2, 2, 0, 0},          // pen: 4 bytes, the second a colour
    {0x80, 0x00, 0x04, 0x12, 7, 4, 2, 20, 7, 20, 5, 0, 0, 0},  // text
    {0x80, 0x00, 0x04, 0x18, 2, 20, 0, 0},                     // line
    {0x80, 0x00, 0x04, 0x17, 2, 20, 0, 0},                     //
    {0x80, 0x00, 0x04, 0x16, 2, 20, 0, 0},                     //
    {0x80, 0x00, 0x04, 0x15, 2, 28, 0, 0},                     //
    {0x80, 0x00, 0x03, 0xEA, 2, 28, 0, 0},                     //
    {0x80, 0x00, 0x04, 0x05, 2, 12, 0, 0},                     //
    {0x80, 0x00, 0x04, 0x13, 2, 12, 6, 8, 0x80, 0x00, 0x03, 0xF0,  // end-marked
     0x00, 0x00, 0x00, 0x00, 0},
    {0x80, 0x00, 0x04, 0xDD, 2, 4, 9, 0, 0, 0},  // counted
    {0x80, 0x00, 0x04, 0xDC, 2, 4, 8, 0, 0, 0},  // string
    {0x00, 0x00, 0x00, 0x00, 1},
};

struct Op {
    std::uint8_t op = 0;
    std::uint8_t arg = 0;
    std::uint8_t pattern[kEntrySize]{};
};

struct ElementProgram {
    std::uint8_t code[4]{};
    std::vector<Op> ops;
    // The operations before the first that is neither a copy nor a
    // recolouring, done at once: the bytes they take (the code included), the
    // offsets of the bytes they recolour in their order, and the operation
    // after them.
    std::size_t leadLength = 0;
    std::array<std::uint16_t, kEntrySize / 2> recolours{};
    std::size_t recolourCount = 0;
    std::size_t afterLead = 0;
    bool leadIsAll = false;  // no operation after them
};

// An element that is nothing but copies with at most one recolouring, at
// most kQuickLength bytes in all: what the walk needs of it in one load.
struct QuickElement {
    std::uint32_t code = 0;         // the code bytes as loaded from the file
    std::uint8_t length = 0;        // 0: not such an element
    std::uint8_t recolour = kNone;  // offset of the byte recoloured
    static constexpr std::uint8_t kNone = 0xFF;
};
constexpr std::size_t kQuickLength = 32;

// The element table of a version, decoded once, with an index on the last
// two code bytes taken together (entries sharing a key fall back to a scan).
struct ElementTable {
    std::size_t codeLength = 2;
    std::vector<ElementProgram> programs;
    std::array<std::uint8_t, 256> index{};
    std::array<QuickElement, 256> quick{};  // by the same key
};

constexpr std::uint8_t kNoEntry = 0xFF;
constexpr std::uint8_t kScan = 0xFE;

inline std::size_t indexKey(const std::uint8_t* code, std::size_t n) {
    return code[n - 2] ^ code[n - 1];
}

template <std::size_t N>
ElementTable decodeTable(const Entry (&table)[N], std::size_t codeLength) {
    static_assert(N < kScan);
    ElementTable t;
    t.codeLength = codeLength;
    t.index.fill(kNoEntry);
    for (const Entry& e : table) {
        if (e[codeLength] == 1) {
            break;
        }
        ElementProgram p;
        std::memcpy(p.code, e.data(), codeLength);
        std::size_t pos = codeLength;
        while (pos + 1 < kEntrySize && e[pos] != 0) {
            Op op;
            op.op = e[pos];
            op.arg = e[pos + 1];
            pos += 2;
            if (op.op == 6) {
                std::size_t n = std::min<std::size_t>(op.arg, kEntrySize - pos);
                op.arg = static_cast<std::uint8_t>(n);
                std::memcpy(op.pattern, e.data() + pos, n);
                pos += n;
            }
            p.ops.push_back(op);
        }
        p.leadLength = codeLength;
        for (; p.afterLead < p.ops.size(); ++p.afterLead) {
            const Op& op = p.ops[p.afterLead];
            if (op.op == 2) {
                p.leadLength += op.arg;
            } else if (op.op == 3) {
                p.recolours[p.recolourCount++] = static_cast<std::uint16_t>(p.leadLength - 1);
            } else {
                break;
            }
        }
        p.leadIsAll = p.afterLead == p.ops.size();
        const std::size_t key = indexKey(e.data(), codeLength);
        QuickElement& q = t.quick[key];
        if (t.index[key] == kNoEntry) {
            t.index[key] = static_cast<std::uint8_t>(t.programs.size());
            if (p.leadIsAll && p.leadLength <= kQuickLength && p.recolourCount <= 1) {
                std::memcpy(&q.code, p.code, codeLength);
                q.length = static_cast<std::uint8_t>(p.leadLength);
                if (p.recolourCount == 1) {
                    q.recolour = static_cast<std::uint8_t>(p.recolours[0]);
                }
            }
        } else {
            t.index[key] = kScan;
            q = QuickElement{};
        }
        t.programs.push_back(std::move(p));
    }
    return t;
}

const ElementTable& tableFor(int version) {
    static const ElementTable t45 = decodeTable(kTable45, 2);
    static const ElementTable t85 = decodeTable(kTable85, 4);
    return version == 4 ? t45 : t85;
}

inline bool sameCode(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    return n == 2 ? (a[0] == b[0] && a[1] == b[1])
                  : (a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]);
}

// The look-up for a code length known when compiling.
template <std::size_t N>
inline const ElementProgram* findProgramOf(const ElementTable& t, const std::uint8_t* code) {
    const std::uint8_t i = t.index[indexKey(code, N)];
    if (i < kScan) [[likely]] {
        const ElementProgram& p = t.programs[i];
        return std::memcmp(p.code, code, N) == 0 ? &p : nullptr;
    }
    if (i == kNoEntry) {
        return nullptr;
    }
    for (const ElementProgram& p : t.programs) {
        if (std::memcmp(p.code, code, N) == 0) {
            return &p;
        }
    }
    return nullptr;
}

inline const ElementProgram* findProgram(const ElementTable& t, const std::uint8_t* code) {
    const std::size_t n = t.codeLength;
    const std::uint8_t i = t.index[indexKey(code, n)];
    if (i == kNoEntry) {
        return nullptr;
    }
    if (i != kScan) {
        const ElementProgram& p = t.programs[i];
        return sameCode(p.code, code, n) ? &p : nullptr;
    }
    for (const ElementProgram& p : t.programs) {
        if (sameCode(p.code, code, n)) {
            return &p;
        }
    }
    return nullptr;
}

// Whether the n bytes at a are those at b.
inline bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    if (n == 4) {
        std::uint32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        return x == y;
    }
    if (n == 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        return x == y;
    }
    return std::memcmp(a, b, n) == 0;
}

// Whether one of 8 bytes is zero.
bool holdsZero8(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
}

// ---------------------------------------------------------------------------

constexpr std::size_t kTailSize = 32;
// Short copies move this many bytes at once; the buffers have room for it
// beyond their size.
constexpr std::size_t kFastCopy = 32;
static_assert(kQuickLength <= kFastCopy);
// A text element is held whole until its string ends; beyond this size the
// element counts as unknown (a damaged file, not a plot).
constexpr std::size_t kMaxTextElement = 1u << 20;

enum class StepResult { Ok, EndOfInput, ReadError, WriteError, Unknown, FontFailed, Interrupted };

struct Pass {
    RetraceRun& run;
    const MessageSink& sink;
    const SettingsBlock& settings;
    PlotHeaderInfo header;
    platform::File in;
    platform::WorkFileLock outLock;  // the work file is this run's while the pass lives
    platform::File out;
    std::vector<std::uint8_t> inBuf;
    std::vector<std::uint8_t> outBuf;
    std::size_t inPos = 0;
    std::size_t inFill = 0;
    bool inEnd = false;
    std::size_t outFill = 0;
    std::size_t capacity = kWorkBufferSize;      // of each buffer
    std::array<std::uint8_t, kTailSize> tail{};  // the last bytes flushed
    std::size_t tailLen = 0;
    std::size_t elementLen = 0;  // bytes of the current element in the output
    std::vector<std::uint8_t> element;
    TextDrawing drawing;
    std::vector<LineSegment> segments;
    std::vector<std::uint8_t> readingOrder;
    bool textLeftUndrawn = false;
    std::array<std::uint8_t, 256> colours{};  // the colour table for every byte value

    Pass(RetraceRun& r, const MessageSink& s) : run(r), sink(s), settings(r.settings) {
        for (std::size_t c = 0; c < colours.size(); ++c) {
            colours[c] = settings.colourMap(static_cast<std::uint8_t>(c));
        }
    }

    // --- input -----------------------------------------------------------
    StepResult refill() {
        if (platform::breakRequested()) {
            return StepResult::Interrupted;
        }
        if (inEnd) {
            return StepResult::EndOfInput;
        }
        long n = in.read(inBuf.data(), capacity);
        if (n < 0) {
            return StepResult::ReadError;
        }
        if (n == 0) {
            inEnd = true;
            return StepResult::EndOfInput;
        }
        inPos = 0;
        inFill = static_cast<std::size_t>(n);
        return StepResult::Ok;
    }

    // --- output ----------------------------------------------------------
    bool flush() {
        if (outFill == 0) {
            return true;
        }
        if (!out.write(outBuf.data(), outFill)) {
            return false;
        }
        // Keep the last bytes for operations that look back over the flush.
        if (outFill >= kTailSize) {
            std::memcpy(tail.data(), outBuf.data() + outFill - kTailSize, kTailSize);
            tailLen = kTailSize;
        } else {
            std::size_t keep = std::min(tailLen, kTailSize - outFill);
            std::memmove(tail.data(), tail.data() + tailLen - keep, keep);
            std::memcpy(tail.data() + keep, outBuf.data(), outFill);
            tailLen = keep + outFill;
        }
        outFill = 0;
        return true;
    }

    bool ensureRoom(std::size_t n) { return n <= capacity - outFill || flush(); }

    // Byte k from the end of the output (k = 1 is the last), over flushes.
    int back(std::size_t k) const {
        if (k <= outFill) {
            return outBuf[outFill - k];
        }
        std::size_t t = k - outFill;
        return t <= tailLen ? tail[tailLen - t] : -1;
    }

    // Copies n (at most the buffer size) bytes from the input to the output.
    StepResult copy(std::size_t n) {
        if (n <= kFastCopy && inFill - inPos >= kFastCopy && n <= capacity - outFill) [[likely]] {
            std::memcpy(outBuf.data() + outFill, inBuf.data() + inPos, kFastCopy);
            inPos += n;
            outFill += n;
            elementLen += n;
            return StepResult::Ok;
        }
        return copySlow(n);
    }

    StepResult copySlow(std::size_t n) {
        if (!ensureRoom(n)) {
            return StepResult::WriteError;
        }
        while (n > 0) {
            if (inPos == inFill) {
                StepResult r = refill();
                if (r != StepResult::Ok) {
                    return r;
                }
            }
            std::size_t k = std::min(n, inFill - inPos);
            std::memcpy(outBuf.data() + outFill, inBuf.data() + inPos, k);
            inPos += k;
            outFill += k;
            elementLen += k;
            n -= k;
        }
        return StepResult::Ok;
    }

    // Whole units of u bytes that are in the input buffer and fit the
    // output buffer: copying them one by one would neither refill nor flush.
    std::size_t unitsInReach(std::size_t u) const {
        return std::min(inFill - inPos, capacity - outFill) / u;
    }

    // Copies n bytes that are in the input buffer and fit the output buffer.
    void moveRun(std::size_t n) {
        std::memcpy(outBuf.data() + outFill, inBuf.data() + inPos, n);
        inPos += n;
        outFill += n;
        elementLen += n;
    }

    bool append(const std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            if (outFill == capacity && !flush()) {
                return false;
            }
            if (n <= capacity && !ensureRoom(n)) {
                return false;
            }
            std::size_t k = std::min(n, capacity - outFill);
            std::memcpy(outBuf.data() + outFill, p, k);
            outFill += k;
            p += k;
            n -= k;
        }
        return true;
    }

    // Moves the last n bytes of the output to the end of the element buffer.
    bool moveToElement(std::size_t n) {
        if (n > outFill || n > elementLen || element.size() + n > kMaxTextElement) {
            return false;
        }
        element.insert(element.end(), outBuf.begin() + static_cast<long>(outFill - n),
                       outBuf.begin() + static_cast<long>(outFill));
        outFill -= n;
        elementLen -= n;
        return true;
    }

    // --- text elements ---------------------------------------------------
    StepResult finishText45() {
        DecodedText t;
        const std::uint8_t* e = element.data();
        if (element.size() < kText45Header) {
            return StepResult::Unknown;
        }
        for (std::size_t i = kText45Header;
             i < element.size() && e[i] != 0 && t.text.size() < kMaxDrawnText; ++i) {
            t.text.push_back(static_cast<char>(e[i]));
        }
        decodeText45Header(e, t);
        return drawOrRestore(t);
    }

    StepResult finishText85() {
        if (element.size() < kText85Header) {
            return StepResult::Unknown;
        }
        std::uint8_t* e = element.data();
        const std::size_t units = element.size() - kText85Header;
        auto at = [&](std::size_t j) -> std::uint8_t& {
            return e[kText85Header + readingOrderOffset(j)];
        };
        std::size_t len = 0;
        while (len < units && at(len) != 0) {
            ++len;
        }
        readingOrder.resize(len);
        for (std::size_t j = 0; j < len; ++j) {
            readingOrder[j] = at(j);
        }
        recodeText85(settings, readingOrder.data(), len);
        for (std::size_t j = 0; j < len; ++j) {
            at(j) = readingOrder[j];
        }
        std::string s(reinterpret_cast<const char*>(readingOrder.data()),
                      std::min(len, kMaxDrawnText));
        DecodedText t;
        t.text = replaceDollarSequences(s);
        decodeText85Header(e, t);
        return drawOrRestore(t);
    }

    StepResult drawOrRestore(const DecodedText& t) {
        std::int32_t width = 0;
        segments.clear();
        DrawOutcome d = drawText(drawing, run, sink, t, segments, width);
        if (d == DrawOutcome::Failed) {
            return platform::breakRequested() ? StepResult::Interrupted : StepResult::FontFailed;
        }
        if (d == DrawOutcome::NoSlot) {
            textLeftUndrawn = true;
            return append(element.data(), element.size()) ? StepResult::Ok : StepResult::WriteError;
        }
        std::uint8_t line[kLine85Size];
        const std::size_t n = header.version == 4 ? kLine45Size : kLine85Size;
        for (const LineSegment& s : segments) {
            encodeLine(header.version, s, width, line);
            if (!ensureRoom(n)) {
                return StepResult::WriteError;
            }
            std::memcpy(outBuf.data() + outFill, line, n);
            outFill += n;
        }
        return StepResult::Ok;
    }

    // --- one element ------------------------------------------------------

    // Where the direct walk stopped: inside the element of `program` before
    // its operation `pc`, or, with no program, before an element that the
    // buffered walk must take (its code is not whole in both buffers, or it
    // is unknown).
    struct DirectStop {
        const ElementProgram* program = nullptr;
        std::size_t pc = 0;
    };

    // Walks the elements straight from the input buffer to the output buffer
    // for as long as the bytes they take are all in the input buffer and fit
    // the output buffer: no refill and no flush can fall among them, and the
    // operations do what they do in runProgram. Text strings (operations 7,
    // 4, 5) are always left to runProgram. The positions are kept in locals:
    // every byte stored could otherwise be the object's own fields.
    template <std::size_t N>
    DirectStop walkDirect(const ElementTable& table) {
        constexpr std::size_t n = N;
        const std::uint8_t* const in = inBuf.data();
        std::uint8_t* const out = outBuf.data();
        const std::uint8_t* const colour = colours.data();
        const std::size_t inEndAt = inFill;
        const std::size_t outEndAt = capacity;
        std::size_t ip = inPos;
        std::size_t op = outFill;
        DirectStop stop;
        for (;;) {
            const std::size_t window = std::min(inEndAt - ip, outEndAt - op);
            if (window < n) {
                break;
            }
            const std::uint8_t* const src = in + ip;
            std::uint8_t* const dst = out + op;
            std::uint32_t code = 0;
            std::memcpy(&code, src, N);
            const QuickElement q =
                table.quick[(code >> (8 * (N - 2)) ^ code >> (8 * (N - 1))) & 0xFF];
            if (q.code == code && q.length != 0 && q.length <= window) [[likely]] {
                std::memcpy(dst, src, kQuickLength);
                if (q.recolour != QuickElement::kNone) {
                    dst[q.recolour] = colour[dst[q.recolour]];
                }
                ip += q.length;
                op += q.length;
                continue;
            }
            const ElementProgram* p = findProgramOf<N>(table, src);
            if (p == nullptr) {
                break;
            }
            // Up to kFastCopy bytes are moved as kFastCopy: the input is read
            // at most kFastCopy bytes past its fill, the output written at
            // most as far past its room, both within the buffers' spare room.
            auto move = [&](std::size_t at, std::size_t k) {
                if (k <= kFastCopy) {
                    std::memcpy(dst + at, src + at, kFastCopy);
                } else {
                    std::memcpy(dst + at, src + at, k);
                }
            };
            std::size_t pos = n;
            std::size_t pc = 0;
            if (p->leadLength <= window) [[likely]] {
                const std::size_t lead = p->leadLength;
                move(0, lead);
                for (std::size_t i = 0; i < p->recolourCount; ++i) {
                    std::uint8_t& c = dst[p->recolours[i]];
                    c = colour[c];
                }
                if (p->leadIsAll) [[likely]] {
                    ip += lead;
                    op += lead;
                    continue;
                }
                pos = lead;
                pc = p->afterLead;
            } else {
                move(0, n);
            }
            const std::size_t count = p->ops.size();
            for (; pc < count; ++pc) {
                const Op& o = p->ops[pc];
                if (o.op == 2) {
                    if (o.arg > window - pos) {
                        break;
                    }
                    move(pos, o.arg);
                    pos += o.arg;
                } else if (o.op == 3) {
                    dst[pos - 1] = colour[dst[pos - 1]];
                } else if (o.op == 6) {
                    bool equal = false;
                    while (
                        !(equal = o.arg <= pos && sameBytes(dst + pos - o.arg, o.pattern, o.arg)) &&
                        4 <= window - pos) {
                        std::memcpy(dst + pos, src + pos, 4);
                        pos += 4;
                    }
                    if (!equal) {
                        break;
                    }
                } else if (o.op == 8) {
                    // The input is searched for the unit with a zero: it is
                    // copied unchanged, so it holds the same bytes there.
                    std::size_t end = pos;
                    bool zero = false;
                    while (!zero && 8 <= window - end) {
                        zero = holdsZero8(src + end);
                        end += 8;
                    }
                    move(pos, end - pos);
                    pos = end;
                    if (!zero) {
                        break;
                    }
                } else if (o.op == 9) {
                    const std::size_t k =
                        8 * std::size_t{static_cast<std::uint16_t>(dst[pos - 1] - 1)};
                    if (k > window - pos) {
                        break;
                    }
                    move(pos, k);
                    pos += k;
                } else {
                    break;
                }
            }
            ip += pos;
            op += pos;
            if (pc < count) {
                stop.program = p;
                stop.pc = pc;
                elementLen = pos;
                break;
            }
        }
        inPos = ip;
        outFill = op;
        return stop;
    }

    StepResult runProgram(const ElementProgram& p, std::size_t start) {
        element.clear();
        for (std::size_t pc = start; pc < p.ops.size(); ++pc) {
            const Op& op = p.ops[pc];
            StepResult r = StepResult::Ok;
            switch (op.op) {
                case 2:
                    r = copy(op.arg);
                    break;
                case 3: {
                    if (outFill == 0) {
                        return StepResult::Unknown;
                    }
                    std::uint8_t& c = outBuf[outFill - 1];
                    c = colours[c];
                    break;
                }
                case 7:
                    if (!moveToElement(op.arg)) {
                        return StepResult::Unknown;
                    }
                    break;
                case 4:
                    for (;;) {
                        if ((r = copy(4)) != StepResult::Ok) {
                            return r;
                        }
                        bool zero = false;
                        for (std::size_t i = outFill - 4; i < outFill && !zero; ++i) {
                            if (outBuf[i] == 0) {
                                zero = true;
                            } else {
                                outBuf[i] = settings.charMap(outBuf[i]);
                            }
                        }
                        if (!moveToElement(4)) {
                            return StepResult::Unknown;
                        }
                        if (zero) {
                            r = finishText45();
                            break;
                        }
                    }
                    break;
                case 5:
                    for (;;) {
                        if ((r = copy(8)) != StepResult::Ok) {
                            return r;
                        }
                        bool zero = holdsZero8(outBuf.data() + outFill - 8);
                        if (!moveToElement(8)) {
                            return StepResult::Unknown;
                        }
                        if (zero) {
                            r = finishText85();
                            break;
                        }
                    }
                    break;
                case 6:
                    for (;;) {
                        bool equal = op.arg <= elementLen;
                        if (equal && op.arg <= outFill) {
                            equal = sameBytes(outBuf.data() + outFill - op.arg, op.pattern, op.arg);
                        }
                        for (std::size_t i = 0; equal && op.arg > outFill && i < op.arg; ++i) {
                            equal = back(op.arg - i) == op.pattern[i];
                        }
                        if (equal) {
                            break;
                        }
                        // Units in reach are copied at once; the units after
                        // the first one that ends with the pattern are given
                        // back to the input.
                        if (const std::size_t k = unitsInReach(4); k > 0 && op.arg <= outFill) {
                            moveRun(4 * k);
                            const std::uint8_t* last = outBuf.data() + outFill - 4 * k - op.arg;
                            std::size_t j = 1;
                            while (j < k && !sameBytes(last + 4 * j, op.pattern, op.arg)) {
                                ++j;
                            }
                            inPos -= 4 * (k - j);
                            outFill -= 4 * (k - j);
                            elementLen -= 4 * (k - j);
                            continue;
                        }
                        if ((r = copy(4)) != StepResult::Ok) {
                            return r;
                        }
                    }
                    break;
                case 8:
                    for (;;) {
                        // Units in reach are searched in the input, where
                        // they are the same bytes, and copied at once.
                        if (const std::size_t k = unitsInReach(8); k > 0) {
                            const std::uint8_t* src = inBuf.data() + inPos;
                            std::size_t j = 0;
                            bool zero = false;
                            while (!zero && j < k) {
                                zero = holdsZero8(src + 8 * j);
                                ++j;
                            }
                            moveRun(8 * j);
                            if (zero) {
                                break;
                            }
                            continue;
                        }
                        if ((r = copy(8)) != StepResult::Ok) {
                            return r;
                        }
                        if (holdsZero8(outBuf.data() + outFill - 8)) {
                            break;
                        }
                    }
                    break;
                case 9: {
                    int k = back(1);
                    if (k < 0 || elementLen == 0) {
                        return StepResult::Unknown;
                    }
                    std::size_t left = static_cast<std::uint16_t>(k - 1);
                    while (left > 0 && r == StepResult::Ok) {
                        if (const std::size_t run = std::min(left, unitsInReach(8)); run > 0) {
                            moveRun(8 * run);
                            left -= run;
                        } else {
                            r = copy(8);
                            --left;
                        }
                    }
                    break;
                }
                default:
                    return StepResult::Unknown;
            }
            if (r != StepResult::Ok) {
                return r;
            }
        }
        return StepResult::Ok;
    }

    // The element walk. Ok when the input ended between elements.
    StepResult walk() {
        const ElementTable& table = tableFor(header.version);
        const std::size_t n = table.codeLength;
        for (;;) {
            const DirectStop stop = n == 2 ? walkDirect<2>(table) : walkDirect<4>(table);
            if (stop.program != nullptr) {
                const StepResult r = runProgram(*stop.program, stop.pc);
                if (r != StepResult::Ok) {
                    return r == StepResult::EndOfInput ? StepResult::Unknown : r;
                }
                continue;
            }
            // One element the buffered way.
            elementLen = 0;
            if (!ensureRoom(n)) {
                return StepResult::WriteError;
            }
            // The code is looked up where it was read when it is there whole.
            const bool inInput = inFill - inPos >= n;
            const std::uint8_t* code = inInput ? inBuf.data() + inPos : outBuf.data() + outFill;
            const ElementProgram* p = inInput ? findProgram(table, code) : nullptr;
            StepResult r = copy(n);
            if (r == StepResult::EndOfInput) {
                return StepResult::Ok;  // a partial code stays in the output
            }
            if (r != StepResult::Ok) {
                return r;
            }
            if (!inInput) {
                p = findProgram(table, code);
            }
            if (p == nullptr) {
                return StepResult::Unknown;
            }
            r = runProgram(*p, 0);
            if (r != StepResult::Ok) {
                return r == StepResult::EndOfInput ? StepResult::Unknown : r;
            }
        }
    }
};

std::string readErrorText(std::string_view name) {
    return std::string("Не могу прочитать "_cp866) + platform::shownName(name) + "!";
}
std::string writeErrorText(std::string_view name) {
    return std::string("Не могу записать "_cp866) + platform::shownName(name) + "!";
}

// Reads and recognises the header and its table, recoloured, into `bytes`;
// leaves `file` open at the first element on success.
bool readHeader(const RetraceRun& run, const MessageSink& sink, platform::File& file,
                PlotHeaderInfo& info, std::vector<std::uint8_t>& bytes) {
    if (!file.openRead(run.plotName)) {
        sink(MessageKind::Error, readErrorText(run.plotName));
        return false;
    }
    auto fail = [&](bool report) {
        if (report) {
            sink(MessageKind::Error, readErrorText(run.plotName));
        }
        file.close(false);
        return false;
    };
    bytes.assign(40, 0);
    if (!file.readExact(bytes.data(), 20)) {
        return fail(true);
    }
    HeaderKind kind = recogniseHeader(bytes.data());
    if (kind == HeaderKind::Unknown) {
        // Neither a 4.5 nor an 8.5 plot file: say so rather than end silently.
        sink(MessageKind::Error, "Неизвестный формат файла!"_cp866);
        return fail(false);
    }
    if (kind == HeaderKind::Version85) {
        if (!file.readExact(bytes.data() + 20, 20)) {
            return fail(true);
        }
        if (bytes[7] != 6) {
            sink(MessageKind::Error, "Неизвестная версия!"_cp866);
            file.close(false);
            return false;
        }
    } else {
        bytes.resize(20);
    }
    info = headerInfo(bytes.data(), kind);
    const std::size_t entrySize = info.version == 4 ? 8 : 16;
    const std::size_t colourByte = info.version == 4 ? 6 : 15;
    const std::size_t start = bytes.size();
    bytes.resize(start + entrySize * static_cast<std::size_t>(info.entryCount));
    if (!file.readExact(bytes.data() + start, bytes.size() - start)) {
        return fail(true);
    }
    for (int i = 0; i < info.entryCount; ++i) {
        std::uint8_t& c = bytes[start + entrySize * static_cast<std::size_t>(i) + colourByte];
        c = run.settings.colourMap(c);
    }
    return true;
}

}  // namespace

bool readPlotHeader(const RetraceRun& run, const MessageSink& sink, PlotHeaderInfo& out) {
    platform::File f;
    std::vector<std::uint8_t> bytes;
    if (!readHeader(run, sink, f, out, bytes)) {
        return false;
    }
    f.close(false);
    return true;
}

std::string temporaryNameFor(std::string_view plotName) {
    std::string tmp = platform::replaceExtension(plotName, ".TMP");
    if (equalIgnoringCaseCp866(tmp, plotName)) {
        tmp = platform::replaceExtension(plotName, ".$MP");  // the plot file itself is a .TMP
    }
    return tmp;
}

PassOutcome processPlotFile(RetraceRun& run, const MessageSink& sink) {
    PassOutcome outcome;
    ApertureSizes read;
    if (run.settings.anySlotNamed() && !readApertureFile(run, sink, read)) {
        return outcome;
    }
    Pass pass(run, sink);
    std::vector<std::uint8_t> headerBytes;
    if (!readHeader(run, sink, pass.in, pass.header, headerBytes)) {
        return outcome;
    }
    // The new file is made beside the one it replaces, also when the name
    // given is a link to it.
    // It is this run's own: another run's work file, or a link planted under
    // its name, is passed by for the next free variant of the name.
    std::string tmpName = temporaryNameFor(platform::followLinks(run.plotName));
    if (!platform::claimWorkFile(tmpName, pass.outLock) ||
        !pass.out.openClaimed(pass.outLock, tmpName)) {
        if (pass.outLock.held()) {
            ::pcad::platform::removeFile(tmpName);
        }
        sink(MessageKind::Error, writeErrorText(tmpName));
        return outcome;
    }
    const std::string& tmpPath = tmpName;
    auto abandon = [&](PassResult result) {
        pass.in.close(false);
        pass.out.close(false);
        ::pcad::platform::removeFile(tmpPath);
        outcome.result = result;
        return outcome;
    };
    sink(MessageKind::Progress, "Работа..."_cp866);
    prepareTextDrawing(pass.drawing, run.settings, pass.header.version, pass.header.metric, read);
    pass.inBuf.resize(kWorkBufferSize + kFastCopy);
    pass.outBuf.resize(kWorkBufferSize + kFastCopy);
    if (!pass.append(headerBytes.data(), headerBytes.size())) {
        sink(MessageKind::Error, writeErrorText(tmpName));
        return abandon(PassResult::Failed);
    }
    StepResult r;
    try {
        r = pass.walk();
    } catch (const std::bad_alloc&) {
        sink(MessageKind::Error, "Мало памяти!"_cp866);
        return abandon(PassResult::Failed);
    }
    if (r == StepResult::Ok && !pass.flush()) {
        r = StepResult::WriteError;
    }
    switch (r) {
        case StepResult::Ok:
            break;
        case StepResult::Interrupted:
            return abandon(PassResult::Interrupted);
        case StepResult::ReadError:
            sink(MessageKind::Error, readErrorText(run.plotName));
            return abandon(PassResult::Failed);
        case StepResult::WriteError:
            sink(MessageKind::Error, writeErrorText(tmpName));
            return abandon(PassResult::Failed);
        case StepResult::FontFailed:
            // Batch mode ended at the font's own message already.
            if (!run.batch) {
                sink(MessageKind::Error, "Неизвестный элемент"_cp866);
            }
            return abandon(PassResult::Failed);
        default:
            sink(MessageKind::Error, "Неизвестный элемент"_cp866);
            return abandon(PassResult::Failed);
    }
    pass.in.close(false);
    if (!pass.out.close(true)) {
        sink(MessageKind::Error, writeErrorText(tmpName));
        ::pcad::platform::removeFile(tmpPath);
        return outcome;
    }
    if (!platform::mayWrite(run.plotName) || !platform::replaceFile(tmpPath, run.plotName)) {
        sink(MessageKind::Error, writeErrorText(run.plotName));
        ::pcad::platform::removeFile(tmpPath);
        return outcome;
    }
    std::string note = platform::shownName(run.plotName) + " " + std::string("изменен."_cp866);
    if (pass.textLeftUndrawn) {
        note += " ";
        note += "Имеется необработанный текст!"_cp866;
    }
    sink(MessageKind::Notice, note);
    outcome.result = PassResult::Replaced;
    outcome.textLeftUndrawn = pass.textLeftUndrawn;
    return outcome;
}

}  // namespace pcad::retrace
