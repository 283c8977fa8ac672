// DestroyableObject.cpp -- prop damage and destruction.
#include "game/weapons/DestroyableObject.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"
#include "game/weapons/WeaponNet.h"

namespace ft {

// Takes damage by remote call and plays the prop's destruction once its health falls below zero.
// ApplyDamage lowers the health and hands over to DestructionStep, which creates the effects and
// the sound at the prop's place and then has the master client, or an offline game, remove the
// object.
DestroyableObject::DestroyableObject() { Expose("ApplyDamage", &DestroyableObject::ApplyDamage); }

void DestroyableObject::ApplyDamage(int32_t damage) {
    health -= float(damage);
    // Strictly below zero: from 100, two hits of 60 give -20, which is set to 0 and destroys the
    // prop, while a single hit of 100 leaves it standing at 0.
    if (health < 0.0f) {
        health = 0.0f;
        DestructionStep();
    }
}

void DestroyableObject::DestructionStep() {
    ++destructions_;
    lastEffects_.clear();
    Context& ctx = context();
    const Vector3 at = transform()->position();
    const Quaternion rot = transform()->rotation();
    if (playRandomDeathEffect) {
        if (!DeathEffect.empty())
            lastEffects_.push_back(ctx.Instantiate(DeathEffect[size_t(Random::RangeI(0, int(DeathEffect.size())))], at, rot));
    } else {
        for (const Template& t : DeathEffect) lastEffects_.push_back(ctx.Instantiate(t, at, rot));
    }
    if (playdeathAudio && AudioPlayer.isSet()) {
        if (GameObject* player = ctx.Instantiate(AudioPlayer, at, rot)) {
            mySource = player->GetComponentInChildren<AudioSource>(true);
            if (AudioSource* s = mySource.get()) {
                s->spatialBlend = 1.0f;
                s->rolloffMode = AudioRolloffMode::Custom;
                // Full volume near by, fading to silence at the hearing limit.
                s->customRolloffCurve = AnimationCurve({{0.0f, 1.0f}, {0.25f, 0.6f}, {1.0f, 0.0f}});
                // Stretches the curve: at the default 100, volume is 0.6 at distance 25.
                s->maxDistance = maxDistanceToHearAudio;
                if (deathClip) s->PlayOneShot(deathClip, 0.5f);
            }
            // The sound object outlives the prop by the clip's length, so the sound is not cut
            // off.
            ctx.Destroy(player, deathClip ? deathClip->length() : 0.0f);
        }
    }
    if (weaponnet::IsMasterOrOffline()) weaponnet::Destroy(gameObject());
}

}  // namespace ft
