// MainMenuUI.cpp -- the main menu's choosers, room creation, room list, joining and display settings.
#include "game/ui/MainMenuUI.h"

#include "engine/anim/Animation.h"
#include "engine/core/Log.h"
#include "engine/core/SingleInstance.h"
#include "engine/ui/InputField.h"
#include "engine/input/Input.h"
#include "engine/platform/Preferences.h"
#include "engine/render/Renderer.h"
#include "game/match/GameManager.h"
#include "game/match/MatchFrontEnd.h"
#include "game/match/MatchRules.h"
#include "game/match/TextTable.h"
#include "game/ui/SettingsMenu.h"

namespace ft {

namespace {
// Drives the main menu: each chooser steps an index or count, hands it to the GameManager, and
// writes the label from the result. The GameManager holds the choices, so CreateServer and
// CreateRoom both fill it in first and then meet in CreateChosenRoom, which turns its state into
// room properties and loads the map. The room list is rebuilt by DisplayServerList from the
// service's current list, and its rows call back into the menu to join or watch. The choosers and
// room creation go through Hub() and need a living GameManager, while start-up, status text and
// naming check for one themselves.
GameManager& Hub() { return *GameManager::instance(); }
// Index 0 means "no limit" whatever the value is, so the caller must pass the index and the value
// of the same choice.
std::string LimitText(int index, float value) {
    if (index == 0) return Tr("menu.unlimited");
    return fmt::format("{}", value);
}
}  // namespace

// Room-list rows -------------------------------------------------------------------------------------

void ServerListItem::Setup(const matchnet::RoomListEntry& server, JoinServerDelegate callback,
                           JoinServerDelegate spectate) {
    // The row keeps its own entry, so a click acts on the room this row was built for, even if the
    // service's list has changed since.
    Server = server;
    joinServerCallback = std::move(callback);
    spectateCallback = std::move(spectate);
    // Room name, mode and map come from the room's data, so they are escaped to show any markup
    // characters as plain text instead of styling the row.
    frontend::SetText(ServerNameText, EscapeRichText(server.name));
    frontend::SetText(ServerPlayersText, std::to_string(server.playerCount) + "/" + std::to_string(server.maxPlayers));
    frontend::SetText(ServerGameTypeText, EscapeRichText(ModeDisplayName(server.props.GetString("gm"))));
    frontend::SetText(ServerMapNameText, EscapeRichText(server.props.GetString("map")));
}

void ServerListItem::JoinServer() {
    if (joinServerCallback) joinServerCallback(Server);
}

// Setup's spectate callback defaults to an empty function, which this check turns into a press
// that does nothing.
void ServerListItem::SpectateServer() {
    if (spectateCallback) spectateCallback(Server);
}

// The menu -------------------------------------------------------------------------------------------

MainMenuUI::MainMenuUI() {
    Expose("QuitGame", &MainMenuUI::QuitGame);
    Expose("CreateServer", &MainMenuUI::CreateServer);
    Expose("DisplayServerList", &MainMenuUI::DisplayServerList);
    Expose("JoinRandomServer", &MainMenuUI::JoinRandomServer);
}

MainMenuUI* MainMenuUI::instance() { return CurrentInstance<MainMenuUI>(); }

void MainMenuUI::Awake() { context().SetInstance(this); }

void MainMenuUI::Start() {
    IndexResolution();
    OnMenuStart();
}

// Fills the dropdown in the same order as Resolutions, because SetResolution later uses the
// dropdown's index to look up this vector. Filtering or sorting one without the other would apply
// the wrong size. Without a renderer both stay empty.
void MainMenuUI::IndexResolution() {
    Renderer* renderer = Renderer::Find();
    Resolutions = renderer ? renderer->supportedResolutions() : std::vector<Resolution>{};
    const Resolution current = renderer ? renderer->currentResolution() : Resolution{};
    std::vector<std::string> options;
    int selected = 0;
    for (size_t i = 0; i < Resolutions.size(); ++i) {
        options.push_back(std::to_string(Resolutions[i].width) + " x " + std::to_string(Resolutions[i].height));
        // The refresh does not stop at the first match: if a size is listed twice, the last one is
        // selected. If none matches, entry 0 stays selected.
        if (Resolutions[i].width == current.width && Resolutions[i].height == current.height) selected = int(i);
    }
    frontend::SetDropdownOptions(ResolutionDropDown, options, selected);
}

static std::string BotSkillText(uint8_t skill) {
    static const char* const keys[] = {"create.botSkill.easy", "create.botSkill.normal", "create.botSkill.hard"};
    // The clamp keeps the index inside the three keys, so a skill of 7 reads as hard. Tr runs on
    // every call, which lets RefreshShownTexts get the new language by calling this again.
    return Tr(keys[std::min<uint8_t>(skill, 2)]);
}

// Fills the menu each time its scene starts. The name part works without a GameManager; everything
// after the null check copies the hub's state into the labels.
void MainMenuUI::OnMenuStart() {
    Random& random = context().random();
    frontend::SetInputText(GameNameInputField, TrFormat("menu.defaultRoom", {std::to_string(random.Range(0, 9999))}));
    const std::string stored = Preferences::Current().GetString("PlayerName");
    GameManager* session = GameManager::instance();
    // The order of preference is the session name set by UseNickName, then the saved preference,
    // then a generated one. A script's name therefore wins over the saved one without overwriting
    // it.
    const std::string name = session && !session->SessionNickName.empty() ? session->SessionNickName
                             : stored.empty() ? TrFormat("menu.defaultNick", {std::to_string(random.Range(0, 9999))})
                                              : stored;
    frontend::SetInputText(PlayerNameInputfield, name);
    matchnet::SetLocalNickName(name);
    GameManager* hub = GameManager::instance();
    if (!hub) return;
    frontend::SetText(SelectedGameTypeText, ModeDisplayName(hub->CurrentGameType.GameTypeLoadName));
    frontend::SetText(SelectedMapText, hub->CurrentMap.MapName);
    if (!hub->MapList.empty()) frontend::SetImage(SelectedMapPreview, hub->MapList[0].MapLoadImage);
    // A room made from the menu ends by itself unless the player chooses otherwise.
    SelectedTimeLimitInt = hub->DefaultTimeLimit;
    SelectedScoreLimitInt = hub->DefaultScoreLimit;
    // The default indices go to the hub before the labels are written, because the labels read
    // GameTimeLimit and GameScoreLimit back from it.
    hub->SetTimeLimit(SelectedTimeLimitInt);
    hub->SetScoreLimit(SelectedScoreLimitInt);
    frontend::SetText(SelectedTimeLimitText, LimitText(SelectedTimeLimitInt, hub->GameTimeLimit));
    frontend::SetText(SelectedScoreLimitText, LimitText(SelectedScoreLimitInt, hub->GameScoreLimit));
    frontend::SetText(SelectedMaxPlayersText, std::to_string(hub->MaxPlayers));
    frontend::SetText(SelectedBotsText, std::to_string(hub->RoomBots));
    frontend::SetText(SelectedBotSkillText, BotSkillText(hub->RoomBotSkill));
}

// Rewrites the translated labels from current state without changing any choice. The room rows
// hold translated mode names too, so a list that has rows is rebuilt; an empty one is left alone.
void MainMenuUI::RefreshShownTexts() {
    if (GameManager* hub = GameManager::instance()) {
        frontend::SetText(SelectedGameTypeText, ModeDisplayName(hub->CurrentGameType.GameTypeLoadName));
        frontend::SetText(SelectedBotSkillText, BotSkillText(hub->RoomBotSkill));
        frontend::SetText(SelectedTimeLimitText, LimitText(SelectedTimeLimitInt, hub->GameTimeLimit));
        frontend::SetText(SelectedScoreLimitText, LimitText(SelectedScoreLimitInt, hub->GameScoreLimit));
    }
    if (!ServerListEntries.empty()) DisplayServerList();
}

void MainMenuUI::FixedUpdate() {
    GameManager* hub = GameManager::instance();
    if (hub && !hub->Ingame) {
        const std::string state = matchnet::ConnectionStateName();
        const std::string key = "net.state." + state;
        // The English table decides whether a state has a text at all. A state without one is
        // shown by its raw name rather than as a missing key.
        frontend::SetText(ConnectionStatusText, Texts().Has("en", key) ? Tr(key) : state);
    }
}

// Saves the name at once, so it is the stored name OnMenuStart finds next time. The session name
// has to be cleared, since it would otherwise take precedence over this one there.
void MainMenuUI::SetPlayername(std::string name) {
    if (GameManager* hub = GameManager::instance()) hub->SessionNickName.clear();  // his own choice from now on
    matchnet::SetLocalNickName(name);
    Preferences::Current().SetString("PlayerName", name);
    Preferences::Current().Save();
}

// Choosers ---------------------------------------------------------------------------------------------

void MainMenuUI::NextGameType() {
    SelectedGameTypeInt = NextChoice(SelectedGameTypeInt, int(Hub().GameTypeList.size()));
    Hub().SetGameType(SelectedGameTypeInt);
    // The label is read from the hub after SetGameType, so it shows the mode the hub now holds.
    // The settings panels follow, because each mode says for itself whether it has score and time
    // limits.
    frontend::SetText(SelectedGameTypeText, ModeDisplayName(Hub().CurrentGameType.GameTypeLoadName));
    UpdateGameTypeSettings();
}

void MainMenuUI::PrevioustGameType() {
    SelectedGameTypeInt = PreviousChoice(SelectedGameTypeInt, int(Hub().GameTypeList.size()));
    Hub().SetGameType(SelectedGameTypeInt);
    frontend::SetText(SelectedGameTypeText, ModeDisplayName(Hub().CurrentGameType.GameTypeLoadName));
    UpdateGameTypeSettings();
}

void MainMenuUI::NextMap() {
    SelectedMapInt = NextChoice(SelectedMapInt, int(Hub().MapList.size()));
    Hub().SetMap(SelectedMapInt);
    frontend::SetText(SelectedMapText, Hub().CurrentMap.MapName);
    frontend::SetImage(SelectedMapPreview, Hub().CurrentMap.MapLoadImage);
}

void MainMenuUI::PrevioustMap() {
    SelectedMapInt = PreviousChoice(SelectedMapInt, int(Hub().MapList.size()));
    Hub().SetMap(SelectedMapInt);
    frontend::SetText(SelectedMapText, Hub().CurrentMap.MapName);
    frontend::SetImage(SelectedMapPreview, Hub().CurrentMap.MapLoadImage);
}

void MainMenuUI::NextTimeLimit() {
    SelectedTimeLimitInt = NextChoice(SelectedTimeLimitInt, int(Hub().TimeLimits.size()));
    Hub().SetTimeLimit(SelectedTimeLimitInt);
    frontend::SetText(SelectedTimeLimitText, LimitText(SelectedTimeLimitInt, Hub().GameTimeLimit));
}

void MainMenuUI::PrevioustTimeLimit() {
    SelectedTimeLimitInt = PreviousChoice(SelectedTimeLimitInt, int(Hub().TimeLimits.size()));
    Hub().SetTimeLimit(SelectedTimeLimitInt);
    frontend::SetText(SelectedTimeLimitText, LimitText(SelectedTimeLimitInt, Hub().GameTimeLimit));
}

void MainMenuUI::NextScoreLimit() {
    SelectedScoreLimitInt = NextChoice(SelectedScoreLimitInt, int(Hub().ScoreLimits.size()));
    Hub().SetScoreLimit(SelectedScoreLimitInt);
    frontend::SetText(SelectedScoreLimitText, LimitText(SelectedScoreLimitInt, Hub().GameScoreLimit));
}

void MainMenuUI::PrevioustScoreLimit() {
    SelectedScoreLimitInt = PreviousChoice(SelectedScoreLimitInt, int(Hub().ScoreLimits.size()));
    Hub().SetScoreLimit(SelectedScoreLimitInt);
    frontend::SetText(SelectedScoreLimitText, LimitText(SelectedScoreLimitInt, Hub().GameScoreLimit));
}

void MainMenuUI::IncreaseMaxPlayers() {
    SelectedMaxPlayersByte = IncreasedMaxPlayers(SelectedMaxPlayersByte);
    Hub().MaxPlayers = SelectedMaxPlayersByte;
    frontend::SetText(SelectedMaxPlayersText, std::to_string(SelectedMaxPlayersByte));
}

void MainMenuUI::NextBots() {
    GameManager& hub = Hub();
    // Wraps at both ends together with PreviousBots: 15 goes to 0 here, and 0 goes to 15 there.
    hub.RoomBots = hub.RoomBots >= kMaxRoomBots ? 0 : hub.RoomBots + 1;
    frontend::SetText(SelectedBotsText, std::to_string(hub.RoomBots));
}

void MainMenuUI::PreviousBots() {
    GameManager& hub = Hub();
    hub.RoomBots = hub.RoomBots <= 0 ? kMaxRoomBots : hub.RoomBots - 1;
    frontend::SetText(SelectedBotsText, std::to_string(hub.RoomBots));
}

void MainMenuUI::NextBotSkill() {
    GameManager& hub = Hub();
    hub.RoomBotSkill = uint8_t((hub.RoomBotSkill + 1) % 3);
    frontend::SetText(SelectedBotSkillText, BotSkillText(hub.RoomBotSkill));
}

void MainMenuUI::PreviousBotSkill() {
    GameManager& hub = Hub();
    // Adding 2 modulo 3 steps back by one without a negative number: 0 becomes 2, 2 becomes 1, 1
    // becomes 0.
    hub.RoomBotSkill = uint8_t((hub.RoomBotSkill + 2) % 3);
    frontend::SetText(SelectedBotSkillText, BotSkillText(hub.RoomBotSkill));
}

void MainMenuUI::DecreaseMaxPlayers() {
    SelectedMaxPlayersByte = DecreasedMaxPlayers(SelectedMaxPlayersByte);
    Hub().MaxPlayers = SelectedMaxPlayersByte;
    frontend::SetText(SelectedMaxPlayersText, std::to_string(SelectedMaxPlayersByte));
}

// Mode settings panel ------------------------------------------------------------------------------------

void MainMenuUI::UpdateGameTypeSettings() {
    frontend::SetActive(ScoreLimitPanel, Hub().CurrentGameType.ScoreLimitEnabled);
    frontend::SetActive(TimeLimitPanel, Hub().CurrentGameType.TimeLimitEnabled);
}

void MainMenuUI::PlayMenuClip(const std::string& clip) {
    // The clip name is recorded even when there is no animation to play it, because
    // OpenGameTypeSettingMenu reads it to tell whether the panel is open.
    menuClip_ = clip;
    if (Animation* anim = MenuAnimationComponent.get())
        if (anim->GetState(clip)) anim->Play(clip);
}

// Acts as a toggle: a second press finds the open clip still recorded and closes the panel
// instead. The limits panels are updated before the settings panel is shown, so it appears with
// the right ones for the mode.
void MainMenuUI::OpenGameTypeSettingMenu() {
    if (menuClip_ == "OpenGameTypeMenu") {
        CloseGameTypeSettingMenu();
        return;
    }
    UpdateGameTypeSettings();
    PlayMenuClip("OpenGameTypeMenu");
    frontend::SetActive(GameTypeSettingsPanel, true);
}

void MainMenuUI::CloseGameTypeSettingMenu() {
    PlayMenuClip("CloseGameTypeMenu");
    frontend::SetActive(GameTypeSettingsPanel, false);
}

void MainMenuUI::CloseCreateServerMenu() {
    // The check avoids playing the closing clip for a panel that is not open.
    if (frontend::IsActive(GameTypeSettingsPanel)) CloseGameTypeSettingMenu();
}

// Rooms ---------------------------------------------------------------------------------------------------

void MainMenuUI::CreateServer() {
    Hub().GameName = frontend::GetInputText(GameNameInputField);
    CreateChosenRoom();
}

// Both names are looked up before anything is written, so an unknown mode or map leaves the hub's
// choices as they were. Limits and player count are optional, and one that is absent keeps the
// hub's value.
bool MainMenuUI::CreateRoom(const RoomSettings& settings) {
    GameManager& hub = Hub();
    int mode = -1, map = -1;
    for (size_t i = 0; i < hub.GameTypeList.size(); ++i)
        if (hub.GameTypeList[i].GameTypeLoadName == settings.mode) mode = int(i);
    // An empty map name picks the first map in the list. If several entries share the wanted name,
    // the last one is taken, as with the modes above.
    for (size_t i = 0; i < hub.MapList.size(); ++i)
        if (hub.MapList[i].MapName == settings.map || (settings.map.empty() && i == 0)) map = int(i);
    if (mode < 0 || map < 0) {
        Log::Error("Room '{}' not created: mode '{}' or map '{}' is not in the hub's lists", settings.name,
                   settings.mode, settings.map);
        return false;
    }
    hub.SetGameType(mode);
    hub.SetMap(map);
    // These are written after SetGameType and SetMap, straight into the hub as values and not as
    // indices, so a script can ask for a limit that the menu's choosers do not offer.
    if (settings.timeLimitMinutes) hub.GameTimeLimit = *settings.timeLimitMinutes;
    if (settings.scoreLimit) hub.GameScoreLimit = float(*settings.scoreLimit);
    if (settings.maxPlayers) hub.MaxPlayers = uint8_t(*settings.maxPlayers);
    hub.GameName = settings.name;
    CreateChosenRoom();
    return true;
}

void MainMenuUI::UseNickName(const std::string& name) {
    // The menu comes back after every match: the name must outlive this scene.
    if (GameManager* hub = GameManager::instance()) hub->SessionNickName = name;
    matchnet::SetLocalNickName(name);
    // The field is set without notifying: a change event reaching SetPlayername would clear the
    // session name just stored and save the script's name as the player's own.
    if (InputField* f = PlayerNameInputfield.get()) f->SetTextWithoutNotify(name);
}

void MainMenuUI::CreateChosenRoom() {
    GameManager& hub = Hub();
    // A room whose mode this game cannot run would load a map where no match ever starts.
    if (!hub.ModeComponent(hub.CurrentGameType.GameTypeLoadName)) {
        hub.DisplayErrorMessage(TrFormat("error.modeUnplayable", {ModeDisplayName(hub.CurrentGameType.GameTypeLoadName)}));
        return;
    }
    // Set only after the mode check, so a refused room leaves the menu as it was. Once Ingame is
    // true, FixedUpdate stops writing the connection status.
    hub.Ingame = true;
    hub.CreatedRoom = true;
    matchnet::CreateOptions options;
    options.props.Set("map", Value(hub.CurrentMap.MapName));
    options.props.Set("gm", Value(hub.CurrentGameType.GameTypeLoadName));
    options.props.Set("tl", Value(hub.GameTimeLimit));
    options.props.Set("sl", Value(hub.GameScoreLimit));
    options.props.Set("maxveh", Value(int32_t(hub.MaxVehicles)));
    // The room rows read exactly these two properties in ServerListItem::Setup. A new column there
    // that needs another property must have its key added here as well.
    options.lobbyKeys = {"map", "gm"};
    options.maxPlayers = hub.MaxPlayers;
    matchnet::CreateRoom(hub.GameName, options);
    hub.ToggleLoadScreen(true, &hub.CurrentMap);
    matchnet::LoadLevel(hub.CurrentMap.MapName);
}

// Rebuilds the page from scratch: old rows are destroyed, the page start is corrected, and rows
// are made for the rooms of that page which the held list contains. While JustLoadedServerList is
// set, the call leaves the current rows untouched.
void MainMenuUI::DisplayServerList() {
    if (JustLoadedServerList) return;
    ClearServerList();
    const std::vector<matchnet::RoomListEntry> rooms = matchnet::RoomList();
    // The list held starts at `offset` of all the rooms the search matches; the page shown may
    // lie past it (a page forward beyond what the service sent), and then is asked for.
    const uint32_t offset = matchnet::RoomListOffset();
    // The total is never less than the end of the held list, even if the reported total is lower,
    // so rooms already received can always be paged to.
    const uint32_t total = std::max<uint32_t>(offset + uint32_t(rooms.size()), matchnet::RoomListTotal());
    // When rooms vanish, the start falls back to the last page that has any. With 20 rooms and a
    // start of 27, (20 - 1) / 9 * 9 gives 18; the integer division is what rounds down to a page
    // boundary.
    if (RoomPageStart >= total) RoomPageStart = total == 0 ? 0 : (total - 1) / kRoomsPerPage * kRoomsPerPage;
    // An empty list counts as held when the page does not start before it, so that an empty lobby
    // does not send a new request on every refresh. With 18 rooms held from offset 0, a page start
    // of 18 is not held and is asked for.
    const bool held = RoomPageStart >= offset && (RoomPageStart < offset + rooms.size() || rooms.empty());
    if (!held) matchnet::ListRoomsFrom(RoomPageStart);
    uint32_t shown = 0;
    for (size_t i = 0; held && i < rooms.size(); ++i) {
        // Position among all matching rooms, not within the held list: with offset 18, entry 0 is
        // room 18 and belongs to the page starting at 18.
        const uint32_t at = offset + uint32_t(i);
        if (at < RoomPageStart || at >= RoomPageStart + kRoomsPerPage) continue;
        GameObject* row = context().Instantiate(ServerListEntryTemplate, {}, {}, ServerListPanel.get());
        if (!row) continue;
        ++shown;
        ServerListEntries.emplace_back(row);
        // The callbacks hold a plain pointer to this menu, so a row must not be clicked after the
        // menu is gone.
        if (ServerListItem* item = row->GetComponentInChildren<ServerListItem>(true))
            item->Setup(rooms[i], [this](const matchnet::RoomListEntry& r) { JoinServer(r); },
                        [this](const matchnet::RoomListEntry& r) { SpectateServer(r); });
    }
    // Shown positions count from 1: nine rows from start 9 out of 20 read "10–18 / 20". A page
    // still being asked for has no rows and reads "0 / 20".
    if (Text* count = RoomCountText.get())
        count->text = shown == 0 ? fmt::format("0 / {}", total)
                                 : fmt::format("{}–{} / {}", RoomPageStart + 1, RoomPageStart + shown, total);
    if (GameObject* back = RoomPageBackButton.get()) back->SetActive(RoomPageStart > 0);
    if (GameObject* next = RoomPageNextButton.get()) next->SetActive(RoomPageStart + kRoomsPerPage < total);
}

void MainMenuUI::NextRoomPage() {
    // Computed the same way as in DisplayServerList, so the step agrees with the visibility of the
    // forward button. With 20 rooms the start goes 0, 9, 18 and then stays, since 18 + 9 is past
    // the end.
    const uint32_t total = std::max<uint32_t>(matchnet::RoomListOffset() + uint32_t(matchnet::RoomList().size()),
                                              matchnet::RoomListTotal());
    if (RoomPageStart + kRoomsPerPage >= total) return;
    RoomPageStart += kRoomsPerPage;
    DisplayServerList();
}

void MainMenuUI::PreviousRoomPage() {
    if (RoomPageStart == 0) return;
    // The start is unsigned, so the comparison comes before the subtraction; a start of 9 or less
    // goes to 0 instead of wrapping round to a huge number.
    RoomPageStart = RoomPageStart > kRoomsPerPage ? RoomPageStart - kRoomsPerPage : 0;
    DisplayServerList();
}

void MainMenuUI::SearchRooms(const std::string& text) {
    // The old start counted rooms of the previous search, so a new search begins at its first
    // page. The rows are not rebuilt here but when the room list next updates.
    RoomPageStart = 0;
    matchnet::SearchRooms(text);
}

void MainMenuUI::ClearServerList() {
    // A row may already have been destroyed elsewhere, in which case its reference gives null and
    // is skipped. The references are dropped afterwards so that no row is destroyed twice.
    for (const Ref<GameObject>& row : ServerListEntries)
        if (GameObject* g = row.get()) context().Destroy(g);
    ServerListEntries.clear();
}

void MainMenuUI::JoinServer(const matchnet::RoomListEntry& room) {
    matchnet::JoinRoom(room.name);
    Hub().ToggleLoadScreen(true);
}

void MainMenuUI::SpectateServer(const matchnet::RoomListEntry& room) {
    // The load screen comes up only if the request was accepted; otherwise the menu stays usable.
    if (matchnet::SpectateRoom(room.name)) Hub().ToggleLoadScreen(true);
}

void MainMenuUI::JoinRandomServer() {
    matchnet::JoinRandomRoom();
    Hub().ToggleLoadScreen(true);
}

// Settings ------------------------------------------------------------------------------------------------

void MainMenuUI::SetResolution(int i) {
    Renderer* renderer = Renderer::Find();
    // The index must come from the list IndexResolution built; anything outside it is ignored. The
    // current full-screen state is passed on so that a change of size does not change the mode.
    if (!renderer || i < 0 || i >= int(Resolutions.size())) return;
    renderer->SetResolution(Resolutions[size_t(i)].width, Resolutions[size_t(i)].height, renderer->fullScreen());
}

void MainMenuUI::SetQuality(int i) {
    if (Renderer* renderer = Renderer::Find()) renderer->SetQualityLevel(i);
}

void MainMenuUI::SetFullScreen(bool on) {
    if (Renderer* renderer = Renderer::Find()) renderer->SetFullScreen(on);
}

void MainMenuUI::LoadIconWorkShop() {
    // Disconnects first, so the workshop scene is not entered with the menu's service connection
    // still open.
    matchnet::Disconnect();
    context().LoadScene("Icon_Workshop");
}

void MainMenuUI::QuitGame() { context().RequestQuit(); }

// One press does one thing: the settings menu may claim it, else one open window closes, else the
// game quits. Panels are tried from the end of modalPanels, so with the first and third open, the
// first press closes the third, the next closes the first, and another one quits.
void QuitOnEscapeOrBack::Update() {
    if (!Input::GetKeyDown("escape")) return;
    if (SettingsMenu* s = context().Instance<SettingsMenu>(); s && s->escapeTaken()) return;
    // Escape backs out of an open window first; only the bare menu quits on it.
    for (auto it = modalPanels.rbegin(); it != modalPanels.rend(); ++it)
        if (GameObject* panel = it->get(); panel && panel->activeSelf()) {
            panel->SetActive(false);
            return;
        }
    context().RequestQuit();
}

void OnClickLoadSomething::OnClick() {
    if (ResourceTypeToLoad == ResourceTypeOption::Scene) {
        context().LoadScene(ResourceToLoad);
        return;
    }
    // Scene data names the address; no launcher is wired on this platform yet.
    Log::Info("Web link: {}", ResourceToLoad);
}

}  // namespace ft
