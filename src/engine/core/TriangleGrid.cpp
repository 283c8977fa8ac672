// TriangleGrid.cpp -- columns walked in ray order (a 2D DDA over the ground plane), Moller-Trumbore
// per triangle, each triangle tested once per ray.
#include "engine/core/TriangleGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ft {

// Sorts triangles into square columns on the x/z plane and finds the nearest one a ray meets. The
// constructor enters each triangle in every column its x/z bounding box overlaps. Raycast then
// steps from column to column, and TestCell narrows bestT and best as it finds closer hits. Stamps
// shared between the two keep a triangle listed in several columns from being tested twice; since
// const calls write them, a grid serves one ray at a time.
TriangleGrid::TriangleGrid(std::vector<Vector3> triangles, float cell) : tris_(std::move(triangles)), cell_(std::max(0.1f, cell)) {
    tris_.resize(tris_.size() / 3 * 3);
    // Without triangles there are no columns either; Raycast checks for this before using the
    // grid.
    if (tris_.empty()) return;
    Vector3 lo = tris_[0], hi = tris_[0];
    for (const Vector3& p : tris_) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    bounds_.center = (lo + hi) * 0.5f;
    bounds_.extents = (hi - lo) * 0.5f;
    x0_ = lo.x;
    z0_ = lo.z;
    // The small addition gives vertices on the far edge a column of their own: 4 m with 2 m cells
    // gives ceil(2.0001) = 3, and x = 4 falls in column 2. A flat extent still gets one column.
    nx_ = std::max(1, int(std::ceil((hi.x - lo.x) / cell_ + 1e-4f)));
    nz_ = std::max(1, int(std::ceil((hi.z - lo.z) / cell_ + 1e-4f)));
    cells_.resize(size_t(nx_) * size_t(nz_));
    for (uint32_t t = 0; t < tris_.size() / 3; ++t) {
        const Vector3 &a = tris_[t * 3], &b = tris_[t * 3 + 1], &c = tris_[t * 3 + 2];
        const int ix0 = std::clamp(int((std::min({a.x, b.x, c.x}) - x0_) / cell_), 0, nx_ - 1);
        const int ix1 = std::clamp(int((std::max({a.x, b.x, c.x}) - x0_) / cell_), 0, nx_ - 1);
        const int iz0 = std::clamp(int((std::min({a.z, b.z, c.z}) - z0_) / cell_), 0, nz_ - 1);
        const int iz1 = std::clamp(int((std::max({a.z, b.z, c.z}) - z0_) / cell_), 0, nz_ - 1);
        for (int z = iz0; z <= iz1; ++z)
            for (int x = ix0; x <= ix1; ++x) cells_[size_t(z) * size_t(nx_) + size_t(x)].push_back(t);
    }
    // Zero means not tested yet; Raycast raises ray_ before use, so the first ray is number 1.
    stamp_.assign(tris_.size() / 3, 0);
}

bool TriangleGrid::TestCell(int cx, int cz, const Vector3& o, const Vector3& d, float maxT, float& bestT, int& best) const {
    if (cx < 0 || cz < 0 || cx >= nx_ || cz >= nz_) return false;
    bool any = false;
    for (uint32_t t : cells_[size_t(cz) * size_t(nx_) + size_t(cx)]) {
        // The test covers the whole ray, not just its part in this column, so once is enough.
        if (stamp_[t] == ray_) continue;
        stamp_[t] = ray_;
        const Vector3 &a = tris_[t * 3], &b = tris_[t * 3 + 1], &c = tris_[t * 3 + 2];
        const Vector3 e1 = b - a, e2 = c - a;
        const Vector3 p = Vector3::Cross(d, e2);
        const float det = Vector3::Dot(e1, p);
        // The ray runs parallel to the triangle, or the triangle has no area. Using the absolute
        // value lets both faces count.
        if (std::fabs(det) < 1e-12f) continue;
        const float inv = 1.0f / det;
        const Vector3 s = o - a;
        const float u = Vector3::Dot(s, p) * inv;
        if (u < 0 || u > 1) continue;
        const Vector3 q = Vector3::Cross(s, e1);
        const float v = Vector3::Dot(d, q) * inv;
        if (v < 0 || u + v > 1) continue;
        const float tt = Vector3::Dot(e2, q) * inv;
        // On equal distances the triangle found first stays.
        if (tt < 0 || tt > maxT || tt >= bestT) continue;
        bestT = tt;
        best = int(t);
        any = true;
    }
    return any;
}

