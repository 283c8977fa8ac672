// AudioListener.cpp -- listener registration in enable order.
#include "engine/audio/AudioListener.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"

namespace ft {

void AudioListener::OnEnable() {
    static uint64_t serial = 0;
    enableSerial_ = ++serial;
    if (auto* sys = context().TryGet<AudioSystem>()) sys->Register(this);
}

}  // namespace ft
