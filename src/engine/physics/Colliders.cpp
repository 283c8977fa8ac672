// Colliders.cpp -- collider components: registration with the world and their Bullet shapes.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/SphereCollider.h"

namespace ft {

namespace {
// Connects collider components to their context's PhysicsWorld and builds the Bullet shapes that
// stand for them. Enabling registers a collider, and disabling, destroying or destructing it takes
// it out; a non-null impl_->world marks the time between. Setters store the new value first and
// then call ShapeChanged, which re-places a registered collider and does nothing for others, so
// constructors can use the setters too. BuildShape reads the stored sizes with a world scale, and
// it is there that degenerate sizes are raised to usable ones.
std::atomic<bool> g_warnedNoWorld{false};

float MaxAbs(const Vector3& s) { return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}); }
}  // namespace

// Looks up the world of `ctx`, logging once per process when a scene forgot to add it.
PhysicsWorld* WorldOf(Context& ctx) {
    PhysicsWorld* w = ctx.TryGet<PhysicsWorld>();
    // The flag is touched only when the world is missing, and exchange lets exactly one caller see
    // false, even if several threads get here together.
    if (!w && !g_warnedNoWorld.exchange(true))
        Log::Warning("physics: context '{}' has no PhysicsWorld; colliders and bodies do nothing. "
                     "Add it with ctx.AddSubsystem<PhysicsWorld>()",
                     ctx.name());
    // Bind keeps the first context it is given, so repeating it on each lookup changes nothing.
    if (w) w->impl().Bind(ctx);
    return w;
}

Collider::Collider(Shape shape) : impl_(std::make_unique<Impl>()), shape_(shape) {}

// Handles a collider destroyed while still registered. The derived part is already gone at this
// point, so sendExits is false and no callbacks go out for a half-destroyed object.
Collider::~Collider() {
    if (impl_->world) impl_->world->impl().RemoveCollider(this, false);
}

void Collider::OnEnable() {
    if (PhysicsWorld* w = WorldOf(context())) w->impl().AddCollider(this);
}
void Collider::OnDisable() {
    if (impl_->world) impl_->world->impl().RemoveCollider(this, true);
}
// After OnDisable has unregistered the collider the world is null, so this does nothing the second
// time.
void Collider::OnDestroy() {
    if (impl_->world) impl_->world->impl().RemoveCollider(this, true);
}

bool Collider::isRegistered() const { return impl_->world != nullptr; }
Rigidbody* Collider::attachedRigidbody() const { return impl_->body; }

void Collider::SetTrigger(bool trigger) {
    if (isTrigger_ == trigger) return;
    isTrigger_ = trigger;
    ShapeChanged();  // a trigger leaves its body's compound, so re-place it
}

void Collider::SetJoinsBody(bool joins) {
    if (joinsBody_ == joins) return;
    joinsBody_ = joins;
    ShapeChanged();
}

void Collider::SetCenter(const Vector3& center) {
    center_ = center;
    // ~0ull is also the initial value, standing for "no transform version seen yet". The centre
    // isn't part of the Transform, so moving it alone would not look like a change of pose.
    if (impl_->world) impl_->seenVersion = ~0ull;  // re-read the pose at the next sync
    ShapeChanged();
}

// The collider is taken out and placed afresh, not just given a new shape, because the trigger and
// joinsBody flags decide whether it belongs in a body's compound or stands as its own object.
// Unplace must come first, while the old placement is still recorded; FlushDirty then deals with
// bodies marked for a rebuild before the setter returns.
void Collider::ShapeChanged() {
    if (!impl_->world) return;
    PhysicsWorld::Impl& w = impl_->world->impl();
    w.Unplace(this);
    w.Place(this);
    w.FlushDirty();
}

Bounds Collider::bounds() const {
    Bounds b;
    if (!impl_->world || !impl_->shape) return b;
    // A collider inside a compound has no Bullet object of its own, so its pose is the body's pose
    // followed by its local pose in the body.
    btTransform t = impl_->inCompound ? BodyPose(*impl_->body) * impl_->local : ColliderPose(*this);
    btVector3 lo, hi;
    impl_->shape->getAabb(t, lo, hi);
    // Bounds stores centre and half size: corners at x = 1 and x = 4 give centre 2.5 and extent
    // 1.5.
    b.center = FromBt((lo + hi) * 0.5f);
    b.extents = FromBt((hi - lo) * 0.5f);
    return b;
}

