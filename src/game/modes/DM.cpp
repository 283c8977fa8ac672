// DM.cpp -- deathmatch: start, spawn and equip, match clock, hold-to-show scoreboard, end and next map.
#include "game/modes/DM.h"

#include "engine/ui/Image.h"
#include "game/match/EventManager.h"
#include "game/match/GameManager.h"
#include "game/match/MatchFrontEnd.h"
#include "game/match/MatchNet.h"
#include "game/match/MatchRules.h"
#include "game/match/PlayerProperties.h"
#include "game/match/ScoreBoardEntry.h"
#include "game/match/ZellTeams.h"
#include "game/player/PlayerInputManager.h"
#include "game/ui/InGameUI.h"

namespace ft {

namespace {
InGameUI* Ui() { return Context::current().Instance<InGameUI>(); }
PlayerInputManager* Input() { return Context::current().Instance<PlayerInputManager>(); }
void SetFrozen(bool frozen) {
    if (PlayerInputManager* input = Input()) input->FreezePlayerControls = frozen;
}
}  // namespace

DM::DM() { Expose("SetPlayerWeapon", &DM::SetPlayerWeapon); }

void DM::OnEnable() {
    Subscribe();
    StartGameLogic();
}

void DM::Subscribe() {
    EventManager::StartListening("OnPlayerRespawn", EventListener::Of(this, &DM::OnPlayerRespawn));
    EventManager::StartListening("OnPlayerSpawn", EventListener::Of(this, &DM::OnPlayerSpawn));
    EventManager::StartListening("DisableGameType", EventListener::Of(this, &DM::DisableGameType));
    EventManager::StartListening("ShowSpawnMenu", EventListener::Of(this, &DM::ShowSpawnMenu));
    EventManager::StartListening("GameTypeEndGame", EventListener::Of(this, &DM::GameTypeEndGame));
}

void DM::Unsubscribe() {
    EventManager::StopListening("OnPlayerRespawn", EventListener::Of(this, &DM::OnPlayerRespawn));
    EventManager::StopListening("OnPlayerSpawn", EventListener::Of(this, &DM::OnPlayerSpawn));
    EventManager::StopListening("DisableGameType", EventListener::Of(this, &DM::DisableGameType));
    EventManager::StopListening("ShowSpawnMenu", EventListener::Of(this, &DM::ShowSpawnMenu));
    EventManager::StopListening("GameTypeEndGame", EventListener::Of(this, &DM::GameTypeEndGame));
}

void DM::DisableGameType() {
    Unsubscribe();
    SetEnabled(false);
}

void DM::ReadRoomSettings(bool writeMapText) {
    GameManager* hub = GameManager::instance();
    InGameUI* ui = Ui();
    if (ui) frontend::SetText(ui->ServerNameText, EscapeRichText(matchnet::RoomName()));
    const PropertyTable& room = matchnet::RoomProperties();
    if (const Value* sl = room.Find("sl")) {
        // "sl" is a float holding a whole number; through its text it becomes the integer limit.
        hub->GameScoreLimit = float(std::strtol(sl->ToString().c_str(), nullptr, 10));
    }
    const std::string map = room.GetString("map");
    for (const MapSettings& m : hub->MapList)
        if (m.MapName == map) hub->CurrentMap = m;
    if (ui) {
        if (writeMapText) frontend::SetText(ui->CurrentMapText, hub->CurrentMap.MapName);
        frontend::SetText(ui->ServerGameTypeText, hub->CurrentGameType.GameTypeFullName);
    }
}

void DM::StampStartTime() {
    if (matchnet::IsMasterClient())
        matchnet::SetRoomProperties(PropertyTable{{"StartTime", Value(matchnet::ServerTimestamp())}});
}

void DM::StartGameLogic() {
    GameManager* hub = GameManager::instance();
    if (!hub) return;
    timedOut_ = false;
    SetFrozen(false);
    hub->HasTeam = false;
    frontend::FreePointer();
    hub->CanSpawn = true;
    hub->InVehicle = false;
    ReadRoomSettings(true);
    StampStartTime();
    // Deathmatch does not fade the level in; the interface's cover starts opaque for the modes
    // that do, so it is lifted at once here.
    if (InGameUI* ui = Ui())
        if (Image* cover = ui->LevelFadeInImage.get()) cover->color.a = 0.0f;
    ShowSpawnMenu();
}

void DM::ShowSpawnMenu() {
    GameManager* hub = GameManager::instance();
    InGameUI* ui = Ui();
    if (hub) frontend::SetActive(hub->SceneCamera, true);
    if (ui) {
        if (ui->Paused) ui->ResumeGame();
        ui->EnableChatInputfield(false);
        frontend::SetActive(ui->DMSpawnMenu, true);
        frontend::SetActive(ui->ServerInfoPanel, true);
    }
    frontend::FreePointer();
}

void DM::OnPlayerSpawn() {
    GameManager* hub = GameManager::instance();
    InGameUI* ui = Ui();
    if (ui) {
        frontend::SetActive(ui->DMSpawnMenu, false);
        frontend::SetActive(ui->ServerInfoPanel, false);
        frontend::SetActive(ui->TimerScoreHolder, true);
        frontend::SetActive(ui->PlayerHUDPanel, true);
        ui->CanPause = true;
    }
    hub->IsAlive = true;
    hub->CurrentTeam = TeamExtensions::GetTeam(matchnet::LocalPlayer());
    if (!ui || !ui->Paused) {
        frontend::FreePointer();
        SetFrozen(false);
    }
    Invoke("SetPlayerWeapon", 0.1f);
}

void DM::SetPlayerWeapon() {
    GameManager* hub = GameManager::instance();
    GameObject* avatar = matchnet::TagObject(matchnet::LocalPlayer());
    if (!hub || !avatar) return;
    avatar->SendMessageOptional("GiveWeapon", int32_t(hub->PlayerPrimaryWeapon));
    avatar->SendMessageOptional("GiveWeapon", int32_t(hub->PlayerSecondaryWeapon));
    avatar->SendMessageOptional("EquipWeapon", int32_t(0));
}

void DM::OnPlayerRespawn() {
    if (GameManager* hub = GameManager::instance()) hub->SpawnPlayer(TeamName(hub->CurrentTeam));
}

void DM::Update() {
    GameManager* hub = GameManager::instance();
    if (!hub) return;
    if (hub->MatchActive) {
        HandleIngameTimer();
        DisplayIngameTimer();
    } else if (timedOut_ && !hub->matchEnded() && matchnet::IsMasterClient()) {
        // The master whose clock ran out left before announcing it: the new master does.
        timedOut_ = false;
        matchnet::Rpc(hub->GameManagerVarnetView.get(), "EndGame", matchnet::Target::AllBuffered,
                      {Value("Time limit Reached!")});
    }
    ToggleScoreboard();
}

void DM::HandleIngameTimer() {
    GameManager* hub = GameManager::instance();
    if (hub->MatchActive && hub->GameTimeLimit != 0.0f)
        hub->GameTimeLeft = MatchTimeLeft(hub->GameTimeLimit, matchnet::ServerTimestamp(), hub->StartTime);
    if (hub->GameTimeLeft < 0.0f) {
        hub->MatchActive = false;
        hub->GameTimeLeft = 0.0f;
        timedOut_ = true;
        if (matchnet::IsMasterClient()) {
            timedOut_ = false;
            matchnet::Rpc(hub->GameManagerVarnetView.get(), "EndGame", matchnet::Target::AllBuffered,
                          {Value("Time limit Reached!")});
        }
    }
}

void DM::DisplayIngameTimer() {
    GameManager* hub = GameManager::instance();
    InGameUI* ui = Ui();
    if (!ui) return;
    if (hub->GameTimeLimit == 0.0f) {
        frontend::SetFontSize(ui->IngameTimerText, 50);
        frontend::SetText(ui->IngameTimerText, "Unlimited");
    } else if (hub->MatchActive) {
        frontend::SetText(ui->IngameTimerText, FormatMatchClock(hub->GameTimeLeft));
    }
}

void DM::ToggleScoreboard() {
    InGameUI* ui = Ui();
    PlayerInputManager* input = Input();
    if (!ui || !input) return;
    const bool shown = ui->ShowScoreBoard;
    if (input->Scoreboard && !shown) {
        ShowScoreBoard();
        ui->ShowScoreBoard = true;
    } else if (!input->Scoreboard && shown) {
        HideScoreBoard();
        ui->ShowScoreBoard = false;
    }
}

void DM::FillScoreBoard(const Template& row, Transform* parent, const std::vector<NetPlayer*>& roster) {
    for (NetPlayer* p : roster) {
        GameObject* entry = Context::current().Instantiate(row, {}, {}, parent);
        ScoreBoardEntry* e = entry ? entry->GetComponentInChildren<ScoreBoardEntry>(true) : nullptr;
        if (!e) continue;
        frontend::SetText(e->PlayerNameText, EscapeRichText(matchnet::NickName(p)));
        frontend::SetText(e->PlayerScoreText, std::to_string(ScoreExtensions::GetScore(p)));
        frontend::SetText(e->PlayerKillsText, std::to_string(KillsDeathsExtensions::GetKills(p)));
        frontend::SetText(e->PlayerDeathsText, std::to_string(KillsDeathsExtensions::GetDeaths(p)));
    }
}

void DM::ShowScoreBoard() {
    InGameUI* ui = Ui();
    GameManager* hub = GameManager::instance();
    frontend::SetActive(ui->DeathMatchScoreBoardPanel, true);
    frontend::SetText(ui->GameTypeNameText, hub->CurrentGameType.GameTypeFullName);
    const std::vector<NetPlayer*> roster = ZellTeams::Roster(Team::none);
    if (roster.empty()) return;
    FillScoreBoard(ui->DeathMatchScoreBoardEntry, ui->DeatMatchScoreBoardEntryAnchor.get(), roster);
}

void DM::HideScoreBoard() {
    InGameUI* ui = Ui();
    for (GameObject* row : context().FindObjectsWithTag("ScoreBoardEntry")) context().Destroy(row);
    frontend::SetActive(ui->DeathMatchScoreBoardPanel, false);
}

void DM::GameTypeEndGame() {
    GameManager* hub = GameManager::instance();
    InGameUI* ui = Ui();
    hub->CanSpawn = false;
    hub->IsAlive = false;
    if (ui) frontend::SetActive(ui->PlayerHUDPanel, false);
    hub->CurrentTeam = Team::none;
    hub->HasTeam = false;
    hub->InVehicle = false;
    hub->MatchActive = false;
    timedOut_ = false;
    SetFrozen(true);
    // Every client waits; only whoever is master when it ends orders the next map, so a master
    // that leaves during the wait does not stall the room.
    StartRoutine(WaitToLoadNextMap(hub->matchSerial()));
    if (ui) frontend::SetActive(ui->EndGamePanel, true);
}

Routine DM::WaitToLoadNextMap(int matchSerial) {
    GameManager* hub = GameManager::instance();
    co_await Seconds(hub->EndGameTime);
    hub = GameManager::instance();
    if (!hub || hub->matchSerial() != matchSerial || !matchnet::IsMasterClient()) co_return;
    NetView* view = hub->GameManagerVarnetView.get();
    matchnet::ClearBufferedRpcs(view);
    matchnet::Rpc(view, "LoadNextMap", matchnet::Target::All, {Value("TestMap")});
}

}  // namespace ft
