#include "slimpath/reader.h"

#include <array>
#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "common/cp866.h"
#include "platform/background.h"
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
        case Reason::BigNumber:
            why = " (Большое число)."_cp866;
            break;
        case Reason::UnknownDcode:
            why = " (Неизвестный D-код)."_cp866;
            break;
        case Reason::UnknownChar:
            why = " (Неизвестный символ)."_cp866;
            break;
        case Reason::BadNumber:
            why = " (Плохое число)."_cp866;
            break;
        case Reason::UnknownCommand:
            why = " (Неизвестная команда)."_cp866;
            break;
    }
    throw Failure{parseErrorPosition(line, block), true, 1, std::string(why) + "\n"};
}

inline bool isNumberChar(std::uint8_t c) {
    return (c >= '0' && c <= '9') || c == '-';
}

#define SP_INLINE __attribute__((always_inline))

// CR, LF, blank and ^Z: the characters that never reach a word.
constexpr auto kSpecial = [] {
    std::array<std::uint8_t, 256> t{};
    t['\r'] = t['\n'] = t[' '] = t[26] = 1;
    return t;
}();

// The whole reader is one function over local state, so that the hot loop
// keeps its state in registers.
template <ProcessingMode Mode>
void readLoop(ReaderJob& job) {
    constexpr bool kStream = Mode == ModeStream;
    constexpr bool kFull = Mode == ModeFull;
    const OptionSet& options = *job.options;
    const TimeEstimate& est = *job.estimate;
    const bool absolute = options.absoluteMode;
    const AxisTransform tx = job.transform.x;
    const AxisTransform ty = job.transform.y;
    const std::int64_t kx = tx.wholeScale();
    const std::int64_t ky = ty.wholeScale();

    platform::File in;
    if (!in.openRead(job.inputPath)) {
        failRead(job.inputPath);
    }
    std::uint64_t size = 0;
    if (!in.size(size)) {
        failRead(job.inputPath);
    }
    ElementStore* store = job.store;
    TextWriter* out = nullptr;
    AppendChannel* records = nullptr;
    if constexpr (kStream) {
        out = job.output;
        store->files.outputMarked = true;
        out->create(store->files.outputFile);
    }
    if constexpr (kFull) {
        records = store->append.get();
        store->files.elementMarked = true;
        records->open(store->files.elementFile);
    }
    ProgressLine* progress = job.progress;

    ElementSummary& summary = job.summary;
    summary = ElementSummary{};
    // The extent of the records' end points (empty while there is none).
    std::int32_t extMinX = INT32_MAX, extMinY = INT32_MAX;
    std::int32_t extMaxX = INT32_MIN, extMaxY = INT32_MIN;
    FileStats src = *job.source;
    FileStats chg = kStream ? *job.changed : FileStats{};
    // Path totals and boxes: [0] of the source points, [1] of the changed
    // ones. Without plotting time they are summed on a thread of their own.
    PathTotal paths[2] = {PathTotal::of(src), PathTotal::of(chg)};
    PointBox boxes[2];
    PathTotal& srcPath = paths[0];
    PathTotal& chgPath = paths[1];
    const bool plainX = tx.offset == 0.0L && tx.scale == 1.0L;
    const bool plainY = ty.offset == 0.0L && ty.scale == 1.0L;
    const bool timed = est.possible;
    std::optional<PointSums<kStream ? 2 : 1>> sums;
    if (!timed) {
        sums.emplace(paths, boxes);
    }
    const bool atOnce = job.wordsAtOnce;

    // Reader state.
    char ws = 'U';
    char prevWord = 'U';
    std::int32_t line = 1, block = 1;
    bool lineEnd = false, mOnLine = false, pending = false;
    int dState = 0;
    std::uint8_t dcode = 0;
    std::int32_t rawX = 0, rawY = 0;
    std::int32_t ptRawX = 0, ptRawY = 0;      // raw point of the last completion
    std::int32_t prevRawX = 0, prevRawY = 0;  // the raw point before it
    std::int32_t curX = 0, curY = 0, prevX = 0, prevY = 0;
    std::int32_t points = 0;

    // The number text, kept as what it tells: length, sign, value, its
    // first two characters, and whether it reads as a 32-bit integer.
    std::size_t numLen = 0;
    bool numNeg = false, numBad = false;
    std::uint64_t numMag = 0;
    std::uint8_t c0 = 0, c1 = 0;

    auto resetNumber = [&]() SP_INLINE {
        numLen = 0;
        numNeg = numBad = false;
        numMag = 0;
    };
    auto feed = [&](std::uint8_t ch) SP_INLINE {
        if (numLen == 0) {
            c0 = ch;
        } else if (numLen == 1) {
            c1 = ch;
        }
        if (ch == '-') {
            if (numLen != 0) {
                numBad = true;
            } else {
                numNeg = true;
            }
        } else {
            numMag = numMag * 10 + static_cast<unsigned>(ch - '0');
            if (numMag > 2147483648ULL) {
                numBad = true;
                numMag = 4294967296ULL;
            }
        }
        ++numLen;
    };
    // Takes c and the number characters that follow it in the buffer.
    auto takeNumber = [&](std::uint8_t c, const std::uint8_t*& p, const std::uint8_t* end)
                          SP_INLINE {
                              feed(c);
                              const std::uint8_t* q = p;
                              std::uint64_t mag = numMag;
                              bool bad = numBad;
                              while (q < end) {
                                  const unsigned d = static_cast<unsigned>(*q) - '0';
                                  if (d < 10) {
                                      mag = mag * 10 + d;
                                      mag = mag > 2147483648ULL ? 4294967296ULL : mag;
                                  } else if (*q == '-') {
                                      bad = true;  // a "-" only leads a number
                                  } else {
                                      break;
                                  }
                                  ++q;
                              }
                              const auto taken = static_cast<std::size_t>(q - p);
                              if (taken > 0) {
                                  if (numLen + taken > 255) {
                                      parseError(Reason::BigNumber, line, block);
                                  }
                                  if (numLen == 1) {
                                      c1 = *p;
                                  }
                                  numLen += taken;
                                  numMag = mag;
                                  numBad = bad || mag > 2147483648ULL;
                                  p = q;
                              }
                          };
    auto value = [&]() SP_INLINE -> std::int32_t {
        const std::size_t digits = numLen - (numNeg ? 1 : 0);
        if (numBad || digits == 0 || (!numNeg && numMag > 2147483647ULL)) {
            parseError(Reason::BadNumber, line, block);
        }
        return numNeg ? static_cast<std::int32_t>(-static_cast<std::int64_t>(numMag))
                      : static_cast<std::int32_t>(numMag);
    };
    auto textIs = [&](char a, char b) SP_INLINE { return numLen == 2 && c0 == a && c1 == b; };
    auto detectLength = [&](std::size_t length) SP_INLINE {
        const auto len = static_cast<std::uint8_t>(length);
        if (!src.lengthSeen) {
            src.lengthSeen = true;
            src.format.digitCount = len;
        } else if (src.lengthsEqual && len != src.format.digitCount) {
            src.lengthsEqual = false;
            src.format.digitCount = 0;
        }
    };
    auto writeNumber = [&](std::int32_t v, unsigned digits) SP_INLINE {
        char* at = out->reserve(12 + digits);
        out->commit(formatCoordinate(v, digits, at));
    };
    // The last coordinate written anew while streaming, so that completing
    // the point need not transform it again.
    std::int32_t shownRawX = 0, shownX = tx.apply(0);
    std::int32_t shownRawY = 0, shownY = ty.apply(0);
    auto resolve = [&](std::int32_t v, std::int32_t& raw, const AxisTransform& t, std::int64_t k,
                       char letter) SP_INLINE {
        const std::int32_t before = raw;
        raw = absolute ? v
                       : static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) +
                                                   static_cast<std::uint32_t>(v));
        if constexpr (kStream) {
            std::int32_t shown;
            if (absolute) {
                shown = t.applyWhole(k, raw);
                if (&raw == &rawX) {
                    shownRawX = raw;
                    shownX = shown;
                } else {
                    shownRawY = raw;
                    shownY = shown;
                }
            } else {
                shown =
                    t.applyWhole(k, static_cast<std::int32_t>(static_cast<std::uint32_t>(raw) -
                                                              static_cast<std::uint32_t>(before)));
            }
            if (!mOnLine) {
                // The letter too when the word was taken at once.
                const unsigned digits = src.format.digitCount;
                char* at = out->reserve(13 + digits);
                std::size_t n = 0;
                if (letter != 0) {
                    at[n++] = letter;
                }
                out->commit(n + formatCoordinate(shown, digits, at + n));
            }
            pending = false;
        } else {
            (void)before;
            (void)t;
            (void)k;
        }
    };
    auto completePoint = [&](bool alone) SP_INLINE {
        prevX = curX;
        prevY = curY;
        prevRawX = ptRawX;
        prevRawY = ptRawY;
        ptRawX = rawX;
        ptRawY = rawY;
        if constexpr (kFull) {
            if (alone) {
                src.format.bothCoordinates = false;
            }
        } else {
            (void)alone;
        }
        if (timed) {
            const double d = srcPath.add(rawX, rawY);
            if (dState != 0) {
                est.addTravel(src, d, false);
            }
            boxes[0].extend(rawX, rawY);
        }
        if constexpr (kStream) {
            curX = plainX ? rawX : rawX == shownRawX ? shownX : tx.applyWhole(kx, rawX);
            curY = plainY ? rawY : rawY == shownRawY ? shownY : ty.applyWhole(ky, rawY);
        } else {
            curX = plainX ? rawX : tx.applyWhole(kx, rawX);
            curY = plainY ? rawY : ty.applyWhole(ky, rawY);
        }
        if constexpr (kStream) {
            if (timed) {
                const double dc = chgPath.add(curX, curY);
                if (dState != 0) {
                    est.addTravel(chg, dc, true);
                }
                boxes[1].extend(curX, curY);
            } else {
                sums->add({{rawX, rawY, curX, curY}});
            }
        } else {
            if (!timed) {
                sums->add({{rawX, rawY}});
            }
        }
    };
    auto selectAperture = [&](std::int32_t v) SP_INLINE {
        dcode = static_cast<std::uint8_t>(v);
        ApertureTable& table = *job.apertures;
        const long double scale = options.apertureScale;
        if (table.fileRead && scale == 1.0L && !table.isDefined(v)) {
            parseError(Reason::UnknownDcode, line, block);
        }
        if constexpr (Mode != ModeReport) {
            if (scale != 1.0L && table.fileRead) {
                dcode = static_cast<std::uint8_t>(remapAperture(table, v, scale));
            }
        }
        if constexpr (kStream) {
            if (!mOnLine) {
                writeNumber(dcode, 0);
            }
            pending = false;
            est.addApertureChange(chg);
        }
        est.addApertureChange(src);
    };
    // The number of a G54Dnn or Dnn word ends: it selects that aperture.
    auto endApertureNumber = [&]() SP_INLINE {
        const std::int32_t v = value();
        if (v < kFirstDcode || v > kLastDcode) {
            parseError(Reason::BadNumber, line, block);
        }
        prevWord = '-';
        ws = 'U';
        resetNumber();
        selectAperture(v);
    };
    auto endBlock = [&]() SP_INLINE {
        if (prevWord != '-') {
            if (dState == 0) {
                parseError(Reason::UnknownCommand, line, block);
            }
            if (dState == 1) {
                if (timed) {
                    est.addDrawing(src, distance48(prevRawX, prevRawY, ptRawX, ptRawY), false,
                                   true);
                    if constexpr (kStream) {
                        est.addDrawing(chg, distance48(prevX, prevY, curX, curY), true, true);
                    }
                }
                points += 2;
            } else if (dState == 3) {
                est.addFlash(src);
                if constexpr (kStream) {
                    est.addFlash(chg);
                }
                points += 1;
            }
            if (dState == 1 || dState == 3) {
                ++src.elementCount;
                if constexpr (kStream) {
                    ++chg.elementCount;
                }
                if constexpr (kFull) {
                    ElementRecord r;
                    r.dcode = dcode;
                    r.x1 = dState == 1 ? prevX : curX;
                    r.y1 = dState == 1 ? prevY : curY;
                    r.x2 = curX;
                    r.y2 = curY;
                    r.kind = kindOf(r.x1, r.y1, r.x2, r.y2);
                    r.link = LinkNone;
                    records->appendRecord(r);
                    const std::int32_t loX = r.x1 < r.x2 ? r.x1 : r.x2;
                    const std::int32_t hiX = r.x1 < r.x2 ? r.x2 : r.x1;
                    const std::int32_t loY = r.y1 < r.y2 ? r.y1 : r.y2;
                    const std::int32_t hiY = r.y1 < r.y2 ? r.y2 : r.y1;
                    extMinX = loX < extMinX ? loX : extMinX;
                    extMaxX = hiX > extMaxX ? hiX : extMaxX;
                    extMinY = loY < extMinY ? loY : extMinY;
                    extMaxY = hiY > extMaxY ? hiY : extMaxY;
                    summary.dcodeCount[dcode] += 1;
                }
            }
        }
        prevWord = 'U';
        resetNumber();
        ++block;
    };

    // The ends of the X and Y words, c being the character that ended them.
    // The number's value v and text length len are known; the number state
    // is left as it is (reset).
    auto endXWith = [&](std::int32_t v, std::size_t len, std::uint8_t c, char letter) SP_INLINE {
        detectLength(len);
        resolve(v, rawX, tx, kx, letter);
        ws = 'U';
        prevWord = 'X';
        if (c != 'Y') {
            completePoint(true);
        }
    };
    auto endYWith = [&](std::int32_t v, std::size_t len, char letter) SP_INLINE {
        detectLength(len);
        resolve(v, rawY, ty, ky, letter);
        ws = 'U';
        completePoint(prevWord != 'X');
        prevWord = 'Y';
    };
    auto endX = [&](std::uint8_t c, char letter) SP_INLINE {
        const std::int32_t v = value();
        const std::size_t len = numLen;
        resetNumber();
        endXWith(v, len, c, letter);
    };
    auto endY = [&](char letter) SP_INLINE {
        const std::int32_t v = value();
        const std::size_t len = numLen;
        resetNumber();
        endYWith(v, len, letter);
    };

    // The file is read a few blocks ahead on a thread of its own.
    std::optional<platform::ReadAhead> ahead(std::in_place, in, job.inputBufferSize);
    std::uint64_t base = 0;
    std::int64_t drawAt =
        progress != nullptr ? progress->nextDrawAt(static_cast<std::int64_t>(size)) : INT64_MAX;
    for (;;) {
        checkBreak();
        const std::uint8_t* buf = nullptr;
        const long n = ahead->next(buf);
        checkBreak();
        if (n < 0) {
            failRead(job.inputPath);
        }
        if (n == 0) {
            break;
        }
        const std::uint8_t* p = buf;
        const std::uint8_t* const end = buf + n;
        while (p < end) {
            std::uint8_t c = *p++;
            if (kSpecial[c] == 0) {
                goto word;
            }
            if (c == '\r' || c == '\n') {
                lineEnd = true;
                if (c == '\r') {
                    src.format.cr = true;
                } else {
                    src.format.lf = true;
                }
                if constexpr (kStream) {
                    if (!mOnLine) {
                        out->put(static_cast<char>(c));
                    }
                }
                continue;
            }
            if (c == ' ' || c == 26) {
                if (lineEnd) {
                    ++line;
                    block = 1;
                    mOnLine = false;
                    lineEnd = false;
                }
                if constexpr (kStream) {
                    if (!mOnLine && !pending) {
                        out->put(static_cast<char>(c));
                    }
                }
                continue;
            }
        word:
            if (lineEnd) {
                ++line;
                block = 1;
                mOnLine = false;
                lineEnd = false;
            }
        again:
            switch (ws) {
                case 'U':
                againU:
                    switch (c) {
                        case 'X':
                        case 'Y':
                        wordXY:
                            if (atOnce) {
                                // A whole word in the buffer, letter, number and the
                                // character that ends it, is taken at once.
                                const std::uint8_t* q = p;
                                const bool neg = q < end && *q == '-';
                                q += neg ? 1 : 0;
                                const std::uint8_t* const digits = q;
                                std::uint64_t mag = 0;
                                bool digitsEnded = false;  // *q is known not to be a digit
                                if (end - q >= 9) {
                                    // Eight bytes at once: how many digits lead, and their value.
                                    std::uint64_t w;
                                    std::memcpy(&w, q, 8);
                                    const std::uint64_t x = w ^ 0x3030303030303030ULL;
                                    const std::uint64_t nonDigit =
                                        ((x + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL;
                                    const int n = nonDigit == 0 ? 8 : __builtin_ctzll(nonDigit) / 8;
                                    if (n > 0) {
                                        std::uint64_t v = x << (64 - 8 * n);
                                        v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
                                        v = ((v * (1 + (100ULL << 16))) >> 16) &
                                            0x0000FFFF0000FFFFULL;
                                        v = (v * (1 + (10000ULL << 32))) >> 32;
                                        mag = v;
                                        q += n;
                                    }
                                    digitsEnded = n < 8;
                                }
                                if (!digitsEnded) {
                                    const std::uint8_t* const stop =
                                        end - digits > 10 ? digits + 10 : end;
                                    for (unsigned d;
                                         q < stop && (d = static_cast<unsigned>(*q) - '0') < 10u;
                                         ++q) {
                                        mag = mag * 10 + d;
                                    }
                                }
                                if (q > digits && q < end && *q != '-' &&
                                    (digitsEnded || static_cast<unsigned>(*q) - '0' >= 10u) &&
                                    kSpecial[*q] == 0 &&
                                    mag <= (neg ? 2147483648ULL : 2147483647ULL)) {
                                    // A good number: no state of its own.
                                    const auto len = static_cast<std::size_t>(q - p);
                                    const auto v = neg ? static_cast<std::int32_t>(
                                                             -static_cast<std::int64_t>(mag))
                                                       : static_cast<std::int32_t>(mag);
                                    const std::uint8_t letter = c;
                                    const char shownLetter =
                                        mOnLine ? 0 : static_cast<char>(letter);
                                    c = *q;
                                    p = q + 1;
                                    if (letter == 'X') {
                                        endXWith(v, len, c, shownLetter);
                                    } else {
                                        endYWith(v, len, shownLetter);
                                    }
                                    // The usual next words, without the dispatch.
                                    if (c == 'Y') {
                                        goto wordXY;
                                    }
                                    if (c == 'D') {
                                        goto wordD;
                                    }
                                    goto againU;
                                }
                            }
                            ws = static_cast<char>(c);
                            break;
                        case 'D':
                        wordD:
                            if (atOnce) {
                                if (end - p > 2 && p[0] == '0' &&
                                    static_cast<unsigned>(p[1]) - '1' < 3u && !isNumberChar(p[2]) &&
                                    kSpecial[p[2]] == 0) {
                                    if constexpr (kStream) {
                                        if (!mOnLine) {
                                            char* at = out->reserve(3);
                                            at[0] = 'D';
                                            at[1] = '0';
                                            at[2] = static_cast<char>(p[1]);
                                            out->commit(3);
                                        }
                                    }
                                    dState = p[1] - '0';
                                    prevWord = 'D';
                                    c = p[2];
                                    p += 3;
                                    if (c == '*') {
                                        goto blockEnd;
                                    }
                                    goto againU;
                                }
                            }
                            ws = 'D';
                            break;
                        case 'G':
                            ws = 'G';
                            break;
                        case 'M':
                            ws = 'M';
                            mOnLine = true;
                            break;
                        case '*': {
                        blockEnd:
                            endBlock();
                            const auto done = static_cast<std::int64_t>(
                                base + static_cast<std::uint64_t>(p - buf));
                            if (done >= drawAt) {
                                progress->stageProgress(done, static_cast<std::int64_t>(size));
                                drawAt = progress->nextDrawAt(static_cast<std::int64_t>(size));
                            }
                            if (atOnce && end - p > 2 && p[0] == '\r' && p[1] == '\n' &&
                                kSpecial[p[2]] == 0) {
                                // The line end after a block, and the next line begins.
                                if constexpr (kStream) {
                                    if (!mOnLine) {
                                        char* at = out->reserve(3);
                                        at[0] = '*';
                                        at[1] = '\r';
                                        at[2] = '\n';
                                        out->commit(3);
                                    }
                                }
                                src.format.cr = true;
                                src.format.lf = true;
                                ++line;
                                block = 1;
                                mOnLine = false;
                                lineEnd = false;
                                c = p[2];
                                p += 3;
                                goto againU;
                            }
                            break;
                        }
                        default:
                            parseError(Reason::UnknownChar, line, block);
                    }
                    break;
                case 'G': {
                    if (isNumberChar(c)) {
                        if constexpr (kStream) {
                            // copied as it stands: one character at a time
                            if (numLen >= 255) {
                                parseError(Reason::BigNumber, line, block);
                            }
                            feed(c);
                        } else {
                            takeNumber(c, p, end);
                        }
                        break;
                    }
                    const std::int32_t v = value();
                    if (v != 54 || c != 'D') {
                        parseError(Reason::UnknownCommand, line, block);
                    }
                    src.format.g54 = true;
                    prevWord = 'G';
                    ws = '-';
                    resetNumber();
                    break;  // the D is taken; the aperture number follows
                }
                case '-': {
                    if (isNumberChar(c)) {
                        pending = kStream;
                        takeNumber(c, p, end);
                        break;
                    }
                    endApertureNumber();
                    goto again;
                }
                case 'D': {
                    if (isNumberChar(c)) {
                        takeNumber(c, p, end);
                        if (c0 != '0') {
                            ws = '-';  // an aperture number
                        }
                        pending = kStream;  // written once the word is known
                        break;
                    }
                    if (textIs('0', '1') || textIs('0', '2') || textIs('0', '3')) {
                        dState = c1 - '0';
                        if constexpr (kStream) {
                            if (!mOnLine) {
                                out->put('0');
                                out->put(static_cast<char>(c1));
                            }
                            pending = false;
                        }
                        prevWord = 'D';
                        ws = 'U';
                        resetNumber();
                        goto again;
                    }
                    endApertureNumber();
                    goto again;
                }
                case 'X': {
                    if (isNumberChar(c)) {
                        pending = kStream;
                        takeNumber(c, p, end);
                        break;
                    }
                    endX(c, 0);
                    goto again;
                }
                case 'Y': {
                    if (isNumberChar(c)) {
                        pending = kStream;
                        takeNumber(c, p, end);
                        break;
                    }
                    endY(0);
                    goto again;
                }
                case 'M': {
                    if (isNumberChar(c)) {
                        takeNumber(c, p, end);
                        break;
                    }
                    (void)value();
                    if (!textIs('0', '2')) {
                        parseError(Reason::UnknownCommand, line, block);
                    }
                    dState = 2;
                    dcode = 0;
                    prevWord = 'M';
                    ws = 'U';
                    resetNumber();
                    goto again;
                }
                default:
                    break;
            }
            if constexpr (kStream) {
                if (!mOnLine && !pending) {
                    out->put(static_cast<char>(c));
                }
            }
        }
        base += static_cast<std::uint64_t>(n);
    }
    ahead.reset();
    in.close(false);
    if constexpr (kStream) {
        out->write("M02*");
        if (src.format.cr) {
            out->put('\r');
        }
        if (src.format.lf) {
            out->put('\n');
        }
        out->close();
        if (sums) {
            sums->finish();
            sums.reset();
        }
        chgPath.storeInto(chg);
        boxes[1].mergeInto(chg);
        *job.changed = chg;
    }
    if constexpr (kFull) {
        records->close();
        if (src.elementCount > 0) {
            FileStats& e = summary.extent;
            e.minXValid = e.minYValid = e.maxXValid = e.maxYValid = true;
            e.minX = extMinX;
            e.minY = extMinY;
            e.maxX = extMaxX;
            e.maxY = extMaxY;
        }
        summary.filled = true;
    }
    if (sums) {
        sums->finish();
    }
    srcPath.storeInto(src);
    boxes[0].mergeInto(src);
    *job.source = src;
    if (progress != nullptr) {
        progress->stageFinish();
    }
    job.pointCount = points;
}

}  // namespace

void readGerber(ReaderJob& job) {
    switch (job.mode) {
        case ModeReport:
            readLoop<ModeReport>(job);
            break;
        case ModeStream:
            readLoop<ModeStream>(job);
            break;
        case ModeFull:
            readLoop<ModeFull>(job);
            break;
    }
}

}  // namespace pcad::slimpath
