// GameManager.cpp -- the match hub: scene loads, mode start, spawning, end of match and rotation.
#include "game/match/GameManager.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/SingleInstance.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"
#include "game/match/EventManager.h"
#include "game/match/MatchFrontEnd.h"
#include "game/match/MatchNet.h"
#include "game/match/MatchRules.h"
#include "game/match/TextTable.h"
#include "game/match/PlayerProperties.h"
#include "game/match/SpawnChoice.h"
#include "game/match/MatchLobby.h"
#include "game/match/MatchHud.h"
#include "game/match/ZellTeams.h"
#include "net/NetPlayer.h"
#include "net/NetView.h"

namespace ft {

namespace {
// Runs a match from the loading of its map to the change to the next one. Loading a map collects
// its spawn points and, after a map change, starts the mode again; on joining, the mode is started
// from the room's property. Clients steer each other through the exposed methods: the master hands
// out teams, and an end-of-match call carries the start time of its match so that stale and
// repeated ones can be told apart. matchSerial_ moves on at each start, clearing and map change,
// which ties a spawn to its match. Feed lines are remembered whether or not a HUD shows them.
constexpr size_t kFeedLinesKept = 200;
}

GameManager::GameManager() {
    // Remote calls name their method by these strings, as "EndGame", "RequestTeam" and
    // "AssignTeam" are named further down; a rename has to change both places.
    Expose("AddChatMessage", &GameManager::AddChatMessage);
    Expose("AddKillFeedEntry", &GameManager::AddKillFeedEntry);
    Expose("EndGame", &GameManager::EndGame);
    Expose("RequestTeam", &GameManager::RequestTeam);
    Expose("AssignTeam", &GameManager::AssignTeam);
    Expose("LoadNextMap", &GameManager::LoadNextMap);
    Expose("SyncAmbientSoundNetwork", &GameManager::SyncAmbientSoundNetwork);
    Expose("SyncInteractableState", &GameManager::SyncInteractableState);
}

GameManager* GameManager::instance() { return CurrentInstance<GameManager>(); }

void GameManager::Awake() {
    // A reloaded menu brings its own hub; the first one keeps the catalogues and the loadout.
    if (!ClaimFirstInstance(this)) return;
    // Tells OnDestroy that this hub got past the claim above, so a surplus hub does not touch the
    // listener.
    isTheInstance_ = true;
    if (!gameObject()->parentObject()) context().DontDestroyOnLoad(gameObject());
    if (!GameManagerVarnetView) GameManagerVarnetView = matchnet::ViewOf(gameObject());
    // The callback holds `this`, so it must be removed before the hub is gone; OnDestroy does
    // that.
    sceneListener_ = context().AddSceneLoadedListener([this](const std::string& name) { OnSceneLoaded(name); });
}

void GameManager::OnDestroy() {
    if (isTheInstance_ && sceneListener_) context().RemoveSceneLoadedListener(sceneListener_);
}

void GameManager::OnSceneLoaded(const std::string& sceneName) {
    // Back in the menu, the hub connects and the choices return to the first entry of each list.
    if (sceneName == "MainMenu") {
        ConnectToService();
        SetGameType(0);
        SetMap(0);
        SetTimeLimit(0);
        SetScoreLimit(0);
        return;
    }
    if (sceneName == "Icon_Workshop") return;
    SceneCamera = context().FindObject("SceneCamera");
    auto collect = [this](const char* tag) {
        std::vector<Ref<GameObject>> out;
        for (GameObject* g : context().FindObjectsWithTag(tag)) out.emplace_back(g);
        return out;
    };
    // The lists are replaced, not extended, so no spawn point of the previous map stays in them.
    DeathMatchSpawns = collect("DeathMatchSpawn");
    RedTeamSpawns = collect("RedTeamSpawn");
    BlueTeamSpawns = collect("BlueTeamSpawn");
    if (MatchHud* hud = context().Instance<MatchHud>()) {
        hud->SelectPrimaryWeapon(PlayerPrimaryWeapon);
        hud->SelectSecondaryWeapon(PlayerSecondaryWeapon);
    }
    // LoadNextMap sets the flag. Staying in the same room brings no new join, so the mode has to
    // be started from here on the new map.
    if (MapChanged && matchnet::InRoom()) {
        InitGameType();
        MapChanged = false;
    }
}

void GameManager::ConnectToService() {
    MatchLobby* manager = MatchLobby::instance();
    matchnet::Connect(manager ? manager->GameVersion : std::string());
}

// An index outside the list changes nothing, here and in the three setters below: -1 or an empty
// list keeps the earlier choice.
void GameManager::SetGameType(int i) {
    if (i >= 0 && i < int(GameTypeList.size())) CurrentGameType = GameTypeList[size_t(i)];
}
void GameManager::SetMap(int i) {
    if (i >= 0 && i < int(MapList.size())) CurrentMap = MapList[size_t(i)];
}
void GameManager::SetTimeLimit(int i) {
    if (i >= 0 && i < int(TimeLimits.size())) GameTimeLimit = TimeLimits[size_t(i)];
}
void GameManager::SetScoreLimit(int i) {
    if (i >= 0 && i < int(ScoreLimits.size())) GameScoreLimit = float(ScoreLimits[size_t(i)]);
}

// Finds the slot by load name and enables the component in the same slot of GameTypeList, so the
// order of that list must match this table: "Test" needs index 2. Names are compared exactly,
// including the space that ends the fourth. A name not in the table starts nothing.
void GameManager::InitGameType() {
    static const char* const kLoadNames[] = {"Коммандный бой", "Бой насмерть", "Test", "Гонка вооружений "};
    for (size_t slot = 0; slot < 4; ++slot) {
        if (CurrentGameType.GameTypeLoadName != kLoadNames[slot]) continue;
        if (slot >= GameTypeList.size()) break;
        Component* mode = GameTypeList[slot].GameTypeBehaviour.get();
        if (!mode) {
            Log::Error("Game mode \"{}\" has no component in GameTypeList[{}]", kLoadNames[slot], slot);
            break;
        }
        // Counts as a new match only when the mode was off; a repeated call during a running match
        // keeps its number and its ended state. The reset comes before enabling, so a mode that
        // starts at once finds fresh values.
        if (!mode->enabled()) {
            ++matchSerial_;
            matchEnded_ = false;
        }
        mode->SetEnabled(true);
        return;
    }
}

// Null means either an unknown name or an entry without a component; GetCurrentGameType treats
// both as a mode that cannot run. Of several entries with one name the last counts, as in the loop
// that sets CurrentGameType.
Component* GameManager::ModeComponent(const std::string& loadName) const {
    Component* found = nullptr;
    for (const GameType& type : GameTypeList)
        if (type.GameTypeLoadName == loadName) found = type.GameTypeBehaviour.get();
    return found;
}

void GameManager::GetCurrentGameType() {
    const std::string gm = matchnet::RoomProperties().GetString("gm");
    for (const GameType& type : GameTypeList)
        if (type.GameTypeLoadName == gm) CurrentGameType = type;
    if (!ModeComponent(gm)) {
        // Joined (or created elsewhere) a room of a mode this game cannot run: back to the menu
        // with the reason, rather than a map where no match starts.
        Log::Error("Room \"{}\" plays the game mode \"{}\", which this game cannot run; leaving", matchnet::RoomName(), gm);
        const std::string text = TrFormat("error.modeUnknown", {EscapeRichText(gm)});
        Ingame = false;
        // Before LeaveRoom, because ResetPlayerStats writes the player's zeros only while still in
        // the room.
        ClearMatchSettings();
        matchnet::LeaveRoom();
        if (context().activeSceneName() != "MainMenu" || context().isLoadingScene()) context().LoadScene("MainMenu");
        ToggleLoadScreen(false);
        DisplayErrorMessage(text);
        return;
    }
    if (CurrentGameType.isSet()) {
        InitGameType();
        frontend::SetActive(LoadingPanel, false);
    }
}

// Puts this client's avatar on a point of the team's list. An unknown team, an empty list or a
// failed instantiation is logged and returns before the team, the camera or the spawn mark is
// changed.
void GameManager::SpawnPlayer(std::string teamName) {
    Team team = Team::none;
    if (!TeamFromName(teamName, team)) {
        Log::Warning("SpawnPlayer: unknown team \"{}\"; use \"red\", \"blue\" or \"none\"", teamName);
        return;
    }
    const Template& avatar = team == Team::red ? RedTeamPlayer : team == Team::blue ? BlueTeamPlayer : NoneTeamPlayer;
    const std::vector<Ref<GameObject>>& all = team == Team::red ? RedTeamSpawns : team == Team::blue ? BlueTeamSpawns : DeathMatchSpawns;
    // Points whose object is gone are left out first. `at` is then filled in the same order, so
    // the index chosen from the positions is valid for `points` as well.
    std::vector<GameObject*> points;
    for (const Ref<GameObject>& r : all)
        if (GameObject* g = r.get()) points.push_back(g);
    if (points.empty()) {
        Log::Error("No spawn points tagged for team {} in scene \"{}\"", teamName, context().activeSceneName());
        return;
    }
    std::vector<Vector3> at;
    for (GameObject* g : points) at.push_back(g->transform()->position());
    // The hook is optional; without it the choice is made with empty surroundings.
    const SpawnSurroundings around = SpawnSurroundingsOf ? SpawnSurroundingsOf(team) : SpawnSurroundings{};
    GameObject* point = points[size_t(ChooseSpawnPoint(at, around, context().random()))];
    const Vector3 position = point->transform()->position();
    const Quaternion rotation = point->transform()->rotation();
    GameObject* player = matchnet::Instantiate(avatar.name, position, rotation, 0);
    if (!player) {
        Log::Error("SpawnPlayer: the avatar template \"{}\" could not be instantiated", avatar.name);
        return;
    }
    player->SendMessageOptional("EnableOwnerComponents");
    // Notes the match this spawn belongs to; once matchSerial_ moves on, the two differ.
    spawnedInMatch_ = matchSerial_;
    frontend::SetActive(SceneCamera, false);
    NetPlayer* local = matchnet::LocalPlayer();
    // Must come before the message below, which reads the team back from the player.
    TeamExtensions::SetTeam(local, team);
    player->SendMessageOptional("SetPlayerTeam", TeamExtensions::GetTeam(local));
    // Raised last, so listeners find the avatar in place, its team set and the scene camera off.
    EventManager::TriggerEvent("OnPlayerSpawn");
}

void GameManager::ClearMatchSettings() {
    // Raised before the fields are reset, so listeners still see the settings of the match being
    // left.
    EventManager::TriggerEvent("DisableGameType");
    CreatedRoom = false;
    InVehicle = false;
    AllowLoadout = true;
    CanSpawnVehicles = true;
    Teambased = false;
    ResetPlayerStats();
    ClearAmbience();
    GameName.clear();
    GameTimeLimit = 0;
    CanSpawn = false;
    if (!GameTypeList.empty()) CurrentGameType = GameTypeList[0];
    CurrentTeam = Team::none;
    if (auto* controls = context().Instance<MatchControls>()) controls->FreezePlayerControls = false;
    frontend::SetActive(SceneCamera, true);
    frontend::FreePointer();
    MatchActive = false;
    matchEnded_ = false;
    // Whatever was noted under the old number, such as spawnedInMatch_, no longer matches.
    ++matchSerial_;
}

void GameManager::ResetPlayerStats() {
    NetPlayer* local = matchnet::LocalPlayer();
    // Outside a room (also while the client is leaving one) there is nothing to reset: the next
    // room starts without these keys.
    if (!local || !matchnet::InRoom()) return;
    const std::vector<NetPlayer*> players = matchnet::Players();
    // Being in a room is not enough: the local player must also be in its player list before
    // properties are written.
    if (std::find(players.begin(), players.end(), local) == players.end()) return;
    KillsDeathsExtensions::SetKills(local, 0);
    KillsDeathsExtensions::SetDeaths(local, 0);
    ScoreExtensions::SetScore(local, 0);
    // Written only when there is something to clear, which spares a property change in the usual
    // case.
    if (KillsDeathsExtensions::GetSuicides(local) != 0) KillsDeathsExtensions::SetSuicides(local, 0);
}

void GameManager::ResetTeamScores() {
    ZellTeamsExtensions::SetTeamScore(Team::red, 0);
    ZellTeamsExtensions::SetTeamScore(Team::blue, 0);
}

void GameManager::ToggleLoadScreen(bool Toggle, const MapSettings* MapToLoad) {
    if (MapToLoad) Log::Debug("Loading map {}", MapToLoad->MapName);
    frontend::SetActive(LoadingPanel, Toggle);
}

// The text reaches the panel as given, so a caller escapes foreign parts itself, as
// GetCurrentGameType does with the mode name.
void GameManager::DisplayErrorMessage(std::string ErrorText) {
    Log::Info("{}", ErrorText);
    frontend::SetActive(ErrorMessagePanel, true);
    frontend::SetText(ErrorMessageText, ErrorText);
}

void GameManager::SetCursorLock(bool) { frontend::FreePointer(); }

void GameManager::SetPlayerCameraActiveState(bool Toggle) {
    if (GameObject* avatar = matchnet::TagObject(matchnet::LocalPlayer()))
        avatar->SendMessageOptional("SetPlayerCameraActive", Toggle);
}

void GameManager::AmbientPlay(int index, bool Loop, float Volume) {
    if (index < 0 || index >= int(AmbientAudioclips.size())) {
        Log::Warning("AmbientPlay: no ambient clip {} (there are {})", index, AmbientAudioclips.size());
        return;
    }
    const AudioClipPtr& clip = AmbientAudioclips[size_t(index)];
    // The state is kept beside the audio source, so ClearAmbience can tell what is running even
    // when there is no source. A null clip counts as nameless and 0 seconds long.
    ambientClip_ = clip ? clip->name() : std::string();
    ambientLoop_ = Loop;
    ambientVolume_ = Volume;
    ambientPlaying_ = true;
    ambientStartedAt_ = context().time().timeAsDouble();
    ambientLength_ = clip ? clip->lengthSeconds() : 0.0;
    if (AudioSource* source = AmbientAudioSource.get()) {
        source->clip = clip;
        source->loop = Loop;
        source->volume = Volume;
        source->Play();
    }
}

// A clip of 10 seconds started at 100 still runs at 109.9 and no longer at 110. Looping is not
// considered here; the caller tests it first.
bool GameManager::ambientStillRunning() const {
    return context().time().timeAsDouble() - ambientStartedAt_ < ambientLength_;
}

void GameManager::ClearAmbience() {
    AudioSource* source = AmbientAudioSource.get();
    // Without a source (headless) the mirrored state says whether the clip still runs.
    const bool wasPlaying = source ? source->isPlaying() : ambientPlaying_ && (ambientLoop_ || ambientStillRunning());
    // Stopped only after wasPlaying was read, since a stopped source would no longer tell.
    if (source) source->Stop();
    ambientPlaying_ = false;
    ambientClip_.clear();
    // Posted only when a sound was cut off, so clearing a silent hub leaves no line in the feed.
    if (wasPlaying) AddGameMessage(Tr("feed.ambientStopped"));
}

void GameManager::RememberFeedLine(const std::string& text) {
    feedLines_.push_back(text);
    // The 201st line pushes out the oldest.
    if (feedLines_.size() > kFeedLinesKept) feedLines_.erase(feedLines_.begin());
}

// Returns the new row for further styling, or null without a HUD; the line is remembered in both
// cases.
GameObject* GameManager::AddFeedLine(HudFeed feed, const std::string& text) {
    RememberFeedLine(text);
    MatchHud* hud = context().Instance<MatchHud>();
    return hud ? hud->AddFeedLine(feed, text) : nullptr;
}

void GameManager::AddGameMessage(std::string message) {
    AddFeedLine(HudFeed::Kills, message);
}

// With a source whose shown name is Mine, attacker A and victim B give "A [Mine] B"; an empty
// attacker gives "[Mine] B". Each part is escaped on its own, so markup in a name appears as plain
// text.
std::string KillFeedLine(const std::string& attacker, const std::string& source, const std::string& victim) {
    const std::string how = "[" + EscapeRichText(DamageSourceName(source)) + "]";
    if (attacker.empty()) return how + " " + EscapeRichText(victim);
    return EscapeRichText(attacker) + " " + how + " " + EscapeRichText(victim);
}

// Does not go through AddFeedLine because the HUD takes the separate parts along with the finished
// line.
void GameManager::AddKillFeedEntry(std::string attacker, std::string source, std::string victim) {
    const std::string line = KillFeedLine(attacker, source, victim);
    RememberFeedLine(line);
    if (MatchHud* hud = context().Instance<MatchHud>()) hud->AddKillFeedLine(attacker, source, victim, line);
}

void GameManager::AddChatMessage(std::string message, PlayerRef sender) {
    NetPlayer* player = matchnet::FindPlayer(sender);
    const std::string line = EscapeRichText(matchnet::NickName(player)) + ": " + EscapeRichText(message);
    GameObject* row = AddFeedLine(HudFeed::Chat, line);
    // Without a HUD there is no row to colour. Otherwise the line takes the colour of the sender's
    // team.
    if (row) frontend::SetTextColor(Ref<Text>(frontend::FindText(row)),
                                    ZellTeamsExtensions::GetTeamColor(TeamExtensions::GetTeam(player)));
}

// Takes a snapshot of names and scores, so it has to run before a map change resets them; EndGame
// calls it ahead of its event.
void GameManager::RecordMatch(const std::string& reason) {
    MatchResult result;
    result.map = context().activeSceneName();
    result.mode = CurrentGameType.GameTypeLoadName;
    result.modeName = ModeDisplayName(result.mode);
    result.reason = reason;
    for (NetPlayer* p : matchnet::Players())
        result.rows.push_back({matchnet::NickName(p), KillsDeathsExtensions::GetKills(p),
                               KillsDeathsExtensions::GetDeaths(p), ScoreExtensions::GetScore(p),
                               TeamExtensions::GetTeam(p), KillsDeathsExtensions::GetSuicides(p),
                               BotExtensions::IsBot(p)});
    if (Teambased) {
        // The two winning reasons are matched word for word. With any other reason the scores
        // decide: 12 to 9 is a win for red, 9 to 9 a draw.
        result.teams = true;
        result.redScore = ZellTeamsExtensions::GetTeamScore(Team::red);
        result.blueScore = ZellTeamsExtensions::GetTeamScore(Team::blue);
        // The announced winner stands even if the other team also reached the limit meanwhile.
        if (reason == "Red team wins!") result.winner = "red";
        else if (reason == "Blue team wins!") result.winner = "blue";
        else result.winner = result.redScore > result.blueScore ? "red" : result.blueScore > result.redScore ? "blue" : "draw";
    }
    CompletedMatches.push_back(std::move(result));
}

// Teams -----------------------------------------------------------------------------------------

namespace {
constexpr double kHandedTeamSeconds = 5.0;  // a handed-out team counts until the rosters show it
constexpr double kTeamRequestSeconds = 3.0; // then a request to a master that left is asked again
}  // namespace

// Counts the rosters plus the teams handed out but not yet visible there. With 2 red, 2 blue and
// one red team just handed out it weighs 3 against 2, so players asking in quick succession are
// not all judged by the same old roster.
std::string GameManager::ChooseAutoTeam(int32_t requester) {
    const double now = Time::timeDouble();
    std::vector<NetPlayer*> red = ZellTeams::Roster(Team::red), blue = ZellTeams::Roster(Team::blue);
    auto listed = [&](int32_t actor) {
        for (auto* list : {&red, &blue})
            for (NetPlayer* p : *list)
                if (p && p->actorNumber() == actor) return true;
        return false;
    };
    // Entries that have run out, or whose player a roster now lists, go first; the latter would be
    // counted twice otherwise.
    std::erase_if(handedTeams_, [&](const HandedTeam& h) { return h.until < now || listed(h.actor); });
    size_t r = 0, b = 0;
    // The requester is left out of both counts, so a present team does not weigh on the new
    // choice. Each comparison adds 0 or 1.
    for (NetPlayer* p : red) r += p && p->actorNumber() != requester;
    for (NetPlayer* p : blue) b += p && p->actorNumber() != requester;
    for (const HandedTeam& h : handedTeams_) {
        if (h.actor == requester) continue;
        r += h.team == Team::red;
        b += h.team == Team::blue;
    }
    int redScore = 0, blueScore = 0;
    // Scores are read only for equal teams that are not empty; in other cases 0 to 0 is passed on.
    if (r > 0 && r == b) {
        redScore = ZellTeamsExtensions::GetTeamScore(Team::red);
        blueScore = ZellTeamsExtensions::GetTeamScore(Team::blue);
    }
    const std::string team = AutoAssignTeam(r, b, redScore, blueScore);
    Team t = Team::none;
    TeamFromName(team, t);
    // Keeps one entry per player: a repeated request replaces the earlier team instead of adding a
    // second.
    std::erase_if(handedTeams_, [&](const HandedTeam& h) { return h.actor == requester; });
    handedTeams_.push_back({requester, t, now + kHandedTeamSeconds});
    return team;
}

void GameManager::RequestAutoTeam() {
    if (IsAlive) return;
    NetPlayer* me = matchnet::LocalPlayer();
    // The master, or a client without a local player, decides on the spot and sends nothing; actor
    // number 0 stands in for the missing player.
    if (!me || matchnet::IsMasterClient()) {
        SpawnPlayer(ChooseAutoTeam(me ? me->actorNumber() : 0));
        return;
    }
    const double now = Time::timeDouble();
    // Asked at 10.0, further requests are ignored until 13.0; after that a new one goes to whoever
    // is master then.
    if (awaitingTeamUntil_ > now) return;  // asked already
    awaitingTeamUntil_ = now + kTeamRequestSeconds;
    matchnet::Rpc(GameManagerVarnetView.get(), "RequestTeam", matchnet::Target::MasterClient,
                  {Value(matchnet::RefOf(me))});
}

void GameManager::RequestTeam(PlayerRef requester) {
    NetPlayer* who = matchnet::FindPlayer(requester);
    // A client that is not the master stays silent, as does the master when the player can no
    // longer be found.
    if (!matchnet::IsMasterClient() || !who) return;
    // A player may ask for itself only, so one client cannot have a team handed out in another's
    // name.
    if (NetView::currentRpcInfo().sender != who) {
        Log::Warning("RequestTeam: actor {} asked a team for {}; refused", NetView::currentRpcInfo().senderActor,
                     matchnet::NickName(who));
        return;
    }
    const std::string team = ChooseAutoTeam(who->actorNumber());
    // Goes to everyone but the master; each receiver compares the player with itself and drops an
    // answer meant for someone else.
    matchnet::Rpc(GameManagerVarnetView.get(), "AssignTeam", matchnet::Target::Others, {Value(requester), Value(team)});
}

void GameManager::AssignTeam(PlayerRef player, std::string team) {
    NetPlayer* sender = NetView::currentRpcInfo().sender;
    if (!sender || sender != matchnet::MasterClient()) {
        Log::Warning("AssignTeam from actor {}, who is not the master client; ignored", NetView::currentRpcInfo().senderActor);
        return;
    }
    NetPlayer* me = matchnet::LocalPlayer();
    // A negative time means that no request is open, so a second answer is dropped. One arriving
    // after the three seconds still counts if no other came first.
    if (!me || matchnet::FindPlayer(player) != me || awaitingTeamUntil_ < 0) return;
    // Closed before the test below, so the request is finished even when the player has spawned or
    // joined a team meanwhile and no spawn follows.
    awaitingTeamUntil_ = -1;
    if (!IsAlive && CurrentTeam == Team::none) SpawnPlayer(team);
}

// The start time travels with the reason and tells the receiver which match is meant.
void GameManager::SendEndGame(const std::string& reason) {
    matchnet::Rpc(GameManagerVarnetView.get(), "EndGame", matchnet::Target::AllBufferedViaService,
                  {Value(reason), Value(int32_t(StartTime))});
}

void GameManager::EndGame(std::string Reason, int32_t MatchStart) {
    // The second test still holds after LoadNextMap has cleared matchEnded_: a late copy with the
    // start time of the match that ended last is recognised on the next map too.
    if (matchEnded_ || (anyMatchEnded_ && MatchStart == lastEndedStart_)) {
        Log::Info("A second EndGame (\"{}\") for a match that has ended is ignored", Reason);
        return;
    }
    // With a match started at 5000 running, an end for 3000 is dropped. Without an active match
    // there is nothing to compare, and the call is accepted.
    if (MatchActive && MatchStart != StartTime) {
        Log::Info("An EndGame (\"{}\") for another match than the one running is ignored", Reason);
        return;
    }
    // The marks are set before the event is raised, so an EndGame called by one of its listeners
    // returns at the top.
    matchEnded_ = true;
    anyMatchEnded_ = true;
    lastEndedStart_ = MatchStart;
    EndGameReason = Reason;
    Log::Info("Match on {} ended: {} ({} players)", context().activeSceneName(), Reason, matchnet::Players().size());
    RecordMatch(Reason);
    EventManager::TriggerEvent("GameTypeEndGame");
}

void GameManager::LoadNextMap(std::string) {
    // Makes OnSceneLoaded start the mode again once the new map is there.
    MapChanged = true;
    ClearAmbience();
    ResetPlayerStats();
    // Every client hears this call, but the team scores are the master's to reset.
    if (matchnet::IsMasterClient()) ResetTeamScores();
    ++matchSerial_;
    // The next match may end again; lastEndedStart_ is kept and goes on blocking repeats of the
    // old end.
    matchEnded_ = false;
    EventManager::TriggerEvent("DisableGameType");
    // The rotation index moves on the master alone, since no other client asks for the next map
    // here.
    if (matchnet::IsMasterClient()) StartRoutine(LoadLevelNextFrame(GetNextMapFromRotation()));
}

Routine GameManager::LoadLevelNextFrame(std::string scene) {
    // A call to All runs here before its message is sent: loading at once would send the scene
    // change ahead of "LoadNextMap", and the others would load the map before they know to restart.
    co_await NextFrame();
    matchnet::LoadLevel(scene);
}

std::string GameManager::GetNextMapFromRotation() {
    if (ServerRotation.empty()) {
        Log::Error("ServerRotation is empty: there is no next map; add at least one scene name");
        // An empty rotation plays the current map again, so the match still goes on.
        return context().activeSceneName();
    }
    ServerRotationIndex = NextRotationIndex(ServerRotationIndex, int(ServerRotation.size()));
    return ServerRotation[size_t(ServerRotationIndex)];
}

void GameManager::SyncAmbientSoundNetwork(int32_t index) {
    // Clearing first puts the "stopped" line of the old sound ahead of the "now playing" line of
    // the new one.
    ClearAmbience();
    AmbientPlay(index, false, 0.75f);
    // AmbientPlay does not report a bad index, so it is tested again before a line is posted. The
    // clip name it stored is looked up as "ambient." plus the name in the English table; without
    // an entry the bare clip name is shown.
    if (index >= 0 && index < int(AmbientAudioclips.size()))
        AddGameMessage(TrFormat("feed.nowPlaying", {Texts().Has("en", "ambient." + ambientClip_) ? Tr("ambient." + ambientClip_)
                                                                                               : ambientClip_}));
}

void GameManager::SyncInteractableState(std::string interactable, bool) {
    // The object is found by its name in the loaded scenes, so a name that does not exist on this
    // client is logged and changes nothing.
    GameObject* target = context().FindObject(interactable);
    if (!target) {
        Log::Warning("SyncInteractableState: no scene object named \"{}\"", interactable);
        return;
    }
    // The Trigger component of a use-trigger takes the flag by name; the state argument is always true.
    target->SendMessageOptional("SetTriggered", true);
}

}  // namespace ft
