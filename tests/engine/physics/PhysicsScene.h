// PhysicsScene.h -- a context with a physics world and helpers to build test scenes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/physics/WheelCollider.h"

namespace ft::test {

// Records physics callbacks as "<label>:<Event>:<other object's name>".
class PhysicsProbe : public Component {
public:
    // The journal is borrowed and must outlive the probe; several probes may write to one, told
    // apart by label. Null turns the text record off, while `collisions` and `hits` still fill.
    PhysicsProbe(std::vector<std::string>* journal, std::string label) : journal_(journal), label_(std::move(label)) {}
    void OnTriggerEnter(Collider* other) override { Note("Enter", other->gameObject()->name()); }
    void OnTriggerExit(Collider* other) override { Note("Exit", other->gameObject()->name()); }
    // The collision is copied, so a test can look at it after the callback has returned.
    void OnCollisionEnter(const Collision& c) override {
        collisions.push_back(c);
        Note("Collision", c.gameObject->name());
    }
    // Kept out of the journal: hits go to `hits` alone, so walking adds no lines to a count of
    // trigger entries.
    void OnControllerColliderHit(const ControllerColliderHit& h) override {
        hits.push_back(h);
    }
    std::vector<Collision> collisions;
    std::vector<ControllerColliderHit> hits;

private:
    // Builds one line per event, such as "car:Enter:Player" for label "car" and event "Enter".
    void Note(const char* what, const std::string& other) {
        if (journal_) journal_->push_back(label_ + ":" + what + ":" + other);
    }
    std::vector<std::string>* journal_;
    std::string label_;
};

// Member order matters: the context is built first, then made current, then given its world.
// Destruction runs backwards, so the scope ends before the context it refers to.
struct PhysicsScene {
    Context ctx{"physics-test"};
    ContextScope scope{ctx};
    PhysicsWorld& world = ctx.AddSubsystem<PhysicsWorld>();

    // The pose is set before the caller adds components, so a collider joins at its final place.
    GameObject* Object(const std::string& name, const Vector3& pos, const Quaternion& rot = {}) {
        GameObject* g = ctx.CreateObject(name);
        g->transform()->SetPositionAndRotation(pos, rot);
        return g;
    }
    // `size` is the full extent, so faces lie half of it from `pos`. The layer is set before the
    // collider is added.
    BoxCollider* Box(const std::string& name, const Vector3& pos, const Vector3& size, const Quaternion& rot = {},
                     int layer = 0) {
        GameObject* g = Object(name, pos, rot);
        g->SetLayer(layer);
        return g->AddComponent<BoxCollider>(size);
    }
    // A flat floor whose top face is y = 0.
    BoxCollider* Ground() { return Box("Ground", {0, -0.5f, 0}, {200, 1, 200}); }
    // A ramp rising along +X at `degrees`, its foot at x = footX, `length` long, 10 wide.
    MeshCollider* Ramp(float degrees, float footX, float length = 8.0f) {
        // `length` is measured along the floor, not up the slope: 8 m at 30 degrees rises 8 *
        // 0.577 = 4.62 m. The mesh is a bare sheet of two triangles with no sides or underside.
        float h = length * std::tan(degrees * Mathf::Deg2Rad);
        GameObject* g = Object("Ramp", {footX, 0, 0});
        return g->AddComponent<MeshCollider>(
            std::vector<Vector3>{{0, 0, -5}, {0, 0, 5}, {length, h, 5}, {length, h, -5}},
            std::vector<uint32_t>{0, 1, 2, 0, 2, 3});
    }
    // `feet` is the floor point to stand on. The object's origin is the capsule's middle, so it
    // goes half a height up, plus 0.08 so that the capsule starts clear of the floor.
    CharacterController* Controller(const Vector3& feet, const std::string& name = "Player") {
        GameObject* g = Object(name, feet + Vector3{0, 1.0f + 0.08f, 0});
        return g->AddComponent<CharacterController>();
    }
    // Each frame lasts one fixed time step, so physics advances along with the frames.
    void Steps(int n) { ctx.RunFrames(n, Time::fixedDeltaTime); }
};

}  // namespace ft::test
