// ControllersBench.cpp -- cost of one physics step with 32 character controllers walking (and
// bumping into boxes, ramps and each other). Ends with one JSON line.
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/core/Context.h"
#include "engine/core/Random.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"

using namespace ft;

namespace {

// Walks in a direction that turns now and then, with gravity, as a player's movement would.
class Walker : public Component {
public:
    // Each walker owns its generator, so its turns do not depend on the order in which walkers
    // update.
    explicit Walker(uint64_t seed) : rng_(seed) {}
    void FixedUpdate() override {
        // Looked up on the first step and kept; the controller must sit on the same object, which
        // main ensures by adding it first.
        if (!cc_) cc_ = gameObject()->GetComponent<CharacterController>();
        // The counter starts at 0, so the first step already picks a heading.
        if (--turnIn_ <= 0) {
            heading_ = rng_.Range(0.0f, 360.0f);
            turnIn_ = rng_.Range(10, 80);
        }
        const float dt = Time::fixedDeltaTime;
        // On the ground the fall speed is held at -4.5, so gravity does not build up; in the air a
        // 0.02 s step takes -4.5 to -4.9.
        vy_ = cc_->isGrounded() ? -4.5f : vy_ - 20.0f * dt;
        Vector3 dir = Quaternion::Euler(0, heading_, 0) * Vector3::forward();
        // Move gets a displacement, not a velocity, hence dt in both terms.
        cc_->Move(dir * (6.0f * dt) + Vector3{0, vy_ * dt, 0});
    }

private:
    Random rng_;
    CharacterController* cc_ = nullptr;
    float heading_ = 0, vy_ = 0;
    int turnIn_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int controllers = 32;
    // Text that is not a number reads as 0 and is raised to 100 steps.
    const int steps = argc > 1 ? std::max(100, std::atoi(argv[1])) : 3000;
    Context ctx("bench-controllers");
    ContextScope scope(ctx);
    ctx.AddSubsystem<PhysicsWorld>();
    // A constant seed keeps the layout the same between runs of one build.
    Random rng(7);
    GameObject* floor = ctx.CreateObject("Floor");
    floor->transform()->SetPosition({0, -0.5f, 0});
    // One unit thick and centred at -0.5, so the top lies at y = 0.
    floor->AddComponent<BoxCollider>(Vector3{80, 1, 80});
    for (int i = 0; i < 400; ++i) {
        GameObject* g = ctx.CreateObject("Box");
        const Vector3 size{rng.Range(0.3f, 3.0f), rng.Range(0.1f, 2.5f), rng.Range(0.3f, 3.0f)};
        // Half its height up, a box rests on the floor: a height of 2 puts the centre at 1.
        g->transform()->SetPositionAndRotation({rng.Range(-38.0f, 38.0f), size.y * 0.5f, rng.Range(-38.0f, 38.0f)},
                                              Quaternion::Euler(0, rng.Range(0.0f, 360.0f), 0));
        g->AddComponent<BoxCollider>(size);
    }
    for (int i = 0; i < 8; ++i) {
        GameObject* g = ctx.CreateObject("Ramp");
        g->transform()->SetPositionAndRotation({rng.Range(-30.0f, 30.0f), 0, rng.Range(-30.0f, 30.0f)},
                                              Quaternion::Euler(0, rng.Range(0.0f, 360.0f), 0));
        // Two triangles rising 2.5 over 6 units, a slope of about 23 degrees.
        g->AddComponent<MeshCollider>(std::vector<Vector3>{{0, 0, -2}, {0, 0, 2}, {6, 2.5f, 2}, {6, 2.5f, -2}},
                                      std::vector<uint32_t>{0, 1, 2, 0, 2, 3});
    }
    for (int i = 0; i < controllers; ++i) {
        GameObject* g = ctx.CreateObject("Player");
        // Starts above the boxes and ramps, which reach 2.5 at the highest.
        g->transform()->SetPosition({rng.Range(-35.0f, 35.0f), 4.0f, rng.Range(-35.0f, 35.0f)});
        g->AddComponent<CharacterController>();
        g->AddComponent<Walker>(uint64_t(100 + i));
    }
    ctx.RunFrames(50, Time::fixedDeltaTime);  // everyone lands

    auto t0 = std::chrono::steady_clock::now();
    ctx.RunFrames(steps, Time::fixedDeltaTime);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The whole step is timed, so us_per_move also carries a share of the other work: 320 us per
    // step reads as 10 us per move.
    const double usPerStep = s * 1e6 / steps;
    std::printf("controllers=%d steps=%d\n", controllers, steps);
    std::printf("{\"controllers\":%d,\"us_per_step\":%.1f,\"us_per_move\":%.2f,\"steps_per_s\":%.0f}\n", controllers,
                usPerStep, usPerStep / controllers, steps / s);
    return 0;
}
