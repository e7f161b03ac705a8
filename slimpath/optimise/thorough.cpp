// The thorough ordering: the elements of each aperture's run, in the order
// of runs that the plain ordering gives, toured again with the thorough tour;
// the plain order instead when that travels less (short runs toured one by
// one), and the input's own order when the result would still travel more
// than the input as written and that order travels less.
#include <algorithm>
#include <cmath>
#include <utility>

#include "slimpath/optimise/optimise.h"
#include "slimpath/optimise/tour.h"

namespace pcad::slimpath {

namespace {

// The fields of a record the ordering needs, held for the whole file.
struct Held {
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::int32_t link = LinkNone;
    std::uint8_t dcode = 0;
};

double step(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    const auto dx = static_cast<double>(x2 - x1);
    const auto dy = static_cast<double>(y2 - y1);
    return std::sqrt(dx * dx + dy * dy);
}

// The pen-up travel of the records in this order, flipped ones drawn from
// their second end.
double travelOf(const std::vector<Held>& held, const std::vector<std::int32_t>& order,
                const std::vector<std::uint8_t>* flipped) {
    double sum = 0.0;
    std::int64_t x = 0, y = 0;
    bool started = false;
    for (const std::int32_t n : order) {
        const Held& h = held[static_cast<std::size_t>(n)];
        const bool f = flipped != nullptr && (*flipped)[static_cast<std::size_t>(n)] != 0;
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
    std::vector<Held> held(static_cast<std::size_t>(records) + 1);
    walkRecords(w, 1, records, [&](std::uint8_t* p, std::size_t first, std::size_t take) {
        for (std::size_t i = 0; i < take; ++i) {
            ElementRecord r;
            decodeElement(p + i * kRecordSize, r);
            held[first + i + 1] = {r.x1, r.y1, r.x2, r.y2, r.link, r.dcode};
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
               held[static_cast<std::size_t>(at)].link != LinkDeleted &&
               static_cast<std::int32_t>(plain.size()) < live) {
            seen[static_cast<std::size_t>(at)] = 1;
            plain.push_back(static_cast<std::int32_t>(at));
            at = held[static_cast<std::size_t>(at)].link;
        }
        for (std::int64_t n = 1; n <= records && static_cast<std::int32_t>(plain.size()) < live;
             ++n) {
            if (seen[static_cast<std::size_t>(n)] == 0 &&
                held[static_cast<std::size_t>(n)].link != LinkDeleted) {
                plain.push_back(static_cast<std::int32_t>(n));
            }
        }
    }

    // Every run of one D-code toured from where the previous one ended.
    std::vector<std::int32_t> order;
    order.reserve(plain.size());
    std::vector<std::uint8_t> flipped(static_cast<std::size_t>(records) + 1, 0);
    TourStart start;
    std::vector<TourElement> run;
    for (std::size_t i = 0; i < plain.size();) {
        const std::uint8_t dcode = held[static_cast<std::size_t>(plain[i])].dcode;
        std::size_t j = i;
        run.clear();
        while (j < plain.size() && held[static_cast<std::size_t>(plain[j])].dcode == dcode) {
            const Held& h = held[static_cast<std::size_t>(plain[j])];
            run.push_back({h.x1, h.y1, h.x2, h.y2});
            ++j;
        }
        TourOptions tour;
        const auto before = static_cast<double>(i);
        const auto size = static_cast<double>(j - i);
        tour.progress = [&](double share) {
            o.ctx.progress.stageProgress(static_cast<std::int64_t>(before + share * size), live);
        };
        const std::vector<TourStep> path = thoroughTour(run, start, tour);
        for (const TourStep& s : path) {
            const std::int32_t n = plain[i + static_cast<std::size_t>(s.element)];
            order.push_back(n);
            flipped[static_cast<std::size_t>(n)] = s.reversed ? 1 : 0;
        }
        const std::int32_t last = order.back();
        const Held& h = held[static_cast<std::size_t>(last)];
        const bool f = flipped[static_cast<std::size_t>(last)] != 0;
        start = {true, f ? h.x1 : h.x2, f ? h.y1 : h.y2};
        o.ctx.progress.stageProgress(static_cast<std::int64_t>(j), live);
        i = j;
    }
    // Short runs toured one by one can end where the next starts badly:
    // the plain order stays when it travels less.
    double toured = travelOf(held, order, &flipped);
    const double plainTravel = travelOf(held, plain, nullptr);
    if (toured > plainTravel) {
        order.swap(plain);
        std::fill(flipped.begin(), flipped.end(), 0);
        toured = plainTravel;
    }
    std::vector<std::int32_t>().swap(plain);

    // The input's order when the tour would leave more travel than the
    // input as written, and that order leaves less than the tour.
    const InputOrder& in = o.inputOrder;
    if (in.kept() && in.input.size() == static_cast<std::size_t>(records) + 1) {
        if (toured > in.travel) {
            std::vector<std::int32_t> asRead(order);
            std::sort(asRead.begin(), asRead.end(), [&](std::int32_t a, std::int32_t b) {
                return in.input[static_cast<std::size_t>(a)] <
                       in.input[static_cast<std::size_t>(b)];
            });
            if (travelOf(held, asRead, nullptr) < toured) {
                order.swap(asRead);
                std::fill(flipped.begin(), flipped.end(), 0);
            }
        }
    }

    // The links of the new order, and the flipped lines turned round.
    for (std::size_t k = 0; k < order.size(); ++k) {
        held[static_cast<std::size_t>(order[k])].link =
            k + 1 < order.size() ? order[k + 1] : LinkNone;
    }
    walkRecords(w, 1, records, [&](std::uint8_t* p, std::size_t first, std::size_t take) {
        for (std::size_t i = 0; i < take; ++i) {
            std::uint8_t* raw = p + i * kRecordSize;
            const std::size_t n = first + i + 1;
            const Held& h = held[n];
            if (h.link == LinkDeleted) {
                continue;
            }
            detail::storeI32(raw + 18, h.link);
            if (flipped[n] != 0) {
                detail::storeI32(raw + 2, h.x2);
                detail::storeI32(raw + 6, h.y2);
                detail::storeI32(raw + 10, h.x1);
                detail::storeI32(raw + 14, h.y1);
            }
        }
        w.markDirty();
        checkBreak();
    });
    o.ctx.chainStart = order.front();
    w.seek(0);
}

}  // namespace pcad::slimpath
