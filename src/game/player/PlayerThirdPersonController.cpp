// PlayerThirdPersonController.cpp -- world weapon, third-person animation calls, aiming, IK and the aim stream.
#include "game/player/PlayerThirdPersonController.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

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

// Drives the body that other clients see of an avatar: world weapon, animation triggers, shots,
// death and aim. SetThirdPersonWeapon builds the model that firing, stopping and the left-hand IK
// then look up, so without one these have little or no effect. The aim takes its own path: the
// owner's LateUpdate turns the camera's pitch into the animator's "Aim", OnVarnetSerializeView
// sends it as one byte, and the other clients ease their "Aim" towards it and point the weapon
// holder by it. The animator behaviours and AimScript at the end work on the same IK and aim
// values.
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

// The owner sees his avatar in first person, so on his client the outer body is hidden and its
// colliders are off, which also keeps his own rays from hitting it.
void PlayerThirdPersonController::Start() {
    if (isMine()) {
        ShowPlayerModel(false);
        SetPlayerModelColliders(false);
    }
}

// Takes the world weapon along with the body; ShowBody leaves the weapon as it is.
void PlayerThirdPersonController::ShowPlayerModel(bool Toggle) {
    for (auto& r : ThirdPersonRenderers)
        if (MeshRenderer* m = r.get()) m->SetEnabled(Toggle);
    if (GameObject* w = ThirdPersonWorldWeapon.get()) w->SetActive(Toggle);
}

void PlayerThirdPersonController::ShowBody(bool Toggle) {
    for (auto& r : ThirdPersonRenderers)
        if (MeshRenderer* m = r.get()) m->SetEnabled(Toggle);
}

// Colliders and rigidbodies switch together. On means solid parts moved by physics, off means no
// collisions and kinematic bodies that physics leaves in place. The trigger flag is cleared either
// way.
void PlayerThirdPersonController::SetPlayerModelColliders(bool Toggle) {
    for (auto& c : PlayerThirdPersonColliders)
        if (Collider* col = c.get()) {
            col->SetTrigger(false);
            col->SetEnabled(Toggle);
        }
    for (auto& b : PlayerThirdPersonRigidbodies)
        if (Rigidbody* rb = b.get()) rb->SetIsKinematic(!Toggle);
}

// In a room the flag is not set here but by the remote call, so that each client, and through the
// buffer each later one, ends up with the same state. The flag alone moves nothing; OnAnimatorIK
// reads it.
void PlayerThirdPersonController::EnableWeaponIK(bool Toggle) {
    if (NetView* v = ThirdPersonVarnetView.get(); v && v->client() && v->client()->inRoom())
        v->RPC("ThirdPersonEnableWeaponIK", RpcTarget::AllBuffered, Toggle);
    else
        WeaponIK = Toggle;  // offline (previews, tests): apply here
}

// Called on the dead player's own client from PlayerStats::OnPlayerKilled, and passes the death on
// to the room. It does nothing in a vehicle, so the caller must not clear hub->InVehicle before
// this.
void PlayerThirdPersonController::ThirdPersonPlayerKilled() {
    GameManager* hub = GameManager::instance();
    if (hub && hub->InVehicle) return;
    // Index 7 needs at least 8 entries. The camera is hung on that collider and so moves with it
    // while the body falls; with a shorter list it stays where it is.
    if (PlayerThirdPersonColliders.size() > 7)
        if (Collider* anchor = PlayerThirdPersonColliders[7].get())
            if (Transform* cam = PlayerCamera.get()) cam->SetParent(anchor->transform(), true);
    if (NetView* v = ThirdPersonVarnetView.get()) v->RPC("OnThirdPersonDeath", RpcTarget::All);
}

