// The driving components on their own: torque, steering, brake and the unmanned brake.
#include <gtest/gtest.h>

#include "engine/core/Context.h"
#include "engine/physics/WheelCollider.h"
#include "game/player/PlayerInputManager.h"
#include "game/vehicles/Stryker.h"

namespace ft::test {
namespace {

// Puts a driving component under a body with four wheels, feeds it input values and reads back
// what it wrote to the wheels. Step stores the inputs in the disabled input manager and advances
// the context once; the test then compares steering, motor torque and brake on each wheel. The
// same table is run against two driving components, each on a rig of its own, and ends by
// disabling the component.
struct Rig {
    Context ctx{"driving", 3};
    PlayerInputManager* input = nullptr;
    std::vector<WheelCollider*> wheels;
    GameObject* driver = nullptr;

    Rig() {
        ContextScope s(ctx);
        input = ctx.CreateObject("Input")->AddComponent<PlayerInputManager>();
        input->SetEnabled(false);  // the test writes the flags
        GameObject* body = ctx.CreateObject("Body");
        for (int i = 0; i < 4; ++i) wheels.push_back(ctx.CreateObject("W" + std::to_string(i), body->transform())->AddComponent<WheelCollider>());
        driver = ctx.CreateObject("Driver", body->transform());
    }
    void Step(float x, float y, bool brake) {
        ContextScope s(ctx);
        input->InputX = x;
        input->InputY = y;
        input->Jump = brake;
        ctx.Step(0.02f);
    }
};

TEST(Driving, BothDriversSteerThirtyFiveDegreesPushAndBrakeOnlyWhileAsked) {
    struct Row {
        float x, y;
        bool brake;
        float steer, torque, brakeNm;
    };
    // Steering is x times 35 and torque is y times 2000: -0.5 gives -17.5 degrees and 0.25 gives
    // 500. Neither is clamped, so 2 gives 70. Braking adds 4000 and leaves the motor torque as it
    // is.
    const Row rows[] = {
        {1.0f, 1.0f, false, 35.0f, 2000.0f, 0.0f},
        {-0.5f, 0.25f, false, -17.5f, 500.0f, 0.0f},
        {0.0f, 0.0f, false, 0.0f, 0.0f, 0.0f},     // released throttle: no torque, no brake
        {0.0f, 1.0f, true, 0.0f, 2000.0f, 4000.0f},
        {2.0f, -2.0f, false, 70.0f, -4000.0f, 0.0f},  // touch mode's doubled range
    };
    for (int kind = 0; kind < 2; ++kind) {
        Rig rig;
        Component* drive = nullptr;
        {
            ContextScope s(rig.ctx);
            if (kind == 0) {
                auto* m = rig.driver->AddComponent<Stryker_Movement>();
                for (auto* w : rig.wheels) m->PoweredWheels.emplace_back(w);
                m->SteeringWheels = {Ref<WheelCollider>(rig.wheels[0]), Ref<WheelCollider>(rig.wheels[1])};
                // Full input would steer 10 degrees if this value were used; the first row expects
                // 35.
                m->MaxSteerAngle = 10.0f;  // not read
                drive = m;
            } else {
                auto* m = rig.driver->AddComponent<FourWheeled_Movement>();
                // This component gets a single wheel list, yet the first two wheels are still the
                // ones expected to steer.
                for (auto* w : rig.wheels) m->WheelColliders.emplace_back(w);
                m->MaxSteerAngle = 10.0f;
                drive = m;
            }
        }
        for (const Row& r : rows) {
            rig.Step(r.x, r.y, r.brake);
            for (size_t i = 0; i < 4; ++i) {
                // Wheels 0 and 1 steer, while torque and brake are expected on all four.
                EXPECT_FLOAT_EQ(rig.wheels[i]->steerAngle, i < 2 ? r.steer : 0.0f) << kind << " wheel " << i;
                EXPECT_FLOAT_EQ(rig.wheels[i]->motorTorque, r.torque) << kind << " wheel " << i;
                EXPECT_FLOAT_EQ(rig.wheels[i]->brakeTorque, r.brakeNm) << kind << " wheel " << i;
            }
        }
        // Leaves 2000 of torque on the wheels, so the zero expected below has to come from the
        // disabling.
        rig.Step(0.0f, 1.0f, false);
        {
            ContextScope s(rig.ctx);
            drive->SetEnabled(false);
        }
        // No step runs after the disabling, so the component must write these values as it is
        // switched off; a later update would come too late. The brake left on is half of the 4000
        // used while driving.
        for (auto* w : rig.wheels) {
            EXPECT_FLOAT_EQ(w->motorTorque, 0.0f) << kind;
            EXPECT_FLOAT_EQ(w->brakeTorque, 2000.0f) << kind << ": the driver has gone";
        }
    }
}

}  // namespace
}  // namespace ft::test
