#include "slimpath/reader.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/cp866.h"
#include "platform/background.h"
#include "platform/files.h"
#include "platform/signals.h"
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

// A parse error found in a piece of the file parsed on its own: where, in
// the piece's own line numbers; the message is made once the lines before
// the piece are known.
struct PieceError {
    Reason reason;
    std::int32_t line, block;
};

// A piece denser than this in points or new text would take more memory
// than the pieces are given; the file is then read in one piece.
constexpr std::size_t kPieceMaxPoints = 32768;
constexpr std::size_t kPieceMaxText = 512u << 10;
constexpr std::size_t kPieceMaxRecords = 12288;
struct PieceTooDense {};

// The points of a piece: room for as many as a piece may have, taken once
// and kept from piece to piece (pages never used are never touched), so
// that adding a point is a store and a count.
class PointList {
  public:
    static constexpr std::size_t kRoom = 4 * kPieceMaxPoints;  // ints
    std::size_t size() const { return size_; }
    const std::int32_t* data() const { return data_.get(); }
    void clear() {
        if (!data_) {
            data_ = std::make_unique_for_overwrite<std::int32_t[]>(kRoom);
        }
        size_ = 0;
    }
    // A point of n ints (2 or 4); false when there is no room for it.
    template <std::size_t N>
    bool add(const std::int32_t (&v)[N]) {
        if (size_ + N > kRoom) {
            return false;
        }
        std::memcpy(data_.get() + size_, v, sizeof v);
        size_ += N;
        return true;
    }
    void swap(PointList& o) noexcept {
        data_.swap(o.data_);
        std::swap(size_, o.size_);
    }

  private:
    std::unique_ptr<std::int32_t[]> data_;
    std::size_t size_ = 0;
};

