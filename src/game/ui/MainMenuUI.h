// MainMenuUI.h -- the main menu: nick name, room set-up and creation, room list, joining, display
// settings. Every public operation is bound to a control of the "MainMenu" scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Context.h"
#include "engine/render/Window.h"
#include "game/match/MatchNet.h"
#include "game/match/MatchSettings.h"
#include "net/NetCallbacks.h"

namespace ft {

class Text;
class Image;
class InputField;
class Dropdown;
class Animation;

// One row of the room list.
class ServerListItem : public Component {
public:
    using JoinServerDelegate = std::function<void(const matchnet::RoomListEntry&)>;

    Ref<Text> ServerNameText;
    Ref<Text> ServerMapNameText;
    Ref<Text> ServerPlayersText;
    Ref<Text> ServerGameTypeText;

    void Setup(const matchnet::RoomListEntry& server, JoinServerDelegate joinservercallback,
               JoinServerDelegate spectatecallback = {});
    // The row's button.
    void JoinServer();
    // The row's "Spectate" button.
    void SpectateServer();
    const matchnet::RoomListEntry& server() const { return Server; }

private:
    matchnet::RoomListEntry Server;
    JoinServerDelegate joinServerCallback, spectateCallback;
};

class MainMenuUI : public Component, public NetCallbacks {
public:
    MainMenuUI();
    // The menu of the loaded main-menu scene; null elsewhere.
    static MainMenuUI* instance();

    Ref<GameObject> MainMenuPanel;
    Ref<Text> ConnectionStatusText;
    Ref<Transform> ServerListPanel;
    Ref<InputField> RoomSearchInputField;  // narrows the room list by name
    Ref<Text> RoomCountText;               // "first-last / matching"
    Ref<GameObject> RoomPageBackButton;    // shown when there are rooms before the page
    Ref<GameObject> RoomPageNextButton;    // shown when there are rooms after it
    Template ServerListEntryTemplate;
    bool JustLoadedServerList = false;
    Ref<InputField> GameNameInputField;
    Ref<Text> SelectedGameTypeText;
    Ref<Text> SelectedMapText;
    Ref<Text> SelectedMaxPlayersText;
    Ref<Text> SelectedBotsText;      // how many computer players the created room gets
    Ref<Text> SelectedBotSkillText;
    Ref<Image> SelectedMapPreview;
    Ref<GameObject> GameTypeSettingsPanel;
    Ref<Animation> MenuAnimationComponent;  // clips "OpenGameTypeMenu" and "CloseGameTypeMenu"
    Ref<GameObject> TimeLimitPanel;
    Ref<Text> SelectedTimeLimitText;
    Ref<GameObject> ScoreLimitPanel;
    Ref<Text> SelectedScoreLimitText;
    Ref<InputField> PlayerNameInputfield;
    Ref<Dropdown> ResolutionDropDown;

    // After a language change: the texts the menu wrote (the mode name, the room rows) again.
    void RefreshShownTexts();
    void QuitGame();
    // The Create button: a room of the menu's choices named by the room-name field.
    void CreateServer();
    // A scripted room: the settings replace the menu's choices, then the room is created and its
    // map loaded. False (nothing created) when the mode or map is not in the hub's lists.
    bool CreateRoom(const RoomSettings& settings);
    // The nick name a script gives: used for the service and shown in the name field.
    void UseNickName(const std::string& name);
    void OpenGameTypeSettingMenu();
    void UpdateGameTypeSettings();
    void CloseGameTypeSettingMenu();
    void CloseCreateServerMenu();
    void NextGameType();
    void PrevioustGameType();
    void NextMap();
    void PrevioustMap();
    void NextTimeLimit();
    void PrevioustTimeLimit();
    void NextScoreLimit();
    void PrevioustScoreLimit();
    void IncreaseMaxPlayers();
    // The "Bots" count (0 to kMaxRoomBots, wrapping) and their skill in the create-room panel.
    static constexpr int kMaxRoomBots = 15;
    void NextBots();
    void PreviousBots();
    void NextBotSkill();
    void PreviousBotSkill();
    void DecreaseMaxPlayers();
    void DisplayServerList();
    // The list also refreshes by itself whenever the lobby's room list changes.
    void OnRoomListUpdate() override { DisplayServerList(); }
    void JoinServer(const matchnet::RoomListEntry& roomtojoin);
    // Watches the room: a spectator's seat, no player's.
    void SpectateServer(const matchnet::RoomListEntry& room);
    // The room list a page at a time: as many rows as the panel shows.
    static constexpr uint32_t kRoomsPerPage = 9;
    void NextRoomPage();
    void PreviousRoomPage();
    // Where the page shown starts among the rooms the search matches.
    uint32_t roomPageStart() const { return RoomPageStart; }
    void JoinRandomServer();
    void SearchRooms(const std::string& text);
    void SetResolution(int resolutionindex);
    void SetQuality(int QualityIndex);
    void SetFullScreen(bool isFullScreen);
    void SetPlayername(std::string name);
    void LoadIconWorkShop();

    // Read-outs of the private selection state (tests, automation).
    int selectedGameType() const { return SelectedGameTypeInt; }
    int selectedMap() const { return SelectedMapInt; }
    int selectedTimeLimit() const { return SelectedTimeLimitInt; }
    int selectedScoreLimit() const { return SelectedScoreLimitInt; }
    uint8_t selectedMaxPlayers() const { return SelectedMaxPlayersByte; }
    const std::string& menuClip() const { return menuClip_; }
    const std::vector<Ref<GameObject>>& serverListEntries() const { return ServerListEntries; }
    const std::vector<Resolution>& resolutions() const { return Resolutions; }

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

private:
    void OnMenuStart();
    void CreateChosenRoom();
    void IndexResolution();
    void ClearServerList();
    void PlayMenuClip(const std::string& clip);

    std::vector<Ref<GameObject>> ServerListEntries;
    uint32_t RoomPageStart = 0;
    int SelectedGameTypeInt = 0;
    int SelectedMapInt = 0;
    uint8_t SelectedMaxPlayersByte = 0;
    int SelectedTimeLimitInt = 1;
    int SelectedScoreLimitInt = 0;
    std::vector<Resolution> Resolutions;
    std::string menuClip_;  // the clip last assigned to MenuAnimationComponent
};

// Quits when Escape (Back on phones) goes down.
class QuitOnEscapeOrBack : public Component {
public:
    // Windows Escape closes (the last shown one) instead of quitting.
    std::vector<Ref<GameObject>> modalPanels;
    void Update() override;
};

// A button that loads a scene or opens a web address.
class OnClickLoadSomething : public Component {
public:
    enum class ResourceTypeOption : uint8_t { Scene = 0, Web = 1 };
    ResourceTypeOption ResourceTypeToLoad = ResourceTypeOption::Scene;
    std::string ResourceToLoad;
    void OnClick();
};

}  // namespace ft
