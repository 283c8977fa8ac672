// ShadowPass.h -- the sun's shadow map of a frame.
//
// The light's box sits ahead of the viewer, snapped to whole texels so edges do not shimmer as
// the camera moves. Casters that have stood still for a while (settled) are drawn once into a
// kept depth over a margin around the map and copied out of it at a whole-texel offset; only
// moving casters are drawn every frame. The kept depth stands while the light and every settled
// caster are as they were when it was drawn. Render module only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/FrameItems.h"
#include "engine/render/GlDevice.h"

namespace ft {

class Camera;
class Light;
struct RenderStats;

class ShadowPass {
public:
    // Off: every caster is drawn every frame (the picture is the same either way).
    void SetCache(bool on) { cache_ = on; }

    // Draws the map for `viewer` (of size `mapSize` texels, 0 for none, reaching `shadowDistance`
    // metres) and returns the light part of the scene's view; without a sun that casts shadows,
    // or a viewer, the map is cleared and the view has shadows off.
    SceneView Draw(GlDevice& device, int mapSize, float shadowDistance, const Light* sun, const Camera* viewer,
                   const std::vector<RenderItem>& items, const std::vector<InstanceData>& instances,
                   RenderStats& stats);

private:
    // Everything a caster's depth depends on besides the light.
    struct CasterKey {
        uint64_t meshId, meshVersion;
        bool twoSided;
        Matrix4x4 model;
        bool operator==(const CasterKey& o) const {
            return meshId == o.meshId && meshVersion == o.meshVersion && twoSided == o.twoSided &&
                   std::equal(model.data(), model.data() + 16, o.model.data());
        }
    };
    // The light the kept depth was drawn for: any change to it redraws everything.
    struct LightBox {
        int size = 0, margin = 0;
        Quaternion rotation;
        float texel = 0, depthRange = 0;
        bool operator==(const LightBox&) const = default;
    };

    // The settled casters inside the kept box centred on texel (cx, cy); its matrix.
    Matrix4x4 CollectSettled(const std::vector<RenderItem>& items, int64_t cx, int64_t cy, float halfWidth,
                             float depthOrigin);
    // Grouped by mesh and sidedness, the light's projection folded into each caster's matrix (once
    // per caster instead of once per vertex).
    void Batch(std::vector<uint32_t>& order, const std::vector<RenderItem>& items,
               const std::vector<InstanceData>& allInstances, const Matrix4x4& lightMatrix,
               std::vector<InstanceData>& instances, std::vector<MeshBatch>& batches) const;
    Matrix4x4 BoxAt(int64_t cx, int64_t cy, float halfWidth, float z) const;
    bool Casts(const RenderItem& it, const std::array<Plane, 6>& box) const;

    bool cache_ = true;
    // This frame's light and box (set by Draw for its helpers).
    LightBox light_;
    Vector3 sunDir_;
    // The kept depth: what it was drawn for, where, and its casters.
    LightBox keptLight_;
    int64_t keptX_ = 0, keptY_ = 0;  // the kept box's centre in texels
    float keptZ_ = 0;                // and its depth origin in light space
    uint64_t keptVersion_ = 0;
    std::vector<CasterKey> keptCasters_, settledCasters_;
    std::vector<uint32_t> settledOrder_;
    std::vector<InstanceData> keptInstances_;
    std::vector<MeshBatch> keptBatches_;
    // Moving casters, drawn every frame.
    std::vector<uint32_t> order_;
    std::vector<InstanceData> instances_;
    std::vector<MeshBatch> batches_;
};

}  // namespace ft
