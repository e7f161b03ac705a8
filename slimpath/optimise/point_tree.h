// A static k-d tree of points for nearest-point searches over a set that
// only shrinks: each node keeps the box of its points and how many of them
// are still in the set, so that a search passes over emptied parts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pcad::slimpath {

class PointTree {
  public:
    // Takes the points (x[i], y[i]) of items 0..count-1, all in the set.
    void build(const std::vector<std::int32_t>& x, const std::vector<std::int32_t>& y) {
        x_ = &x;
        y_ = &y;
        const std::size_t count = x.size();
        order_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            order_[i] = static_cast<std::uint32_t>(i);
        }
        slot_.resize(count);
        gone_.assign(count, 0);
        nodes_.clear();
        if (count == 0) {
            return;
        }
        nodes_.resize(nodesFor(count));
        buildNode(0, 0, count);
        for (std::size_t p = 0; p < count; ++p) {
            slot_[order_[p]] = static_cast<std::uint32_t>(p);
        }
    }

    // Takes item i out of the set.
    void remove(std::uint32_t i) {
        const std::size_t p = slot_[i];
        std::size_t node = 0, lo = 0, hi = order_.size();
        for (;;) {
            nodes_[node].live -= 1;
            if (hi - lo <= kLeaf) {
                break;
            }
            const std::size_t mid = lo + (hi - lo) / 2;
            if (p < mid) {
                node = 2 * node + 1;
                hi = mid;
            } else {
                node = 2 * node + 2;
                lo = mid;
            }
        }
        gone_[i] = 1;
    }

    // visit(item) for every item in the set that may lie at most `reach()`
    // away from (px, py), nearer parts first; reach() may shrink as the
    // visits go. A part is passed over only when every point in it lies
    // farther than reach() by more than a 6-byte real's rounding.
    template <typename Reach, typename Visit>
    void search(std::int32_t px, std::int32_t py, Reach&& reach, Visit&& visit) const {
        if (!nodes_.empty()) {
            searchNode(0, 0, order_.size(), px, py, reach, visit);
        }
    }

  private:
    static constexpr std::size_t kLeaf = 8;

    struct Node {
        std::int32_t minX, minY, maxX, maxY;
        std::uint32_t live;
    };

    static std::size_t nodesFor(std::size_t count) {
        std::size_t n = 1;
        while (n * kLeaf < count) {
            n *= 2;
        }
        return 2 * n + 1;
    }

    void buildNode(std::size_t node, std::size_t lo, std::size_t hi) {
        Node& nd = nodes_[node];
        nd = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, static_cast<std::uint32_t>(hi - lo)};
        for (std::size_t p = lo; p < hi; ++p) {
            const std::int32_t x = (*x_)[order_[p]];
            const std::int32_t y = (*y_)[order_[p]];
            nd.minX = std::min(nd.minX, x);
            nd.minY = std::min(nd.minY, y);
            nd.maxX = std::max(nd.maxX, x);
            nd.maxY = std::max(nd.maxY, y);
        }
        if (hi - lo <= kLeaf) {
            return;
        }
        const std::size_t mid = lo + (hi - lo) / 2;
        const bool alongX = static_cast<std::int64_t>(nd.maxX) - nd.minX >=
                            static_cast<std::int64_t>(nd.maxY) - nd.minY;
        std::nth_element(order_.begin() + static_cast<std::ptrdiff_t>(lo),
                         order_.begin() + static_cast<std::ptrdiff_t>(mid),
                         order_.begin() + static_cast<std::ptrdiff_t>(hi),
                         [&](std::uint32_t a, std::uint32_t b) {
                             return alongX ? (*x_)[a] < (*x_)[b] : (*y_)[a] < (*y_)[b];
                         });
        buildNode(2 * node + 1, lo, mid);
        buildNode(2 * node + 2, mid, hi);
    }

    // The least distance from (px, py) to the node's box.
    long double gap(const Node& nd, std::int32_t px, std::int32_t py) const {
        std::int64_t dx = 0, dy = 0;
        if (px < nd.minX) {
            dx = static_cast<std::int64_t>(nd.minX) - px;
        } else if (px > nd.maxX) {
            dx = static_cast<std::int64_t>(px) - nd.maxX;
        }
        if (py < nd.minY) {
            dy = static_cast<std::int64_t>(nd.minY) - py;
        } else if (py > nd.maxY) {
            dy = static_cast<std::int64_t>(py) - nd.maxY;
        }
        const long double fx = static_cast<long double>(dx);
        const long double fy = static_cast<long double>(dy);
        return std::sqrt(fx * fx + fy * fy);
    }

    template <typename Reach, typename Visit>
    void searchNode(std::size_t node, std::size_t lo, std::size_t hi, std::int32_t px,
                    std::int32_t py, Reach& reach, Visit& visit) const {
        const Node& nd = nodes_[node];
        if (nd.live == 0 || gap(nd, px, py) * (1.0L - 0x1p-30L) > reach()) {
            return;
        }
        if (hi - lo <= kLeaf) {
            for (std::size_t p = lo; p < hi; ++p) {
                const std::uint32_t i = order_[p];
                if (gone_[i] == 0) {
                    visit(i);
                }
            }
            return;
        }
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::size_t left = 2 * node + 1, right = 2 * node + 2;
        if (gap(nodes_[left], px, py) <= gap(nodes_[right], px, py)) {
            searchNode(left, lo, mid, px, py, reach, visit);
            searchNode(right, mid, hi, px, py, reach, visit);
        } else {
            searchNode(right, mid, hi, px, py, reach, visit);
            searchNode(left, lo, mid, px, py, reach, visit);
        }
    }

    const std::vector<std::int32_t>* x_ = nullptr;
    const std::vector<std::int32_t>* y_ = nullptr;
    std::vector<std::uint32_t> order_;  // items by tree position
    std::vector<std::uint32_t> slot_;   // tree position of each item
    std::vector<Node> nodes_;
    std::vector<std::uint8_t> gone_;
};

}  // namespace pcad::slimpath
