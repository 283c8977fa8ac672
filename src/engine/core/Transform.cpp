// Transform.cpp -- hierarchy and cached world poses.
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace ft {

namespace {
// Treats local values as the source and works out world poses only when they are read. Pose
// setters end in MarkDirty, which flags the subtree and stamps it from this counter;
// localToWorldMatrix later rebuilds the pose through the parents. World setters convert into the
// parent's space and go through the local setters, so both share one bookkeeping. The counter
// serves all transforms, so no two changes get the same number.
uint64_t g_versionCounter = 0;
}

void Transform::MarkDirty() {
    // A read cleans the ancestors before the transform itself, so a clean transform never sits
    // below a dirty one.
    if (dirty_) return;  // descendants are already dirty too
    dirty_ = true;
    version_ = ++g_versionCounter;
    for (Transform* c : children_) c->MarkDirty();
}

uint64_t Transform::changeVersion() const {
    // If the flag stayed set, a later move of an ancestor would stop at MarkDirty's early return
    // and leave this version unchanged.
    localToWorldMatrix();  // a dirty transform has a fresh version already; keep it stable
    return version_;
}

const Matrix4x4& Transform::localToWorldMatrix() const {
    if (dirty_) {
        Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
        if (parent_) {
            world_ = parent_->localToWorldMatrix() * local;
            // Cached apart from the matrix, which has scale mixed in; normalising keeps rounding
            // errors from growing down a deep chain.
            worldRotation_ = (parent_->rotation() * localRotation_).normalized();
        } else {
            world_ = local;
            worldRotation_ = localRotation_;
        }
        dirty_ = false;
    }
    return world_;
}

void Transform::SetLocalPosition(const Vector3& p) {
    localPosition_ = p;
    // Clearing the flag gets MarkDirty past its early return, so a second set without a read in
    // between still takes a new version.
    dirty_ = false;
    MarkDirty();
}
void Transform::SetLocalRotation(const Quaternion& q) {
    localRotation_ = q.normalized();
    dirty_ = false;
    MarkDirty();
}
void Transform::SetLocalScale(const Vector3& s) {
    localScale_ = s;
    dirty_ = false;
    MarkDirty();
}
void Transform::SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q) {
    localPosition_ = p;
    localRotation_ = q.normalized();
    dirty_ = false;
    MarkDirty();
}

Vector3 Transform::position() const {
    const Matrix4x4& m = localToWorldMatrix();
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

Quaternion Transform::rotation() const {
    localToWorldMatrix();
    return worldRotation_;
}

Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    // Multiplies per axis and ignores rotations in between: x scales of 2 and 3 give 6.
    for (Transform* p = parent_; p; p = p->parent_) s = Vector3::Scale(s, p->localScale_);
    return s;
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    // Rotation and scale undone separately: cheaper and more exact than a matrix inverse.
    Vector3 local = Quaternion::Inverse(rotation()) * (p - position());
    // An axis scaled to zero yields 0 instead of a division by zero. With an unrotated transform
    // at x = 10 and scale 2, world x = 14 gives (14 - 10) / 2 = 2.
    Vector3 s = lossyScale();
    return {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
}

void Transform::SetPosition(const Vector3& p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const Quaternion& q) {
    // World rotation is parent * local, so the parent's inverse goes on the left.
    SetLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    if (parent_)
        SetLocalPositionAndRotation(parent_->InverseTransformPoint(p), Quaternion::Inverse(parent_->rotation()) * q);
    else
        SetLocalPositionAndRotation(p, q);
}

void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
    Vector3 d = target - position();
    // A target closer than about 1e-6 units gives no usable direction, so the rotation stays as it
    // is.
    if (d.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(d, worldUp));
}

void Transform::Rotate(const Vector3& eulerDeg, bool worldSpace) {
    Quaternion q = Quaternion::Euler(eulerDeg);
    // Multiplying on the left turns about the world's axes, on the right about the transform's
    // own.
    if (worldSpace)
        SetRotation(q * rotation());
    else
        SetLocalRotation(localRotation_ * q);
}

void Transform::Rotate(const Vector3& axis, float angleDeg, bool worldSpace) {
    Quaternion q = Quaternion::AngleAxis(angleDeg, axis);
    if (worldSpace)
        SetRotation(q * rotation());
    else
        SetLocalRotation(localRotation_ * q);
}

void Transform::Translate(const Vector3& delta, bool worldSpace) {
    SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Detach() {
    if (!parent_) return;
    // Cached poses are not touched here; SetParent marks them dirty once the new parent is linked.
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent_ = nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // A cycle would make the loops and recursion over parent_ endless.
    if (parent && (parent == this || parent->IsChildOf(this))) {
        Log::Error("SetParent: '{}' cannot become a child of its own descendant '{}'", name(), parent->name());
        return;
    }
    // Read before Detach, while the old parent chain still defines the world pose.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    Detach();
    parent_ = parent;
    if (parent) parent->children_.push_back(this);
    if (worldPositionStays) {
        Vector3 ps = parent ? parent->lossyScale() : Vector3::one();
        // World scale 2 under a parent of scale 4 becomes local 0.5; on an axis where the parent's
        // scale is zero, the world scale is stored as it is.
        localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z};
        dirty_ = false;
        MarkDirty();
        SetPositionAndRotation(wp, wr);
    } else {
        // The local values are unchanged, but under another parent they mean another world pose.
        dirty_ = false;
        MarkDirty();
    }
    if (GameObject* g = gameObject()) g->UpdateActiveInHierarchy(parent ? parent->gameObject()->activeInHierarchy() : true);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        // The first live match is final: with two children named "Arm" and "Hand" only under the
        // second, "Arm/Hand" finds nothing.
        for (Transform* c : cur->children_)
            if (c->alive() && c->name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return cur == this ? nullptr : const_cast<Transform*>(cur);
}

Transform* Transform::FindDeep(std::string_view n) const {
    for (Transform* c : children_) {
        if (!c->alive()) continue;
        // A child is checked before its own subtree, and that subtree before the next sibling.
        if (c->name() == n) return c;
        if (Transform* t = c->FindDeep(n)) return t;
    }
    return nullptr;
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    // The walk starts at this transform, so it counts as a child of itself.
    for (const Transform* t = this; t; t = t->parent_)
        if (t == ancestor) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // Clamped after the removal, so the index counts the other siblings: moving A to 1 in [A, B,
    // C] gives [B, A, C].
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

void Transform::DetachChildren() {
    // Works on a copy because each SetParent erases the child from children_.
    auto kids = children_;
    for (Transform* c : kids) c->SetParent(nullptr, true);
}

}  // namespace ft
