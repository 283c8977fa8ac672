// PlayerStats.cpp -- damage, death bookkeeping, respawn, name tag and the avatar's remote effects.
#include "game/player/PlayerStats.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/render/WorldText.h"
#include "game/match/EventManager.h"
#include "game/match/GameManager.h"
#include "game/match/MatchHud.h"
#include "game/match/MatchRules.h"
#include "game/match/PlayerProperties.h"
#include "game/match/TextTable.h"
#include "game/match/Weapon.h"
#include "game/player/HitTimes.h"
#include "game/player/PlayerMovementController.h"
#include "game/player/PlayerThirdPersonController.h"
#include "game/player/WeaponCarrier.h"
#include "net/NetClient.h"
#include "net/NetView.h"

namespace ft {

// Keeps one avatar's health on each client and takes the avatar from spawn through damage and
// death to its removal. Calls arrive under the names registered here; a hit goes through
// ApplyDamage, which lowers this client's copy of the health, and only the owner's copy reaching 0
// sends OnPlayerKilled to the room. That call marks the avatar dead and, on the owner's client,
// also does the scoring, switches off the controls and schedules PlayerRespawn. Spawn protection
// runs beside this: the owner announces an end on the server clock, and ApplyDamage tests hits
// against it.
PlayerStats::PlayerStats() {
    Expose("ApplyPlayerDamage", &PlayerStats::ApplyPlayerDamage);
    Expose("OnPlayerKilled", &PlayerStats::OnPlayerKilled);
    Expose("SyncPlayerTeam", &PlayerStats::SyncPlayerTeam);
    Expose("PlayFootstepSoundNetwork", &PlayerStats::PlayFootstepSoundNetwork);
    Expose("PlayFXAtPosition", &PlayerStats::PlayFXAtPosition);
    Expose("PlayerRespawn", &PlayerStats::PlayerRespawn);
    Expose("SpawnProtection", &PlayerStats::SpawnProtection);
}

// An avatar without a view counts as someone else's, so it never declares its own death.
bool PlayerStats::isMine() const {
    NetView* v = PlayerVarnetView.get();
    return v && v->isMine();
}

NetPlayer* PlayerStats::Owner() const {
    NetView* v = PlayerVarnetView.get();
    return v ? v->owner() : nullptr;
}

static NetPlayer* LocalParticipant() {
    NetClient* c = NetClient::Current();
    return c ? c->localPlayer() : nullptr;
}

// Server milliseconds by this client's clock; 0 outside a room.
static int32_t ServerNow() {
    NetClient* c = NetClient::Current();
    return c && c->inRoom() ? c->ServerTimestamp() : 0;
}

// a - b on the wrapping 32-bit server clock.
static int32_t MsAfter(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// A remote copy only needs its name tag. The owner's copy ties the object to the network player,
// hides the tag from its own player and announces team and protection; both calls are buffered so
// that clients joining later get them too.
void PlayerStats::Start() {
    if (!isMine()) {
        SetPlayerNameText();
        return;
    }
    if (NetPlayer* me = LocalParticipant()) me->SetTagObject(gameObject());
    if (MatchHud* hud = MatchHud::instance()) hud->SetText(HudText::Health, std::to_string(PlayerHealth));
    if (WorldText* tag = PlayerNameText.get()) tag->gameObject()->SetActive(false);
    if (NetView* v = PlayerVarnetView.get()) {
        v->RPC("SyncPlayerTeam", RpcTarget::AllBuffered, PlayerTeam);
        // The end is added in unsigned arithmetic because the server clock may wrap: with 2 s of
        // protection at server time 1000000 the announced end is 1002000.
        if (SpawnProtectionSeconds > 0 && NetClient::Current() && NetClient::Current()->inRoom())
            v->RPC("SpawnProtection", RpcTarget::AllBuffered,
                   int32_t(uint32_t(ServerNow()) + uint32_t(SpawnProtectionSeconds * 1000.0f)));
    }
}

void PlayerStats::Update() { ShowProtection(); }

void PlayerStats::SpawnProtection(int32_t untilServerMs) {
    // Only the owner speaks for his avatar, and only ever to end it sooner.
    if (NetClient* client = NetClient::Current(); client && client->inRoom()) {
        NetPlayer* sender = NetView::currentRpcInfo().sender;
        if (!sender || sender != Owner()) return;
    }
    // The first announcement is taken as it is, a later one only if it ends sooner: with 12000
    // known, 10050 replaces it and 13000 is ignored. The difference is tested and not the raw
    // values, since a time 2000 ms after 2147483000 is a negative number, yet MsAfter still gives
    // 2000.
    if (!protectionKnown_ || MsAfter(untilServerMs, protectedUntil_) < 0) protectedUntil_ = untilServerMs;
    protectionKnown_ = true;
    ShowProtection();
}

// The end itself is no longer protected: with an end of 12000 a hit stamped 11999 is refused and
// one stamped 12000 counts.
bool PlayerStats::SpawnProtectedAt(int32_t serverMs) const {
    return protectionKnown_ && MsAfter(serverMs, protectedUntil_) < 0;
}

// Runs on this client's clock, so it serves the display and the owner's early end, while hits are
// judged by SpawnProtectedAt. A dead avatar reports 0, which is what takes its shield away.
float PlayerStats::spawnProtectionLeft() const {
    if (!protectionKnown_ || !isAlive) return 0.0f;
    return std::max(0.0f, float(MsAfter(protectedUntil_, ServerNow())) * 1e-3f);
}

void PlayerStats::EndSpawnProtection() {
    // The flag is set before anything is sent, so a player who keeps firing announces the end at
    // most once per avatar.
    if (!isMine() || protectionEndSent_ || spawnProtectionLeft() <= 0.0f) return;
    protectionEndSent_ = true;
    NetClient* client = NetClient::Current();
    NetView* v = PlayerVarnetView.get();
    if (!client || !v) return;
    // Ends a moment ahead, so the others hear of it before the hits stamped after it reach them and
    // judge every hit as this client does.
    const int32_t ahead = std::clamp(client->roundTripMs(), 20, 200);
    // A round trip of 80 ms puts the end 80 ms from now; 5 ms is raised to 20 and 900 ms held to
    // 200. If less protection than that is left, the new end lies after the known one and
    // SpawnProtection ignores it.
    v->RPC("SpawnProtection", RpcTarget::AllBuffered, int32_t(uint32_t(ServerNow()) + uint32_t(ahead)));
}

// Called every frame to count down, and directly when the end moves or the avatar dies, so the
// display does not wait for the next frame.
void PlayerStats::ShowProtection() {
    const float left = spawnProtectionLeft();
    const bool on = left > 0.0f;
    if (isMine()) {
        // shieldShown_ still holds the previous state here. That gives one more write after the
        // protection has run out, with an empty text that clears the line; after that the HUD is
        // left alone.
        if (MatchHud* hud = MatchHud::instance(); hud && (on || shieldShown_))
            hud->SetText(HudText::SpawnProtection,
                         on ? FormatText(Tr("hud.spawnProtection"), {fmt::format("{:.1f}", left)}) : std::string());
    } else if (GameObject* shield = SpawnShield.get(); shield && shield->activeSelf() != on) {
        shield->SetActive(on);
    }
    shieldShown_ = on;
}

// The tag's colour depends on the team, so it has to be rebuilt with every change.
void PlayerStats::SyncPlayerTeam(Team team) {
    PlayerTeam = team;
    SetPlayerNameText();
}

void PlayerStats::SetPlayerNameText() {
    NetPlayer* owner = Owner();
    std::string nick = owner ? owner->nickName() : gameObject()->name();
    // Nick names are the player's own text: rich-text tags in them must not colour the tag.
    std::string shown = EscapeRichText(nick);
    std::string text;
    // An avatar that has no team yet gets the red tag. A value that is neither none, red nor blue
    // returns early and leaves both the tag and the object's name as they were.
    if (PlayerTeam == Team::none || PlayerTeam == Team::red)
        text = "<color=red>" + shown + "</color>";
    else if (PlayerTeam == Team::blue)
        text = "<color=blue>" + shown + "</color>";
    else
        return;
    if (WorldText* tag = PlayerNameText.get()) tag->text = text;
    // The object takes the nick as it came; the escaping is for the rich-text tag only.
    gameObject()->SetName(nick);
}

void PlayerStats::ApplyPlayerDamage(int32_t dmg, std::string source, NetPlayer* attacker, float dmgmod,
                                    bool SelfInflicted) {
    // The struct takes the factor second and the source fourth, unlike the call's own argument
    // order. The source is moved out and must not be read after this line.
    const bool applied = ApplyDamage({dmg, dmgmod, attacker, std::move(source), SelfInflicted});
    // Another player's hit on this client's own avatar: the far end of a shot's delay.
    if (HitTimes::enabled() && isMine() && attacker && attacker != Owner() && !SelfInflicted)
        if (NetView* v = PlayerVarnetView.get()) HitTimes::Received(attacker->actorNumber(), v->viewId, applied);
}

int PlayerStats::refusedHits() const {
    int n = 0;
    for (int c : refused_) n += c;
    return n;
}

// Gathers what is known about the hit, lets CheckPlayerDamage judge it, then drops team hits and
// hits on the dead before touching the health. A false result therefore means that the health is
// unchanged.
bool PlayerStats::ApplyDamage(const PlayerDamage& hit) {
    GameManager* hub = GameManager::instance();
    NetClient* client = NetClient::Current();
    DamageJudge judge;
    // Stands in for the hub's rules when there is no hub, so a hit can still be judged.
    const DamageRules fallback;
    const DamageRules& rules = hub ? hub->damageRules : fallback;
    judge.limit = rules.Limit();
    // The source is looked up only if there are admitted names or a weapon catalogue to look in;
    // otherwise sourceKnown keeps the judge's default. Either list is enough to make a name known.
    if (hub && (rules.admitted() || !hub->AllGameWeapons.empty())) {
        judge.sourceKnown = rules.Knows(hit.source);
        for (const auto& w : hub->AllGameWeapons)
            if (w && w->WeaponName == hit.source) judge.sourceKnown = true;
    }
    judge.inRoom = client && client->inRoom();
    judge.sender = NetView::currentRpcInfo().sender;
    // Judged by the service's stamp on the call, which is the same on every client.
    const RpcInfo& info = NetView::currentRpcInfo();
    // Protection counts only in a room. A call that came over the network is judged by its stamp,
    // one made locally by the current server time.
    judge.spawnProtected = judge.inRoom && SpawnProtectedAt(info.senderActor ? info.timestamp : ServerNow());
    if (const DamageFault fault = CheckPlayerDamage(hit, judge); fault != DamageFault::None) {
        const int n = ++refused_[size_t(fault)];
        // A hostile peer may send these by the thousand: the first of each kind and every 100th.
        // Hits on a freshly spawned player are play, not faults.
        if (fault != DamageFault::SpawnProtected && (n == 1 || n % 100 == 0))
            Log::Warning("PlayerStats on '{}': hit refused ({}): {} x {} from \"{}\" (attacker {}), {} so far",
                         gameObject()->name(), DamageFaultName(fault), hit.amount, hit.bodyPartFactor, hit.source,
                         hit.attacker ? hit.attacker->actorNumber() : 0, n);
        return false;
    }
    // Friendly fire: an attacker of this avatar's own team other than its owner deals nothing.
    if (hit.attacker && hit.attacker != Owner()) {
        // The attacker's team is read from his player entry. The victim's comes from the hub on
        // the owner's client and from the last SyncPlayerTeam elsewhere. An attacker without a
        // team is nobody's team mate, so his hits count.
        const Team attackerTeam = TeamExtensions::GetTeam(hit.attacker);
        const Team victimTeam = isMine() && hub ? hub->CurrentTeam : PlayerTeam;
        if (attackerTeam != Team::none && attackerTeam == victimTeam) return false;
    }
    // Hits that arrive after the fatal one stop here, which keeps the owner from announcing the
    // same death twice.
    if (PlayerHealth <= 0) return false;
    PlayerHealth -= DamageTaken(hit);
    // Other clients only keep their copy of the number. It may fall below 0 there, and the avatar
    // still counts as alive until the owner's announcement comes.
    if (!isMine()) return true;
    MatchHud* hud = MatchHud::instance();
    if (hud) hud->DoHitscreen(1.0f);
    if (PlayerHealth <= 0) {
        // Keeps overkill off the HUD: 20 health less a hit of 35 would otherwise show as -15.
        PlayerHealth = 0;
        if (NetView* v = PlayerVarnetView.get())
            v->RPC("OnPlayerKilled", RpcTarget::All, hit.source, hit.attacker, hit.selfInflicted);
    }
    if (hud) hud->SetText(HudText::Health, std::to_string(PlayerHealth));
    return true;
}

void PlayerStats::OnPlayerKilled(std::string source, NetPlayer* attacker, bool SelfInflicted) {
    // Only the owner's client announces its avatar's death; from anyone else it would be a free kill.
    if (NetClient* client = NetClient::Current(); client && client->inRoom()) {
        NetPlayer* sender = NetView::currentRpcInfo().sender;
        if (!sender || sender != Owner()) {
            if (++refusedDeaths_ == 1 || refusedDeaths_ % 100 == 0)
                Log::Warning("PlayerStats on '{}': a death announced by actor {}, not the owner, is refused ({} so far)",
                             gameObject()->name(), NetView::currentRpcInfo().senderActor, refusedDeaths_);
            return;
        }
    }
    // Must come before ShowProtection, which hides the shield because a dead avatar has no
    // protection left.
    isAlive = false;
    ShowProtection();
    NetPlayer* me = LocalParticipant();
    const bool mine = isMine();
    // Raised on the killer's own client, not the victim's, and not for a self-inflicted death.
    if (attacker && attacker == me && !SelfInflicted && !mine) EventManager::TriggerEvent("OnPlayerKilled");
    GameManager* hub = GameManager::instance();
    // From here on only the victim's client continues, so the kill, the death and the feed entry
    // are each entered once and not once per client. The hub's IsAlive, cleared further down,
    // stops a second run for the same life.
    if (!mine || !hub || !hub->IsAlive) return;

    MatchHud* hud = MatchHud::instance();
    if (hud) hud->SetText(HudText::UsePrompt, "");
    const std::string myNick = me ? me->nickName() : std::string();
    const std::string attackerNick = attacker ? attacker->nickName() : std::string();
    if (attacker && attackerNick != myNick) {
        KillsDeathsExtensions::AddKill(attacker, 1);
        // In a "CTF" game a kill still counts for the player but adds nothing to the team's score.
        if (hub->CurrentGameType.GameTypeLoadName != "CTF") {
            Team t = TeamExtensions::GetTeam(attacker);
            if (t == Team::red) EventManager::TriggerEvent("AddRedTeamScore");
            else if (t == Team::blue) EventManager::TriggerEvent("AddBlueTeamScore");
        }
    } else {
        KillsDeathsExtensions::AddSuicide(me, 1);  // lets a report tell these deaths from kills
    }
    KillsDeathsExtensions::AddDeath(me, 1);
    if (auto* tp = PlayerThirdPersonController.get()) tp->EnableWeaponIK(false);
    if (NetView* hubView = hub->GameManagerVarnetView.get())
        hubView->RPC("AddKillFeedEntry", RpcTarget::All, attackerNick, source, myNick);
    if (auto* move = PlayerMovementController.get()) {
        if (GameObject* legs = move->PlayerLegs.get()) legs->SetActive(false);
        move->SetEnabled(false);
    }
    // A player who dies in a vehicle has no weapon to put away and no body to drop. hub->InVehicle
    // must keep its value up to here and is cleared only afterwards; ThirdPersonPlayerKilled reads
    // it as well.
    if (!hub->InVehicle) {
        if (Component* wm = PlayerWeaponManager.get()) {
            if (auto* carrier = dynamic_cast<WeaponCarrier*>(wm))
                if (GameObject* w = carrier->CurrentWeaponObject()) w->SetActive(false);
            wm->SetEnabled(false);
        }
        if (auto* tp = PlayerThirdPersonController.get()) tp->ThirdPersonPlayerKilled();
    }
    if (hud) hud->Show(HudPanel::PlayerHud, false);
    hub->IsAlive = false;
    hub->InVehicle = false;
    RecordDeath(*hub, source, attacker, SelfInflicted || !attacker || attackerNick == myNick);
    Invoke("PlayerRespawn", hub->RespawnDelay);
}

// Starts from a fresh record so that nothing of the previous death remains. The serial rises by
// one each time, which tells apart two deaths with the same killer and source.
void PlayerStats::RecordDeath(GameManager& hub, const std::string& source, NetPlayer* attacker, bool self) {
    LocalDeath death;
    death.killer = attacker ? attacker->nickName() : std::string();
    death.killerActor = attacker ? attacker->actorNumber() : 0;
    death.source = source;
    death.selfInflicted = self;
    death.time = Time::timeDouble();
    death.serial = hub.LastDeath.serial + 1;
    death.matchSerial = hub.matchSerial();
    // Distance and health come from the killer's living avatar on this client. If he has died too,
    // or has no avatar here, both fields keep their defaults.
    if (attacker && !self)
        for (PlayerStats* other : context().FindObjectsOfType<PlayerStats>()) {
            if (other == this || other->Owner() != attacker || !other->isAlive) continue;
            death.distanceMetres = Vector3::Distance(other->transform()->position(), transform()->position());
            // This client's copy of another player's health can be below 0, so it is cut off
            // there.
            death.killerHealth = std::max(0, other->PlayerHealth);
            break;
        }
    hub.LastDeath = std::move(death);
}

void PlayerStats::PlayerRespawn() {
    GameManager* hub = GameManager::instance();
    if (!hub || !hub->MatchActive) return;  // the match ended meanwhile: the body stays
    // The event goes out while the old body still exists. This method only removes that body and
    // creates no new one itself.
    EventManager::TriggerEvent("OnPlayerRespawn");
    if (NetClient* c = NetClient::Current(); c && c->inRoom())
        c->Destroy(gameObject());
    else
        Destroy(gameObject());
}

void PlayerStats::PlayFootstepSoundNetwork(std::string Type) {
    AudioSource* src = FootstepAudiosource.get();
    if (!src) return;
    if (Type == "Normal") {
        // With no clips there is no index to draw, so the step stays silent.
        if (FootstepSounds.empty()) return;
        const AudioClipPtr& clip = FootstepSounds[size_t(Random::RangeI(0, int(FootstepSounds.size())))];
        src->PlayOneShot(clip, FootStepVolume);
    } else if (Type == "Water") {
        src->PlayOneShot(PlayerWaterWadeSound, 0.5f);
    }
}

void PlayerStats::PlayFXAtPosition(int32_t EffectID, Vector3 Position, Vector3 EffectDirection) {
    GameManager* hub = GameManager::instance();
    // The ID arrives in a remote call, so it is checked at both ends before it is used as an
    // index.
    if (!hub || EffectID < 0 || size_t(EffectID) >= hub->IngameEffectsReferences.size()) {
        Log::Warning("PlayFXAtPosition: no in-game effect {}", EffectID);
        return;
    }
    // Turns the effect's forward axis to the given direction: (0, 1, 0) makes it point straight
    // up.
    Quaternion rot = Quaternion::FromToRotation(Vector3::forward(), EffectDirection);
    (void)Instantiate(hub->IngameEffectsReferences[size_t(EffectID)], Position, rot);
}

}  // namespace ft
