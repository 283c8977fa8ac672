// DM.cpp -- deathmatch: start, spawn and equip, match clock, hold-to-show scoreboard, end and next map.
#include "game/modes/DM.h"

#include "game/match/EventManager.h"
#include "game/match/GameManager.h"
#include "game/match/MatchHud.h"
#include "game/match/MatchFrontEnd.h"
#include "game/match/MatchNet.h"
#include "game/match/MatchRules.h"
#include "game/match/PlayerProperties.h"
#include "game/match/TextTable.h"
#include "game/match/ZellTeams.h"
#include "game/player/PlayerInputManager.h"

namespace ft {

namespace {
// Runs a match from the moment the component is enabled until the next map is ordered. Enabling
// subscribes the handlers and starts the match, which reads the room's settings and opens the
// spawn menu. From then on events drive spawning and the end, while Update drives the clock and
// the scoreboard. The steps share the match fields of GameManager, and timedOut_ marks a clock
// that ran out here without this client announcing it. The EndGame call goes out from the master,
// and GameTypeEndGame then starts the wait for the next map.
MatchHud* Ui() { return Context::current().Instance<MatchHud>(); }
PlayerInputManager* Input() { return Context::current().Instance<PlayerInputManager>(); }
void SetFrozen(bool frozen) {
    if (MatchControls* controls = Context::current().Instance<MatchControls>()) controls->FreezePlayerControls = frozen;
}
}  // namespace

// Makes the method callable by name, which the delayed Invoke in OnPlayerSpawn relies on.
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
    EventManager::StartListening("OnPlayerKilled", EventListener::Of(this, &DM::OnPlayerKilled));
}

void DM::Unsubscribe() {
    EventManager::StopListening("OnPlayerRespawn", EventListener::Of(this, &DM::OnPlayerRespawn));
    EventManager::StopListening("OnPlayerSpawn", EventListener::Of(this, &DM::OnPlayerSpawn));
    EventManager::StopListening("DisableGameType", EventListener::Of(this, &DM::DisableGameType));
    EventManager::StopListening("ShowSpawnMenu", EventListener::Of(this, &DM::ShowSpawnMenu));
    EventManager::StopListening("GameTypeEndGame", EventListener::Of(this, &DM::GameTypeEndGame));
    EventManager::StopListening("OnPlayerKilled", EventListener::Of(this, &DM::OnPlayerKilled));
}

// A kill of another player is a point: in a team match the same point his team gets. Only the
// owner writes his score, so this client adds to its own.
void DM::OnPlayerKilled() {
    GameManager* hub = GameManager::instance();
    if (!hub || !hub->MatchActive) return;
    NetPlayer* me = matchnet::LocalPlayer();
    ScoreExtensions::AddScore(me, 1);
}

void DM::DisableGameType() {
    Unsubscribe();
    SetEnabled(false);
}

void DM::ReadRoomSettings(bool writeMapText) {
    GameManager* hub = GameManager::instance();
    MatchHud* ui = Ui();
    if (ui) ui->SetText(HudText::ServerName, EscapeRichText(matchnet::RoomName()));
    const PropertyTable& room = matchnet::RoomProperties();
    if (const Value* sl = room.Find("sl")) {
        // "sl" is a float holding a whole number; through its text it becomes the integer limit.
        hub->GameScoreLimit = float(std::strtol(sl->ToString().c_str(), nullptr, 10));
    }
    const std::string map = room.GetString("map");
    for (const MapSettings& m : hub->MapList)
        if (m.MapName == map) hub->CurrentMap = m;
    if (ui) {
        if (writeMapText) ui->SetText(HudText::CurrentMap, hub->CurrentMap.MapName);
        ui->SetText(HudText::ServerMode, ModeDisplayName(hub->CurrentGameType.GameTypeLoadName));
    }
}

