// ShadowPass.cpp -- the sun's shadow map: the box, the casters, the kept depth.
#include "engine/render/ShadowPass.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"

namespace ft {

namespace {
bool TwoSided(const RenderItem& it) { return it.material && it.material->doubleSided; }
}  // namespace

Matrix4x4 ShadowPass::BoxAt(int64_t cx, int64_t cy, float halfWidth, float z) const {
    const Vector3 c = light_.rotation * Vector3{float(cx) * light_.texel, float(cy) * light_.texel, z};
    return Matrix4x4::Orthographic(-halfWidth, halfWidth, -halfWidth, halfWidth, 0.0f, light_.depthRange) *
           Matrix4x4::View(c - sunDir_ * (light_.depthRange * 0.5f), light_.rotation);
}

bool ShadowPass::Casts(const RenderItem& it, const std::array<Plane, 6>& box) const {
    if (!it.renderer->castShadows || (it.material && it.material->blend != BlendMode::Opaque)) return false;
    // Casters beyond the box towards the sun still throw shadows into it: only the sides cull.
    return SphereVisible(box, it.centre, it.radius) ||
           SphereVisible(box, it.centre + sunDir_ * light_.depthRange, it.radius);
}

Matrix4x4 ShadowPass::CollectSettled(const std::vector<RenderItem>& items, int64_t cx, int64_t cy, float halfWidth,
                                     float depthOrigin) {
    const Matrix4x4 m = BoxAt(cx, cy, halfWidth, depthOrigin);
    const auto box = FrustumPlanes(m);
    settledOrder_.clear();
    settledCasters_.clear();
    if (!cache_) return m;
    for (uint32_t i = 0; i < items.size(); ++i) {
        const RenderItem& it = items[i];
        if (!it.settled || !Casts(it, box)) continue;
        settledOrder_.push_back(i);
        settledCasters_.push_back({it.mesh->id(), it.mesh->version(), TwoSided(it), it.renderer->settling_.model});
    }
    return m;
}

void ShadowPass::Batch(std::vector<uint32_t>& order, const std::vector<RenderItem>& items,
                       const std::vector<InstanceData>& allInstances, const Matrix4x4& lightMatrix,
                       std::vector<InstanceData>& instances, std::vector<MeshBatch>& batches) const {
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const RenderItem &x = items[a], &y = items[b];
        return x.mesh != y.mesh ? x.mesh < y.mesh : TwoSided(x) < TwoSided(y);
    });
    instances.clear();
    batches.clear();
    for (uint32_t idx : order) {
        const RenderItem& it = items[idx];
        if (batches.empty() || batches.back().mesh != it.mesh || batches.back().doubleSided != TwoSided(it)) {
            MeshBatch b;
            b.mesh = it.mesh;
            b.doubleSided = TwoSided(it);
            b.first = uint32_t(instances.size());
            batches.push_back(b);
        }
        instances.push_back(allInstances[it.instance]);
        ++batches.back().count;
    }
    for (InstanceData& d : instances) {
        Matrix4x4 model;
        std::copy(d.model, d.model + 16, &model.m[0][0]);
        const Matrix4x4 full = lightMatrix * model;
        std::copy(full.data(), full.data() + 16, d.model);
    }
}