std::unique_ptr<btCollisionShape> BuildShape(Collider& c, const Vector3& scale) {
    std::unique_ptr<btCollisionShape> shape;
    switch (c.shape()) {
        case Collider::Shape::Box: {
            Vector3 s = Vector3::Scale(static_cast<BoxCollider&>(c).size(), scale);
            // Bullet takes half edges. fabs copes with mirrored scales, and the floor keeps a flat
            // box from having zero thickness: size 2 at scale -3 gives 3, size 0 gives 0.001.
            btVector3 half(std::max(std::fabs(s.x) * 0.5f, 1e-3f), std::max(std::fabs(s.y) * 0.5f, 1e-3f),
                           std::max(std::fabs(s.z) * 0.5f, 1e-3f));
            auto box = std::make_unique<btBoxShape>(half);
            // Small boxes would lose their faces to the default margin.
            box->setMargin(std::min(btScalar(0.04), half.minAxis() == 0 ? btScalar(0.001)
                                                                          : half[half.minAxis()] * btScalar(0.2)));
            shape = std::move(box);
            break;
        }
        case Collider::Shape::Sphere:
            // A sphere can't be stretched, so the largest axis scale counts: radius 0.5 at scale
            // (1, -3, 2) becomes 1.5.
            shape = std::make_unique<btSphereShape>(
                std::max(static_cast<SphereCollider&>(c).radius() * MaxAbs(scale), 1e-4f));
            break;
        case Collider::Shape::Capsule: {
            auto& cap = static_cast<CapsuleCollider&>(c);
            int axis = std::clamp(cap.direction(), 0, 2);
            float along = std::fabs(scale[axis]);
            float across = 0.0f;
            for (int i = 0; i < 3; ++i)
                if (i != axis) across = std::max(across, std::fabs(scale[i]));
            float r = std::max(cap.radius() * across, 1e-4f);
            // Bullet's capsule height leaves out the caps, ours includes them: height 2 with
            // radius 0.5 leaves a cylinder of 1. If the scaled caps are longer than the height,
            // the cylinder stops at 0 and the shape is a sphere.
            float cyl = std::max(cap.height() * along - 2.0f * r, 0.0f);
            if (axis == 0) shape = std::make_unique<btCapsuleShapeX>(r, cyl);
            else if (axis == 1) shape = std::make_unique<btCapsuleShape>(r, cyl);
            else shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
            break;
        }
        case Collider::Shape::Mesh: {
            auto& mesh = static_cast<MeshCollider&>(c);
            auto& impl = c.impl();
            if (mesh.triangles().empty()) return nullptr;
            // Bullet's mesh array points into these vectors and does not copy them, so they live
            // in Impl and must not change while a shape still uses them. Scale is baked into the
            // vertices, so a new scale needs a rebuild.
            impl.meshVertices.clear();
            for (const Vector3& v : mesh.vertices()) {
                Vector3 p = Vector3::Scale(v, scale);
                impl.meshVertices.insert(impl.meshVertices.end(), {p.x, p.y, p.z});
            }
            impl.meshIndices.assign(mesh.triangles().begin(), mesh.triangles().end());
            impl.meshArray = std::make_unique<btTriangleIndexVertexArray>(
                int(impl.meshIndices.size() / 3), impl.meshIndices.data(), int(3 * sizeof(int)),
                int(mesh.vertices().size()), impl.meshVertices.data(), int(3 * sizeof(btScalar)));
            shape = std::make_unique<btBvhTriangleMeshShape>(impl.meshArray.get(), true);
            break;
        }
        case Collider::Shape::Controller: {
            auto& cc = static_cast<CharacterController&>(c);
            float r = std::max(cc.radius, 1e-3f);
            shape = std::make_unique<btCapsuleShape>(r, std::max(cc.height - 2.0f * r, 0.0f));
            // Height and radius are public fields without setters, so changing them doesn't call
            // ShapeChanged. The raw values used for this shape are recorded, before any clamping.
            c.impl().builtHeight = cc.height;
            c.impl().builtRadius = cc.radius;
            break;
        }
    }
    shape->setUserPointer(&c);
    return shape;
}

BoxCollider::BoxCollider(const Vector3& size, const Vector3& center) : Collider(Shape::Box), size_(size) {
    SetCenter(center);
}
void BoxCollider::SetSize(const Vector3& size) {
    size_ = size;
    ShapeChanged();
}

SphereCollider::SphereCollider(float radius, const Vector3& center) : Collider(Shape::Sphere), radius_(radius) {
    SetCenter(center);
}
void SphereCollider::SetRadius(float radius) {
    radius_ = radius;
    ShapeChanged();
}

CapsuleCollider::CapsuleCollider(float radius, float height, int direction, const Vector3& center)
    : Collider(Shape::Capsule), radius_(radius), height_(height), direction_(std::clamp(direction, 0, 2)) {
    SetCenter(center);
}
void CapsuleCollider::SetRadius(float radius) {
    radius_ = radius;
    ShapeChanged();
}
void CapsuleCollider::SetHeight(float height) {
    height_ = height;
    ShapeChanged();
}
void CapsuleCollider::SetDirection(int axis) {
    direction_ = std::clamp(axis, 0, 2);
    ShapeChanged();
}

MeshCollider::MeshCollider(std::vector<Vector3> vertices, std::vector<uint32_t> triangles) : Collider(Shape::Mesh) {
    SetMesh(std::move(vertices), std::move(triangles));
}

bool MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<uint32_t> triangles) {
    bool ok = triangles.size() % 3 == 0;
    // Each index must be below the vertex count, so 3 vertices allow 0 to 2. An empty index list
    // passes and gives a collider without a shape.
    for (uint32_t i : triangles) ok = ok && i < vertices.size();
    if (!ok) {
        Log::Error("MeshCollider: rejected a mesh of {} vertices and {} indices (indices must come in threes "
                   "and name existing vertices)",
                   vertices.size(), triangles.size());
        // Clearing the arguments means a rejected mesh also replaces the earlier one; the old
        // geometry isn't kept.
        vertices.clear();
        triangles.clear();
    }
    vertices_ = std::move(vertices);
    triangles_ = std::move(triangles);
    // Must follow both moves, since BuildShape reads the mesh back through the accessors.
    ShapeChanged();
    return ok;
}

}  // namespace ft