// Only the master writes the start, and it uses the server's time rather than its own clock, so
// the clients can measure from one common value.
void DM::StampStartTime() {
    if (matchnet::IsMasterClient())
        matchnet::SetRoomProperties(PropertyTable{{"StartTime", Value(matchnet::ServerTimestamp())}});
}

void DM::StartGameLogic() {
    GameManager* hub = GameManager::instance();
    if (!hub) return;
    // A flag left from the previous match could make Update announce a time limit before this
    // match is running.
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
    if (MatchHud* ui = Ui()) ui->LiftLevelCover();
    ShowSpawnMenu();
}

// Virtual so that a mode can choose its panel; TDM passes its team menu through the same shared
// steps.
void DM::ShowSpawnMenu() { ShowSpawnPanel(HudPanel::SpawnMenu); }

void DM::ShowSpawnPanel(HudPanel menu) {
    GameManager* hub = GameManager::instance();
    MatchHud* ui = Ui();
    if (hub) frontend::SetActive(hub->SceneCamera, true);
    if (matchnet::IsSpectating()) {
        // A watcher never plays: the clock strip instead of a menu, the camera his own.
        if (hub) hub->CanSpawn = false;
        if (ui) {
            ui->Show(HudPanel::ServerInfo, false);
            ui->Show(HudPanel::TimerScore, true);
        }
        frontend::FreePointer();
        return;
    }
    if (ui) {
        if (ui->Paused) ui->ResumeGame();
        ui->EnableChatInputfield(false);
        ui->Show(menu, true);
        ui->Show(HudPanel::ServerInfo, true);
    }
    frontend::FreePointer();
}

void DM::ShowPlayingHud() {
    GameManager* hub = GameManager::instance();
    if (MatchHud* ui = Ui()) {
        ui->Show(HudPanel::SpawnMenu, false);
        ui->Show(HudPanel::ServerInfo, false);
        ui->Show(HudPanel::TimerScore, true);
        ui->Show(HudPanel::PlayerHud, true);
        ui->CanPause = true;
    }
    hub->IsAlive = true;
    // OnPlayerRespawn later spawns the player into the team stored here.
    hub->CurrentTeam = TeamExtensions::GetTeam(matchnet::LocalPlayer());
}

void DM::OnPlayerSpawn() {
    MatchHud* ui = Ui();
    ShowPlayingHud();
    // While the pause menu is open the pointer and the freeze stay as they are, so a spawn does
    // not hand control back behind the menu. Without an interface the player counts as not paused.
    if (!ui || !ui->Paused) {
        frontend::FreePointer();
        SetFrozen(false);
    }
    Invoke("SetPlayerWeapon", 0.1f);
}

// The avatar is looked up when the delay has passed, not when the spawn event arrives. If there is
// none by then, nothing is given and nothing is retried.
void DM::SetPlayerWeapon() {
    GameManager* hub = GameManager::instance();
    GameObject* avatar = matchnet::TagObject(matchnet::LocalPlayer());
    if (!hub || !avatar) return;
    // The primary must be given first: it then takes slot 1 behind the knife, the slot equipped
    // below. In the other order the player would start with the secondary in hand.
    avatar->SendMessageOptional("GiveWeapon", int32_t(hub->PlayerPrimaryWeapon));
    avatar->SendMessageOptional("GiveWeapon", int32_t(hub->PlayerSecondaryWeapon));
    // Slot 0 holds the knife every avatar starts with; the player spawns holding the primary he
    // chose in the loadout (slot 1; the secondary when the server refused the primary).
    avatar->SendMessageOptional("EquipWeapon", int32_t(1));
}

// Back to the spawn menu after every death, so the loadout can change between lives; in a team
// match the menu brings the player back in his team.
void DM::OnPlayerRespawn() { ShowSpawnMenu(); }

