// GameManager.h -- the persistent match hub: settings, catalogues, scene-load handling, spawning,
// the end of a match, the map rotation, kill feed and chat.
//
// Reached as GameManager::instance() (the current context's hub). Created with the main-menu scene
// and kept across scene loads; a second hub brought by a reloaded menu destroys itself at once.
// Remote calls arrive by name on the NetView of the hub's object (`GameManagerVarnetView`):
//   "AddChatMessage"(string message, player sender)      target All
//   "AddKillFeedEntry"(string attacker, string source, string victim)  All
//   "EndGame"(string Reason, int MatchStart)              AllBufferedViaService (SendEndGame)
//   "LoadNextMap"(string MapToLoad, unused)               All, after clearing the view's buffer
//   "SyncAmbientSoundNetwork"(int index)                  AllBuffered
//   "SyncInteractableState"(string interactable, bool state)  AllBuffered
// Named events raised: "OnPlayerSpawn" (SpawnPlayer), "GameTypeEndGame" (EndGame),
// "DisableGameType" (LoadNextMap, ClearMatchSettings).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Context.h"
#include "game/match/DamageRules.h"
#include "game/match/MatchHud.h"
#include "game/match/MatchSettings.h"
#include "game/match/SpawnChoice.h"
#include "game/match/ZellTeams.h"

namespace ft {

class NetView;
class Text;
class Image;
class AudioSource;
struct Weapon;

// One ended match as this client saw it when "EndGame" arrived (for --report and tests).
struct MatchResultRow {
    std::string name;
    int kills = 0, deaths = 0, score = 0;
    Team team = Team::none;
    int suicides = 0;  // deaths that credited nobody
    bool bot = false;  // a computer player
};
struct MatchResult {
    std::string map;     // the scene the match was played on
    std::string mode;    // GameTypeLoadName
    std::string modeName;  // as the scoreboard named it
    std::string reason;  // the EndGame reason
    std::vector<MatchResultRow> rows;  // every participant, in the service's order
    bool teams = false;  // a team match: the team scores and the winner below are set
    int redScore = 0, blueScore = 0;
    std::string winner;  // team matches: "red", "blue" or "draw"
};

// A kill-feed line: killer, the weapon or the hazard's shown name, victim; nick names escaped.
std::string KillFeedLine(const std::string& attacker, const std::string& source, const std::string& victim);

// The local player's last death as his own client judged it; the death panel draws it.
struct LocalDeath {
    std::string killer;         // the attacker's nick name; empty when nobody is named
    std::string source;         // the weapon or harm source as sent ("Mine", a weapon name ...)
    bool selfInflicted = false; // a hazard, a fall, the suicide key or one's own explosion
    float distanceMetres = -1;  // to the killer's avatar at the death; < 0 unknown
    int killerHealth = -1;      // the killer's health as this client holds it; < 0 unknown
    double time = 0;            // Time::timeDouble() at the death
    int serial = 0;             // 0: no death yet; counts up with every death
    int matchSerial = 0;        // the hub's matchSerial() at the death: a new match forgets it
    int32_t killerActor = 0;    // the attacker's actor number; 0 when nobody is named
};

// Avatar contract: the avatar templates carry their owner-only parts disabled. After the networked
// instantiate SpawnPlayer sends, on the new avatar's object, the engine messages
// "EnableOwnerComponents"() (movement controller and its character controller, weapon holder,
// weapon manager, interactables) and "SetPlayerTeam"(Team as a byte); SetPlayerCameraActiveState
// sends "SetPlayerCameraActive"(bool). Receivers are optional.
class GameManager : public Component {
public:
    GameManager();
    // The hub of the current context; null before the menu scene created one.
    static GameManager* instance();

    // Network identity ----------------------------------------------------------------------------
    Ref<NetView> GameManagerVarnetView;  // on the hub's own object; found in Awake when unset