template <bool kPiece>
[[noreturn]] void raise(Reason r, std::int32_t line, std::int32_t block) {
    if constexpr (kPiece) {
        throw PieceError{r, line, block};
    } else {
        parseError(r, line, block);
    }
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

// A piece of a file parsed on its own: it starts right after a block end
// and its line end ("*" LF or "*" CR LF), or at the start of the file.
struct PieceInput {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool first = false;  // the start of the file: the state before is known
    // Streaming: the coordinate length detection before the piece, as far
    // as it was known when the piece began (the text is written with it; a
    // wrong guess makes the piece be parsed again).
    bool lengthSeen = false, lengthsEqual = true;
    std::uint8_t digitCount = 0;
};

// What a piece tells, in terms of the state before it where that is not
// known: the draw state (D01/D02/D03) and the current point.
struct PieceOutput {
    // x, y of every completed point, in order; streaming, x, y of the
    // changed point too
    PointList points;
    TextBuffer text;  // streaming: the new text of the piece
    // Points whose X (Y) is still the one before the piece plus the given
    // value: the first relX (relY) points; in incremental mode all of them.
    std::size_t relX = 0, relY = 0;
    std::int32_t endX = 0, endY = 0;  // the current point at the end, relative as above
    bool endXRel = true, endYRel = true;
    FileStats stats;  // elementCount, the length detection and the format flags
    std::int32_t pointCount = 0;
    std::int32_t lines = 0;  // line number at the end, counted from the line before the piece
    int endD = -1;           // the draw state at the end, -1 while the piece set none
    // Block ends met before the piece set a draw state: they count by the
    // state before it; the first of them is an error when that state is none.
    std::int32_t inheritedBlocks = 0;
    std::int32_t inheritedLine = 0, inheritedBlock = 0;
    bool failed = false;
    PieceError error{};

    // Element records. A record that needs the state before the piece (its
    // draw state, a point or the point before it) is told by a fix-up, and
    // so are all before it; the rest are encoded in `records`, in order.
    // Records before the dcodeFrom-th have the aperture of before the piece
    // (0 in their bytes).
    struct Fixup {
        std::int32_t point;  // index of the current point; -1: the one before the piece
        std::int8_t state;   // 1 or 3, -1: the draw state of before the piece
        std::uint8_t dcode;
    };
    std::vector<Fixup> fixups;
    TextBuffer records;
    std::int32_t dcodeFrom = 0;
    bool dcodeSet = false;  // the piece selects an aperture: endDcode is the one at its end
    std::uint8_t endDcode = 0;
    PointBox extent;  // of the encoded records' end points
    std::int32_t dcodeCount[256] = {};  // of the encoded records from dcodeFrom on
};

// The whole reader is one function over local state, so that the hot loop
// keeps its state in registers. With kPiece it parses one piece of a file
// in memory (see PieceInput) without knowing the state before it.
template <ProcessingMode Mode, bool kPiece = false>
void readLoop(ReaderJob& job, const PieceInput* piece = nullptr, PieceOutput* result = nullptr) {
    constexpr bool kStream = Mode == ModeStream;
    constexpr bool kFull = Mode == ModeFull;
    using Out = std::conditional_t<kPiece, TextBuffer, TextWriter>;
    const OptionSet& options = *job.options;
    const TimeEstimate& est = *job.estimate;
    const bool absolute = options.absoluteMode;
    const AxisTransform tx = job.transform.x;
    const AxisTransform ty = job.transform.y;
    const std::int64_t kx = tx.wholeScale();
    const std::int64_t ky = ty.wholeScale();

    platform::File in;
    std::uint64_t size = 0;
    if constexpr (kPiece) {
        size = piece->size;
    } else {
        if (!in.openRead(job.inputPath)) {
            failRead(job.inputPath);
        }
        if (!in.size(size)) {
            failRead(job.inputPath);
        }
    }
    ElementStore* store = job.store;
    Out* out = nullptr;
    AppendChannel* records = nullptr;
    // A piece builds its points and text in the thread's own memory (away
    // from the slots other threads look at) and hands them over at its end,
    // also when it fails.
    struct PieceWork {
        PieceOutput* result;
        PointList points;
        TextBuffer text;
        TextBuffer records;
        std::vector<PieceOutput::Fixup> fixups;
        explicit PieceWork(PieceOutput* r) : result(r) {
            if (r != nullptr) {
                swapWith(*r);
            }
        }
        ~PieceWork() {
            if (result != nullptr) {
                swapWith(*result);
            }
        }
        void swapWith(PieceOutput& r) {
            points.swap(r.points);
            std::swap(text, r.text);
            std::swap(records, r.records);
            fixups.swap(r.fixups);
        }
    } work(kPiece ? result : nullptr);
    if constexpr (kStream && kPiece) {
        out = &work.text;
        out->clear();
    } else if constexpr (kStream) {
        out = job.output;
        store->files.claimOutput();
        out->create(store->files.outputFile);
    }
    if constexpr (kFull && kPiece) {
        work.records.clear();
        work.fixups.clear();
    } else if constexpr (kFull) {
        records = store->append.get();
        store->files.claimElement();
        records->open(store->files.elementFile);
    }
    ProgressLine* progress = kPiece ? nullptr : job.progress;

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
    const bool plainX = tx.identity();
    const bool plainY = ty.identity();
    const bool timed = est.possible;
    std::optional<PointSums<kStream ? 2 : 1>> sums;
    if (!timed && !kPiece) {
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
    bool xKnown = true, yKnown = true;  // a piece: X (Y) no longer relative
    // A piece: records from here on need nothing of the state before it;
    // the aperture is one the piece chose.
    bool recordsKnown = !kPiece, dcodeKnown = !kPiece;
    std::int32_t dcodeFrom = 0;
    // Streaming a piece: the length detection that the text is written with.
    bool guessSeen = false, guessEqual = true;
    std::uint8_t guessDigits = 0;
    if constexpr (kPiece) {
        work.points.clear();
        src = FileStats{};
        xKnown = yKnown = false;
        guessSeen = piece->lengthSeen;
        guessEqual = piece->lengthsEqual;
        guessDigits = piece->digitCount;
        if (!piece->first) {
            line = 0;  // the piece starts where a line has ended
            lineEnd = true;
            dState = -1;
        }
    }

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
                                      raise<kPiece>(Reason::BigNumber, line, block);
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
            raise<kPiece>(Reason::BadNumber, line, block);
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
        if constexpr (kPiece && kStream) {
            if (!guessSeen) {
                guessSeen = true;
                guessDigits = len;
            } else if (guessEqual && len != guessDigits) {
                guessEqual = false;
                guessDigits = 0;
            }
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
        if constexpr (kPiece) {
            if (absolute) {
                const std::size_t done = work.points.size() / (kStream ? 4 : 2);
                if (&raw == &rawX) {
                    if (!xKnown) {
                        xKnown = true;
                        result->relX = done;
                    }
                } else if (!yKnown) {
                    yKnown = true;
                    result->relY = done;
                }
            }
        }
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
                const unsigned digits = kPiece ? guessDigits : src.format.digitCount;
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
            } else if constexpr (kPiece) {
                if (work.text.text().size() > kPieceMaxText ||
                    !work.points.add({rawX, rawY, curX, curY})) {
                    throw PieceTooDense{};
                }
            } else {
                sums->add({{rawX, rawY, curX, curY}});
            }
        } else if constexpr (kPiece) {
            if (work.points.size() >= 2 * kPieceMaxPoints || !work.points.add({rawX, rawY})) {
                throw PieceTooDense{};
            }
        } else {
            if (!timed) {
                sums->add({{rawX, rawY}});
            }
        }
    };
    // A piece: the aperture is the piece's own from the next record on.
    auto apertureChosen = [&]() SP_INLINE {
        if constexpr (kPiece && kFull) {
            if (!dcodeKnown) {
                dcodeKnown = true;
                dcodeFrom = static_cast<std::int32_t>(work.fixups.size() +
                                                      work.records.text().size() / kRecordSize);
            }
        }
    };
    auto selectAperture = [&](std::int32_t v) SP_INLINE {
        dcode = static_cast<std::uint8_t>(v);
        apertureChosen();
        ApertureTable& table = *job.apertures;
        const long double scale = options.apertureScale;
        if (table.fileRead && scale == 1.0L && !table.isDefined(v)) {
            raise<kPiece>(Reason::UnknownDcode, line, block);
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
            raise<kPiece>(Reason::BadNumber, line, block);
        }
        prevWord = '-';
        ws = 'U';
        resetNumber();
        selectAperture(v);
    };
    auto extendExtent = [&](const ElementRecord& r) SP_INLINE {
        const std::int32_t loX = r.x1 < r.x2 ? r.x1 : r.x2;
        const std::int32_t hiX = r.x1 < r.x2 ? r.x2 : r.x1;
        const std::int32_t loY = r.y1 < r.y2 ? r.y1 : r.y2;
        const std::int32_t hiY = r.y1 < r.y2 ? r.y2 : r.y1;
        extMinX = loX < extMinX ? loX : extMinX;
        extMaxX = hiX > extMaxX ? hiX : extMaxX;
        extMinY = loY < extMinY ? loY : extMinY;
        extMaxY = hiY > extMaxY ? hiY : extMaxY;
    };
    // A record of a piece, in the draw state `state` (-1: the one before
    // the piece).
    auto pieceRecord = [&](int state) SP_INLINE {
        if constexpr (kPiece && kFull) {
            const auto current = static_cast<std::int32_t>(work.points.size() / 2) - 1;
            if (!recordsKnown) {
                // Both points of the record must come from absolute X and Y
                // words of the piece.
                const std::size_t from = std::max(result->relX, result->relY);
                recordsKnown = state > 0 && xKnown && yKnown && current >= 1 &&
                               static_cast<std::size_t>(current - 1) >= from;
            }
            if (!recordsKnown) {
                if (work.fixups.size() >= kPieceMaxRecords) {
                    throw PieceTooDense{};
                }
                work.fixups.push_back({current, static_cast<std::int8_t>(state), dcode});
                return;
            }
            if (work.records.text().size() >= kPieceMaxRecords * kRecordSize) {
                throw PieceTooDense{};
            }
            const ElementRecord r = makeElement(dcode, state == 1 ? prevX : curX,
                                                state == 1 ? prevY : curY, curX, curY);
            encodeRecord(r, reinterpret_cast<std::uint8_t*>(work.records.reserve(kRecordSize)));
            work.records.commit(kRecordSize);
            extendExtent(r);
            if (dcodeKnown) {
                summary.dcodeCount[dcode] += 1;
            }
        } else {
            (void)state;
        }
    };
    auto endBlock = [&]() SP_INLINE {
        if (kPiece && prevWord != '-' && dState < 0) {
            if (result->inheritedBlocks++ == 0) {
                result->inheritedLine = line;
                result->inheritedBlock = block;
            }
            if constexpr (kFull) {
                pieceRecord(-1);
            }
        } else if (prevWord != '-') {
            if (dState == 0) {
                raise<kPiece>(Reason::UnknownCommand, line, block);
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
                if constexpr (kFull && kPiece) {
                    pieceRecord(dState);
                } else if constexpr (kFull) {
                    const ElementRecord r = makeElement(dcode, dState == 1 ? prevX : curX,
                                                        dState == 1 ? prevY : curY, curX, curY);
                    records->appendRecord(r);
                    extendExtent(r);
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
    std::optional<platform::ReadAhead> ahead;
    if constexpr (!kPiece) {
        ahead.emplace(in, job.inputBufferSize);
    }
    bool pieceTaken = false;
    std::uint64_t base = 0;
    std::int64_t drawAt =
        progress != nullptr ? progress->nextDrawAt(static_cast<std::int64_t>(size)) : INT64_MAX;
    for (;;) {
        const std::uint8_t* buf = nullptr;
        long n = 0;
        if constexpr (kPiece) {
            if (pieceTaken) {
                break;
            }
            pieceTaken = true;
            buf = piece->data;
            n = static_cast<long>(piece->size);
        } else {
            checkBreak();
            n = ahead->next(buf);
            checkBreak();
            if (n < 0) {
                failRead(job.inputPath);
            }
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
                            if constexpr (!kPiece) {
                                const auto done = static_cast<std::int64_t>(
                                    base + static_cast<std::uint64_t>(p - buf));
                                if (done >= drawAt) {
                                    progress->stageProgress(done, static_cast<std::int64_t>(size));
                                    drawAt = progress->nextDrawAt(static_cast<std::int64_t>(size));
                                }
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
                            raise<kPiece>(Reason::UnknownChar, line, block);
                    }
                    break;
                case 'G': {
                    if (isNumberChar(c)) {
                        if constexpr (kStream) {
                            // copied as it stands: one character at a time
                            if (numLen >= 255) {
                                raise<kPiece>(Reason::BigNumber, line, block);
                            }
                            feed(c);
                        } else {
                            takeNumber(c, p, end);
                        }
                        break;
                    }
                    const std::int32_t v = value();
                    if (v != 54 || c != 'D') {
                        raise<kPiece>(Reason::UnknownCommand, line, block);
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
                        raise<kPiece>(Reason::UnknownCommand, line, block);
                    }
                    dState = 2;
                    dcode = 0;
                    apertureChosen();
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
    if constexpr (kPiece) {
        PieceOutput& r = *result;
        const std::size_t done = work.points.size() / (kStream ? 4 : 2);
        r.relX = xKnown ? r.relX : done;
        r.relY = yKnown ? r.relY : done;
        r.endX = rawX;
        r.endY = rawY;
        r.endXRel = !xKnown;
        r.endYRel = !yKnown;
        r.stats = src;
        r.pointCount = points;
        r.lines = line;
        r.endD = dState;
        if constexpr (kFull) {
            const auto total = static_cast<std::int32_t>(work.fixups.size() +
                                                         work.records.text().size() / kRecordSize);
            r.dcodeFrom = dcodeKnown ? dcodeFrom : total;
            r.dcodeSet = dcodeKnown;
            r.endDcode = dcode;
            r.extent = PointBox{extMinX, extMinY, extMaxX, extMaxY};
            std::memcpy(r.dcodeCount, summary.dcodeCount, sizeof r.dcodeCount);
        }
        return;
    }
    if constexpr (kStream && !kPiece) {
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

// ------------------------------------- a report or a rewrite read in pieces
//
// The file is cut after block ends that end a line, near every multiple of
// the piece size; worker threads parse the pieces (and make their new
// text), and this thread takes their results in file order, puts in what
// each piece could not know (the state before it) and writes the text; two
// more threads sum the paths. The result is that of one parse from the
// start, errors and their positions included.

// Is the offset `at` of the bytes (which start at file offset `from`) just
// after "*" LF or "*" CR LF, and the next line starts with a word (so that
// nothing of the line before, such as an M, still counts)? The byte at `at`
// must be there.
bool pieceBoundary(const std::uint8_t* bytes, std::uint64_t from, std::uint64_t at) {
    if (at < from + 2 || bytes[at - from - 1] != '\n' || kSpecial[bytes[at - from]] != 0) {
        return false;
    }
    const std::uint8_t b = bytes[at - from - 2];
    return b == '*' || (b == '\r' && at >= from + 3 && bytes[at - from - 3] == '*');
}

template <ProcessingMode Mode>
class PieceReader {
    static constexpr bool kStream = Mode == ModeStream;
    static constexpr bool kFull = Mode == ModeFull;
    static constexpr int kInts = kStream ? 4 : 2;  // ints per point in a piece

  public:
    PieceReader(ReaderJob& job, platform::File& in, std::uint64_t size, int threads)
        : job_(job),
          pieceJob_(job),
          in_(in),
          size_(size),
          pieceSize_(job.pieceSize),
          count_((size + pieceSize_ - 1) / pieceSize_) {
        // A piece may end up to `reach` bytes past its nominal end.
        reach_ = pieceSize_ < 65536 ? pieceSize_ : 65536;
        slots_.resize(static_cast<std::size_t>(threads) + 2);
        for (Slot& s : slots_) {
            s.capacity = static_cast<std::size_t>(pieceSize_ + reach_ + 3);
            s.bytes = std::make_unique<std::uint8_t[]>(s.capacity);
        }
        try {
            for (int i = 0; i < threads; ++i) {
                workers_.push_back(platform::startBackgroundThread([this] { work(); }));
            }
        } catch (...) {
            stopWorkers();  // the destructor does not run for a reader not made
            throw;
        }
    }
    ~PieceReader() { stopWorkers(); }
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // False when a piece has no line-ending block end near its ends (the
    // file is then read in one piece instead).
    bool run();

  private:

    void stopWorkers() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wakeAll();
        for (std::thread& t : workers_) {
            t.join();
        }
        workers_.clear();
    }
    enum class State { Free, Busy, Done };
    struct alignas(64) Slot {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t capacity = 0;
        std::uint64_t index = 0;
        State state = State::Free;
        bool readFailed = false;
        bool unbounded = false;
        bool noMemory = false;
        int users = 0;                       // path summers still reading the points
        std::uint32_t baseX = 0, baseY = 0;  // the current point before the piece
        PieceInput in;
        PieceOutput out;
    };
    static constexpr int kSummers = kStream ? 2 : 1;  // the source path, the changed one

    // What the records of the pieces before have left: the draw state, the
    // aperture, the current point and the one before it (0 before the
    // first point), and the raw current point.
    struct RecordState {
        int dState = 0;
        std::uint8_t dcode = 0;
        std::int32_t curX = 0, curY = 0, prevX = 0, prevY = 0;
        std::uint32_t baseX = 0, baseY = 0;
    };
    void takeRecords(Slot& slot, RecordState& st, ElementSummary& summary, PointBox& extent);

    // A summer takes the pieces' points in file order straight from their
    // slots (the merger has put in the point before each piece) and frees
    // a slot when the last summer is done with it.
    void sum(int which, PathTotal& path, PointBox& box) {
        const AxisTransform tx = pieceJob_.transform.x;
        const AxisTransform ty = pieceJob_.transform.y;
        const std::int64_t kx = tx.wholeScale();
        const std::int64_t ky = ty.wholeScale();
        const bool plainX = tx.identity();
        const bool plainY = ty.identity();
        PathTotal total = path;
        PointBox extent = box;
        for (std::uint64_t k = 0;; ++k) {
            Slot* slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                handedOn_.wait(lock, [&] { return stop_ || handed_ > k || ended_; });
                if (stop_ || handed_ <= k) {
                    break;
                }
                slot = &slots_[k % slots_.size()];
            }
            const PieceOutput& o = slot->out;
            const std::size_t n = o.points.size() / kInts;
            const std::int32_t* p = o.points.data();
            const std::uint32_t bx = slot->baseX, by = slot->baseY;
            for (std::size_t i = 0; i < n; ++i, p += kInts) {
                const auto x =
                    i < o.relX ? static_cast<std::int32_t>(bx + static_cast<std::uint32_t>(p[0]))
                               : p[0];
                const auto y =
                    i < o.relY ? static_cast<std::int32_t>(by + static_cast<std::uint32_t>(p[1]))
                               : p[1];
                if (which == 0) {
                    total.addLater(x, y);
                    extent.extend(x, y);
                } else {
                    // The changed point of a point still relative: from the whole one.
                    const std::int32_t cx = i >= o.relX ? p[2] : plainX ? x : tx.applyWhole(kx, x);
                    const std::int32_t cy = i >= o.relY ? p[3] : plainY ? y : ty.applyWhole(ky, y);
                    total.addLater(cx, cy);
                    extent.extend(cx, cy);
                }
            }
            {
                std::lock_guard lock(mutex_);
                if (--slot->users == 0) {
                    slot->state = State::Free;
                }
            }
            slotFree_.notify_all();
        }
        total.flush();
        path = total;
        box = extent;
    }

    void work() {
        ReaderJob job = pieceJob_;  // the worker's own copy
        for (;;) {
            Slot* slot = nullptr;
            std::uint64_t k = 0;
            {
                std::unique_lock lock(mutex_);
                slotFree_.wait(lock, [&] {
                    return stop_ ||
                           (next_ < count_ && slots_[next_ % slots_.size()].state == State::Free);
                });
                if (stop_) {
                    return;
                }
                k = next_++;
                slot = &slots_[k % slots_.size()];
                slot->state = State::Busy;
                slot->index = k;
                slot->in.lengthSeen = knownSeen_;
                slot->in.lengthsEqual = knownEqual_;
                slot->in.digitCount = knownDigits_;
            }
            parsePiece(job, k, *slot);
            {
                std::lock_guard lock(mutex_);
                slot->state = State::Done;
            }
            pieceDone_.notify_one();  // only the merger waits for it
        }
    }

    void parsePiece(ReaderJob& job, std::uint64_t k, Slot& slot) {
        slot.readFailed = slot.unbounded = slot.noMemory = false;
        slot.out.failed = false;
        slot.out.inheritedBlocks = 0;
        const std::uint64_t nominal = k * pieceSize_;
        const std::uint64_t from = k == 0 ? 0 : nominal - 3;
        const std::uint64_t to = std::min(size_, (k + 1) * pieceSize_ + reach_);
        const long n = in_.readAt(slot.bytes.get(), static_cast<std::size_t>(to - from), from);
        if (n != static_cast<long>(to - from)) {
            slot.readFailed = true;
            return;
        }
        const std::uint8_t* b = slot.bytes.get();
        auto boundaryFrom = [&](std::uint64_t at) -> std::uint64_t {
            if (at >= size_) {
                return size_;
            }
            for (; at <= to; ++at) {
                if (at == size_ || (at < to && pieceBoundary(b, from, at))) {
                    return at;
                }
            }
            return UINT64_MAX;
        };
        const std::uint64_t start = k == 0 ? 0 : boundaryFrom(nominal);
        const std::uint64_t end = boundaryFrom((k + 1) * pieceSize_);
        if (start == UINT64_MAX || end == UINT64_MAX) {
            slot.unbounded = true;
            return;
        }
        slot.in.data = b + (start - from);
        slot.in.size = static_cast<std::size_t>(end - start);
        slot.in.first = k == 0;
        try {
            readLoop<Mode, true>(job, &slot.in, &slot.out);
        } catch (const PieceError& e) {
            slot.out.failed = true;
            slot.out.error = e;
        } catch (const PieceTooDense&) {
            slot.unbounded = true;
        } catch (const std::bad_alloc&) {
            slot.noMemory = true;
        }
    }

    ReaderJob& job_;
    const ReaderJob pieceJob_;  // taken before the workers start; only read after
    platform::File& in_;
    std::uint64_t size_;
    std::uint64_t pieceSize_;
    std::uint64_t reach_ = 0;
    std::uint64_t count_;
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    // Each side waits on its own: workers for a free slot, the merger for
    // the piece it takes next, the summers for pieces handed on; so that a
    // change wakes only those it concerns.
    std::condition_variable slotFree_, pieceDone_, handedOn_;
    void wakeAll() {
        slotFree_.notify_all();
        pieceDone_.notify_all();
        handedOn_.notify_all();
    }
    std::uint64_t next_ = 0;    // the next piece for a worker
    std::uint64_t handed_ = 0;  // pieces merged and handed to the summers
    bool ended_ = false;        // every piece is handed on
    bool stop_ = false;
    // The length detection as far as the pieces taken in so far tell it.
    bool knownSeen_ = false, knownEqual_ = true;
    std::uint8_t knownDigits_ = 0;
};

// The records of a piece, the state before it put in, to the work file.
template <ProcessingMode Mode>
void PieceReader<Mode>::takeRecords(Slot& slot, RecordState& st, ElementSummary& summary,
                                    PointBox& extent) {
    PieceOutput& o = slot.out;
    const AxisTransform tx = pieceJob_.transform.x;
    const AxisTransform ty = pieceJob_.transform.y;
    const bool plainX = tx.identity();
    const bool plainY = ty.identity();
    const std::int64_t kx = tx.wholeScale();
    const std::int64_t ky = ty.wholeScale();
    AppendChannel& records = *job_.store->append;
    const std::int32_t* pts = o.points.data();
    // Point i of the piece as the records take it; -1 and -2 are the two
    // points before the piece.
    auto point = [&](std::int32_t i, std::int32_t& x, std::int32_t& y) {
        if (i == -1 || i == -2) {
            x = i == -1 ? st.curX : st.prevX;
            y = i == -1 ? st.curY : st.prevY;
            return;
        }
        const auto k = static_cast<std::size_t>(i);
        const std::int32_t rx =
            k < o.relX ? static_cast<std::int32_t>(st.baseX + static_cast<std::uint32_t>(pts[2 * k]))
                       : pts[2 * k];
        const std::int32_t ry =
            k < o.relY
                ? static_cast<std::int32_t>(st.baseY + static_cast<std::uint32_t>(pts[2 * k + 1]))
                : pts[2 * k + 1];
        x = plainX ? rx : tx.applyWhole(kx, rx);
        y = plainY ? ry : ty.applyWhole(ky, ry);
    };
    std::int32_t index = 0;
    for (const PieceOutput::Fixup& f : o.fixups) {
        const int state = f.state < 0 ? st.dState : f.state;
        if (state == 1 || state == 3) {  // in draw state 2 the block draws nothing
            std::int32_t x1, y1, x2, y2;
            point(f.point, x2, y2);
            if (state == 1) {
                point(f.point - 1, x1, y1);
            } else {
                x1 = x2;
                y1 = y2;
            }
            const ElementRecord r =
                makeElement(index < o.dcodeFrom ? st.dcode : f.dcode, x1, y1, x2, y2);
            records.appendRecord(r);
            extent.extend(r.x1, r.y1);
            extent.extend(r.x2, r.y2);
            summary.dcodeCount[r.dcode] += 1;
        }
        ++index;
    }
    const std::size_t encoded = o.records.text().size() / kRecordSize;
    const auto fixed = static_cast<std::int32_t>(o.fixups.size());
    if (o.dcodeFrom > fixed) {
        // The aperture of before the piece, put into the records that use it.
        const std::size_t n = std::min(encoded, static_cast<std::size_t>(o.dcodeFrom - fixed));
        char* b = o.records.data();
        for (std::size_t i = 0; i < n; ++i) {
            b[i * kRecordSize + 1] = static_cast<char>(st.dcode);
        }
        summary.dcodeCount[st.dcode] += static_cast<std::int32_t>(n);
    }
    if (encoded > 0) {
        records.append(o.records.text().data(), encoded * kRecordSize);
        extent.extend(o.extent.minX, o.extent.minY);
        extent.extend(o.extent.maxX, o.extent.maxY);
        for (int d = 0; d < 256; ++d) {
            summary.dcodeCount[d] += o.dcodeCount[d];
        }
    }
    const std::size_t n = o.points.size() / 2;
    if (n >= 2) {
        point(static_cast<std::int32_t>(n - 2), st.prevX, st.prevY);
        point(static_cast<std::int32_t>(n - 1), st.curX, st.curY);
    } else if (n == 1) {
        st.prevX = st.curX;
        st.prevY = st.curY;
        point(0, st.curX, st.curY);
    }
    if (o.dcodeSet) {
        st.dcode = o.endDcode;
    }
}

template <ProcessingMode Mode>
bool PieceReader<Mode>::run() {
    FileStats src = *job_.source;
    FileStats chg = kStream ? *job_.changed : FileStats{};
    PathTotal paths[2] = {PathTotal::of(src), PathTotal::of(chg)};
    PointBox boxes[2];
    std::int32_t points = 0;
    std::int32_t lineBase = 0;  // the line on which the piece before ended
    int dState = 0;
    std::uint32_t baseX = 0, baseY = 0;  // the current point before the piece
    ProgressLine* progress = job_.progress;
    RecordState records;  // the full mode's records
    PointBox extent;
    ElementSummary& summary = job_.summary;
    summary = ElementSummary{};
    const auto total = static_cast<std::int64_t>(size_);
    std::int64_t drawAt = progress != nullptr ? progress->nextDrawAt(total) : INT64_MAX;
    // The source and the changed path are each summed on a thread of their own.
    struct Summers {
        PieceReader& r;
        std::vector<std::thread> threads;
        ~Summers() {
            {
                std::lock_guard lock(r.mutex_);
                r.stop_ = true;
            }
            r.wakeAll();
            join();
        }
        void join() {
            for (std::thread& t : threads) {
                t.join();
            }
            threads.clear();
        }
    } summers{*this, {}};
    for (int w = 0; w < kSummers; ++w) {
        summers.threads.push_back(platform::startBackgroundThread(
            [this, w, &paths, &boxes] { sum(w, paths[w], boxes[w]); }));
    }
    for (std::uint64_t k = 0; k < count_; ++k) {
        Slot& slot = slots_[k % slots_.size()];
        {
            std::unique_lock lock(mutex_);
            while (!(slot.state == State::Done && slot.index == k)) {
                pieceDone_.wait_for(lock, std::chrono::milliseconds(50));
                if (platform::breakRequested()) {
                    lock.unlock();
                    checkBreak();
                }
            }
        }
        if constexpr (kStream) {
            if (!slot.unbounded && !slot.readFailed &&
                (slot.in.lengthSeen != src.lengthSeen || slot.in.lengthsEqual != src.lengthsEqual ||
                 slot.in.digitCount != src.format.digitCount)) {
                // The text was written with a length detection that the
                // pieces before have since changed: once more, rightly.
                slot.in.lengthSeen = src.lengthSeen;
                slot.in.lengthsEqual = src.lengthsEqual;
                slot.in.digitCount = src.format.digitCount;
                ReaderJob job = pieceJob_;
                parsePiece(job, k, slot);
            }
        }
        if (slot.unbounded) {
            return false;
        }
        if (slot.readFailed) {
            failRead(job_.inputPath);
        }
        if (slot.noMemory) {
            failMemory();
        }
        const PieceOutput& o = slot.out;
        auto lineOf = [&](std::int32_t local) { return k == 0 ? local : lineBase + local; };
        if (o.inheritedBlocks > 0) {
            if (dState == 0) {
                parseError(Reason::UnknownCommand, lineOf(o.inheritedLine), o.inheritedBlock);
            }
            if (dState == 1 || dState == 3) {
                src.elementCount += o.inheritedBlocks;
                points += (dState == 1 ? 2 : 1) * o.inheritedBlocks;
            }
        }
        if (o.failed) {
            parseError(o.error.reason, lineOf(o.error.line), o.error.block);
        }
        const FileStats& s = o.stats;
        src.elementCount += s.elementCount;
        points += o.pointCount;
        src.format.cr = src.format.cr || s.format.cr;
        src.format.lf = src.format.lf || s.format.lf;
        src.format.g54 = src.format.g54 || s.format.g54;
        src.format.bothCoordinates = src.format.bothCoordinates && s.format.bothCoordinates;
        if (s.lengthSeen) {
            if (!src.lengthSeen) {
                src.lengthSeen = true;
                src.lengthsEqual = s.lengthsEqual;
                src.format.digitCount = s.format.digitCount;
            } else if (src.lengthsEqual &&
                       (!s.lengthsEqual || s.format.digitCount != src.format.digitCount)) {
                src.lengthsEqual = false;
                src.format.digitCount = 0;
            }
        }
        if constexpr (kStream) {
            job_.output->write(o.text.text());
        }
        if constexpr (kFull) {
            records.dState = dState;
            records.baseX = baseX;
            records.baseY = baseY;
            takeRecords(slot, records, summary, extent);
        }
        slot.baseX = baseX;
        slot.baseY = baseY;
        baseX = o.endXRel ? baseX + static_cast<std::uint32_t>(o.endX)
                          : static_cast<std::uint32_t>(o.endX);
        baseY = o.endYRel ? baseY + static_cast<std::uint32_t>(o.endY)
                          : static_cast<std::uint32_t>(o.endY);
        if (o.endD >= 0) {
            dState = o.endD;
        }
        lineBase = lineOf(o.lines);
        {
            std::lock_guard lock(mutex_);
            slot.users = kSummers;
            ++handed_;
            knownSeen_ = src.lengthSeen;
            knownEqual_ = src.lengthsEqual;
            knownDigits_ = src.format.digitCount;
        }
        handedOn_.notify_all();
        const auto done = static_cast<std::int64_t>(std::min(size_, (k + 1) * pieceSize_));
        if (done >= drawAt) {
            progress->stageProgress(done, total);
            drawAt = progress->nextDrawAt(total);
        } else {
            checkBreak();
        }
    }
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    handedOn_.notify_all();
    summers.join();
    if constexpr (kStream) {
        TextWriter& out = *job_.output;
        out.write("M02*");
        if (src.format.cr) {
            out.put('\r');
        }
        if (src.format.lf) {
            out.put('\n');
        }
        out.close();
        chg.elementCount += src.elementCount - job_.source->elementCount;
        paths[1].storeInto(chg);
        boxes[1].mergeInto(chg);
        *job_.changed = chg;
    }
    if constexpr (kFull) {
        job_.store->append->close();
        if (src.elementCount > 0) {
            FileStats& e = summary.extent;
            e.minXValid = e.minYValid = e.maxXValid = e.maxYValid = true;
            e.minX = extent.minX;
            e.minY = extent.minY;
            e.maxX = extent.maxX;
            e.maxY = extent.maxY;
        }
        summary.filled = true;
    }
    paths[0].storeInto(src);
    boxes[0].mergeInto(src);
    *job_.source = src;
    if (progress != nullptr) {
        progress->stageFinish();
    }
    job_.pointCount = points;
    return true;
}

// Reads a report, or streams a board in absolute coordinates, in pieces on
// several threads when that pays (a large regular file); false when it was
// not done.
template <ProcessingMode Mode>
bool readInPieces(ReaderJob& job) {
    // Plotting time is summed along the whole file, an incremental
    // coordinate depends on all before it, and re-mapping apertures takes
    // note of the apertures chosen so far: those are read in one piece.
    if (job.estimate->possible || job.pieceSize == 0 ||
        (Mode != ModeReport && (!job.options->absoluteMode ||
                                (job.options->apertureScale != 1.0L && job.apertures->fileRead)))) {
        return false;
    }
    int threads = job.pieceThreads;
    if (threads <= 0) {
        threads = platform::workerThreads(6);
    }
    if (threads <= 0) {
        return false;
    }
    // Only a large plain file is worth it. A pipe is not even opened here:
    // opened and closed again, it would leave its writer a moment with no
    // reader, and the writer's data would be refused.
    const platform::FileInfo info = platform::lookupFile(job.inputPath);
    if (info.status != platform::LookupStatus::Found || !info.isRegular ||
        info.size < 2 * job.pieceSize) {
        return false;
    }
    platform::File in;
    if (!in.openRead(job.inputPath)) {
        failRead(job.inputPath);
    }
    std::uint64_t size = 0;
    if (!in.size(size)) {
        failRead(job.inputPath);
    }
    if (!in.isRegular() || size < 2 * job.pieceSize) {
        return false;
    }
    if constexpr (Mode == ModeStream) {
        job.store->files.claimOutput();
        job.output->create(job.store->files.outputFile);
    } else if constexpr (Mode == ModeFull) {
        job.store->files.claimElement();
        job.store->append->open(job.store->files.elementFile);
    }
    PieceReader<Mode> reader(job, in, size, threads);
    if (reader.run()) {
        return true;
    }
    // begun anew in one piece
    if constexpr (Mode == ModeStream) {
        job.output->abandon();
    } else if constexpr (Mode == ModeFull) {
        job.store->append->abandon();
    }
    return false;
}

}  // namespace

void readGerber(ReaderJob& job) {
    switch (job.mode) {
        case ModeReport:
            if (!readInPieces<ModeReport>(job)) {
                readLoop<ModeReport>(job);
            }
            break;
        case ModeStream:
            if (!readInPieces<ModeStream>(job)) {
                readLoop<ModeStream>(job);
            }
            break;
        case ModeFull:
            if (!readInPieces<ModeFull>(job)) {
                readLoop<ModeFull>(job);
            }
            break;
    }
}

}  // namespace pcad::slimpath