void DM::Update() {
    GameManager* hub = GameManager::instance();
    if (!hub) return;
    if (hub->MatchActive) {
        HandleIngameTimer();
        DisplayIngameTimer();
    } else if (timedOut_ && !hub->matchEnded() && matchnet::IsMasterClient()) {
        // The master whose clock ran out left before announcing it: the new master does.
        timedOut_ = false;
        hub->SendEndGame("Time limit Reached!");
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
            hub->SendEndGame("Time limit Reached!");
        }
    }
}

void DM::DisplayIngameTimer() {
    GameManager* hub = GameManager::instance();
    MatchHud* ui = Ui();
    if (!ui) return;
    if (hub->GameTimeLimit == 0.0f) {
        ui->SetTextSize(HudText::Clock, 50);
        ui->SetText(HudText::Clock, Tr("hud.unlimited"));
    } else if (hub->MatchActive) {
        ui->SetText(HudText::Clock, FormatMatchClock(hub->GameTimeLeft));
    }
}

// Compares the held button with the state already shown and acts only when they differ. The rows
// are thus built once per press, and scores that change while the board is open appear at the next
// opening.
void DM::ToggleScoreboard() {
    MatchHud* ui = Ui();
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

void DM::FillScoreBoard(HudBoard board, const std::vector<NetPlayer*>& roster) {
    MatchHud* ui = Ui();
    if (!ui) return;
    for (NetPlayer* p : roster)
        ui->AddScoreRow(board, {EscapeRichText(matchnet::NickName(p)) +
                                    (BotExtensions::IsBot(p) ? BotMark() : std::string()),
                                ScoreExtensions::GetScore(p), KillsDeathsExtensions::GetKills(p),
                                KillsDeathsExtensions::GetDeaths(p), ScoreExtensions::GetPing(p)});
}

void DM::ShowScoreBoard() {
    MatchHud* ui = Ui();
    GameManager* hub = GameManager::instance();
    ui->Show(HudPanel::ScoreBoard, true);
    ui->SetText(HudText::ModeName, ModeDisplayName(hub->CurrentGameType.GameTypeLoadName));
    const std::vector<NetPlayer*> roster = ZellTeams::Roster(Team::none);
    if (roster.empty()) return;
    FillScoreBoard(HudBoard::Players, roster);
}

// FillScoreBoard only adds rows, so without the clearing the next opening would list the players
// twice.
void DM::HideScoreBoard() {
    MatchHud* ui = Ui();
    ui->ClearScoreRows();
    ui->Show(HudPanel::ScoreBoard, false);
}

void DM::GameTypeEndGame() {
    GameManager* hub = GameManager::instance();
    MatchHud* ui = Ui();
    hub->CanSpawn = false;
    hub->IsAlive = false;
    if (ui) {
        ui->Show(HudPanel::PlayerHud, false);
        ui->Show(HudPanel::ServerInfo, false);  // the spawn menu's room box sat under the end panel
    }
    hub->CurrentTeam = Team::none;
    hub->HasTeam = false;
    hub->InVehicle = false;
    hub->MatchActive = false;
    timedOut_ = false;
    SetFrozen(true);
    // Every client waits; only whoever is master when it ends orders the next map, so a master
    // that leaves during the wait does not stall the room.
    StartRoutine(WaitToLoadNextMap(hub->matchSerial()));
    if (ui) ui->Show(HudPanel::EndGame, true);
}

Routine DM::WaitToLoadNextMap(int matchSerial) {
    GameManager* hub = GameManager::instance();
    co_await Seconds(hub->EndGameTime);
    // The hub may have gone during the wait, so it is fetched again. A different serial means
    // another match has begun and this routine is out of date.
    hub = GameManager::instance();
    if (!hub || hub->matchSerial() != matchSerial || !matchnet::IsMasterClient()) co_return;
    NetView* view = hub->GameManagerVarnetView.get();
    // EndGame was sent buffered on this same view, so the buffer is emptied before the next map is
    // ordered.
    matchnet::ClearBufferedRpcs(view);
    matchnet::Rpc(view, "LoadNextMap", matchnet::Target::All, {Value("TestMap")});
}

}  // namespace ft