void PlayerThirdPersonController::OnThirdPersonDeath() {
    EnableWeaponIK(false);
    // Without this, LateUpdate would go on turning the dead avatar's chest towards the target.
    UseTarget = false;
    if (Animator* a = PlayerThirdPersonAnimator.get()) {
        // The upper layers are faded out so that they do not cover the death pose of layer 0. The
        // count is checked as well: an animator with two layers has only layer 1 reset.
        for (int layer = 1; layer <= 3 && layer < a->layerCount(); ++layer) a->SetLayerWeight(layer, 0.0f);
        a->SetTrigger("Death");
    }
    // The model gets its collider before its rigidbody is released to physics, so there is
    // something to land on when it starts to fall.
    if (Collider* c = ThirdPersonModelCollider.get()) c->SetEnabled(true);
    if (Rigidbody* rb = ThirdPersonModelRigidbody.get()) rb->SetIsKinematic(false);
}

void PlayerThirdPersonController::SetThirdPersonWeapon(int32_t WeaponID, bool haveSkin, int32_t skinID) {
    // The left hand lets go until the new weapon is ready. After a draw animation
    // DrawBehaviour::OnStateExit switches the IK on again.
    EnableWeaponIK(false);
    Animator* anim = PlayerThirdPersonAnimator.get();
    if (PlayDrawAnimation) {
        if (anim) anim->SetTrigger("DrawWeapon");
    } else {
        // PlayDrawAnimation set to false skips a single draw. No draw state will be left in that
        // case, so the IK has to be switched on here, and the flag goes back to true for the next
        // change.
        EnableWeaponIK(true);
        PlayDrawAnimation = true;
    }
    // The old model goes before the new ID is checked, so an unknown ID leaves the avatar without
    // a weapon and not with the previous one.
    if (GameObject* old = ThirdPersonWorldWeapon.get()) Destroy(old);
    ThirdPersonWorldWeapon = nullptr;
    CurrentWeaponID = WeaponID;
    GameManager* hub = GameManager::instance();
    // Covers a negative ID, one past the end of the catalogue and an empty slot within it.
    if (!hub || WeaponID < 0 || size_t(WeaponID) >= hub->AllGameWeapons.size() || !hub->AllGameWeapons[size_t(WeaponID)]) {
        Log::Warning("SetThirdPersonWeapon: no weapon {} in the catalogue", WeaponID);
        return;
    }
    Transform* holder = ThirdPersonWeaponHolder.get();
    GameObject* model = context().InstantiateIn(hub->AllGameWeapons[size_t(WeaponID)]->ThirdPersonTemplate, holder);
    if (!model) return;
    ThirdPersonWorldWeapon = model;
    // The hold type of the new model picks the matching arm pose in the animator.
    if (anim)
        if (auto* tpw = model->GetComponent<ThirdPersonWeapon>()) anim->SetInteger("WeaponType", tpw->WeaponHoldType);
    // The owner sees his first-person weapon instead. Since the model is inactive, OnAnimatorIK
    // also gives the left hand no weight on his client.
    if (isMine()) model->SetActive(false);
    if (haveSkin) StartRoutine(TryApplySkin(skinID));
}

// Collects matches depth first, a parent before its children, without testing the starting
// transform itself. A destroyed or inactive object is skipped with everything below it, so a
// weapon on its way out is not picked up.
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

// Works on the weapon that is visible on this client: the first-person one for the owner, the
// world model for everyone else.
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
            // White leaves the skin's texture untinted, whatever colour the material had before.
            m.color = Color::white();
        }
}

Routine PlayerThirdPersonController::TryApplySkin(int ID) {
    co_await NextFrame();
    // The meshes are looked up only now, so the skin goes onto whatever weapon is in the holder
    // one frame after the change.
    TryApplySkinNow(ID);
}

// What each sender's shots may make this client draw, over all the avatars he owns.
class RemoteShotBudget : public Component {
public:
    // Finds the scene's budget or creates it on first use, so that all controllers draw on the
    // same counts. The search goes through the scene, which is why ThirdPersonFireWeapon keeps the
    // result in shotBudget_.
    static RemoteShotBudget& Of(Context& ctx) {
        if (RemoteShotBudget* b = ctx.FindObjectOfType<RemoteShotBudget>()) return *b;
        return *ctx.CreateObject("RemoteShotBudget")->AddComponent<RemoteShotBudget>();
    }
    // The first shot of a sender makes his entry and later ones get the same entry back, so what
    // he has used up is remembered. The reference stays valid when the map grows.
    LandingBudget& For(int32_t actor) {
        // A room holds a few dozen players; a sender's entry stays while the scene does.
        return bySender_.try_emplace(actor).first->second;
    }

private:
    std::unordered_map<int32_t, LandingBudget> bySender_;
};

