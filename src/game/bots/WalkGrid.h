// WalkGrid.h -- where a person can stand and walk on a level: points on every walkable surface
// (floors, rooftops, catwalks, ramps) with room to stand, linked to their neighbours where a step
// or a slope joins them; paths between them by A*.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace ft {

class Context;
class TriangleGrid;

struct WalkSettings {
    float spacing = 0.6f;     // metres between sample columns
    float radius = 0.35f;     // free room around a standing point
    float headroom = 1.8f;    // free height above it
    float maxStep = 0.4f;     // rise between neighbours a walker takes without jumping
    float maxSlopeDegrees = 46;
};

class WalkGrid {
public:
    // Samples `level` over the ground-plane rectangle of `area` (its y range bounds the search).
    static WalkGrid Build(const TriangleGrid& level, const Bounds& area, const WalkSettings& settings = {});

    size_t size() const { return points_.size(); }
    const Vector3& point(int node) const { return points_[size_t(node)]; }
    // Nodes linked to `node`.
    std::vector<int> neighbours(int node) const;
    // The standing point under `p` (at most `maxDrop` below it, a little above counts too), or the
    // nearest one within two columns; -1 when none.
    int Nearest(const Vector3& p, float maxDrop = 3.0f) const;
    // Points from `from` to `to` (both included); false when no walk joins them. Nodes marked in
    // `closed` (one flag per node) are not walked through.
    bool FindPath(int from, int to, std::vector<Vector3>& path, const std::vector<bool>* closed = nullptr) const;
    // Nodes in one connected piece share a number.
    int region(int node) const { return region_[size_t(node)]; }

private:
    std::vector<Vector3> points_;
    std::vector<uint32_t> linkStart_;  // size()+1 offsets into links_
    std::vector<int> links_;
    std::vector<int> region_;
    std::vector<std::vector<int>> columns_;
    int nx_ = 0, nz_ = 0;
    float x0_ = 0, z0_ = 0, spacing_ = 1;
};

// The walking grid of the loaded level, built on first use from its solid triangles. Bots plan
// their walks on it.
class MapNavigation : public Component {
public:
    std::shared_ptr<TriangleGrid> level;
    Bounds area;
    WalkSettings settings;

    const WalkGrid& grid();
    // A few standing points well above the ground (rooftops, catwalks, hilltops), for bots that
    // want height.
    const std::vector<Vector3>& highPoints();

    static MapNavigation* Find(const Context& ctx);

private:
    std::unique_ptr<WalkGrid> grid_;
    std::vector<Vector3> high_;
};

}  // namespace ft