    // Game rules (the room to create, or the room joined) -----------------------------------------
    std::string GameName;        // room name to create (create-room name field)
    bool MapShownAlone = false;   // a map opened by itself (--scene), no room: Back and Escape lead to the menu
    std::string SessionNickName;  // given for this run (--name): kept over the stored one until the player edits it
    uint8_t MaxPlayers = 20;     // maximum players of a created room
    MapSettings CurrentMap;      // selected map (menu) or the room's map (match)
    GameType CurrentGameType;    // selected or current game mode
    float GameTimeLimit = 0.1f;  // minutes; 0 = unlimited
    float GameScoreLimit = 0.1f; // whole numbers once set from ScoreLimits or the room
    int MaxVehicles = 2;         // written into a created room as "maxveh"
    int RoomBots = 0;            // computer players this game runs in the room it creates
    uint8_t RoomBotSkill = 1;    // their skill level: 0 easy, 1 normal, 2 hard
    bool CreatedRoom = false;    // this client created the room it is in (set with Ingame)
    float RespawnDelay = 5.0f;   // seconds between a death and the respawn step

    // Catalogues (filled by the menu scene from assets/modes.json, maps.json, match.json) ----------
    std::vector<GameType> GameTypeList;  // exactly four: TDM, DM, Test, GG (see InitGameType)
    std::vector<float> TimeLimits;       // minutes; entry 0 is the unlimited choice (0)
    std::vector<int> ScoreLimits;        // entry 0 is the unlimited choice
    int DefaultTimeLimit = 0;            // the menu's first choice: an index into TimeLimits
    int DefaultScoreLimit = 0;           // and into ScoreLimits
    std::vector<MapSettings> MapList;
    std::vector<std::string> ServerRotation;  // map scene names in rotation order; at least one
    std::vector<std::shared_ptr<Weapon>> AllGameWeapons;  // weapon id = index (weapon catalogue)
    std::vector<int> NotAllowedWeapons;
    DamageRules damageRules;  // what a hit on a player may be (sources, largest amount)
    Template RedTeamPlayer{"RedTeamPlayer"};
    Template BlueTeamPlayer{"BlueTeamPlayer"};
    Template NoneTeamPlayer{"NoneTeamPlayer"};
    std::vector<Template> VehicleTemplates;
    Ref<GameObject> LoadingPanel;
    Ref<Image> LoadImage;
    Ref<GameObject> ErrorMessagePanel;
    Ref<Text> ErrorMessageText;
    std::vector<Template> IngameEffectsReferences;

    // Player loadout (weapon ids, kept across maps and menu visits) --------------------------------
    int PlayerPrimaryWeapon = 0;
    int PlayerSecondaryWeapon = 4;

    // Ambient sound ----------------------------------------------------------------------------------
    Ref<AudioSource> AmbientAudioSource;
    std::vector<AudioClipPtr> AmbientAudioclips;  // addressed by index

    // In-game state (local to this client) ---------------------------------------------------------
    bool MapChanged = false;   // next map requested; the next map load restarts the mode
    bool Ingame = false;       // set on creating a room; cleared on leaving or a game error
    bool Teambased = false;
    Team CurrentTeam = Team::none;
    bool IsAlive = false;
    bool InVehicle = false;
    bool MatchActive = false;  // the clock runs: from the room's "StartTime" to the end of the match
    bool CanSpawn = false;
    bool HasTeam = false;
    bool AllowLoadout = true;
    bool CanSpawnVehicles = true;
    std::vector<Ref<GameObject>> DeathMatchSpawns;
    std::vector<Ref<GameObject>> RedTeamSpawns;
    std::vector<Ref<GameObject>> BlueTeamSpawns;
    Ref<GameObject> CurrentVehicle;
    float GameTimeLeft = 1.0f;  // seconds
    int32_t StartTime = 0;      // server milliseconds of the match start (room "StartTime")
    float EndGameTime = 15.0f;  // seconds between the end of a match and the next map
    Ref<GameObject> SceneCamera;
    std::string EndGameReason;
    LocalDeath LastDeath;  // written by the local avatar's death step

    // Operations --------------------------------------------------------------------------------
    void SetGameType(int index);
    void SetMap(int index);
    void SetTimeLimit(int index);
    void SetScoreLimit(int index);
    // Picks CurrentGameType from the room's "gm" (last match wins), starts it, hides the loading screen.
    void GetCurrentGameType();
    // "red", "blue" or "none": networked instantiate of that team's avatar at the spawn point of
    // that team ChooseSpawnPoint picks against SpawnSurroundingsOf (at random among all without it).
    void SpawnPlayer(std::string Team);
    // The living avatars as the spawning player's client sees them; set where avatars are known.
    std::function<SpawnSurroundings(Team)> SpawnSurroundingsOf;
    void ClearMatchSettings();
    void ResetPlayerStats();
    void ResetTeamScores();
    // `MapToLoad` may be null (joining a listed or random room).
    void ToggleLoadScreen(bool Toggle, const MapSettings* MapToLoad = nullptr);
    void DisplayErrorMessage(std::string ErrorText);
    // Leaves the pointer unlocked and visible whatever `Toggle` says: no step of the game locks it.
    void SetCursorLock(bool Toggle);
    void SetPlayerCameraActiveState(bool Toggle);
    void AmbientPlay(int index, bool Loop, float Volume);
    void AddGameMessage(std::string message);

