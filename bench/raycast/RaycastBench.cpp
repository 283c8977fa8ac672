// RaycastBench.cpp -- rays per second through Physics::Raycast versus a bare btCollisionWorld::rayTest
// loop over the same world (a map of 2,000 boxes). Ends with one JSON line.
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/core/Random.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsInternal.h"

using namespace ft;

namespace {

struct RayJob {
    Vector3 origin, direction;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int boxes = 2000;
    const int rays = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    const float range = 100.0f;

    Context ctx("bench-raycast");
    ContextScope scope(ctx);
    PhysicsWorld& world = ctx.AddSubsystem<PhysicsWorld>();
    Random rng(42);
    // A 300 m square map: a floor, walls, crates and pillars on a few layers.
    GameObject* floor = ctx.CreateObject("Floor");
    floor->transform()->SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>(Vector3{300, 1, 300});
    for (int i = 1; i < boxes; ++i) {
        GameObject* g = ctx.CreateObject("Box");
        const Vector3 size{rng.Range(0.5f, 6.0f), rng.Range(0.5f, 5.0f), rng.Range(0.5f, 6.0f)};
        g->transform()->SetPositionAndRotation({rng.Range(-145.0f, 145.0f), size.y * 0.5f, rng.Range(-145.0f, 145.0f)},
                                              Quaternion::Euler(0, rng.Range(0.0f, 360.0f), 0));
        g->SetLayer(i % 4);
        g->AddComponent<BoxCollider>(size);
    }
    ctx.RunFrames(2, 0.02f);

    std::vector<RayJob> jobs(static_cast<size_t>(rays));
    for (auto& j : jobs) {
        j.origin = {rng.Range(-140.0f, 140.0f), rng.Range(0.5f, 3.0f), rng.Range(-140.0f, 140.0f)};
        j.direction = Vector3{rng.Range(-1.0f, 1.0f), rng.Range(-0.3f, 0.1f), rng.Range(-1.0f, 1.0f)}.normalized();
    }
    btCollisionWorld& bare = *world.impl().world;
    // Every layer, so both loops do the same work and must agree on every hit.
    const uint32_t mask = Physics::AllLayers;

    auto runBare = [&](int& hits) {
        hits = 0;
        for (const RayJob& j : jobs) {
            const btVector3 from = ToBt(j.origin);
            const btVector3 to = ToBt(j.origin + j.direction * range);
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            bare.rayTest(from, to, cb);
            hits += cb.hasHit();
        }
    };
    auto runEngine = [&](int& hits) {
        hits = 0;
        RaycastHit hit;
        for (const RayJob& j : jobs) hits += Physics::Raycast(j.origin, j.direction, hit, range, mask);
    };

    // Alternate the two loops and keep each one's best round, so both see the same machine state.
    double bestBare = 1e30, bestEngine = 1e30;
    int bareHits = 0, engineHits = 0;
    for (int round = 0; round < 5; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        runBare(bareHits);
        auto t1 = std::chrono::steady_clock::now();
        runEngine(engineHits);
        auto t2 = std::chrono::steady_clock::now();
        bestBare = std::min(bestBare, Seconds(t1 - t0));
        bestEngine = std::min(bestEngine, Seconds(t2 - t1));
    }
    const double bareRate = rays / bestBare;
    const double engineRate = rays / bestEngine;
    std::printf("boxes=%d rays=%d hits bare=%d engine=%d\n", boxes, rays, bareHits, engineHits);
    if (bareHits != engineHits) std::printf("warning: hit counts differ\n");
    std::printf("{\"rays_per_s\":%.0f,\"bare_rays_per_s\":%.0f,\"ratio\":%.3f}\n", engineRate, bareRate,
                engineRate / bareRate);
    return 0;
}
