// PlayerThirdPersonController.cpp -- world weapon, third-person animation calls, aiming, IK and the aim stream.
#include "game/player/PlayerThirdPersonController.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "game/economy/Inventory.h"
#include "game/match/GameManager.h"
#include "game/match/Weapon.h"
#include "net/NetClient.h"

namespace ft {

PlayerThirdPersonController::PlayerThirdPersonController() {
    Expose("SetThirdPersonWeapon", &PlayerThirdPersonController::SetThirdPersonWeapon);
    Expose("ThirdPersonFireWeapon", &PlayerThirdPersonController::ThirdPersonFireWeapon);
    Expose("ThirdPersonReload", &PlayerThirdPersonController::ThirdPersonReload);
    Expose("FinishReload", &PlayerThirdPersonController::FinishReload);
    Expose("ThirdPersonEnableWeaponIK", &PlayerThirdPersonController::ThirdPersonEnableWeaponIK);
    Expose("OnThirdPersonDeath", &PlayerThirdPersonController::OnThirdPersonDeath);
    Expose("ThirdPersonStopWeapon", &PlayerThirdPersonController::ThirdPersonStopWeapon);
}

bool PlayerThirdPersonController::isMine() const {
    NetView* v = ThirdPersonVarnetView.get();
    return v && v->isMine();
}

void PlayerThirdPersonController::Start() {
    if (isMine()) {
        ShowPlayerModel(false);
        SetPlayerModelColliders(false);
    }
}

void PlayerThirdPersonController::ShowPlayerModel(bool Toggle) {
    for (auto& r : ThirdPersonRenderers)
        if (MeshRenderer* m = r.get()) m->SetEnabled(Toggle);
    if (GameObject* w = ThirdPersonWorldWeapon.get()) w->SetActive(Toggle);
}

void PlayerThirdPersonController::SetPlayerModelColliders(bool Toggle) {
    for (auto& c : PlayerThirdPersonColliders)
        if (Collider* col = c.get()) {
            col->SetTrigger(false);
            col->SetEnabled(Toggle);
        }
    for (auto& b : PlayerThirdPersonRigidbodies)
        if (Rigidbody* rb = b.get()) rb->SetIsKinematic(!Toggle);
}

void PlayerThirdPersonController::EnableWeaponIK(bool Toggle) {
    if (NetView* v = ThirdPersonVarnetView.get(); v && v->client() && v->client()->inRoom())
        v->RPC("ThirdPersonEnableWeaponIK", RpcTarget::AllBuffered, Toggle);
    else
        WeaponIK = Toggle;  // offline (previews, tests): apply here
}

void PlayerThirdPersonController::ThirdPersonPlayerKilled() {
    GameManager* hub = GameManager::instance();
    if (hub && hub->InVehicle) return;
    if (PlayerThirdPersonColliders.size() > 7)
        if (Collider* anchor = PlayerThirdPersonColliders[7].get())
            if (Transform* cam = PlayerCamera.get()) cam->SetParent(anchor->transform(), true);
    if (NetView* v = ThirdPersonVarnetView.get()) v->RPC("OnThirdPersonDeath", RpcTarget::All);
}

void PlayerThirdPersonController::OnThirdPersonDeath() {
    EnableWeaponIK(false);
    UseTarget = false;
    if (Animator* a = PlayerThirdPersonAnimator.get()) {
        for (int layer = 1; layer <= 3 && layer < a->layerCount(); ++layer) a->SetLayerWeight(layer, 0.0f);
        a->SetTrigger("Death");
    }
    if (Collider* c = ThirdPersonModelCollider.get()) c->SetEnabled(true);
    if (Rigidbody* rb = ThirdPersonModelRigidbody.get()) rb->SetIsKinematic(false);
}

void PlayerThirdPersonController::SetThirdPersonWeapon(int32_t WeaponID, bool haveSkin, int32_t skinID) {
    EnableWeaponIK(false);
    Animator* anim = PlayerThirdPersonAnimator.get();
    if (PlayDrawAnimation) {
        if (anim) anim->SetTrigger("DrawWeapon");
    } else {
        EnableWeaponIK(true);
        PlayDrawAnimation = true;
    }
    if (GameObject* old = ThirdPersonWorldWeapon.get()) Destroy(old);
    ThirdPersonWorldWeapon = nullptr;
    GameManager* hub = GameManager::instance();
    if (!hub || WeaponID < 0 || size_t(WeaponID) >= hub->AllGameWeapons.size() || !hub->AllGameWeapons[size_t(WeaponID)]) {
        Log::Warning("SetThirdPersonWeapon: no weapon {} in the catalogue", WeaponID);
        return;
    }
    Transform* holder = ThirdPersonWeaponHolder.get();
    GameObject* model = context().InstantiateIn(hub->AllGameWeapons[size_t(WeaponID)]->ThirdPersonTemplate, holder);
    if (!model) return;
    ThirdPersonWorldWeapon = model;
    if (anim)
        if (auto* tpw = model->GetComponent<ThirdPersonWeapon>()) anim->SetInteger("WeaponType", tpw->WeaponHoldType);
    if (isMine()) model->SetActive(false);
    if (haveSkin) StartRoutine(TryApplySkin(skinID));
}

std::vector<GameObject*> FindTaggedDescendants(Transform* parent, std::string_view tag) {
    std::vector<GameObject*> out;
    if (!parent) return out;
    std::function<void(Transform*)> walk = [&](Transform* t) {
        for (Transform* c : t->children()) {
            GameObject* g = c->gameObject();
            if (!g->alive() || !g->activeInHierarchy()) continue;
            if (g->CompareTag(tag)) out.push_back(g);
            walk(c);
        }
    };
    walk(parent);
    return out;
}

void PlayerThirdPersonController::TryApplySkinNow(int ID) {
    Inventory* inv = Inventory::instance();
    if (!inv || ID < 0 || size_t(ID) >= inv->skins.size()) {
        Log::Warning("TryApplySkin: no skin {}", ID);
        return;
    }
    Transform* root = isMine() ? FirstPersonWeaponHolder.get() : ThirdPersonWeaponHolder.get();
    for (GameObject* g : FindTaggedDescendants(root, "SkinMesh"))
        if (auto* r = g->GetComponent<MeshRenderer>()) {
            Material& m = r->material();  // its own copy: other weapons keep theirs
            m.mainTexture = inv->skins[size_t(ID)].skinTexture;
            m.color = Color::white();
        }
}

Routine PlayerThirdPersonController::TryApplySkin(int ID) {
    co_await NextFrame();
    TryApplySkinNow(ID);
}

void PlayerThirdPersonController::ThirdPersonFireWeapon() {
    if (Animator* a = PlayerThirdPersonAnimator.get()) a->SetTrigger("Shoot");
    GameObject* w = ThirdPersonWorldWeapon.get();
    auto* tpw = w ? w->GetComponent<ThirdPersonWeapon>() : nullptr;
    if (!tpw) return;
    ParticleSystem* flash = tpw->MuzzleFlash.get();
    AudioSource* src = tpw->ThirdPersonAudioSource.get();
    // Others see where a burst goes: a tracer along the weapon to what it meets.
    if (tpw->AutomaticFire && flash && TemplateRegistry::Has("BulletTracer")) {
        const Vector3 from = flash->transform()->position(), dir = w->transform()->forward();
        RaycastHit hit;
        const float length =
            Physics::Raycast(from, dir, 200.0f, Physics::DefaultRaycastLayers, hit, QueryTriggerInteraction::Ignore) ? hit.distance : 200.0f;
        // The template reads how far the shot went from its scale along the path.
        if (GameObject* tracer = context().Instantiate(Template("BulletTracer"), from, Quaternion::LookRotation(dir)))
            tracer->transform()->SetLocalScale({1, 1, length});
    }
    if (!tpw->WeaponFireSound.empty()) {
        if (flash) flash->Play();
        if (src) src->PlayOneShot(tpw->WeaponFireSound[0]);
    }
    if (tpw->WeaponFireLoopSound) {
        if (flash) flash->Play();
        if (src) {
            src->loop = true;
            src->clip = tpw->WeaponFireLoopSound;
            src->Play();
        }
    }
}

void PlayerThirdPersonController::ThirdPersonStopWeapon() {
    GameObject* w = ThirdPersonWorldWeapon.get();
    auto* tpw = w ? w->GetComponent<ThirdPersonWeapon>() : nullptr;
    if (!tpw) return;
    if (AudioSource* src = tpw->ThirdPersonAudioSource.get(); src && src->loop) {
        src->Stop();
        src->loop = false;
    }
    if (ParticleSystem* flash = tpw->MuzzleFlash.get()) flash->Stop();
}

void PlayerThirdPersonController::ThirdPersonReload() {
    if (Animator* a = PlayerThirdPersonAnimator.get()) a->SetBool("Reloading", true);
    EnableWeaponIK(false);
}

void PlayerThirdPersonController::FinishReload() {
    if (Animator* a = PlayerThirdPersonAnimator.get()) a->SetBool("Reloading", false);
    EnableWeaponIK(true);
}

void PlayerThirdPersonController::LateUpdate() { HandleThirdPersonAiming(); }

void PlayerThirdPersonController::HandleThirdPersonAiming() {
    Animator* a = PlayerThirdPersonAnimator.get();
    if (!a) return;
    if (!a->GetBool("Sprinting") && UseTarget)
        if (Transform* chest = Chest.get(); chest && Target.get()) {
            chest->LookAt(Target->position());
            chest->SetLocalRotation(chest->localRotation() * Quaternion::Euler(Offset));
        }
    if (isMine()) {
        if (Transform* cam = PlayerCamera.get()) a->SetFloat("Aim", cam->localRotation().x * -1.5f);
    } else {
        float aim = a->GetFloat("Aim");
        a->SetFloat("Aim", aim + (SyncedAimangle - aim) * 0.05f);
    }
    // The carried weapon points where its owner aims whatever pose the arm is in (after the chest
    // has turned; the left hand follows it by IK). "Aim" is -1.5 x sin(half the camera's pitch).
    if (Transform* holder = ThirdPersonWeaponHolder.get()) {
        const float pitch = 2.0f * std::asin(std::clamp(-a->GetFloat("Aim") / 1.5f, -0.64f, 0.64f)) * Mathf::Rad2Deg;
        const Vector3 f = transform()->forward();
        holder->SetRotation(Quaternion::Euler(pitch, std::atan2(f.x, f.z) * Mathf::Rad2Deg, 0));
    }
}

void PlayerThirdPersonController::OnVarnetSerializeView(NetStream& stream, RpcInfo&) {
    // The pitch blend lies within about ±1.06: one signed byte in hundredths, or "no change".
    constexpr int8_t kUnchanged = -128;
    if (stream.isWriting()) {
        float aim = PlayerThirdPersonAnimator.get() ? PlayerThirdPersonAnimator->GetFloat("Aim") : 0.0f;
        int8_t q = int8_t(std::clamp<long>(std::lround(aim * 100.0f), -127, 127));
        bool keyframe = aimWrites_++ % NetChange::kKeyframeEvery == 0;
        stream.WriteU8(uint8_t(sentAim_.Send(q, keyframe) ? q : kUnchanged));
        return;
    }
    int8_t q = int8_t(stream.ReadU8());
    if (!stream.overrun() && q != kUnchanged) SyncedAimangle = float(q) * 0.01f;
}

void PlayerThirdPersonController::OnAnimatorIK(Animator& animator, int) {
    float w = 0.0f;
    if (WeaponIK)
        if (GameObject* weapon = ThirdPersonWorldWeapon.get(); weapon && weapon->activeInHierarchy())
            if (auto* tpw = weapon->GetComponent<ThirdPersonWeapon>())
                if (Transform* hand = tpw->LeftHandTransform.get()) {
                    animator.SetIKPosition(AvatarIKGoal::LeftHand, hand->position());
                    animator.SetIKRotation(AvatarIKGoal::LeftHand, hand->rotation());
                    w = 1.0f;
                }
    animator.SetIKPositionWeight(AvatarIKGoal::LeftHand, w);
    animator.SetIKRotationWeight(AvatarIKGoal::LeftHand, w);
}

static PlayerThirdPersonController* ControllerOf(Animator& animator) {
    return animator.gameObject()->GetComponent<PlayerThirdPersonController>();
}

void SprintBehaviour::OnStateEnter(Animator& animator, const AnimatorStateInfo&, int) {
    if (auto* c = ControllerOf(animator)) c->EnableWeaponIK(false);
}
void SprintBehaviour::OnStateExit(Animator& animator, const AnimatorStateInfo&, int) {
    if (auto* c = ControllerOf(animator)) c->EnableWeaponIK(true);
}
void DrawBehaviour::OnStateExit(Animator& animator, const AnimatorStateInfo&, int) {
    if (auto* c = ControllerOf(animator)) c->EnableWeaponIK(true);
}

void AimScript::Start() { animator_ = gameObject()->GetComponent<Animator>(); }

void AimScript::Update() {
    Animator* a = animator_.get();
    if (!a) return;
    float goal = a->GetBool("Crouched") ? -0.5f : 0.0f;
    PlayerPoseModifier = Mathf::Lerp(PlayerPoseModifier, goal, Time::deltaTime() * 10.0f);
    if (Transform* t = Target.get()) {
        Vector3 p = t->position();
        p.y = PlayerPoseModifier + a->GetFloat("Aim") + TargetStartHeight;
        t->SetPosition(p);
    }
}

void AimScript::LateUpdate() {
    Transform* chest = Chest.get();
    if (!chest || !Target.get()) return;
    chest->LookAt(Target->position());
    chest->SetLocalRotation(chest->localRotation() * Quaternion::Euler(Offset));
}

void AimScript::OnAnimatorIK(Animator& animator, int) {
    float w = WeaponIKLeft && LeftHandTarget.get() ? 1.0f : 0.0f;
    if (w > 0) {
        animator.SetIKPosition(AvatarIKGoal::LeftHand, LeftHandTarget->position());
        animator.SetIKRotation(AvatarIKGoal::LeftHand, LeftHandTarget->rotation());
    }
    animator.SetIKPositionWeight(AvatarIKGoal::LeftHand, w);
    animator.SetIKRotationWeight(AvatarIKGoal::LeftHand, w);
}

}  // namespace ft
