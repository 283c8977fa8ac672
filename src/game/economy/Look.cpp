// Look.cpp -- playing a look-at clip.
#include "game/economy/Look.h"

#include "engine/core/GameObject.h"

namespace ft {

LookBase::LookBase(const char* clip) : clip_(clip) {
    Expose("LookAnim", &LookBase::LookAnim);
}

void LookBase::Start() {
    anim = gameObject()->GetComponent<Animation>();
}

void LookBase::LookAnim() {
    Animation* a = anim.get();
    if (!a) a = gameObject()->GetComponent<Animation>();  // a call before Start
    if (!a) {
        Log::Warning("{} on '{}': no Animation on this object", clip_, name());
        return;
    }
    a->Rewind(clip_);
    a->Play(clip_);
}

}  // namespace ft
