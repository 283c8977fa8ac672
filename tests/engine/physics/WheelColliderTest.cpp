// WheelColliderTest.cpp -- four- and eight-wheeled bodies: standing, driving, braking, steering,
// standing braked on a slope, and wheel poses.
#include "PhysicsScene.h"

namespace ft::test {

namespace {

// Holds plain pointers to objects created in the scene and frees nothing, so a Car must not be
// used after its scene is gone. Torques and steering angles are stored in the wheels and stay in
// force until set again.
struct Car {
    GameObject* body = nullptr;
    Rigidbody* rb = nullptr;
    std::vector<WheelCollider*> wheels;   // front to back, left before right
    std::vector<WheelCollider*> front;    // the steering pair

    void Motor(float nm) { for (auto* w : wheels) w->motorTorque = nm; }
    void Brake(float nm) { for (auto* w : wheels) w->brakeTorque = nm; }
    void Steer(float deg) { for (auto* w : front) w->steerAngle = deg; }
    float Speed() const { return rb->velocity().magnitude(); }
};

// Places the body one unit from the origin along its own up axis, so on a slope tilted by the same
// rotation it starts level with the surface. An odd wheelCount is rounded down to whole axles: 5
// gives 4 wheels.
Car BuildCar(PhysicsScene& s, int wheelCount, const Quaternion& rot = {}) {
    Car car;
    car.body = s.Object("Vehicle", rot * Vector3{0, 1.0f, 0}, rot);
    car.body->AddComponent<BoxCollider>(Vector3{2, 0.6f, 4});
    car.rb = car.body->AddComponent<Rigidbody>();
    car.rb->SetMass(1200);
    const int axles = wheelCount / 2;
    for (int a = 0; a < axles; ++a) {
        // Spreads the axles evenly from 1.5 to -1.5: two give 1.5 and -1.5, four give 1.5, 0.5,
        // -0.5 and -1.5. A single axle is handled apart because axles - 1 would divide by zero.
        const float z = axles == 1 ? 0.0f : 1.5f - 3.0f * float(a) / float(axles - 1);
        for (float x : {-1.0f, 1.0f}) {
            GameObject* g = s.ctx.CreateObject("Wheel", car.body->transform());
            g->transform()->SetLocalPosition({x, -0.2f, z});
            auto* w = g->AddComponent<WheelCollider>();
            w->radius = 0.4f;
            car.wheels.push_back(w);
            // Only the first axle steers, on the eight-wheeled body too.
            if (a == 0) car.front.push_back(w);
        }
    }
    return car;
}

class WheelTest : public ::testing::TestWithParam<int> {};

TEST_P(WheelTest, StandsOnItsSuspension) {
    PhysicsScene s;
    s.Ground();
    Car car = BuildCar(s, GetParam());
    s.Steps(150);
    for (auto* w : car.wheels) EXPECT_TRUE(w->isGrounded());
    EXPECT_LT(car.Speed(), 0.05f);
    const float y = car.body->transform()->position().y;
    EXPECT_GT(y, 0.75f);  // the chassis never touches the ground (its bottom is 0.3 below)
    EXPECT_LT(y, 1.0f);
    Vector3 pos;
    Quaternion rot;
    car.wheels[0]->GetWorldPose(pos, rot);
    EXPECT_NEAR(pos.y, 0.4f, 0.02f);  // the wheel centre sits a radius above the ground
    EXPECT_NEAR(pos.x, -1.0f, 0.02f);
}

TEST_P(WheelTest, DrivesForwardUnderTorqueAndBrakesToAStop) {
    PhysicsScene s;
    s.Ground();
    Car car = BuildCar(s, GetParam());
    s.Steps(50);
    car.Motor(400);
    // On four wheels, 400 / 0.4 = 1000 N each pushes 1200 kg at about 3.3 m/s^2, ideally 6.7 m and
    // 6.7 m/s after 2 s. The limits of 3 leave room for losses.
    s.Steps(100);
    const Vector3 p = car.body->transform()->position();
    EXPECT_GT(p.z, 3.0f);
    EXPECT_NEAR(p.x, 0.0f, 0.2f);
    EXPECT_GT(car.rb->velocity().z, 3.0f);
    Vector3 before, after;
    Quaternion r0, r1;
    car.wheels[0]->GetWorldPose(before, r0);
    s.Steps(1);
    car.wheels[0]->GetWorldPose(after, r1);
    // At 3 m/s a wheel of radius 0.4 turns about 8.6 degrees in one step, well clear of the limit.
    EXPECT_GT(Quaternion::Angle(r0, r1), 1.0f);  // the wheel spins
    EXPECT_GT(car.wheels[0]->rpm(), 10.0f);

    // The motor torque has to be cleared by hand, or the wheels would go on driving against the
    // brakes.
    car.Motor(0);
    car.Brake(4000);
    bool stopped = false;
    // Allows up to 3 s and ends at the first step slow enough to count as stopped.
    for (int i = 0; i < 150 && !stopped; ++i) {
        s.Steps(1);
        stopped = car.Speed() < 0.05f;
    }
    EXPECT_TRUE(stopped);
}

TEST_P(WheelTest, PositiveSteerTurnsRight) {
    PhysicsScene s;
    s.Ground();
    Car car = BuildCar(s, GetParam());
    s.Steps(50);
    car.Motor(300);
    car.Steer(20);
    s.Steps(150);
    const Vector3 p = car.body->transform()->position();
    EXPECT_GT(p.x, 1.0f);
    const Vector3 fwd = car.body->transform()->forward();
    EXPECT_GT(fwd.x, 0.2f);  // heading has turned towards +X
}

TEST_P(WheelTest, StandsBrakedOnASlopeAndRollsWithoutBrakes) {
    // The unbraked run is the control: it proves the slope is steep enough to move the car, so
    // standing still in the braked run means something.
    for (float brake : {2000.0f, 0.0f}) {
        PhysicsScene s;
        const Quaternion tilt = Quaternion::Euler(8, 0, 0);  // the ground descends towards +Z
        // The box's centre is rotated along with it, which keeps its top face passing through the
        // origin where the car is placed.
        s.Box("Slope", tilt * Vector3{0, -0.5f, 0}, {200, 1, 200}, tilt);
        Car car = BuildCar(s, GetParam(), tilt);
        car.Brake(brake);
        s.Steps(30);
        // Measured after the car has dropped onto its suspension, so that settling does not count
        // as sliding.
        const Vector3 start = car.body->transform()->position();
        s.Steps(150);
        const float moved = Vector3::Distance(car.body->transform()->position(), start);
        if (brake > 0) EXPECT_LT(moved, 0.1f) << "braked";
        else EXPECT_GT(moved, 1.0f) << "free";
    }
}

INSTANTIATE_TEST_SUITE_P(Physics, WheelTest, ::testing::Values(4, 8),
                         [](const auto& info) { return std::to_string(info.param) + "_wheels"; });

TEST(WheelCollider, WithoutABodyReportsItsOwnPoseAndIsNotGrounded) {
    PhysicsScene s;
    s.Ground();
    GameObject* g = s.Object("Loose", {3, 2, 1});
    auto* w = g->AddComponent<WheelCollider>();
    s.Steps(2);
    Vector3 pos;
    Quaternion rot;
    w->GetWorldPose(pos, rot);
    // With no body to carry it the wheel has no suspension travel, so its pose equals the
    // transform's position exactly.
    EXPECT_EQ(pos, (Vector3{3, 2, 1}));
    EXPECT_FALSE(w->isGrounded());
    EXPECT_EQ(w->attachedRigidbody(), nullptr);
}

TEST(WheelCollider, RemovingAWheelRebuildsTheVehicle) {
    PhysicsScene s;
    s.Ground();
    Car car = BuildCar(s, 4);
    s.Steps(20);
    EXPECT_EQ(car.wheels[3]->attachedRigidbody(), car.rb);
    // Index 3 is the rear right wheel of a four-wheeled car, at x = 1 and z = -1.5.
    car.wheels[3]->SetEnabled(false);
    s.Steps(1);
    EXPECT_EQ(car.wheels[3]->attachedRigidbody(), nullptr);
    car.wheels[3]->SetEnabled(true);
    s.Steps(20);
    for (auto* w : car.wheels) {
        EXPECT_EQ(w->attachedRigidbody(), car.rb);
        EXPECT_TRUE(w->isGrounded());
    }
    Destroy(car.wheels[3]->gameObject());
    s.Steps(20);
    // Stops at 3 because the vector still holds the pointer to the destroyed wheel, which must not
    // be followed.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(car.wheels[size_t(i)]->attachedRigidbody(), car.rb);
    // Three wheels left: the corner without one sinks.
    EXPECT_LT(car.body->transform()->TransformPoint({1, 0, -1.5f}).y,
              car.body->transform()->TransformPoint({-1, 0, -1.5f}).y - 0.05f);
}

}  // namespace
}  // namespace ft::test