namespace {

// Beyond the longest tracer, a landing is no shot of this avatar's.
constexpr float kMaxLandingReach = 320.0f;

// Without a room (previews, tests) views are the scene's own, found by their id.
NetView* OfflineView(Context& ctx, int32_t viewId) {
    for (NetView* v : ctx.FindObjectsOfType<NetView>())
        if (v->viewId == viewId) return v;
    return nullptr;
}

}  // namespace

// Works in two parts: trigger, flash and sound on each client that gets the call, then the
// landings on all but the shooter's. Without a world weapon only the animation trigger is set.
void PlayerThirdPersonController::ThirdPersonFireWeapon(const std::string& landingText) {
    if (Animator* a = PlayerThirdPersonAnimator.get()) a->SetTrigger("Shoot");
    GameObject* w = ThirdPersonWorldWeapon.get();
    auto* tpw = w ? w->GetComponent<ThirdPersonWeapon>() : nullptr;
    if (!tpw) return;
    ParticleSystem* flash = tpw->MuzzleFlash.get();
    AudioSource* src = tpw->ThirdPersonAudioSource.get();
    if (!tpw->WeaponFireSound.empty()) {
        if (flash) flash->Play();
        if (src) src->PlayOneShot(tpw->WeaponFireSound[0]);
    }
    // A looping sound runs on after this call until ThirdPersonStopWeapon ends it.
    if (tpw->WeaponFireLoopSound) {
        if (flash) flash->Play();
        if (src) {
            src->loop = true;
            src->clip = tpw->WeaponFireLoopSound;
            src->Play();
        }
    }
    // The shooter drew his own landings already (a burst reaches his own avatar too).
    if (isMine()) return;
    if (landingText.empty()) {
        // A shot told without landings (the legacy weapon): a tracer along the weapon to what it meets.
        if (tpw->AutomaticFire && flash && TemplateRegistry::Has("BulletTracer")) {
            const Vector3 from = flash->transform()->position(), dir = w->transform()->forward();
            RaycastHit hit;
            // The length becomes the tracer's scale along its path: a hit 35 m away gives 35, a
            // miss the full 200.
            const float length = Physics::Raycast(from, dir, 200.0f, Physics::DefaultRaycastLayers, hit, QueryTriggerInteraction::Ignore)
                                     ? hit.distance
                                     : 200.0f;
            if (GameObject* tracer = context().Instantiate(Template("BulletTracer"), from, Quaternion::LookRotation(dir)))
                tracer->transform()->SetLocalScale({1, 1, length});
        }
        return;
    }
    const RpcInfo& info = NetView::currentRpcInfo();
    NetView* view = ThirdPersonVarnetView.get();
    const double now = context().time().timeAsDouble();
    auto refuse = [&](const std::string& why) {
        if (now - lastRefusalLog_ < 5.0) return;  // a flood of bad calls is one line now and then
        lastRefusalLog_ = now;
        Log::Warning("ThirdPersonFireWeapon from actor {} on view {}: {}; nothing drawn", info.senderActor,
                     view ? view->viewId : 0, why);
    };
    // Only the avatar's owner fires its weapon (a call made here, outside the network, has no sender).
    if (info.senderActor != 0 && view && info.senderActor != view->ownerActor()) return refuse("not the avatar's owner");
    std::vector<ShotLanding> landings;
    std::string error;
    bool tracer = false;
    // Decoding comes before the budget is touched, so a text that cannot be read costs the sender
    // nothing and draws nothing.
    if (!shotlandings::Decode(landingText, landings, &error, &tracer)) return refuse("bad landings (" + error + ")");
    if (!shotBudget_.get()) shotBudget_ = &RemoteShotBudget::Of(context());
    const size_t granted = shotBudget_->For(info.senderActor).Take(landings.size(), now);
    // If 8 landings came and 3 were granted, the first 3 remain. The tracer survives such a cut
    // because it belongs to the front of the list.
    if (granted < landings.size()) landings.resize(granted);
    ShowLandings(landings, tracer, *tpw);
}

