// PlayerStats.cpp -- damage, death bookkeeping, respawn, name tag and the avatar's remote effects.
#include "game/player/PlayerStats.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/render/WorldText.h"
#include "engine/ui/Text.h"
#include "game/match/EventManager.h"
#include "game/match/GameManager.h"
#include "game/match/MatchRules.h"
#include "game/match/PlayerProperties.h"
#include "game/player/PlayerMovementController.h"
#include "game/player/PlayerThirdPersonController.h"
#include "game/player/WeaponCarrier.h"
#include "game/ui/InGameUI.h"
#include "net/NetClient.h"
#include "net/NetView.h"

namespace ft {

PlayerStats::PlayerStats() {
    Expose("ApplyPlayerDamage", &PlayerStats::ApplyPlayerDamage);
    Expose("OnPlayerKilled", &PlayerStats::OnPlayerKilled);
    Expose("SyncPlayerTeam", &PlayerStats::SyncPlayerTeam);
    Expose("PlayFootstepSoundNetwork", &PlayerStats::PlayFootstepSoundNetwork);
    Expose("PlayFXAtPosition", &PlayerStats::PlayFXAtPosition);
    Expose("PlayerRespawn", &PlayerStats::PlayerRespawn);
}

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

static void SetUiText(const Ref<Text>& t, std::string s) {
    if (Text* text = t.get()) text->SetText(std::move(s));
}

void PlayerStats::Start() {
    if (!isMine()) {
        SetPlayerNameText();
        return;
    }
    if (NetPlayer* me = LocalParticipant()) me->SetTagObject(gameObject());
    if (InGameUI* ui = InGameUI::instance()) SetUiText(ui->PlayerHealthText, std::to_string(PlayerHealth));
    if (WorldText* tag = PlayerNameText.get()) tag->gameObject()->SetActive(false);
    if (NetView* v = PlayerVarnetView.get()) v->RPC("SyncPlayerTeam", RpcTarget::AllBuffered, PlayerTeam);
}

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
    if (PlayerTeam == Team::none || PlayerTeam == Team::red)
        text = "<color=red>" + shown + "</color>";
    else if (PlayerTeam == Team::blue)
        text = "<color=blue>" + shown + "</color>";
    else
        return;
    if (WorldText* tag = PlayerNameText.get()) tag->text = text;
    gameObject()->SetName(nick);
}

void PlayerStats::ApplyPlayerDamage(int32_t dmg, std::string source, NetPlayer* attacker, float dmgmod,
                                    bool SelfInflicted) {
    GameManager* hub = GameManager::instance();
    NetPlayer* me = LocalParticipant();
    // Friendly fire is judged by each receiving client against its own player's team.
    if (attacker && hub) {
        Team attackerTeam = TeamExtensions::GetTeam(attacker);
        if (attackerTeam != Team::none && attackerTeam == hub->CurrentTeam && attacker != me) return;
    }
    if (PlayerHealth <= 0) return;
    PlayerHealth -= Mathf::RoundToEven(double(dmg) * double(dmgmod));
    if (!isMine()) return;
    InGameUI* ui = InGameUI::instance();
    if (ui) ui->DoHitscreen(1.0f);
    if (PlayerHealth <= 0) {
        PlayerHealth = 0;
        if (NetView* v = PlayerVarnetView.get()) v->RPC("OnPlayerKilled", RpcTarget::All, source, attacker, SelfInflicted);
    }
    if (ui) SetUiText(ui->PlayerHealthText, std::to_string(PlayerHealth));
}

void PlayerStats::OnPlayerKilled(std::string source, NetPlayer* attacker, bool SelfInflicted) {
    isAlive = false;
    NetPlayer* me = LocalParticipant();
    const bool mine = isMine();
    if (attacker && attacker == me && !SelfInflicted && !mine) EventManager::TriggerEvent("OnPlayerKilled");
    GameManager* hub = GameManager::instance();
    if (!mine || !hub || !hub->IsAlive) return;

    InGameUI* ui = InGameUI::instance();
    if (ui) SetUiText(ui->PlayerUseText, "");
    const std::string myNick = me ? me->nickName() : std::string();
    const std::string attackerNick = attacker ? attacker->nickName() : std::string();
    if (attacker && attackerNick != myNick) {
        KillsDeathsExtensions::AddKill(attacker, 1);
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
    if (!hub->InVehicle) {
        if (Component* wm = PlayerWeaponManager.get()) {
            if (auto* carrier = dynamic_cast<WeaponCarrier*>(wm))
                if (GameObject* w = carrier->CurrentWeaponObject()) w->SetActive(false);
            wm->SetEnabled(false);
        }
        if (auto* tp = PlayerThirdPersonController.get()) tp->ThirdPersonPlayerKilled();
    }
    if (ui)
        if (GameObject* hud = ui->PlayerHUDPanel.get()) hud->SetActive(false);
    hub->IsAlive = false;
    hub->InVehicle = false;
    RecordDeath(*hub, source, attacker, SelfInflicted || !attacker || attackerNick == myNick);
    Invoke("PlayerRespawn", hub->RespawnDelay);
}

void PlayerStats::RecordDeath(GameManager& hub, const std::string& source, NetPlayer* attacker, bool self) {
    LocalDeath death;
    death.killer = attacker ? attacker->nickName() : std::string();
    death.source = source;
    death.selfInflicted = self;
    death.time = Time::timeDouble();
    death.serial = hub.LastDeath.serial + 1;
    if (attacker && !self)
        for (PlayerStats* other : context().FindObjectsOfType<PlayerStats>()) {
            if (other == this || other->Owner() != attacker || !other->isAlive) continue;
            death.distanceMetres = Vector3::Distance(other->transform()->position(), transform()->position());
            death.killerHealth = std::max(0, other->PlayerHealth);
            break;
        }
    hub.LastDeath = std::move(death);
}

void PlayerStats::PlayerRespawn() {
    GameManager* hub = GameManager::instance();
    if (!hub || !hub->MatchActive) return;  // the match ended meanwhile: the body stays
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
        if (FootstepSounds.empty()) return;
        const AudioClipPtr& clip = FootstepSounds[size_t(Random::RangeI(0, int(FootstepSounds.size())))];
        src->PlayOneShot(clip, FootStepVolume);
    } else if (Type == "Water") {
        src->PlayOneShot(PlayerWaterWadeSound, 0.5f);
    }
}

void PlayerStats::PlayFXAtPosition(int32_t EffectID, Vector3 Position, Vector3 EffectDirection) {
    GameManager* hub = GameManager::instance();
    if (!hub || EffectID < 0 || size_t(EffectID) >= hub->IngameEffectsReferences.size()) {
        Log::Warning("PlayFXAtPosition: no in-game effect {}", EffectID);
        return;
    }
    Quaternion rot = Quaternion::FromToRotation(Vector3::forward(), EffectDirection);
    (void)Instantiate(hub->IngameEffectsReferences[size_t(EffectID)], Position, rot);
}

}  // namespace ft
