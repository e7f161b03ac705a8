// The thorough ordering: the elements of each aperture's run, in the order
// of runs that the plain ordering gives, toured again with the thorough tour;
// the plain order instead when that travels less (short runs toured one by
// one), and the input's own order when the result would still travel more
// than the input as written and that order travels less.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

#include "platform/memory.h"
#include "slimpath/optimise/optimise.h"
#include "slimpath/optimise/tour.h"

namespace pcad::slimpath {

namespace {

// The kicks of the long runs of one board (those past kLongRun elements)
// together, at most: a board that would spend more shares these among its
// long runs by their own counts, so that the tour's time grows no faster
// than the board. The real boards spend up to about 35 000. Short runs kick
// as they will: their kicks stay near them and cost little.
constexpr std::int64_t kLongRunKicks = 100000;
constexpr std::size_t kLongRun = 10000;

double step(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    const auto dx = static_cast<double>(x2 - x1);
    const auto dy = static_cast<double>(y2 - y1);
    return std::sqrt(dx * dx + dy * dy);
}

// The pen-up travel of the elements in this order (places in `ends`),
// flipped ones drawn from their second end.
double travelOf(const std::vector<TourElement>& ends, const std::vector<std::int32_t>& order,
                const std::vector<std::uint8_t>* flipped) {
    double sum = 0.0;
    std::int64_t x = 0, y = 0;
    bool started = false;
    for (const std::int32_t k : order) {
        const TourElement& h = ends[static_cast<std::size_t>(k)];
        const bool f = flipped != nullptr && (*flipped)[static_cast<std::size_t>(k)] != 0;
        if (started) {
            sum += step(x, y, f ? h.x2 : h.x1, f ? h.y2 : h.y1);
        }
        started = true;
        x = f ? h.x1 : h.x2;
        y = f ? h.y1 : h.y2;
    }
    return sum;
}

}  // namespace

void noteInputOrder(Optimiser& o) {
    WindowChannel& w = o.window;
    const std::int64_t count = w.recordCount();
    InputOrder& in = o.inputOrder;
    in.input.resize(static_cast<std::size_t>(count) + 1);
    double sum = 0.0;
    std::int64_t x = 0, y = 0;
    bool started = false;
    walkRecords(w, 1, count, [&](std::uint8_t* p, std::size_t first, std::size_t take) {
        for (std::size_t i = 0; i < take; ++i) {
            ElementRecord r;
            decodeElement(p + i * kRecordSize, r);
            in.input[first + i + 1] = static_cast<std::int32_t>(first + i + 1);
            if (r.link == LinkDeleted) {
                continue;
            }
            if (started) {
                sum += step(x, y, r.x1, r.y1);
            }
            started = true;
            x = r.x2;
            y = r.y2;
        }
        checkBreak();
    });
    in.travel = sum;
    w.seek(0);
}

void orderThoroughly(Optimiser& o) {
    WindowChannel& w = o.window;
    const std::int64_t records = w.recordCount();
    const std::int32_t live = o.liveCount();
    if (records <= 0 || live <= 0) {
        return;
    }
    // First only the links and D-codes: the plain order and its runs.
    std::vector<std::int32_t> links(static_cast<std::size_t>(records) + 1, LinkNone);
    std::vector<std::uint8_t> dcodes(static_cast<std::size_t>(records) + 1, 0);
    walkRecords(w, 1, records, [&](std::uint8_t* p, std::size_t first, std::size_t take) {
        for (std::size_t i = 0; i < take; ++i) {
            ElementRecord r;
            decodeElement(p + i * kRecordSize, r);
            links[first + i + 1] = r.link;
            dcodes[first + i + 1] = r.dcode;
        }
        checkBreak();
    });

    // The plain order: along the chain when there is one, else file order;
    // records the chain misses follow in file order, as the writer takes them.
    std::vector<std::int32_t> plain;
    plain.reserve(static_cast<std::size_t>(live));
    {
        std::vector<std::uint8_t> seen(static_cast<std::size_t>(records) + 1, 0);
        std::int64_t at = o.ctx.chainStart;
        while (at >= 1 && at <= records && seen[static_cast<std::size_t>(at)] == 0 &&
               links[static_cast<std::size_t>(at)] != LinkDeleted &&
               static_cast<std::int32_t>(plain.size()) < live) {
            seen[static_cast<std::size_t>(at)] = 1;
            plain.push_back(static_cast<std::int32_t>(at));
            at = links[static_cast<std::size_t>(at)];
        }
        for (std::int64_t n = 1; n <= records && static_cast<std::int32_t>(plain.size()) < live;
             ++n) {
            if (seen[static_cast<std::size_t>(n)] == 0 &&
                links[static_cast<std::size_t>(n)] != LinkDeleted) {
                plain.push_back(static_cast<std::int32_t>(n));
            }
        }
    }

    // The runs of one D-code, and the kicks their long runs would spend.
    std::vector<std::size_t> runEnds;
    std::int64_t wanted = 0;
    for (std::size_t i = 0; i < plain.size();) {
        const std::uint8_t dcode = dcodes[static_cast<std::size_t>(plain[i])];
        std::size_t j = i;
        while (j < plain.size() && dcodes[static_cast<std::size_t>(plain[j])] == dcode) {
            ++j;
        }
        runEnds.push_back(j);
        if (j - i > kLongRun) {
            wanted += tourKicks(static_cast<std::int64_t>(j - i), TourOptions{}.kicksPerElement);
        }
        i = j;
    }
    std::vector<std::uint8_t>().swap(dcodes);

    // Then the ends of the live records, in the plain order, where the
    // tours read each run: from here on an element is known by its place k
    // in the plain order. The links' room tells each record's place.
    std::vector<std::int32_t>& placeOf = links;
    std::fill(placeOf.begin(), placeOf.end(), -1);
    for (std::size_t k = 0; k < plain.size(); ++k) {
        placeOf[static_cast<std::size_t>(plain[k])] = static_cast<std::int32_t>(k);
    }
    std::vector<TourElement> ends(plain.size());
    walkRecords(w, 1, records, [&](std::uint8_t* p, std::size_t first, std::size_t take) {
        for (std::size_t i = 0; i < take; ++i) {
            const std::int32_t k = placeOf[first + i + 1];
            if (k >= 0) {
                ElementRecord r;
                decodeElement(p + i * kRecordSize, r);
                ends[static_cast<std::size_t>(k)] = {r.x1, r.y1, r.x2, r.y2};
            }
        }
        checkBreak();
    });
    std::vector<std::int32_t>().swap(links);
    // The tours allocate much: what the earlier stages freed goes back first.
    platform::releaseFreeMemory();

    // Every run of one D-code toured from where the previous one ended.
    std::vector<std::int32_t> order;  // places in the plain order
    order.reserve(plain.size());
    std::vector<std::uint8_t> flipped(plain.size(), 0);  // by place
    TourStart start;
    std::size_t i = 0;
    for (const std::size_t j : runEnds) {
        TourOptions tour;
        if (j - i > kLongRun && wanted > kLongRunKicks) {
            tour.kickLimit = tourKicks(static_cast<std::int64_t>(j - i), tour.kicksPerElement) *
                             kLongRunKicks / wanted;
        }
        const auto before = static_cast<double>(i);
        const auto size = static_cast<double>(j - i);
        tour.progress = [&](double share) {
            o.ctx.progress.stageProgress(static_cast<std::int64_t>(before + share * size), live);
        };
        const std::vector<TourStep> path =
            thoroughTour(std::span<const TourElement>(ends).subspan(i, j - i), start, tour);
        for (const TourStep& s : path) {
            const std::int32_t k = static_cast<std::int32_t>(i) + s.element;
            order.push_back(k);
            flipped[static_cast<std::size_t>(k)] = s.reversed ? 1 : 0;
        }
        const std::int32_t last = order.back();
        const TourElement& h = ends[static_cast<std::size_t>(last)];
        const bool f = flipped[static_cast<std::size_t>(last)] != 0;
        start = {true, f ? h.x1 : h.x2, f ? h.y1 : h.y2};
        o.ctx.progress.stageProgress(static_cast<std::int64_t>(j), live);
        i = j;
    }
    // Short runs toured one by one can end where the next starts badly:
    // the plain order stays when it travels less.
    double toured = travelOf(ends, order, &flipped);
    std::vector<std::int32_t> same(plain.size());
    for (std::size_t k = 0; k < same.size(); ++k) {
        same[k] = static_cast<std::int32_t>(k);
    }
    const double plainTravel = travelOf(ends, same, nullptr);
    if (toured > plainTravel) {
        order.swap(same);
        std::fill(flipped.begin(), flipped.end(), 0);
        toured = plainTravel;
    }
    std::vector<std::int32_t>().swap(same);

    // The input's order when the tour would leave more travel than the
    // input as written, and that order leaves less than the tour.
    const InputOrder& in = o.inputOrder;
    if (in.kept() && in.input.size() == static_cast<std::size_t>(records) + 1) {
        if (toured > in.travel) {
            std::vector<std::int32_t> asRead(order);
            auto input = [&](std::int32_t k) {
                return in.input[static_cast<std::size_t>(plain[static_cast<std::size_t>(k)])];
            };
            std::sort(asRead.begin(), asRead.end(),
                      [&](std::int32_t a, std::int32_t b) { return input(a) < input(b); });
            if (travelOf(ends, asRead, nullptr) < toured) {
                order.swap(asRead);
                std::fill(flipped.begin(), flipped.end(), 0);
            }
        }
    }

    // The work file rewritten in the new order, each record linked to the
    // next and the flipped lines turned round, so that the writer reads it
    // straight through: the places become record numbers, and the flips
    // are told by the place in the new file.
    std::vector<TourElement>().swap(ends);
    const std::size_t count = order.size();
    {
        std::vector<std::uint8_t> flippedAt(count);
        for (std::size_t k = 0; k < count; ++k) {
            const auto at = static_cast<std::size_t>(order[k]);
            flippedAt[k] = flipped[at];
            order[k] = plain[at];
        }
        flipped.swap(flippedAt);
    }
    std::vector<std::int32_t>().swap(plain);
    o.ctx.store.openSpare();
    writeInOrder(w, *o.ctx.store.append, records, order, [&](std::uint8_t* raw, std::size_t k) {
        detail::storeI32(raw + 18, k + 1 < count ? static_cast<std::int32_t>(k + 2) : LinkNone);
        if (flipped[k] != 0) {
            std::uint8_t first[8];
            std::memcpy(first, raw + 2, 8);
            std::memmove(raw + 2, raw + 10, 8);
            std::memcpy(raw + 10, first, 8);
        }
    });
    o.ctx.store.swapWorkFiles();
    o.ctx.chainStart = 1;
    w.seek(0);
}

}  // namespace pcad::slimpath
