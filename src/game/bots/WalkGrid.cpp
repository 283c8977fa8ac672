// WalkGrid.cpp -- columns probed top-down for upward faces, each kept when a person fits on it;
// neighbours joined when the rise is a step and nothing stands between them.
#include "game/bots/WalkGrid.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/TriangleGrid.h"

namespace ft {

// Works in three passes: probe each column for standable points, link neighbouring points, then
// number the connected regions. A column holds indices into points_, one per floor, highest first,
// so a bridge and the ground beneath it are separate nodes.
WalkGrid WalkGrid::Build(const TriangleGrid& level, const Bounds& area, const WalkSettings& s) {
    WalkGrid g;
    g.spacing_ = std::max(0.1f, s.spacing);
    const Vector3 lo = area.min(), hi = area.max();
    g.x0_ = lo.x;
    g.z0_ = lo.z;
    // Coarser rather than unbounded when the area is huge.
    g.spacing_ = std::max(g.spacing_, std::max(hi.x - lo.x, hi.z - lo.z) / 2000.0f);
    // The extra column covers the far edge: 100 m at 0.5 m spacing gives 201. The spacing floor
    // above keeps the count near 2001, so the clamp mostly guards rounding and an empty area.
    g.nx_ = std::clamp(int((hi.x - lo.x) / g.spacing_) + 1, 1, 2001);
    g.nz_ = std::clamp(int((hi.z - lo.z) / g.spacing_) + 1, 1, 2001);
    g.columns_.resize(size_t(g.nx_) * size_t(g.nz_));
    // A unit normal's y is the cosine of the slope, so a 45 degree limit accepts faces with
    // normal.y of at least about 0.707.
    const float minUp = std::cos(s.maxSlopeDegrees * 3.14159265f / 180.0f);
    const Vector3 sides[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};

    // The headroom ray starts 5 cm up so that it does not hit the floor being tested. The side
    // rays run at two heights, to catch both low obstacles and ones at body height.
    auto fits = [&](const Vector3& p) {
        if (level.Raycast(p + Vector3{0, 0.05f, 0}, Vector3::up(), s.headroom)) return false;
        for (float h : {0.5f, 1.3f})
            for (const Vector3& d : sides)
                if (level.Raycast(p + Vector3{0, h, 0}, d, s.radius)) return false;
        return true;
    };
    for (int iz = 0; iz < g.nz_; ++iz)
        for (int ix = 0; ix < g.nx_; ++ix) {
            const float x = g.x0_ + float(ix) * g.spacing_, z = g.z0_ + float(iz) * g.spacing_;
            float y = hi.y + 1.0f;
            std::vector<int>& column = g.columns_[size_t(iz) * size_t(g.nx_) + size_t(ix)];
            for (int layer = 0; layer < 16; ++layer) {
                TriangleGrid::Hit hit;
                // The ray ends 0.5 m below the area's floor wherever it starts: with lo.y 0 and
                // hi.y 20 the first runs from 21 down to -0.5, so faces lying exactly on either
                // bound are still hit.
                if (!level.Raycast({x, y, z}, Vector3::down(), y - lo.y + 0.5f, &hit)) break;
                if (hit.frontFace && hit.normal.y >= minUp && fits(hit.point)) {
                    column.push_back(int(g.points_.size()));
                    g.points_.push_back(hit.point);
                }
                // Restarting 2 cm lower keeps the next ray from hitting the same face again.
                // Rejected faces, such as undersides and steep slopes, also use up one of the 16
                // layers.
                y = hit.point.y - 0.02f;
            }
        }

    // Links, found once per pair (east, north, north-east, north-west) and stored both ways.
    std::vector<std::vector<int>> adj(g.points_.size());
    const int dirs[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
    for (int iz = 0; iz < g.nz_; ++iz)
        for (int ix = 0; ix < g.nx_; ++ix)
            for (int a : g.columns_[size_t(iz) * size_t(g.nx_) + size_t(ix)])
                for (const auto& d : dirs) {
                    const int jx = ix + d[0], jz = iz + d[1];
                    if (jx < 0 || jz < 0 || jx >= g.nx_ || jz >= g.nz_) continue;
                    // A diagonal neighbour is about 1.42 times as far away, so its allowed rise
                    // grows equally and the steepest permitted climb is the same in every
                    // direction.
                    const float rise = s.maxStep * ((d[0] != 0 && d[1] != 0) ? 1.42f : 1.0f);
                    for (int b : g.columns_[size_t(jz) * size_t(g.nx_) + size_t(jx)]) {
                        const Vector3 &pa = g.points_[size_t(a)], &pb = g.points_[size_t(b)];
                        if (std::fabs(pa.y - pb.y) > rise) continue;
                        // Testing 0.45 m above both points lets the ray pass over kerbs and stair
                        // edges that a step can climb.
                        const Vector3 from = pa + Vector3{0, 0.45f, 0}, to = pb + Vector3{0, 0.45f, 0};
                        const Vector3 delta = to - from;
                        if (level.Raycast(from, delta, delta.magnitude())) continue;
                        adj[size_t(a)].push_back(b);
                        adj[size_t(b)].push_back(a);
                    }
                }
    // Flattens the lists: node i's links are links_[linkStart_[i]] up to, not including,
    // links_[linkStart_[i + 1]]. List sizes 2, 0, 3 give starts 0, 2, 2, 5; the extra last entry
    // spares the final node a special case.
    g.linkStart_.assign(g.points_.size() + 1, 0);
    for (size_t i = 0; i < adj.size(); ++i) g.linkStart_[i + 1] = g.linkStart_[i] + uint32_t(adj[i].size());
    for (const auto& list : adj) g.links_.insert(g.links_.end(), list.begin(), list.end());

    // Flood fill over the links. Nodes are marked when pushed, not when popped, so none enters the
    // stack twice.
    g.region_.assign(g.points_.size(), -1);
    int next = 0;
    for (size_t start = 0; start < g.points_.size(); ++start) {
        if (g.region_[start] >= 0) continue;
        std::vector<int> stack{int(start)};
        g.region_[start] = next;
        while (!stack.empty()) {
            const int n = stack.back();
            stack.pop_back();
            for (uint32_t k = g.linkStart_[size_t(n)]; k < g.linkStart_[size_t(n) + 1]; ++k)
                if (g.region_[size_t(g.links_[k])] < 0) {
                    g.region_[size_t(g.links_[k])] = next;
                    stack.push_back(g.links_[k]);
                }
        }
        ++next;
    }
    return g;
}

std::vector<int> WalkGrid::neighbours(int node) const {
    return {links_.begin() + linkStart_[size_t(node)], links_.begin() + linkStart_[size_t(node) + 1]};
}

// Searches the column under p, then squares of 3x3 and 5x5 columns, stopping at the first ring
// with a match. Returns -1 when nothing fits, which FindPath accepts and answers with false.
int WalkGrid::Nearest(const Vector3& p, float maxDrop) const {
    if (columns_.empty()) return -1;
    const int cx = int(std::lround((p.x - x0_) / spacing_)), cz = int(std::lround((p.z - z0_) / spacing_));
    int best = -1;
    float bestScore = 1e30f;
    for (int ring = 0; ring <= 2 && best < 0; ++ring)
        for (int iz = cz - ring; iz <= cz + ring; ++iz)
            for (int ix = cx - ring; ix <= cx + ring; ++ix) {
                if (ix < 0 || iz < 0 || ix >= nx_ || iz >= nz_) continue;
                for (int n : columns_[size_t(iz) * size_t(nx_) + size_t(ix)]) {
                    const Vector3& q = points_[size_t(n)];
                    const float below = p.y - q.y;
                    // Positive means the point lies under p. Up to 0.6 m above p is tolerated, so
                    // feet sunk slightly into a slope or step still find their floor.
                    if (below < -0.6f || below > maxDrop) continue;
                    // Height counts a quarter as much as ground distance: a point 2 m straight
                    // below scores 0.5 and beats one level with p but 1 m aside.
                    const float score = Vector3::Distance({p.x, 0, p.z}, {q.x, 0, q.z}) + std::fabs(below) * 0.25f;
                    if (score < bestScore) bestScore = score, best = n;
                }
            }
    return best;
}

// A* search over the links; the path includes both end points and is left empty on failure. Closed
// nodes are refused only as they are entered, so a walk may start on one but cannot end on one,
// unless start and goal are the same node.
bool WalkGrid::FindPath(int from, int to, std::vector<Vector3>& path, const std::vector<bool>* closed) const {
    path.clear();
    if (from < 0 || to < 0 || size_t(from) >= points_.size() || size_t(to) >= points_.size()) return false;
    // Different regions share no links, so this avoids flooding the whole start region before
    // failing.
    if (region_[size_t(from)] != region_[size_t(to)]) return false;
    std::vector<float> cost(points_.size(), 1e30f);
    std::vector<int> came(points_.size(), -1);
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    const Vector3 goal = points_[size_t(to)];
    cost[size_t(from)] = 0;
    open.push({Vector3::Distance(points_[size_t(from)], goal), from});
    while (!open.empty()) {
        const auto [f, n] = open.top();
        open.pop();
        // Link costs are straight distances, so the estimate never exceeds the real remainder and
        // the goal's first removal already has the shortest cost.
        if (n == to) break;
        // A cheaper route pushes a second entry instead of updating the first. Subtracting the
        // estimate recovers the cost at push time; the tolerance absorbs float rounding.
        if (f - Vector3::Distance(points_[size_t(n)], goal) > cost[size_t(n)] + 1e-3f) continue;  // stale
        for (uint32_t k = linkStart_[size_t(n)]; k < linkStart_[size_t(n) + 1]; ++k) {
            const int m = links_[k];
            if (closed && size_t(m) < closed->size() && (*closed)[size_t(m)]) continue;
            const float c = cost[size_t(n)] + Vector3::Distance(points_[size_t(n)], points_[size_t(m)]);
            if (c >= cost[size_t(m)]) continue;
            cost[size_t(m)] = c;
            came[size_t(m)] = n;
            open.push({c + Vector3::Distance(points_[size_t(m)], goal), m});
        }
    }
    if (from != to && came[size_t(to)] < 0) return false;
    // The start's came stays -1, because no route can beat its cost of 0, and that ends the walk
    // back.
    for (int n = to; n >= 0; n = came[size_t(n)]) path.push_back(points_[size_t(n)]);
    std::reverse(path.begin(), path.end());
    return true;
}

// Built on the first call and kept, so level, area and settings must be set before then. Without a
// level the grid is empty and lookups on it find nothing.
const WalkGrid& MapNavigation::grid() {
    if (!grid_) {
        grid_ = std::make_unique<WalkGrid>(level ? WalkGrid::Build(*level, area, settings) : WalkGrid());
        // The highest points of the biggest walking region, spread out.
        const WalkGrid& g = *grid_;
        std::vector<int> count;
        for (size_t i = 0; i < g.size(); ++i) {
            const int r = g.region(int(i));
            if (size_t(r) >= count.size()) count.resize(size_t(r) + 1, 0);
            ++count[size_t(r)];
        }
        const int main = count.empty() ? -1 : int(std::max_element(count.begin(), count.end()) - count.begin());
        std::vector<int> up;
        for (size_t i = 0; i < g.size(); ++i)
            if (g.region(int(i)) == main && g.point(int(i)).y > 2.0f) up.push_back(int(i));
        std::sort(up.begin(), up.end(), [&](int a, int b) { return g.point(a).y > g.point(b).y; });
        for (int n : up) {
            bool near = false;
            // Candidates come highest first, so each kept point is the top of its surroundings and
            // lower ones within 8 m are dropped.
            for (const Vector3& h : high_) near = near || Vector3::Distance(h, g.point(n)) < 8.0f;
            if (!near) high_.push_back(g.point(n));
            if (high_.size() >= 12) break;
        }
    }
    return *grid_;
}

// The call to grid() fills high_ on first use; the list stays empty when the main region has
// nothing above y = 2.
const std::vector<Vector3>& MapNavigation::highPoints() {
    (void)grid();
    return high_;
}

MapNavigation* MapNavigation::Find(const Context& ctx) {
    return ctx.FindObjectOfType<MapNavigation>();
}

}  // namespace ft
