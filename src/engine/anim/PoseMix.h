// PoseMix.h -- weighted blending of clip poses and writing the result onto an object's transforms.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Object.h"

namespace ft {

class Transform;

// The weighted average of several clip poses (one animation layer).
class PoseMix {
public:
    struct Part {
        std::string path;
        Vector3 position;
        float positionWeight = 0;
        float rotation[4] = {0, 0, 0, 0};  // weighted sum until Finish, then a unit quaternion
        float rotationWeight = 0;
        Vector3 scale;
        float scaleWeight = 0;
        Quaternion rotationValue() const { return {rotation[0], rotation[1], rotation[2], rotation[3]}; }
    };

    void Clear() { parts_.clear(); }
    void Add(const ClipPose& pose, float weight);
    // Turns sums into averages; a part's weight is then its coverage (at most 1), so a clip
    // fading in over nothing blends from the rest pose.
    void Finish();
    const std::vector<Part>& parts() const { return parts_; }
    const Part* Find(const std::string& path) const;
    bool empty() const { return parts_.empty(); }

private:
    Part& PartFor(const std::string& path);
    std::vector<Part> parts_;
};

// Binds pose paths to the transforms below a root and remembers each one's rest pose (its local
// values when first bound), which uncovered weight blends towards.
class PoseTargets {
public:
    // Layers in order, each with its weight; each blends over what the layers below produced.
    void Apply(Transform& root, std::span<const std::pair<const PoseMix*, float>> layers);
    void Reset() { bindings_.clear(); }

private:
    struct Binding {
        std::string path;
        Ref<Transform> target;
        bool missingLogged = false;
        Vector3 restPosition;
        Quaternion restRotation;
        Vector3 restScale{1, 1, 1};
    };
    Binding* Bind(Transform& root, const std::string& path);
    std::vector<Binding> bindings_;
};

}  // namespace ft