// Places each landing in this client's world and spawns its impact there. Flesh landings are given
// relative to a hit box of the victim, all others in world coordinates. A landing that cannot be
// placed is skipped and the rest of the burst is still drawn.
void PlayerThirdPersonController::ShowLandings(const std::vector<ShotLanding>& landings, bool tracer, ThirdPersonWeapon& tpw) {
    NetClient* client = ThirdPersonVarnetView.get() ? ThirdPersonVarnetView->client() : nullptr;
    // A weapon without a muzzle flash starts its tracers at its own position.
    const Vector3 muzzle = tpw.MuzzleFlash.get() ? tpw.MuzzleFlash->transform()->position() : tpw.transform()->position();
    const Vector3 origin = transform()->position();
    bool tracerShown = false;
    for (const ShotLanding& l : landings) {
        Vector3 point = l.point, normal = l.normal;
        Transform* stuckTo = nullptr;
        Template effect;
        if (l.surface == ShotSurface::Flesh) {
            NetView* victim = client ? client->FindView(l.viewId) : OfflineView(context(), l.viewId);
            GameObject* body = victim ? victim->gameObject() : nullptr;
            auto* tp = body ? body->GetComponent<PlayerThirdPersonController>() : nullptr;
            // Both the view and the part number come from the sender, so every step to the
            // collider is checked, including the part against the length of the victim's list.
            Collider* box = tp && l.part < tp->PlayerThirdPersonColliders.size() ? tp->PlayerThirdPersonColliders[l.part].get() : nullptr;
            if (!box) continue;  // gone, or not an avatar's hit box
            Transform* part = box->transform();
            // Bodies are not in quite the same place on each client, so the point is kept relative
            // to the part and lands on the same spot of the body. For an unrotated part at (10, 1,
            // 5) a local point (0, 0.1, 0.2) becomes (10, 1.1, 5.2).
            point = part->position() + part->rotation() * l.point;
            normal = part->rotation() * l.normal;
            // One's own body is not drawn: no blood on it either.
            if (!tp->isMine()) {
                // When this is skipped the effect stays unset and nothing is spawned below, but
                // the landing can still carry the tracer towards this player.
                stuckTo = part;
                effect = tpw.FleshImpact;
            }
        } else {
            // A surface without a case leaves the effect unset, so no impact appears.
            switch (l.surface) {
                case ShotSurface::Concrete: effect = tpw.ConcreteImpact; break;
                case ShotSurface::Metal: effect = tpw.MetalImpact; break;
                case ShotSurface::Wood: effect = tpw.WoodImpact; break;
                case ShotSurface::Sand: effect = tpw.SandImpact; break;
                case ShotSurface::Water: effect = tpw.WaterImpact; break;
                default: break;
            }
            // Stuck to what is there on this client, so that it moves with a loose crate or a vehicle.
            RaycastHit under;
            // The ray starts 5 cm in front of the surface and runs 15 cm against the normal, so it
            // still finds a surface up to 10 cm behind the reported point. If it meets nothing,
            // the effect is placed without a parent.
            if (effect.isSet() && Physics::Raycast(point + normal * 0.05f, normal * -1.0f, 0.15f, Physics::DefaultRaycastLayers,
                                                   under, QueryTriggerInteraction::Ignore))
                stuckTo = under.transform;
        }
        // Measured from the avatar, not the muzzle, and tested before the tracer, so a landing out
        // of reach gets neither impact nor tracer.
        if (Vector3::Distance(point, origin) > kMaxLandingReach) continue;
        // The first landing carries the tracer: a burst's bullet goes where it went on the shooter's screen.
        if (tracer && !tracerShown && TemplateRegistry::Has("BulletTracer")) {
            // Set before the length is tested: if this landing is too close for a tracer, none of
            // the later ones takes it over.
            tracerShown = true;
            const Vector3 path = point - muzzle;
            // A path of almost no length gives LookRotation no usable direction.
            if (path.magnitude() > 0.05f)
                if (GameObject* tracer = context().Instantiate(Template("BulletTracer"), muzzle, Quaternion::LookRotation(path)))
                    // The template reads how far the shot went from its scale along the path.
                    tracer->transform()->SetLocalScale({1, 1, path.magnitude()});
        }
        if (effect.isSet())
            static_cast<void>(context().Instantiate(effect, point, Quaternion::LookRotation(normal), stuckTo));
    }
}

