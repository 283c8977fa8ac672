// TDM.cpp -- team deathmatch: team spawn menu, team scores in the HUD, the team board, the score limit.
#include "game/modes/TDM.h"

#include "engine/core/Log.h"
#include "game/match/EventManager.h"
#include "game/match/GameManager.h"
#include "game/match/MatchFrontEnd.h"
#include "game/match/MatchHud.h"
#include "game/match/MatchNet.h"
#include "game/match/PlayerProperties.h"

namespace ft {

namespace {
MatchHud* Ui() { return MatchHud::instance(); }
}  // namespace

void TDM::Subscribe() {
    DM::Subscribe();
    EventManager::StartListening("AddRedTeamScore", EventListener::Of(this, &TDM::AddRedTeamScore));
    EventManager::StartListening("AddBlueTeamScore", EventListener::Of(this, &TDM::AddBlueTeamScore));
}

void TDM::Unsubscribe() {
    DM::Unsubscribe();
    EventManager::StopListening("AddRedTeamScore", EventListener::Of(this, &TDM::AddRedTeamScore));
    EventManager::StopListening("AddBlueTeamScore", EventListener::Of(this, &TDM::AddBlueTeamScore));
}

void TDM::StartGameLogic() {
    GameManager* hub = GameManager::instance();
    if (!hub) return;
    MatchHud* ui = Ui();
    if (ui) ui->LevelFadeIn();
    timedOut_ = false;
    hub->Teambased = true;
    if (MatchControls* controls = MatchControls::instance()) controls->FreezePlayerControls = false;
    hub->HasTeam = false;
    frontend::FreePointer();
    hub->CanSpawn = true;
    hub->InVehicle = false;
    ReadRoomSettings(true);
    StampStartTime();
    ShowSpawnMenu();
}

void TDM::ShowSpawnMenu() { ShowSpawnPanel(HudPanel::TeamSpawnMenu); }

void TDM::OnPlayerSpawn() {
    DM::OnPlayerSpawn();
    if (MatchHud* ui = Ui()) {
        ui->Show(HudPanel::TeamSpawnMenu, false);
        // Automatic assignment does not show the team scores the way the team buttons do; every
        // player of a team match should see them.
        ui->Show(HudPanel::TeamScores, true);
    }
    if (GameManager* hub = GameManager::instance()) hub->HasTeam = true;
}

void TDM::Update() {
    DM::Update();
    UpdateTeamScore();
}

void TDM::UpdateTeamScore() {
    MatchHud* ui = Ui();
    if (!ui) return;
    ui->SetText(HudText::RedTeamScore, std::to_string(ZellTeamsExtensions::GetTeamScore(Team::red)));
    ui->SetText(HudText::BlueTeamScore, std::to_string(ZellTeamsExtensions::GetTeamScore(Team::blue)));
}

void TDM::AddRedTeamScore() { AddTeamPoint(Team::red); }
void TDM::AddBlueTeamScore() { AddTeamPoint(Team::blue); }

void TDM::AddTeamPoint(Team team) {
    GameManager* hub = GameManager::instance();
    if (!hub) return;
    // The service sums the points, so each point's sum is seen by exactly one client: the one
    // whose point reached the limit announces the end, however many points arrive at once.
    Ref<TDM> self(this);
    const int serial = hub->matchSerial();
    ZellTeamsExtensions::AddTeamScore(team, 1, [self, team, serial](std::optional<int32_t> score) {
        if (!score) {
            Log::Warning("The service refused a point for team {}", TeamName(team));
            return;
        }
        if (TDM* mode = self.get()) mode->ScoreLimitCheck(team, *score, serial);
    });
}

std::string TDM::ScoreLimitReason(Team team, int score, float limit) {
    if (limit == 0.0f || float(score) != limit) return {};
    if (team == Team::red) return "Red team wins!";
    if (team == Team::blue) return "Blue team wins!";
    return {};
}

void TDM::ScoreLimitCheck(Team team, int score, int matchSerial) {
    GameManager* hub = GameManager::instance();
    // A sum that arrives after the match it belongs to has ended or changed decides nothing.
    if (!hub || hub->matchSerial() != matchSerial || hub->matchEnded()) return;
    const std::string reason = ScoreLimitReason(team, score, hub->GameScoreLimit);
    if (reason.empty()) return;
    hub->SendEndGame(reason);
}

void TDM::ShowScoreBoard() {
    MatchHud* ui = Ui();
    if (!ui) return;
    ui->Show(HudPanel::TeamScoreBoard, true);
    const std::vector<NetPlayer*> red = ZellTeams::Roster(Team::red);
    if (!red.empty()) FillScoreBoard(HudBoard::Red, red);
    const std::vector<NetPlayer*> blue = ZellTeams::Roster(Team::blue);
    if (!blue.empty()) FillScoreBoard(HudBoard::Blue, blue);
}

void TDM::HideScoreBoard() {
    MatchHud* ui = Ui();
    if (!ui) return;
    ui->ClearScoreRows();
    ui->Show(HudPanel::TeamScoreBoard, false);
}

Routine TDM::WaitToLoadNextMap(int matchSerial) {
    GameManager* hub = GameManager::instance();
    co_await Seconds(hub->EndGameTime);
    hub = GameManager::instance();
    if (!hub || hub->matchSerial() != matchSerial || !matchnet::IsMasterClient()) co_return;
    hub->ResetTeamScores();
    NetView* view = hub->GameManagerVarnetView.get();
    matchnet::ClearBufferedRpcs(view);
    matchnet::Rpc(view, "LoadNextMap", matchnet::Target::All, {Value("TestMap")});
}

}  // namespace ft
