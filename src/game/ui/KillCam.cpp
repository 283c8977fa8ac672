// KillCam.cpp -- the avatars' last seconds kept per player, and the killer's view played back.
#include "game/ui/KillCam.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "game/match/GameManager.h"
#include "game/match/KeyBindings.h"
#include "game/match/MatchHud.h"
#include "game/match/MatchNet.h"
#include "game/match/MatchRules.h"
#include "game/match/PlayerSettings.h"
#include "game/match/TextTable.h"
#include "game/match/Weapon.h"
#include "game/player/PlayerMovementController.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerThirdPersonController.h"
#include "net/NetClient.h"
#include "net/NetPlayer.h"
#include "net/NetView.h"

namespace ft {

// Keeps a short track of timed poses for each player's avatar and, after the local player is
// killed by somebody else, replays the killer's track through the scene camera. Update samples the
// living avatars, starts a replay when the hub reports a new death, and ends it early on a skip
// key, a respawn or the match's end. LateUpdate advances the shown time and poses the camera and
// the other avatars from the buffer. Start saves the scene camera's state and rests the body's
// camera, and Stop gives both back. Samples in a track stay in time order, which the lookup needs.
void KillCamBuffer::Add(int32_t actor, const KillCamSample& s) {
    auto& track = tracks_[actor];
    if (!track.empty() && s.time < track.back().time) return;
    track.push_back(s);
    while (!track.empty() && track.front().time < s.time - keep_) track.pop_front();
}

bool KillCamBuffer::At(int32_t actor, double t, KillCamSample& out) const {
    auto it = tracks_.find(actor);
    if (it == tracks_.end() || it->second.empty()) return false;
    const auto& track = it->second;
    if (t <= track.front().time) {
        out = track.front();
        return true;
    }
    if (t >= track.back().time) {
        out = track.back();
        return true;
    }
    // First sample at or after t. The two checks above leave t strictly between the first and last
    // samples, so this is never begin() or end(), and the sample before it exists too.
    auto after = std::lower_bound(track.begin(), track.end(), t,
                                  [](const KillCamSample& s, double time) { return s.time < time; });
    const KillCamSample& b = *after;
    const KillCamSample& a = *(after - 1);
    // Share of the way from a to b: with samples at 10.00 and 10.04, t = 10.01 gives 0.25, so the
    // weapon comes from a and the position lies a quarter of the way along.
    const float k = b.time > a.time ? float((t - a.time) / (b.time - a.time)) : 1.0f;
    out = k < 0.5f ? a : b;  // the weapon of the nearer sample
    out.time = t;
    out.position = Vector3::Lerp(a.position, b.position, k);
    out.eye = Vector3::Lerp(a.eye, b.eye, k);
    // From 170 to -170 degrees: -340 + 540 = 200, and 200 - 180 = 20, so he turns 20 degrees
    // through the back instead of 340 through the front. The 540 keeps the fmod argument positive
    // for headings within -180 to 180.
    float turn = std::fmod(b.yaw - a.yaw + 540.0f, 360.0f) - 180.0f;  // the short way round
    out.yaw = a.yaw + turn * k;
    out.pitch = a.pitch + (b.pitch - a.pitch) * k;
    return true;
}

bool KillCamBuffer::Span(int32_t actor, double& first, double& last) const {
    auto it = tracks_.find(actor);
    if (it == tracks_.end() || it->second.empty()) return false;
    first = it->second.front().time;
    last = it->second.back().time;
    return true;
}

size_t KillCamBuffer::samples(int32_t actor) const {
    auto it = tracks_.find(actor);
    return it == tracks_.end() ? 0 : it->second.size();
}

namespace {

// Degrees from -180 to 180, zero along +z and growing towards +x: a forward of (1, 0, 0) gives 90.
float Heading(Transform* t) {
    const Vector3 f = t->forward();
    return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
}

std::string WeaponNameOf(int32_t id) {
    GameManager* hub = GameManager::instance();
    if (!hub || id < 0 || size_t(id) >= hub->AllGameWeapons.size() || !hub->AllGameWeapons[size_t(id)]) return {};
    return hub->AllGameWeapons[size_t(id)]->WeaponName;
}

// The avatar `actor` has in the scene now (alive or not); null when none.
PlayerStats* AvatarOf(int32_t actor) {
    // A player can have a dead body and a new avatar at once. The living one wins; a dead one is
    // returned only when no living one is found.
    PlayerStats* found = nullptr;
    for (PlayerStats* s : Context::current().FindObjectsOfType<PlayerStats>())
        if (NetView* v = s->PlayerVarnetView.get(); v && v->ownerActor() == actor) {
            if (s->isAlive) return s;
            found = s;
        }
    return found;
}

}  // namespace

void KillCam::Sample() {
    const double now = Time::timeDouble();
    // Samples fall on frames, so the real rate can be lower than kSampleRate: at 144 frames a
    // second four frames take 27.8 ms, short of 33.3, and every fifth one records.
    if (now - lastSample_ < 1.0 / kSampleRate) return;
    lastSample_ = now;
    for (PlayerStats* s : context().FindObjectsOfType<PlayerStats>()) {
        NetView* v = s->PlayerVarnetView.get();
        // The dead add nothing, so a killer who dies as well keeps his last living pose at the end
        // of his track, and At holds it from there on.
        if (!v || !s->isAlive || s->PlayerHealth <= 0) continue;
        GameObject* avatar = s->gameObject();
        Transform* body = avatar->transform();
        KillCamSample k;
        k.time = now;
        k.position = body->position();
        k.yaw = Heading(body);
        // Eye height for an avatar without a player camera; the real camera position replaces it
        // below.
        k.eye = k.position + Vector3{0, 1.6f, 0};
        if (auto* move = avatar->GetComponent<PlayerMovementController>())
            if (Transform* head = move->PlayerCamera.get()) k.eye = head->position();
        if (auto* third = avatar->GetComponent<PlayerThirdPersonController>()) {
            k.pitch = third->AimPitchDegrees();
            k.weapon = third->CurrentWeaponID;
        }
        buffer_.Add(v->ownerActor(), k);
    }
}

void KillCam::Update() {
    GameManager* hub = GameManager::instance();
    NetClient* client = NetClient::Current();
    if (!hub || !client || !client->inRoom()) return;
    Sample();
    const LocalDeath& d = hub->LastDeath;
    if (d.serial != seenDeath_) {
        // Marked as seen before the conditions are checked, so a death that gets no replay is not
        // considered again on later frames.
        seenDeath_ = d.serial;
        const int32_t self = client->localPlayer() ? client->localPlayer()->actorNumber() : 0;
        if (!client->isSpectating() && PlayerSettings::Current().killCam && !d.selfInflicted && d.killerActor != 0 &&
            d.killerActor != self && d.matchSerial == hub->matchSerial() && !hub->IsAlive)
            Start(d.killerActor, d.time);
    }
    if (!playing_) return;
    const KeyBindings& keys = PlayerSettings::Current().keys;
    const bool skip = Input::GetKeyDown(KeyCode::Space) || Input::GetKeyDown(KeyCode::Return) ||
                      keys.WentDown(InputAction::Fire);
    if (skip || hub->IsAlive || hub->matchEnded() || !camera_) Stop();
}

void KillCam::Start(int32_t killer, double deathTime) {
    double first = 0, last = 0;
    // Nothing held of the killer means no replay. This returns before any camera has been touched,
    // so there is nothing to undo.
    if (!buffer_.Span(killer, first, last)) return;
    GameManager* hub = GameManager::instance();
    GameObject* scene = hub ? hub->SceneCamera.get() : nullptr;
    if (!scene) return;
    PlayerStats* mine = nullptr;
    for (PlayerStats* s : context().FindObjectsOfType<PlayerStats>())
        if (NetView* v = s->PlayerVarnetView.get(); v && v->isMine()) mine = s;
    auto* move = mine ? mine->gameObject()->GetComponent<PlayerMovementController>() : nullptr;
    Camera* body = move && move->PlayerCamera ? move->PlayerCamera->gameObject()->GetComponent<Camera>() : nullptr;
    deathCamera_ = body;
    if (body) body->SetEnabled(false);
    // State and pose must be read before SetActive and the first Pose change them, since Stop
    // restores from these.
    sceneCameraWasActive_ = scene->activeSelf();
    sceneCameraPosition_ = scene->transform()->position();
    sceneCameraRotation_ = scene->transform()->rotation();
    scene->SetActive(true);
    camera_ = scene->transform();
    killer_ = killer;
    // A death at 100.0 shows 96.0 to 100.3, or starts later if the killer's track does. Sampling
    // and trimming go on meanwhile with playback about 4 s behind, so kKeepSeconds has to stay
    // above kShowSeconds or the samples would go before they are shown.
    from_ = std::max(first, deathTime - kShowSeconds);
    // This end may lie past the newest sample now, but those moments are recorded long before
    // playback reaches them.
    to_ = deathTime + kAfterDeath;
    elapsed_ = 0;
    playing_ = true;
    // His eyes are where the camera goes: his own body would fill the view.
    if (PlayerStats* k = AvatarOf(killer))
        if (auto* third = k->gameObject()->GetComponent<PlayerThirdPersonController>()) third->ShowPlayerModel(false);
    KillCamSample at;
    std::string weapon;
    // The weapon he held at the moment of the kill, not the one in his hand now. An unknown id
    // gives an empty name.
    if (buffer_.At(killer, deathTime, at)) weapon = WeaponNameOf(at.weapon);
    std::string nick;
    if (NetPlayer* p = NetClient::Current()->FindPlayer(killer)) nick = matchnet::NickName(p);
    if (MatchHud* hud = MatchHud::instance())
        hud->SetText(HudText::Watching, TrFormat("killcam.line", {EscapeRichText(nick), EscapeRichText(weapon)}));
    Log::Debug("killcam: {:.1f} s of actor {}'s view", to_ - from_, killer);
}

void KillCam::Stop() {
    if (!playing_) return;
    // Cleared first, so that LateUpdate poses nothing more and a second Stop returns at once.
    playing_ = false;
    if (Camera* body = deathCamera_.get()) body->SetEnabled(true);
    // Unless something else took the scene camera meanwhile (a spawn menu, the match's end).
    GameManager* hub = GameManager::instance();
    MatchHud* hud = MatchHud::instance();
    const bool menu = hud && hud->SpawnMenuOpen();
    if (Transform* cam = camera_.get()) {
        cam->SetPositionAndRotation(sceneCameraPosition_, sceneCameraRotation_);
        // Switched off only if it was off before the replay and the player is still dead in a
        // running match with no spawn menu open. Otherwise its active state is left alone.
        if (!sceneCameraWasActive_ && hub && !hub->matchEnded() && !hub->IsAlive && !menu) cam->gameObject()->SetActive(false);
    }
    camera_ = nullptr;
    deathCamera_ = nullptr;
    if (PlayerStats* k = AvatarOf(killer_))
        if (auto* third = k->gameObject()->GetComponent<PlayerThirdPersonController>(); third && !third->isMine())
            third->ShowPlayerModel(true);
    if (hud) hud->SetText(HudText::Watching, "");
}

void KillCam::Pose() {
    const double t = shownTime();
    KillCamSample k;
    if (Transform* cam = camera_.get(); cam && buffer_.At(killer_, t, k))
        cam->SetPositionAndRotation(k.eye, Quaternion::Euler(k.pitch, k.yaw, 0));
    // Everybody where they were then (the dead body of this player stays as it fell); the
    // killer's hidden body too, so that nothing of him, his name tag, hangs where he is now.
    for (PlayerStats* s : context().FindObjectsOfType<PlayerStats>()) {
        NetView* v = s->PlayerVarnetView.get();
        if (!v || v->isMine() || !s->isAlive) continue;
        // A player with no track stays where he is; one whose track begins later than t stands at
        // its first sample.
        KillCamSample o;
        if (buffer_.At(v->ownerActor(), t, o))
            s->gameObject()->transform()->SetPositionAndRotation(o.position, Quaternion::Euler(0, o.yaw, 0));
    }
}

void KillCam::LateUpdate() {
    if (!playing_) return;
    elapsed_ += Time::deltaTime();
    if (shownTime() > to_ || !camera_) return Stop();
    Pose();
}

}  // namespace ft
