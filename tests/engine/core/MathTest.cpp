// Rotation conventions, transform hierarchy math and the scalar helpers the game leans on.
#include <gtest/gtest.h>

#include "engine/core/Context.h"

using namespace ft;

namespace {

// Checks rotations, parent and child transforms and the scalar helpers against answers worked out
// by hand. Rotations are judged by where they send a vector, because different quaternions or
// Euler triples can describe the same turn. ExpectNear compares the components one by one, so eps
// bounds the error per axis and not the distance. The transform tests build a small hierarchy in
// their own Context, move the parent and read the result back through the child.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Rotation, ConventionsOfTheEngine) {
    // +X tilts forward down, +Y turns it right, +Z rolls up toward left.
    ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3::down());
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right());
    ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up());
    // z first, then x, then y.
    Quaternion q = Quaternion::Euler(30, 40, 50);
    // The rightmost factor acts on the vector first, so this product reads as 50 about z, then 30
    // about x, then 40 about y.
    Quaternion manual = Quaternion::AngleAxis(40, Vector3::up()) * Quaternion::AngleAxis(30, Vector3::right()) *
                        Quaternion::AngleAxis(50, Vector3::forward());
    ExpectNear(q * Vector3{1, 2, 3}, manual * Vector3{1, 2, 3});
}

TEST(Rotation, EulerAnglesRoundTrip) {
    const Vector3 cases[] = {{10, 20, 30}, {350, 5, 0}, {0, 270, 15}, {80, 100, 200}};
    for (const Vector3& e : cases) {
        Vector3 back = Quaternion::Euler(e).eulerAngles();
        // The rotations are compared and not the angles, since the triple that comes back may
        // differ from e and still mean the same turn.
        ExpectNear(Quaternion::Euler(back) * Vector3{1, 2, 3}, Quaternion::Euler(e) * Vector3{1, 2, 3});
        EXPECT_GE(back.x, 0.0f);
        EXPECT_LT(back.y, 360.0f);
    }
}

TEST(Rotation, LookAndFromTo) {
    Vector3 dir = Vector3{1, 1, 1}.normalized();
    ExpectNear(Quaternion::LookRotation(dir) * Vector3::forward(), dir);
    EXPECT_GT((Quaternion::LookRotation(dir) * Vector3::up()).y, 0.0f);
    ExpectNear(Quaternion::FromToRotation(Vector3::up(), dir) * Vector3::up(), dir);
    // Opposite vectors have a zero cross product and so give no unique axis. Any axis
    // perpendicular to up will do, and only the end direction is checked.
    ExpectNear(Quaternion::FromToRotation(Vector3::up(), Vector3::down()) * Vector3::up(), Vector3::down());
    Quaternion a = Quaternion::Euler(0, 0, 0), b = Quaternion::Euler(0, 90, 0);
    ExpectNear(Quaternion::Slerp(a, b, 0.5f) * Vector3::forward(), Quaternion::Euler(0, 45, 0) * Vector3::forward());
    ExpectNear(Quaternion::Lerp(a, b, 1.0f) * Vector3::forward(), Vector3::right());
}

TEST(TransformMath, ParentChildPoses) {
    Context ctx;
    GameObject* p = ctx.CreateObject("p");
    GameObject* c = ctx.CreateObject("c", p->transform());
    p->transform()->SetPosition({10, 0, 0});
    p->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    p->transform()->SetLocalScale({2, 2, 2});
    c->transform()->SetLocalPosition({0, 0, 1});
    // The local point (0,0,1) is scaled to (0,0,2), turned by 90 about y to (2,0,0), then moved by
    // the parent to (12,0,0).
    ExpectNear(c->transform()->position(), {12, 0, 0});
    ExpectNear(c->transform()->forward(), Vector3::right());
    // Undoes the same steps in reverse: subtract (10,0,0), turn back to (0,0,2), halve to (0,0,1).
    ExpectNear(p->transform()->InverseTransformPoint({12, 0, 0}), {0, 0, 1});
    // A direction takes the rotation but not the scale, so the result has length 1 and not 2.
    ExpectNear(p->transform()->TransformDirection(Vector3::forward()), Vector3::right());
    // Reparenting keeps the world pose by default.
    c->transform()->SetParent(nullptr);
    ExpectNear(c->transform()->position(), {12, 0, 0});
    // With no parent left to supply the factor 2, the child has to carry it itself.
    ExpectNear(c->transform()->lossyScale(), {2, 2, 2});
    c->transform()->LookAt(Vector3{12, 0, 5});
    ExpectNear(c->transform()->forward(), Vector3::forward());
    EXPECT_EQ(p->transform()->Find("c"), nullptr);
}