// Ends what a looping weapon started. Single shots are not cut off, because their source is not
// set to loop; the muzzle flash stops in both cases.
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

// The left hand has to leave the weapon for the reload animation. FinishReload must follow, as it
// clears the "Reloading" flag and puts the hand back.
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
    // The chest follows the target except while sprinting or once death has cleared UseTarget.
    // Offset is multiplied on the right, so it turns about the chest's own axes after LookAt has
    // aimed it.
    if (!a->GetBool("Sprinting") && UseTarget)
        if (Transform* chest = Chest.get(); chest && Target.get()) {
            chest->LookAt(Target->position());
            chest->SetLocalRotation(chest->localRotation() * Quaternion::Euler(Offset));
        }
    if (isMine()) {
        // The look pitches the camera's pivot, not the camera: its world forward holds the pitch.
        if (Transform* cam = PlayerCamera.get()) a->SetFloat("Aim", AimBlend(cam->forward()));
    } else {
        // Each frame closes 5 percent of the gap, which smooths the steps between received values:
        // from 0 towards 1 it goes to 0.05, then 0.0975.
        float aim = a->GetFloat("Aim");
        a->SetFloat("Aim", aim + (SyncedAimangle - aim) * 0.05f);
    }
    // The carried weapon points where its owner aims whatever pose the arm is in (after the chest
    // has turned; the left hand follows it by IK). "Aim" is -1.5 x sin(half the camera's pitch).
    if (Transform* holder = ThirdPersonWeaponHolder.get()) {
        // Reverses AimBlend: an "Aim" of -0.75 gives 0.5, whose arcsine is 30 degrees, doubled to
        // a pitch of 60 degrees down. The limit of 0.64 stops the weapon at about 80 degrees up or
        // down.
        const float pitch = 2.0f * std::asin(std::clamp(-a->GetFloat("Aim") / 1.5f, -0.64f, 0.64f)) * Mathf::Rad2Deg;
        const Vector3 f = transform()->forward();
        // Sets a world rotation, so the arm's pose drops out. The heading comes from the body's
        // forward direction, the pitch from the aim alone.
        holder->SetRotation(Quaternion::Euler(pitch, std::atan2(f.x, f.z) * Mathf::Rad2Deg, 0));
    }
}

// Looking down makes forward.y negative and the pitch positive, and the result is negative. At 60
// degrees down forward.y is -0.866, and -1.5 times the sine of 30 degrees gives -0.75. Clamping
// keeps a slightly overlong vector from turning the arcsine into NaN.
float PlayerThirdPersonController::AimBlend(const Vector3& forward) {
    const float pitch = std::asin(std::clamp(-forward.y, -1.0f, 1.0f));
    return -1.5f * std::sin(pitch * 0.5f);
}