bool TriangleGrid::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, Hit* hit) const {
    // Written as a negation so that NaN is turned away too.
    if (tris_.empty() || !(maxDistance > 0)) return false;
    const float len = direction.magnitude();
    if (!(len > 1e-9f)) return false;
    // With unit length, t is a distance: direction (0, 0, 5) with maxDistance 3 reaches 3 units,
    // not 15.
    const Vector3 d = direction * (1.0f / len);
    // When the counter wraps to 0, old stamps could match new ray numbers, so all are cleared and
    // counting restarts at 1.
    if (++ray_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        ray_ = 1;
    }
    float bestT = std::numeric_limits<float>::infinity();
    int best = -1;
    // Walk the columns the ray's ground shadow crosses, nearest first; stop once a hit lies before
    // the column being entered.
    const float fx = (origin.x - x0_) / cell_, fz = (origin.z - z0_) / cell_;
    // Floor, not truncation: -0.3 must give column -1, outside the grid, not column 0.
    int cx = int(std::floor(fx)), cz = int(std::floor(fz));
    const int stepX = d.x > 0 ? 1 : -1, stepZ = d.z > 0 ? 1 : -1;
    const float invX = std::fabs(d.x) > 1e-9f ? cell_ / std::fabs(d.x) : std::numeric_limits<float>::infinity();
    const float invZ = std::fabs(d.z) > 1e-9f ? cell_ / std::fabs(d.z) : std::numeric_limits<float>::infinity();
    // Distance to the first column border: fx = 1.25 with 2 m cells and d.x = 0.5 gives (2 - 1.25)
    // * 4 = 3.
    float tMaxX = std::fabs(d.x) > 1e-9f ? ((d.x > 0 ? float(cx + 1) - fx : fx - float(cx)) * invX) : std::numeric_limits<float>::infinity();
    float tMaxZ = std::fabs(d.z) > 1e-9f ? ((d.z > 0 ? float(cz + 1) - fz : fz - float(cz)) * invZ) : std::numeric_limits<float>::infinity();
    float tEnter = 0;
    for (int guard = 0; guard < 4 * (nx_ + nz_) + 8; ++guard) {
        if (tEnter > maxDistance || tEnter > bestT) break;
        TestCell(cx, cz, origin, d, maxDistance, bestT, best);
        // Leaving the grid for good.
        if ((stepX > 0 ? cx >= nx_ : cx < 0) && tMaxX <= tMaxZ) break;
        if ((stepZ > 0 ? cz >= nz_ : cz < 0) && tMaxZ < tMaxX) break;
        if (tMaxX < tMaxZ) {
            tEnter = tMaxX;
            tMaxX += invX;
            cx += stepX;
        } else {
            // Both border distances are infinite, so the ray is vertical and its starting column
            // was the only one to test.
            if (!std::isfinite(tMaxZ)) break;
            tEnter = tMaxZ;
            tMaxZ += invZ;
            cz += stepZ;
        }
    }
    if (best < 0) return false;
    if (hit) {
        const Vector3 &a = tris_[size_t(best) * 3], &b = tris_[size_t(best) * 3 + 1], &c = tris_[size_t(best) * 3 + 2];
        Vector3 n = Vector3::Cross(b - a, c - a).normalized();
        hit->frontFace = Vector3::Dot(n, d) < 0;
        if (!hit->frontFace) n = n * -1.0f;
        hit->distance = bestT;
        hit->point = origin + d * bestT;
        hit->normal = n;
    }
    return true;
}

}  // namespace ft