TEST(TransformMath, ChangeVersionMovesWithAncestors) {
    Context ctx;
    GameObject* p = ctx.CreateObject("p");
    GameObject* c = ctx.CreateObject("c", p->transform());
    // Reading the version leaves it unchanged, so a caller can store it and compare later. A move
    // of the parent must show up here although the child's local values stay the same.
    uint64_t v = c->transform()->changeVersion();
    EXPECT_EQ(c->transform()->changeVersion(), v);
    p->transform()->SetPosition({1, 0, 0});
    EXPECT_NE(c->transform()->changeVersion(), v);
}

TEST(Scalars, BankersRoundingHalvesToEven) {
    // A plain round-half-up would fail on 2.5, 52.5 and 0.5, which go down to the even neighbour.
    // 1.4999 is no tie and rounds as usual.
    const std::pair<double, int> cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {37.5, 38}, {52.5, 52}, {0.5, 0}, {1.4999, 1}};
    for (auto [v, want] : cases) EXPECT_EQ(Mathf::RoundToEven(v), want) << v;
}

TEST(Scalars, SmoothDampConvergesWithoutOvershoot) {
    // Both values live outside the loop, so each step goes on from the position and speed of the
    // one before.
    float v = 0.0f, vel = 0.0f;
    float prev = 0.0f;
    for (int i = 0; i < 120; ++i) {
        v = Mathf::SmoothDamp(v, 10.0f, vel, 0.3f, 1.0f / 60.0f);
        EXPECT_LE(v, 10.0f);
        EXPECT_GE(v, prev);
        prev = v;
    }
    // 120 steps of 1/60 s make 2 s, more than six times the smooth time of 0.3 s.
    EXPECT_NEAR(v, 10.0f, 0.05f);
}

TEST(Scalars, AnglesAndSteps) {
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    // The short way from 350 to 10 leads up through 360, so a step of 5 gives 355 and not 345.
    EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350, 10, 5), 355);
    // A step longer than the remaining distance stops at the target; in the next line a factor of
    // 2 is likewise held at 1.
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 1, 2), 1);
    EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, 2), 10);
    Color c;
    EXPECT_TRUE(Color::FromHex("#FF8000", c));
    EXPECT_NEAR(c.g, 128 / 255.0f, 1e-6f);
    // G is no hex digit, and the next string lacks the leading #; both are refused.
    EXPECT_FALSE(Color::FromHex("#GG0000", c));
    EXPECT_FALSE(Color::FromHex("FF0000", c));
}

TEST(Scalars, RandomRangesAreClosedForFloatsAndHalfOpenForInts) {
    Random r(7);
    bool sawMin = false;
    for (int i = 0; i < 20000; ++i) {
        int v = r.Range(0, 3);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 3);
        // Float arguments pick the float overload, where the upper end is allowed; the int
        // overload above must stay below 3.
        float f = r.Range(-1.0f, 1.0f);
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 1.0f);
        sawMin |= v == 0;
    }
    // The bounds checks alone would also pass if 0 were never drawn, so this proves that the lower
    // end can come up.
    EXPECT_TRUE(sawMin);
    // An empty int range returns its lower bound.
    EXPECT_EQ(r.Range(5, 5), 5);
}

}  // namespace