// In degrees, positive when looking down. The owner's value is read straight from the camera; for
// others it is the last one received, not the eased "Aim", so a SyncedAimangle of 0.75 gives -60,
// which is upwards.
float PlayerThirdPersonController::AimPitchDegrees() const {
    if (isMine())
        if (Transform* cam = PlayerCamera.get()) return std::asin(std::clamp(-cam->forward().y, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    return 2.0f * std::asin(std::clamp(-SyncedAimangle / 1.5f, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}

void PlayerThirdPersonController::OnVarnetSerializeView(NetStream& stream, RpcInfo&) {
    // The pitch blend lies within about ±1.06: one signed byte in hundredths, or "no change".
    constexpr int8_t kUnchanged = -128;
    if (stream.isWriting()) {
        float aim = PlayerThirdPersonAnimator.get() ? PlayerThirdPersonAnimator->GetFloat("Aim") : 0.0f;
        // Stopping at -127 keeps -128 free for the "no change" marker. An aim of -0.75 travels as
        // -75 and is read back as -0.75.
        int8_t q = int8_t(std::clamp<long>(std::lround(aim * 100.0f), -127, 127));
        // One write in every kKeyframeEvery is a keyframe, and Send weighs that when it decides
        // between the value and the marker. Either way exactly one byte is written, which is what
        // the reader expects.
        bool keyframe = aimWrites_++ % NetChange::kKeyframeEvery == 0;
        stream.WriteU8(uint8_t(sentAim_.Send(q, keyframe) ? q : kUnchanged));
        return;
    }
    int8_t q = int8_t(stream.ReadU8());
    // A byte read past the end of the stream is no value, and the marker means that the last one
    // still holds; in both cases SyncedAimangle stays.
    if (!stream.overrun() && q != kUnchanged) SyncedAimangle = float(q) * 0.01f;
}

// The weights are written on every call, also as 0, so the hand is released as soon as the IK is
// off or the weapon is missing, hidden or without a hand target.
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

// Expects the controller on the same object as the animator. The behaviours below do nothing where
// there is none.
static PlayerThirdPersonController* ControllerOf(Animator& animator) {
    return animator.gameObject()->GetComponent<PlayerThirdPersonController>();
}

// The left hand is free for the sprint animation while this state lasts; OnStateExit puts it back
// on the weapon.
void SprintBehaviour::OnStateEnter(Animator& animator, const AnimatorStateInfo&, int) {
    if (auto* c = ControllerOf(animator)) c->EnableWeaponIK(false);
}
void SprintBehaviour::OnStateExit(Animator& animator, const AnimatorStateInfo&, int) {
    if (auto* c = ControllerOf(animator)) c->EnableWeaponIK(true);
}
// Completes SetThirdPersonWeapon, which took the hand off before the draw began.
void DrawBehaviour::OnStateExit(Animator& animator, const AnimatorStateInfo&, int) {
    if (auto* c = ControllerOf(animator)) c->EnableWeaponIK(true);
}

void AimScript::Start() { animator_ = gameObject()->GetComponent<Animator>(); }

void AimScript::Update() {
    Animator* a = animator_.get();
    if (!a) return;
    // Crouching lowers the target by half a unit. The modifier glides there: at 0.02 s a frame it
    // covers a fifth of the gap, so the first step from 0 goes to -0.1.
    float goal = a->GetBool("Crouched") ? -0.5f : 0.0f;
    PlayerPoseModifier = Mathf::Lerp(PlayerPoseModifier, goal, Time::deltaTime() * 10.0f);
    if (Transform* t = Target.get()) {
        Vector3 p = t->position();
        // Only the height changes; x and z stay. With a modifier of -0.5, an "Aim" of 0.3 and a
        // start height of 1.4 the target sits at 1.2, and looking up raises it because "Aim" is
        // then positive.
        p.y = PlayerPoseModifier + a->GetFloat("Aim") + TargetStartHeight;
        t->SetPosition(p);
    }
}

// Makes the same chest turn as HandleThirdPersonAiming, but without its tests for sprinting and
// UseTarget.
void AimScript::LateUpdate() {
    Transform* chest = Chest.get();
    if (!chest || !Target.get()) return;
    chest->LookAt(Target->position());
    chest->SetLocalRotation(chest->localRotation() * Quaternion::Euler(Offset));
}

void AimScript::OnAnimatorIK(Animator& animator, int) {
    // A weight above 0 implies that LeftHandTarget is set, which the reads below depend on. The
    // weights are written even at 0 so that the hand lets go.
    float w = WeaponIKLeft && LeftHandTarget.get() ? 1.0f : 0.0f;
    if (w > 0) {
        animator.SetIKPosition(AvatarIKGoal::LeftHand, LeftHandTarget->position());
        animator.SetIKRotation(AvatarIKGoal::LeftHand, LeftHandTarget->rotation());
    }
    animator.SetIKPositionWeight(AvatarIKGoal::LeftHand, w);
    animator.SetIKRotationWeight(AvatarIKGoal::LeftHand, w);
}

}  // namespace ft