    void InitGameType();
    // The component that runs the mode of this load name; null when this game has none for it.
    Component* ModeComponent(const std::string& loadName) const;
    void ClearAmbience();
    std::string GetNextMapFromRotation();
    int serverRotationIndex() const { return ServerRotationIndex; }

    // Remote calls (exposed by name) ---------------------------------------------------------------
    void AddChatMessage(std::string message, PlayerRef sender);
    void AddKillFeedEntry(std::string attacker, std::string source, std::string victim);
    // MatchStart is the "StartTime" of the match the sender ended: a claim for another match, or a
    // second one for this match, is ignored.
    void EndGame(std::string Reason, int32_t MatchStart);
    // Announces the end of the match now running. Every client, the sender included, takes the
    // first claim in the service's order, so two claims at once have one winner everywhere, and
    // whatever the room saw before the claim (the winning kill) is in every report.
    void SendEndGame(const std::string& reason);

    // Automatic team assignment, decided by the master client alone in the order the service
    // brings it the requests (with the teams it has already handed out and not yet seen taken),
    // so players who ask at the same moment still end up within one player of each other.
    // Without a room (or as the master) it is decided here at once.
    void RequestAutoTeam();
    void RequestTeam(PlayerRef requester);             // remote, on the master client
    void AssignTeam(PlayerRef player, std::string team);  // remote, from the master client
    void LoadNextMap(std::string MapToLoad);
    void SyncAmbientSoundNetwork(int32_t index);
    void SyncInteractableState(std::string interactable, bool state);

    // Matches that ended on this client, oldest first.
    std::vector<MatchResult> CompletedMatches;
    // Counts mode starts and map changes; a wait that began in an older match must not act.
    int matchSerial() const { return matchSerial_; }
    // "EndGame" has arrived for the match now running (a second one is ignored).
    bool matchEnded() const { return matchEnded_; }
    // The local player has spawned at least once in the match now running (or just ended).
    bool spawnedThisMatch() const { return spawnedInMatch_ == matchSerial_; }
    // Every game message, kill-feed and chat line shown, oldest first (at most 200 are kept).
    const std::vector<std::string>& feedLines() const { return feedLines_; }

    // The ambient clip playing now (empty when none), its loop flag and volume. Mirrors
    // AmbientAudioSource for headless runs, where no audio source exists.
    const std::string& ambientClip() const { return ambientClip_; }
    bool ambientPlaying() const { return ambientPlaying_; }
    bool ambientLoop() const { return ambientLoop_; }
    float ambientVolume() const { return ambientVolume_; }

    void Awake() override;
    void OnDestroy() override;

private:
    void OnSceneLoaded(const std::string& sceneName);
    void ConnectToService();
    GameObject* AddFeedLine(HudFeed feed, const std::string& text);
    void RememberFeedLine(const std::string& text);

    void RecordMatch(const std::string& reason);
    Routine LoadLevelNextFrame(std::string scene);

    int ServerRotationIndex = -1;
    int matchSerial_ = 0;
    int spawnedInMatch_ = -1;
    bool matchEnded_ = false;
    bool anyMatchEnded_ = false;
    struct HandedTeam { int32_t actor; Team team; double until; };
    std::vector<HandedTeam> handedTeams_;  // master: assigned, not yet in the rosters
    double awaitingTeamUntil_ = -1;        // a request to the master is in flight
    std::string ChooseAutoTeam(int32_t requester);
    int32_t lastEndedStart_ = 0;  // "StartTime" of the last match that ended
    std::vector<std::string> feedLines_;
    int sceneListener_ = 0;
    bool isTheInstance_ = false;
    std::string ambientClip_;
    bool ambientPlaying_ = false;
    bool ambientLoop_ = false;
    float ambientVolume_ = 1.0f;
    double ambientStartedAt_ = 0;
    double ambientLength_ = 0;
    bool ambientStillRunning() const;
};

}  // namespace ft
