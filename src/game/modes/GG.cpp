// GG.cpp -- the gun game: weapon progression on kills, its equip routine, the winner's end.
#include "game/modes/GG.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "game/match/EventManager.h"
#include "game/match/GameManager.h"
#include "game/match/MatchFrontEnd.h"
#include "game/match/MatchHud.h"
#include "game/match/MatchNet.h"
#include "game/match/MatchRules.h"
#include "game/match/PlayerProperties.h"
#include "game/match/TextTable.h"
#include "game/weapons/PlayerWeaponManager.h"

namespace ft {

namespace {
// Runs the gun game on top of the DM lifecycle. WeaponIndex is the local player's place in
// GungameWeaponOrder: a spawn equips the weapon at that place, a kill moves one place on and swaps
// weapons, and a kill with the last weapon ends the match. The index survives death and returns to
// zero in GameTypeEndGame. ShowStep copies the progress to the HUD and the player's score.
MatchHud* Ui() { return MatchHud::instance(); }
void SetFrozen(bool frozen) {
    if (MatchControls* controls = MatchControls::instance()) controls->FreezePlayerControls = frozen;
}
}  // namespace

// Leaves out untouched on failure. Ids may repeat, since only their type and range are checked.
bool ParseGungameOrder(const std::string& text, size_t weaponCount, std::vector<int>& out, std::string& error) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        error = fmt::format("gungame.json: not valid JSON: {}", e.what());
        return false;
    }
    // The order matters: the object and key checks come before j["weaponOrder"] is read, and an
    // empty list is refused because a match needs a first weapon.
    if (!j.is_object() || !j.contains("weaponOrder") || !j["weaponOrder"].is_array() || j["weaponOrder"].empty()) {
        error = "gungame.json: expected {\"weaponOrder\": [weapon ids]} with at least one id";
        return false;
    }
    std::vector<int> order;
    for (const auto& id : j["weaponOrder"]) {
        // The sign is tested before the cast to unsigned. With 12 weapons, 0 to 11 pass, while -1,
        // 12 and 2.5 are refused.
        if (!id.is_number_integer() || id.get<int64_t>() < 0 || uint64_t(id.get<int64_t>()) >= weaponCount) {
            error = fmt::format("gungame.json: {} is not a weapon id of the catalogue (0 to {})", id.dump(),
                                weaponCount ? weaponCount - 1 : 0);
            return false;
        }
        order.push_back(id.get<int>());
    }
    out = std::move(order);
    return true;
}

// "OnPlayerKilled" is heard by every mode (DM subscribes it); it reaches the override here.
void GG::Subscribe() { DM::Subscribe(); }

void GG::Unsubscribe() { DM::Unsubscribe(); }

void GG::ShowStep() {
    // The index counts from 0 and the shown step from 1: index 2 in an order of 8 shows 3 and 8,
    // and sets the score to 3.
    const int step = WeaponIndex + 1;
    if (MatchHud* ui = Ui())
        ui->SetText(HudText::Progress, TrFormat("hud.gunGameStep", {std::to_string(step),
                                                                  std::to_string(GungameWeaponOrder.size())}));
    NetPlayer* me = matchnet::LocalPlayer();
    // The score is the step, not a kill count, and is written only when it differs, so a respawn
    // at the same step sends nothing.
    if (me && ScoreExtensions::GetScore(me) != step) ScoreExtensions::SetScore(me, step);
}

void GG::StartGameLogic() {
    GameManager* hub = GameManager::instance();
    if (!hub) return;
    MatchHud* ui = Ui();
    if (ui) ui->LevelFadeIn();
    timedOut_ = false;
    // Stays off for the whole match, because the order decides the weapons; GameTypeEndGame turns
    // it on again.
    hub->AllowLoadout = false;
    SetFrozen(false);
    hub->HasTeam = false;
    frontend::FreePointer();
    hub->CanSpawn = true;
    hub->InVehicle = false;
    // A loadout menu left open from the spawn menu closes with the match start.
    if (ui) ui->Show(HudPanel::Loadout, false);
    ReadRoomSettings(true);
    StampStartTime();
    ShowSpawnMenu();
}

void GG::OnPlayerSpawn() {
    ShowPlayingHud();
    frontend::FreePointer();
    SetFrozen(false);
    if (GungameWeaponOrder.empty()) {
        Log::Error("Gun game: the weapon order is empty; the player spawns with the knife only");
        return;
    }
    ShowStep();
    // Uses the current index, so a player who died comes back with the weapon he had reached; -1
    // means no secondary.
    StartRoutine(SetPlayerWeapon(GungameWeaponOrder[size_t(WeaponIndex)], -1, 0.1f, true));
}

Routine GG::SetPlayerWeapon(int Primary, int Secondary, float Delay, bool JustSpawned) {
    co_await Seconds(Delay);
    // Looked up after the wait, since the avatar may be gone by then; the routine then ends
    // quietly.
    GameObject* avatar = matchnet::TagObject(matchnet::LocalPlayer());
    auto* manager = avatar ? avatar->GetComponent<PlayerWeaponManager>() : nullptr;
    if (!manager) co_return;
    if (!JustSpawned) manager->TakeWeapon(0);
    // Measured after the removal above, so it is the slot expected for the new weapon: a count
    // growing from 1 to 2 equips slot 1, and an unchanged count falls back to slot 0.
    const size_t before = manager->PlayerInventory.size();
    manager->GiveWeapon(Primary);
    if (Secondary != -1) manager->GiveWeapon(Secondary);
    // The manager gives itself the knife in slot 0 when it starts, so slot 0 would put the knife
    // (or, after a kill, the previous step's weapon) in hand: equip the weapon just given.
    const bool given = manager->PlayerInventory.size() > before;
    manager->EquipWeapon(given ? int32_t(before) : 0);
}

// Replaces DM's handler without calling it, so no point is added on top of the step score.
void GG::OnPlayerKilled() {
    GameManager* hub = GameManager::instance();
    if (!hub || GungameWeaponOrder.empty() || !hub->MatchActive) return;
    // In an order of 3, a kill at index 2 wins; at 0 or 1 it advances.
    if (WeaponIndex >= int(GungameWeaponOrder.size()) - 1) {
        hub->SendEndGame(matchnet::LocalNickName() + " won!");
        return;
    }
    // Raised first, because both the display and the equip below read it.
    ++WeaponIndex;
    ShowStep();
    StartRoutine(SetPlayerWeapon(GungameWeaponOrder[size_t(WeaponIndex)], -1, 0.1f, false));
}

void GG::GameTypeEndGame() {
    DM::GameTypeEndGame();
    if (GameManager* hub = GameManager::instance()) {
        hub->AllowLoadout = true;
        if (MatchHud* ui = Ui()) {
            ui->SetText(HudText::EndReason, ShownEndReason(hub->EndGameReason));
            ui->SetText(HudText::Progress, "");
        }
    }
    // The next match then starts from the first weapon.
    WeaponIndex = 0;
}

}  // namespace ft
