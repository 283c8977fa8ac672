// Look.h -- the look-at family: each plays one named clip of its object's Animation from the start.
//
// Bound to an interface control or an animation event in the workshop template.
#pragma once

#include "engine/anim/Animation.h"
#include "engine/core/Component.h"

namespace ft {

class LookBase : public Component {
public:
    explicit LookBase(const char* clip);
    // Plays the clip from its start (a warning when the object has no such clip).
    void LookAnim();
    void Start() override;
    const char* clipName() const { return clip_; }

private:
    Ref<Animation> anim;  // the Animation of this object, taken at Start
    const char* clip_;
};

// clang-format off
class Look final : public LookBase { public: Look() : LookBase("lookat_10") {} };
class LookAWP final : public LookBase { public: LookAWP() : LookBase("lookat_28") {} };
class LookB final : public LookBase { public: LookB() : LookBase("lookat_0") {} };
class LookButterfly final : public LookBase { public: LookButterfly() : LookBase("lookat") {} };
class LookDeagle final : public LookBase { public: LookDeagle() : LookBase("lookat_3") {} };
class LookFamas final : public LookBase { public: LookFamas() : LookBase("lookat_12") {} };
class LookFS final : public LookBase { public: LookFS() : LookBase("lookat_5") {} };
class LookGlock final : public LookBase { public: LookGlock() : LookBase("lookat_6") {} };
class LookM4 final : public LookBase { public: LookM4() : LookBase("lookat_14") {} };
class LookScar final : public LookBase { public: LookScar() : LookBase("lookat_30") {} };
class LookSSG final : public LookBase { public: LookSSG() : LookBase("lookat_31") {} };
// clang-format on

}  // namespace ft
