// The thorough tour of one aperture's elements: an open path through every
// line and flash that starts where the pen stands and may end anywhere.
// A greedy nearest-end walk through a spatial grid builds it; 2-opt (a run of
// the path reversed, the lines in it drawn the other way) and Or-opt (a run
// of one to three elements moved elsewhere, either way round) improve it,
// driven by lists of the nearest ends and don't-look bits, until no move
// gains; then kicks (two neighbouring runs of the path change places, the
// moves go on from there, and the change stays only if the path got
// shorter). Move and kick counts bound the work, never a clock, and the
// kicks come from a fixed pseudo-random sequence, so the same elements give
// the same path on every machine.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pcad::slimpath {

// An element as the tour sees it: a line from (x1, y1) to (x2, y2), or a
// flash when both ends are equal.
struct TourElement {
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// One element of the path: its index, and whether it is drawn from its
// second end to its first.
struct TourStep {
    std::int32_t element = 0;
    bool reversed = false;
};

struct TourStart {
    bool fixed = false;  // false: the path may start anywhere
    std::int32_t x = 0, y = 0;
};

// The pen-up travel of the path from the start (when fixed), each element
// entered at its drawn first end.
double tourTravel(const std::vector<TourElement>& elements, const std::vector<TourStep>& path,
                  TourStart start);

// What the improvement may spend: it stops after this many improving moves
// per element even if more would gain.
constexpr std::int64_t kTourMovesPerElement = 64;

struct TourOptions {
    bool improve = true;               // false: the greedy walk only
    int neighbours = 8;                // ends in each candidate list
    std::int64_t kicksPerElement = 1;  // perturbations tried once no move gains
    std::int64_t kickLimit = -1;       // at most this many kicks (-1: as tourKicks gives)
    // Told now and then the share of the work done (0..1).
    std::function<void(double)> progress;
};

// The kicks a tour of this many elements gets (before any kickLimit).
std::int64_t tourKicks(std::int64_t elements, std::int64_t kicksPerElement);

// The path through all elements (a vector, or a stretch of a longer array
// that holds many runs side by side: the tour reads them where they are).
// Calls checkBreak() now and then.
std::vector<TourStep> thoroughTour(std::span<const TourElement> elements, TourStart start,
                                   const TourOptions& options = {});

}  // namespace pcad::slimpath
