// PoseMix.cpp -- pose averaging and application with rest-pose fallback.
#include "engine/anim/PoseMix.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace ft {

// Averages weighted clip poses path by path and writes stacked layers of them onto transforms. Add
// collects weighted sums, and Finish turns them into averages, which must happen before the mix is
// applied. PoseTargets looks up each path below the root, keeps the transform's local values as
// its rest pose, and blends the layers over that in order. Position, rotation and scale carry
// separate weights, so a clip that animates one of them leaves the others alone.
PoseMix::Part& PoseMix::PartFor(const std::string& path) {
    for (Part& p : parts_)
        if (p.path == path) return p;
    Part p;
    p.path = path;
    // Growing the vector can move the parts, so a returned reference holds only until the next
    // call; Add fetches a new one for each entry.
    parts_.push_back(std::move(p));
    return parts_.back();
}

const PoseMix::Part* PoseMix::Find(const std::string& path) const {
    for (const Part& p : parts_)
        if (p.path == path) return &p;
    return nullptr;
}

void PoseMix::Add(const ClipPose& pose, float weight) {
    if (weight <= 0.0f) return;
    for (const PoseEntry& e : pose.entries()) {
        Part& p = PartFor(e.path);
        if (e.hasPosition) {
            p.position += e.position * weight;
            p.positionWeight += weight;
        }
        if (e.hasRotation) {
            Quaternion q = e.rotation;
            // Keep every sample on the hemisphere of the first so that the sum does not cancel.
            if (p.rotationWeight > 0 && p.rotation[0] * q.x + p.rotation[1] * q.y + p.rotation[2] * q.z + p.rotation[3] * q.w < 0)
                q = {-q.x, -q.y, -q.z, -q.w};
            p.rotation[0] += q.x * weight;
            p.rotation[1] += q.y * weight;
            p.rotation[2] += q.z * weight;
            p.rotation[3] += q.w * weight;
            p.rotationWeight += weight;
        }
        if (e.hasScale) {
            p.scale += e.scale * weight;
            p.scaleWeight += weight;
        }
    }
}

// Call once, after the last Add. A second call would divide again: a part of weight 0.5 holding
// the average 2 would become 4.
void PoseMix::Finish() {
    for (Part& p : parts_) {
        if (p.positionWeight > 0) {
            p.position /= p.positionWeight;
            // Clips at x = 4 and x = 8 with weight 0.25 each sum to 3, average to 6 and cover 0.5,
            // so Apply goes halfway from rest to 6. The cap matters because Apply's lerp is
            // unclamped and would overshoot.
            p.positionWeight = std::min(p.positionWeight, 1.0f);
        }
        if (p.rotationWeight > 0) {
            // Normalizing removes the total weight, so no division is needed.
            Quaternion q = p.rotationValue().normalized();
            p.rotation[0] = q.x, p.rotation[1] = q.y, p.rotation[2] = q.z, p.rotation[3] = q.w;
            p.rotationWeight = std::min(p.rotationWeight, 1.0f);
        }
        if (p.scaleWeight > 0) {
            p.scale /= p.scaleWeight;
            p.scaleWeight = std::min(p.scaleWeight, 1.0f);
        }
    }
}

PoseTargets::Binding* PoseTargets::Bind(Transform& root, const std::string& path) {
    Binding* b = nullptr;
    for (Binding& x : bindings_)
        if (x.path == path) b = &x;
    // A binding without a target is searched for again on each call, so a child that appears later
    // is still picked up.
    if (b && b->target) return b;
    Transform* t = path.empty() ? &root : root.Find(path);
    if (!b) {
        Binding nb;
        nb.path = path;
        bindings_.push_back(std::move(nb));
        b = &bindings_.back();
    }
    if (!t) {
        // The flag lives in the binding, which is kept even when the lookup fails; that limits the
        // warning to one per path.
        if (!b->missingLogged)
            Log::Warning("Animation on '{}': no child at path '{}'; that part of the clip is ignored", root.name(), path);
        b->missingLogged = true;
        return nullptr;
    }
    b->target = t;
    // Read before Apply writes to this transform, or an animated pose would become the rest pose.
    // After Reset, the next bind takes whatever values the transform has then.
    b->restPosition = t->localPosition();
    b->restRotation = t->localRotation();
    b->restScale = t->localScale();
    return b;
}

void PoseTargets::Apply(Transform& root, std::span<const std::pair<const PoseMix*, float>> layers) {
    std::vector<const std::string*> paths;
    for (auto& [mix, w] : layers)
        for (const PoseMix::Part& p : mix->parts()) {
            bool seen = false;
            // Lists a path shared by several layers once, so its transform is written once with
            // the combined result.
            for (const std::string* s : paths) seen = seen || *s == p.path;
            if (!seen) paths.push_back(&p.path);
        }
    for (const std::string* path : paths) {
        Binding* b = Bind(root, *path);
        if (!b) continue;
        // Starts from rest, not from the current values, so blends don't accumulate over frames.
        // With rest 0, a full layer at 10 and a half-weight layer at 20 above it, the result is
        // 15.
        Vector3 pos = b->restPosition, scale = b->restScale;
        Quaternion rot = b->restRotation;
        bool touchedPos = false, touchedRot = false, touchedScale = false;
        for (auto& [mix, layerWeight] : layers) {
            const PoseMix::Part* p = mix->Find(*path);
            if (!p || layerWeight <= 0) continue;
            if (p->positionWeight > 0) {
                pos = Vector3::LerpUnclamped(pos, p->position, p->positionWeight * layerWeight);
                touchedPos = true;
            }
            if (p->rotationWeight > 0) {
                rot = Quaternion::Slerp(rot, p->rotationValue(), p->rotationWeight * layerWeight);
                touchedRot = true;
            }
            if (p->scaleWeight > 0) {
                scale = Vector3::LerpUnclamped(scale, p->scale, p->scaleWeight * layerWeight);
                touchedScale = true;
            }
        }
        Transform* t = b->target.get();
        if (touchedPos && touchedRot) t->SetLocalPositionAndRotation(pos, rot);
        else if (touchedPos) t->SetLocalPosition(pos);
        else if (touchedRot) t->SetLocalRotation(rot);
        if (touchedScale) t->SetLocalScale(scale);
    }
}

}  // namespace ft
