// MainMenuScene.cpp -- the "MainMenu" scene: the persistent hub, network manager and event bus, and
// the menu screen (name, create-room panel with its choosers, room list, random join, display
// settings, quit) with its ambient music.
#include <fmt/format.h>

#include "content/Content.h"
#include "content/match/MatchContent.h"
#include "content/ui/UiStyle.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/UiBuilder.h"
#include "game/modes/DM.h"
#include "game/match/EventManager.h"
#include "game/match/GameManager.h"
#include "game/ui/MainMenuUI.h"
#include "game/match/MatchCatalogue.h"
#include "game/match/MatchNet.h"
#include "game/lobby/VarnetNetworkManager.h"
#include "game/match/ZellTeams.h"

namespace ft {

namespace {

RectTransform* Place(Component* c, float x, float y) { return style::Place(c, Vector2{x, y}); }

Text* Label(Transform* parent, const std::string& name, const std::string& text, float x, float y, int size = 22,
            Vector2 box = {300, 34}, TextAnchor align = TextAnchor::MiddleCenter) {
    Text* t = ui::CreateText(parent, name, text, size, Color::white(), box);
    t->alignment = align;
    Place(t, x, y);
    return t;
}

Button* MenuButton(Transform* parent, const std::string& name, const std::string& label, float x, float y,
                   std::function<void()> onClick, Vector2 size = {220, 48}) {
    Button* b = ui::CreateButton(parent, name, label, size, 22);
    Place(b, x, y);
    b->onClick.AddListener(std::move(onClick));
    return b;
}

// "<  value  >": a chooser row with its two arrows.
Text* Chooser(Transform* parent, const std::string& name, const std::string& title, float y,
              std::function<void()> previous, std::function<void()> next) {
    Label(parent, name + "Title", title, -250, y, 20, {180, 34}, TextAnchor::MiddleRight);
    MenuButton(parent, name + "Prev", "<", -110, y, std::move(previous), {48, 40});
    Text* value = Label(parent, name + "Value", "", 50, y, 22, {240, 34});
    MenuButton(parent, name + "Next", ">", 210, y, std::move(next), {48, 40});
    return value;
}

// The loading screen and the error box live on the hub's own canvas, so they survive the scene
// loads they cover (a map loading, the menu reloaded after a failed random join).
void BuildHubCanvas(GameObject* hubObject, GameManager& hub) {
    Canvas* canvas = ui::CreateCanvas("HubCanvas");
    canvas->sortingOrder = 100;
    canvas->transform()->SetParent(hubObject->transform(), false);
    Transform* root = canvas->transform();

    Image* loading = ui::CreateImage(root, "LoadingPanel", {1280, 720}, style::kLoadingCover);
    ui::RectOf(loading)->Stretch();
    Label(loading->transform(), "LoadingText", "Loading…", 0, 0, 40, {600, 60});
    hub.LoadingPanel = loading->gameObject();
    hub.LoadImage = loading;
    loading->gameObject()->SetActive(false);

    Image* error = ui::CreateImage(root, "ErrorMessagePanel", {620, 220}, style::kErrorBox);
    hub.ErrorMessageText = Label(error->transform(), "ErrorMessageText", "", 0, 30, 24, {580, 90});
    GameObject* errorObject = error->gameObject();
    MenuButton(error->transform(), "ErrorOkButton", "OK", 0, -60, [errorObject] { errorObject->SetActive(false); },
               {140, 44});
    hub.ErrorMessagePanel = errorObject;
    errorObject->SetActive(false);
}

GameObject* BuildHub(Context& ctx, const MatchCatalogue& catalogue, const std::vector<AudioClipPtr>& ambient) {
    const bool firstHub = GameManager::instance() == nullptr;
    GameObject* hubObject = ctx.CreateObject("GameManager");
    hubObject->AddComponent<EventManager>();
    auto* hub = hubObject->AddComponent<GameManager>();
    ApplyMatchCatalogue(catalogue, *hub);
    hub->AmbientAudioclips = ambient;
    for (GameType& mode : hub->GameTypeList) {
        if (const GameModeFactory* make = FindGameMode(mode.GameTypeLoadName)) {
            Component* c = (*make)(*hubObject);
            c->SetEnabled(false);
            mode.GameTypeBehaviour = Ref<Component>(c);
        }
    }
    auto* source = hubObject->AddComponent<AudioSource>();
    source->playOnAwake = false;
    hub->AmbientAudioSource = source;
    // A reloaded menu's hub destroys itself on waking; it must not claim the hub's view id.
    if (firstHub) {
        hub->GameManagerVarnetView = matchnet::AddSceneView(hubObject, kHubViewId);
        BuildHubCanvas(hubObject, *hub);
    }

    GameObject* netObject = ctx.CreateObject("VarnetNetworkManager");
    auto* manager = netObject->AddComponent<VarnetNetworkManager>();
    manager->GameVersion = catalogue.gameVersion;
    netObject->AddComponent<ZellTeams>();
    return hubObject;
}

void BuildCreatePanel(Transform* root, MainMenuUI* menu, GameObject* createPanel) {
    Transform* p = createPanel->transform();
    Label(p, "CreateTitle", "Create a room", 0, 250, 30, {500, 44});
    Label(p, "RoomNameTitle", "Room name", -250, 190, 20, {180, 34}, TextAnchor::MiddleRight);
    menu->GameNameInputField = ui::CreateInputField(p, "GameNameInputField", "Room name", {300, 40});
    Place(menu->GameNameInputField.get(), 50, 190);
    menu->SelectedGameTypeText = Chooser(p, "GameType", "Mode", 130, [menu] { menu->PrevioustGameType(); },
                                         [menu] { menu->NextGameType(); });
    menu->SelectedMapText = Chooser(p, "Map", "Map", 75, [menu] { menu->PrevioustMap(); }, [menu] { menu->NextMap(); });
    menu->SelectedMapPreview = ui::CreateImage(p, "SelectedMapPreview", {200, 110}, style::kMapPreview);
    Place(menu->SelectedMapPreview.get(), 440, 100);
    menu->SelectedMaxPlayersText = Chooser(p, "MaxPlayers", "Max players", 20, [menu] { menu->DecreaseMaxPlayers(); },
                                           [menu] { menu->IncreaseMaxPlayers(); });
    MenuButton(p, "GameTypeSettingsButton", "Mode settings", 0, -40, [menu] { menu->OpenGameTypeSettingMenu(); });

    Image* settings = ui::CreateImage(p, "GameTypeSettingsPanel", {620, 130}, style::kMenuSettings);
    Place(settings, 0, -130);
    menu->GameTypeSettingsPanel = settings->gameObject();
    Transform* s = settings->transform();
    Image* timePanel = ui::CreateImage(s, "TimeLimitPanel", {600, 50}, Color{0, 0, 0, 0});
    Place(timePanel, 0, 30);
    menu->TimeLimitPanel = timePanel->gameObject();
    menu->SelectedTimeLimitText = Chooser(timePanel->transform(), "TimeLimit", "Time limit (min)", 0,
                                          [menu] { menu->PrevioustTimeLimit(); }, [menu] { menu->NextTimeLimit(); });
    Image* scorePanel = ui::CreateImage(s, "ScoreLimitPanel", {600, 50}, Color{0, 0, 0, 0});
    Place(scorePanel, 0, -30);
    menu->ScoreLimitPanel = scorePanel->gameObject();
    menu->SelectedScoreLimitText = Chooser(scorePanel->transform(), "ScoreLimit", "Score limit", 0,
                                           [menu] { menu->PrevioustScoreLimit(); }, [menu] { menu->NextScoreLimit(); });
    settings->gameObject()->SetActive(false);

    MenuButton(p, "CreateButton", "Create", 130, -250, [menu] { menu->CreateServer(); });
    GameObject* panel = createPanel;
    MenuButton(p, "BackButton", "Back", -130, -250, [menu, panel] {
        menu->CloseCreateServerMenu();
        panel->SetActive(false);
    });
    (void)root;
}

void BuildMainPanel(Transform* root, MainMenuUI* menu, GameObject* createPanel) {
    Image* main = ui::CreateImage(root, "MainMenuPanel", {1240, 660}, Color{0, 0, 0, 0});
    menu->MainMenuPanel = main->gameObject();
    Transform* p = main->transform();
    Text* title = Label(p, "Title", "FIRETEAM", 0, 290, 54, {600, 70});
    title->color = style::kMenuAccent;

    Label(p, "NameTitle", "Nick name", -520, 220, 20, {160, 34}, TextAnchor::MiddleLeft);
    menu->PlayerNameInputfield = ui::CreateInputField(p, "PlayerNameInputfield", "Nick name", {260, 40});
    Place(menu->PlayerNameInputfield.get(), -330, 220);
    menu->PlayerNameInputfield->onEndEdit.AddListener([menu](const std::string& name) { menu->SetPlayername(name); });

    MenuButton(p, "CreateRoomButton", "Create room", -470, 140, [createPanel] { createPanel->SetActive(true); });
    MenuButton(p, "JoinRandomButton", "Join random", -470, 80, [menu] { menu->JoinRandomServer(); });
    MenuButton(p, "QuitButton", "Quit", -470, 20, [menu] { menu->QuitGame(); });

    // Display settings.
    Label(p, "DisplayTitle", "Display", -470, -40, 22, {220, 34});
    menu->ResolutionDropDown = ui::CreateDropdown(p, "ResolutionDropDown", {220, 40});
    Place(menu->ResolutionDropDown.get(), -470, -85);
    menu->ResolutionDropDown->onValueChanged.AddListener([menu](int i) { menu->SetResolution(i); });
    Dropdown* quality = ui::CreateDropdown(p, "QualityDropDown", {220, 40});
    Place(quality, -470, -132);
    std::vector<std::string> levels;
    for (const QualityLevel& q : QualityLevels()) levels.push_back(q.name);
    quality->AddOptions(levels);
    if (Renderer* r = Renderer::Find()) quality->SetValueWithoutNotify(r->qualityLevel());
    quality->RefreshShownValue();
    quality->onValueChanged.AddListener([menu](int i) { menu->SetQuality(i); });
    Button* full = MenuButton(p, "FullScreenButton", "Full screen: off", -470, -179, [] {});
    Text* fullText = full->transform()->Find("Text")->gameObject()->GetComponent<Text>();
    full->onClick.AddListener([menu, fullText] {
        Renderer* r = Renderer::Find();
        const bool on = !(r && r->fullScreen());
        menu->SetFullScreen(on);
        fullText->SetText(on ? "Full screen: on" : "Full screen: off");
    });

    // Room list.
    Image* list = ui::CreateImage(p, "ServerList", {760, 470}, style::kMenuPanel);
    Place(list, 180, -20);
    Label(list->transform(), "ServerListTitle", "Rooms", -290, 205, 24, {160, 36});
    // Column titles over the row fields (ServerListEntry places them at the same offsets).
    Label(list->transform(), "RoomColumn", "Room", -240, 170, 18, {230, 30}, TextAnchor::MiddleLeft);
    Label(list->transform(), "PlayersColumn", "Players", -60, 170, 18, {100, 30});
    Label(list->transform(), "ModeColumn", "Mode", 90, 170, 18, {190, 30}, TextAnchor::MiddleLeft);
    Label(list->transform(), "MapColumn", "Map", 270, 170, 18, {160, 30}, TextAnchor::MiddleLeft);
    MenuButton(list->transform(), "RefreshButton", "Refresh", 270, 205, [menu] { menu->DisplayServerList(); },
               {160, 40});
    RectTransform* rows = ui::CreateRect(list->transform(), "ServerListPanel", {720, 380});
    rows->SetAnchoredPosition({0, -30});
    auto* layout = rows->gameObject()->AddComponent<VerticalLayoutGroup>();
    layout->spacing = 4;
    layout->childForceExpandHeight = false;
    menu->ServerListPanel = rows->transform();
    menu->ServerListEntryTemplate = Template(kServerListEntryTemplate);
}

void BuildMenuScreen(Context& ctx, GameManager& hub) {
    GameObject* cam = ctx.CreateObject("MenuCamera");
    cam->AddComponent<Camera>()->backgroundColor = style::kMenuBackground;
    cam->GetComponent<Camera>()->clearFlags = CameraClearFlags::SolidColor;

    Canvas* canvas = ui::CreateCanvas("MenuCanvas");
    Transform* root = canvas->transform();
    GameObject* menuObject = ctx.CreateObject("MainMenuUI", root);
    auto* menu = menuObject->AddComponent<MainMenuUI>();
    menuObject->AddComponent<QuitOnEscapeOrBack>();

    // The create-room panel covers the whole menu, including what other modules add to its canvas.
    Canvas* createCanvas = ui::CreateCanvas("CreateRoomCanvas");
    createCanvas->sortingOrder = 50;
    Image* create = ui::CreatePanel(createCanvas->transform(), "CreateServerPanel", style::kMenuShade);
    ui::CreateImage(create->transform(), "Window", {1000, 600}, style::kMenuWindow);
    BuildMainPanel(root, menu, create->gameObject());
    BuildCreatePanel(root, menu, create->gameObject());
    create->gameObject()->SetActive(false);
    create->transform()->SetAsLastSibling();
    menu->MainMenuPanel->SetActive(false);  // shown once the lobby is joined

    menu->ConnectionStatusText = Label(root, "ConnectionStatusText", "", 0, -330, 20, {600, 30});

    GameObject* music = ctx.CreateObject("MenuMusic");
    auto* source = music->AddComponent<AudioSource>();
    if (!hub.AmbientAudioclips.empty()) source->clip = hub.AmbientAudioclips[0];
    source->loop = true;
    source->volume = 0.3f;
    source->playOnAwake = true;
}

void BuildServerListEntry(GameObject& root) {
    Button* row = root.AddComponent<Button>();
    (void)row;
    auto* rt = root.GetComponent<RectTransform>();
    if (!rt) rt = root.AddComponent<RectTransform>();
    rt->SetSizeDelta({720, 40});
    root.AddComponent<Image>()->color = style::kMenuRow;
    auto* item = root.AddComponent<ServerListItem>();
    Transform* t = root.transform();
    item->ServerNameText = Label(t, "ServerNameText", "", -240, 0, 20, {230, 34}, TextAnchor::MiddleLeft);
    item->ServerPlayersText = Label(t, "ServerPlayersText", "", -60, 0, 20, {100, 34});
    item->ServerGameTypeText = Label(t, "ServerGameTypeText", "", 90, 0, 20, {190, 34}, TextAnchor::MiddleLeft);
    item->ServerMapNameText = Label(t, "ServerMapNameText", "", 270, 0, 20, {160, 34}, TextAnchor::MiddleLeft);
    root.GetComponent<Button>()->onClick.AddListener([item] { item->JoinServer(); });
}

}  // namespace

void BuildMainMenuScene(Context& ctx) {
    const MatchContentData* data = MatchContent();
    if (!data) {
        Log::Error("MainMenu: the match catalogues could not be loaded; see the error above");
        return;
    }
    GameObject* hubObject = BuildHub(ctx, data->catalogue, data->ambient);
    // The menu's panels belong to the hub that survives: the first one.
    GameManager* hub = GameManager::instance();
    BuildMenuScreen(ctx, hub ? *hub : *hubObject->GetComponent<GameManager>());
}

FT_CONTENT_REGISTRAR(MatchMainMenu) {
    SceneRegistry::Register("MainMenu", BuildMainMenuScene);
    TemplateRegistry::Register(kServerListEntryTemplate, BuildServerListEntry);
    RegisterGameMode("Бой насмерть", [](GameObject& hub) -> Component* { return hub.AddComponent<DM>(); });
}

}  // namespace ft