SceneView ShadowPass::Draw(GlDevice& device, int mapSize, float shadowDistance, const Light* sun, const Camera* viewer,
                           const std::vector<RenderItem>& items, const std::vector<InstanceData>& allInstances,
                           RenderStats& stats) {
    SceneView view;
    view.sunDirection = sun ? sun->transform()->forward().normalized() : Vector3{0, -1, 0};
    view.sunColor = sun ? sun->color * sun->intensity : Color::black();
    if (mapSize <= 0 || !sun || !sun->shadows || !viewer) {
        device.RenderShadowMap(0, {}, {});
        return view;
    }
    sunDir_ = view.sunDirection;
    const float radius = std::max(1.0f, shadowDistance * 0.6f);
    Vector3 centre = viewer->transform()->position() + viewer->transform()->forward() * (shadowDistance * 0.5f);
    const Quaternion lightRot =
        Quaternion::LookRotation(sunDir_, std::fabs(sunDir_.y) > 0.99f ? Vector3::forward() : Vector3::up());
    const int size = mapSize;
    // Whole shadow texels in light space, so shadow edges do not shimmer as the camera moves.
    const float texel = 2.0f * radius / float(size);
    // Depth reaches 2 radii either side of the centre, plus a slack within which kept depth keeps
    // its depth origin while the centre moves (copying depth needs one encoding for both).
    const float depthSlack = radius * 0.5f, depthRange = radius * 4.0f + 2.0f * depthSlack;
    const Vector3 ls = Quaternion::Inverse(lightRot) * centre;
    const int64_t ix = int64_t(std::floor(ls.x / texel)), iy = int64_t(std::floor(ls.y / texel));
    const int margin = std::clamp(std::min(size / 4, (device.maxTargetSize() - size) / 2), 0, size);
    light_ = {size, margin, lightRot, texel, depthRange};
    const bool sameLight = cache_ && keptLight_ == light_;
    const bool fits = sameLight && std::abs(ix - keptX_) <= margin && std::abs(iy - keptY_) <= margin &&
                      std::fabs(ls.z - keptZ_) <= depthSlack;
    const float depthOrigin = fits ? keptZ_ : ls.z;
    view.shadowMatrix = BoxAt(ix, iy, radius, depthOrigin);
    // The depth bias is given in map texels of depth: scaled so that it stays the same in metres
    // as over a range of 4 radii.
    view.shadowTexel = 1.0f / float(size) * (radius * 4.0f / depthRange);
    view.shadowOn = true;

    const auto planes = FrustumPlanes(view.shadowMatrix);
    order_.clear();
    for (uint32_t i = 0; i < items.size(); ++i)
        if ((!cache_ || !items[i].settled) && Casts(items[i], planes)) order_.push_back(i);
    // Settled casters are kept over a margin around the map, so the camera can walk and turn a
    // while before their depth is drawn again; the map is copied out of it at a whole-texel offset.
    const int64_t kx = fits ? keptX_ : ix, ky = fits ? keptY_ : iy;
    const float keptHalfWidth = radius + float(margin) * texel;
    Matrix4x4 keptMatrix = CollectSettled(items, kx, ky, keptHalfWidth, depthOrigin);
    // The kept depth stands while the light and every settled caster are as they were when it was
    // drawn; anything else draws it again, centred on the map.
    const bool keep = cache_ && fits && settledCasters_ == keptCasters_;
    if (!keep && (kx != ix || ky != iy)) keptMatrix = CollectSettled(items, ix, iy, keptHalfWidth, depthOrigin);
    if (!keep && cache_) {
        keptCasters_.swap(settledCasters_);
        keptLight_ = light_;
        keptZ_ = depthOrigin;
        keptX_ = ix;
        keptY_ = iy;
        ++keptVersion_;
        Batch(settledOrder_, items, allInstances, keptMatrix, keptInstances_, keptBatches_);
    }
    Batch(order_, items, allInstances, view.shadowMatrix, instances_, batches_);
    const size_t keptCount = cache_ ? keptCasters_.size() : 0;
    stats.shadowCasters = int(order_.size() + keptCount);
    stats.shadowCastersDrawn = int(order_.size() + (keep ? 0 : keptCount));
    ShadowCasters kept;
    if (cache_) {
        kept = {keptInstances_, keptBatches_, keptVersion_, size + 2 * margin};
        kept.x = int(ix - keptX_) + margin;
        kept.y = int(iy - keptY_) + margin;
    }
    ShadowCasters moving{instances_, batches_};
    moving.x0 = moving.y0 = size;
    for (uint32_t idx : order_) {
        // A caster covers at most its bounding disc seen from the sun, plus a texel of rounding.
        const RenderItem& it = items[idx];
        const Vector3 p = view.shadowMatrix.MultiplyPoint(it.centre);
        const float cx = (p.x * 0.5f + 0.5f) * float(size), cy = (p.y * 0.5f + 0.5f) * float(size);
        const float r = it.radius / texel + 2.0f;
        moving.x0 = std::min(moving.x0, int(std::floor(std::max(cx - r, 0.0f))));
        moving.y0 = std::min(moving.y0, int(std::floor(std::max(cy - r, 0.0f))));
        moving.x1 = std::max(moving.x1, int(std::ceil(std::min(cx + r, float(size)))));
        moving.y1 = std::max(moving.y1, int(std::ceil(std::min(cy + r, float(size)))));
    }
    device.RenderShadowMap(size, kept, moving);
    return view;
}

}  // namespace ft
