/*
 * Finds which elements of two number sequences stay, as index pairs in ascending order. Kept pairs
 * off the equal start, measures the equal end and hands only the middle to Shortest, which
 * searches forward step by step and then walks back through the frontiers it saved. The pairs go
 * into one vector as start, middle, end, which keeps it sorted.
 */
#include "dataset/diff_edit.h"

#include <algorithm>

namespace dataset {
namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// The shortest edit of a into b by the greedy search over diagonals, with
// the frontier of every step kept for the walk back. False when it needs
// more than max_steps steps.
bool Shortest(std::span<const int64_t> a, std::span<const int64_t> b, std::size_t max_steps,
              uint32_t a0, uint32_t b0, Pairs& out) {
    const auto n = static_cast<int64_t>(a.size()), m = static_cast<int64_t>(b.size());
    const int64_t most = std::min<int64_t>(n + m, static_cast<int64_t>(max_steps));
    // v[k + off]: the furthest x reached on diagonal k = x - y.
    const int64_t off = most + 1;
    std::vector<int64_t> v(static_cast<std::size_t>(2 * off + 1), 0);
    // trace[d]: v before step d, diagonals -(d - 1) .. d - 1.
    std::vector<std::vector<int64_t>> trace;
    int64_t end_d = -1;
    for (int64_t d = 0; d <= most && end_d < 0; ++d) {
        // Step d copies only 2d - 1 diagonals, so d steps hold d * d numbers in all: 2000 steps
        // come to 4 million, about 32 MB.
        if (d == 0)
            trace.emplace_back();
        else
            trace.emplace_back(v.begin() + (off - d + 1), v.begin() + (off + d));
        // Step d writes only diagonals of its own parity, so v at k - 1 and k + 1 still holds step
        // d - 1 although v is updated in place.
        for (int64_t k = -d; k <= d; k += 2) {
            int64_t x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1]
                                                                               : v[off + k - 1] + 1;
            int64_t y = x - k;
            while (x < n && y < m && a[x] == b[y]) ++x, ++y;
            v[off + k] = x;
            if (x >= n && y >= m) {
                end_d = d;
                break;
            }
        }
    }
    if (end_d < 0) return false;
    Pairs back;
    int64_t x = n, y = m;
    for (int64_t d = end_d; d > 0; --d) {
        const std::vector<int64_t>& t = trace[static_cast<std::size_t>(d)];
        auto at = [&](int64_t k) { return t[static_cast<std::size_t>(k + d - 1)]; };
        const int64_t k = x - y;
        const int64_t prev_k = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
        const int64_t px = at(prev_k), py = px - prev_k;
        // Walks back over the equal elements that ended step d, stopping at the one insertion (x
        // == px) or removal (y == py) that began it.
        while (x > px && y > py) {
            --x, --y;
            back.emplace_back(static_cast<uint32_t>(x) + a0, static_cast<uint32_t>(y) + b0);
        }
        x = px, y = py;
    }
    while (x > 0 && y > 0) {
        --x, --y;
        back.emplace_back(static_cast<uint32_t>(x) + a0, static_cast<uint32_t>(y) + b0);
    }
    out.insert(out.end(), back.rbegin(), back.rend());
    return true;
}

}  // namespace

Pairs Kept(std::span<const int64_t> a, std::span<const int64_t> b, std::size_t max_steps) {
    Pairs kept;
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        kept.emplace_back(static_cast<uint32_t>(head), static_cast<uint32_t>(head));
        ++head;
    }
    std::size_t tail = 0;
    // The tail may not reach into the head: for 7 7 against 7 the head takes the only 7 of b, and
    // the tail stays 0.
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    const std::span<const int64_t> ma = a.subspan(head, a.size() - head - tail);
    const std::span<const int64_t> mb = b.subspan(head, b.size() - head - tail);
    // A false return has added nothing to kept, so the middle then counts as removed and inserted
    // whole.
    if (!ma.empty() && !mb.empty())
        Shortest(ma, mb, max_steps, static_cast<uint32_t>(head), static_cast<uint32_t>(head), kept);
    for (std::size_t t = tail; t > 0; --t)
        kept.emplace_back(static_cast<uint32_t>(a.size() - t), static_cast<uint32_t>(b.size() - t));
    return kept;
}

}  // namespace dataset
