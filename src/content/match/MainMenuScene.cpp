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
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiBuilder.h"
#include "game/modes/DM.h"
#include "game/match/EventManager.h"
#include "game/match/GameManager.h"
#include "game/ui/FpsCounter.h"
#include "game/ui/LocalizedText.h"
#include "game/ui/MainMenuUI.h"
#include "game/ui/SettingsMenu.h"
#include "game/match/PlayerSettings.h"
#include "game/match/TextTable.h"
#include "game/match/MatchCatalogue.h"
#include "game/match/MatchNet.h"
#include "game/lobby/VarnetNetworkManager.h"
#include "game/match/ZellTeams.h"
#include "game/player/SpawnSight.h"

namespace ft {

namespace {

using namespace style;

// Moves any UI component by its rectangle and hands the rectangle back for further changes. The
// widget builders below use it for their positions, so coordinates are offsets from the parent's
// anchor point.
RectTransform* Place(Component* c, float x, float y) {
    RectTransform* rt = ui::RectOf(c);
    rt->SetAnchoredPosition({x, y});
    return rt;
}

// A label whose text is the table entry `key` in the player's language (an empty key: `text`).
Text* Label(Transform* parent, const std::string& name, const std::string& key, float x, float y, int size = 22,
            Vector2 box = {300, 34}, TextAnchor align = TextAnchor::MiddleCenter, Color color = kText) {
    // Created blank: either Localize fills it from the key below, or the caller or a component
    // writes it later, as with the chooser values.
    Text* t = ui::CreateText(parent, name, "", size, color, box);
    t->alignment = align;
    t->wrap = false;
    // Labels often lie over buttons and rows; taking no pointer hits lets clicks reach the control
    // beneath.
    t->raycastTarget = false;
    Place(t, x, y);
    if (!key.empty()) Localize(t, key);
    return t;
}

// Builds a styled button whose caption comes from the text table. With an empty key the caption
// stays blank for the caller, who reaches it through ButtonText, as the arrow buttons do. An empty
// onClick adds no listener, so a handler can also be attached afterwards.
Button* MenuButton(Transform* parent, const std::string& name, const std::string& key, float x, float y,
                   std::function<void()> onClick, Vector2 size = {240, 46}, bool primary = false) {
    Button* b = ui::CreateButton(parent, name, "", size, 21);
    Place(b, x, y);
    StyleButton(b, primary);
    if (Text* t = b->gameObject()->GetComponentInChildren<Text>(true)) {
        t->wrap = false;
        if (!key.empty()) Localize(t, key);
    }
    if (onClick) b->onClick.AddListener(std::move(onClick));
    return b;
}

// Finds the caption by searching the button's children, inactive ones included. The result is null
// if the button has no text below it.
Text* ButtonText(Button* b) { return b->gameObject()->GetComponentInChildren<Text>(true); }

// "<  value  >": a chooser row with its two arrows.
Text* Chooser(Transform* parent, const std::string& name, const std::string& titleKey, float y,
              std::function<void()> previous, std::function<void()> next) {
    // The arrows stand at -110 and 210, 160 to either side of the value at 50. The value text is
    // returned blank, and the caller hands it to the component whose methods answer the arrows.
    Label(parent, name + "Title", titleKey, -250, y, 20, {200, 34}, TextAnchor::MiddleRight, kDimText);
    MenuButton(parent, name + "Prev", "", -110, y, std::move(previous), {44, 40});
    // The button is looked up again by its name under the parent, so two choosers with the same
    // name under one parent would get in each other's way.
    ButtonText(static_cast<Button*>(parent->Find(name + "Prev")->gameObject()->GetComponent<Button>()))->text = "<";
    Text* value = Label(parent, name + "Value", "", 50, y, 22, {260, 34});
    MenuButton(parent, name + "Next", "", 210, y, std::move(next), {44, 40});
    ButtonText(parent->Find(name + "Next")->gameObject()->GetComponent<Button>())->text = ">";
    return value;
}

// The loading screen and the error box live on the hub's own canvas, so they survive the scene
// loads they cover (a map loading, the menu reloaded after a failed random join).
void BuildHubCanvas(GameObject* hubObject, GameManager& hub) {
    Canvas* canvas = ui::CreateCanvas("HubCanvas");
    canvas->scaleMode = CanvasScaleMode::Expand;
    // Above the create-room and settings canvas, which uses 50, so loading and error messages
    // cover an open window as well.
    canvas->sortingOrder = 100;
    // Being a child of the hub object is what ties the canvas to the hub's lifetime rather than to
    // the menu scene's.
    canvas->transform()->SetParent(hubObject->transform(), false);
    Transform* root = canvas->transform();

    Image* loading = ui::CreateImage(root, "LoadingPanel", {1280, 720}, kMenuBackground);
    ui::RectOf(loading)->Stretch();
    loading->sprite = BackdropSprite();
    Label(loading->transform(), "LoadingText", "menu.loading", 0, 0, 40, {600, 60}, TextAnchor::MiddleCenter, kAccent);
    // The hub receives the panel and its image so that it can show them and change the picture.
    // The panel starts hidden, like the error box below.
    hub.LoadingPanel = loading->gameObject();
    hub.LoadImage = loading;
    loading->gameObject()->SetActive(false);

    // ModalWindow returns the covering panel and passes the inner window out through this pointer.
    // Contents go into the inner one, while showing and hiding act on the outer one.
    Transform* box = nullptr;
    GameObject* error = ModalWindow(root, "ErrorMessagePanel", {640, 230}, &box);
    box->gameObject()->GetComponent<Image>()->color = {0.22f, 0.07f, 0.07f, 1};
    hub.ErrorMessageText = Label(box, "ErrorMessageText", "", 0, 30, 24, {600, 90});
    // Label switches wrapping off, and an error message can be longer than one line of the
    // 600-wide box.
    hub.ErrorMessageText->wrap = true;
    MenuButton(box, "ErrorOkButton", "common.ok", 0, -64, [error] { error->SetActive(false); }, {150, 44}, true);
    hub.ErrorMessagePanel = error;
    error->SetActive(false);
}

// Assembles the persistent objects: event bus, hub with its game modes, and network manager. It
// runs on every load of the menu, so a second hub may be built while the first still lives; the
// view and canvas are therefore reserved for the first.
GameObject* BuildHub(Context& ctx, const MatchCatalogue& catalogue, const std::vector<AudioClipPtr>& ambient) {
    // Asked before this hub's own GameManager is added, so a non-null answer can only mean an
    // earlier hub.
    const bool firstHub = GameManager::instance() == nullptr;
    GameObject* hubObject = ctx.CreateObject("GameManager");
    hubObject->AddComponent<EventManager>();
    auto* hub = hubObject->AddComponent<GameManager>();
    // Comes before the loop below, which walks the hub's GameTypeList and needs whatever modes the
    // catalogue puts there.
    ApplyMatchCatalogue(catalogue, *hub);
    hub->SpawnSurroundingsOf = AvatarSpawnSurroundings;
    hub->AmbientAudioclips = ambient;
    for (GameType& mode : hub->GameTypeList) {
        // Modes are matched by their load name against the factories registered through
        // RegisterGameMode. A name without a factory, or a factory that returns null, leaves
        // GameTypeBehaviour unset.
        if (const GameModeFactory* make = FindGameMode(mode.GameTypeLoadName)) {
            if (Component* c = (*make)(*hubObject)) {
                // All the mode components share the hub object, so each starts disabled; otherwise
                // every mode's rules would run at once, even in the menu.
                c->SetEnabled(false);
                mode.GameTypeBehaviour = Ref<Component>(c);
            }
        }
    }
    auto* source = hubObject->AddComponent<AudioSource>();
    // This source stays silent until the hub uses it. The menu's own music comes from the separate
    // MenuMusic object.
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

// Fills the create-room window. The menu gets every text and panel it has to update, and the
// arrows call back into it, so no chosen value is kept here. p is the inner window for the
// contents; createPanel is the outer panel that the Back button hides.
void BuildCreatePanel(MainMenuUI* menu, GameObject* createPanel, Transform* p) {
    Label(p, "CreateTitle", "create.title", 0, 300, 32, {600, 46}, TextAnchor::MiddleCenter, kAccent);
    Label(p, "RoomNameTitle", "create.roomName", -250, 190, 20, {200, 34}, TextAnchor::MiddleRight, kDimText);
    menu->GameNameInputField = ui::CreateInputField(p, "GameNameInputField", "", {300, 40});
    StyleInput(menu->GameNameInputField.get());
    Place(menu->GameNameInputField.get(), 50, 190);
    menu->SelectedGameTypeText = Chooser(p, "GameType", "create.mode", 130, [menu] { menu->PrevioustGameType(); },
                                         [menu] { menu->NextGameType(); });
    menu->SelectedMapText =
        Chooser(p, "Map", "create.map", 75, [menu] { menu->PrevioustMap(); }, [menu] { menu->NextMap(); });
    menu->SelectedMapPreview = ui::CreateImage(p, "SelectedMapPreview", {200, 110}, Color{0.35f, 0.45f, 0.40f, 1});
    Place(menu->SelectedMapPreview.get(), 380, 100);
    menu->SelectedMaxPlayersText = Chooser(p, "MaxPlayers", "create.maxPlayers", 20,
                                           [menu] { menu->DecreaseMaxPlayers(); }, [menu] { menu->IncreaseMaxPlayers(); });
    menu->SelectedBotsText =
        Chooser(p, "Bots", "create.bots", -30, [menu] { menu->PreviousBots(); }, [menu] { menu->NextBots(); });
    menu->SelectedBotSkillText = Chooser(p, "BotSkill", "create.botSkill", -80, [menu] { menu->PreviousBotSkill(); },
                                         [menu] { menu->NextBotSkill(); });
    MenuButton(p, "GameTypeSettingsButton", "create.modeSettings", 0, -135, [menu] { menu->OpenGameTypeSettingMenu(); },
               {260, 44});

    // A nested panel for the mode's limits, hidden below once built. The button above asks the
    // menu to open it.
    Image* settings = ui::CreateImage(p, "GameTypeSettingsPanel", {660, 130}, kPanelRaised);
    Place(settings, 0, -222);
    menu->GameTypeSettingsPanel = settings->gameObject();
    Transform* s = settings->transform();
    // Each limit has a transparent panel of its own, handed to the menu, so one row can be shown
    // without the other. The chooser inside sits at y 0 because its position is relative to that
    // panel.
    Image* timePanel = ui::CreateImage(s, "TimeLimitPanel", {640, 50}, Color{0, 0, 0, 0});
    Place(timePanel, 0, 30);
    menu->TimeLimitPanel = timePanel->gameObject();
    menu->SelectedTimeLimitText = Chooser(timePanel->transform(), "TimeLimit", "create.timeLimit", 0,
                                          [menu] { menu->PrevioustTimeLimit(); }, [menu] { menu->NextTimeLimit(); });
    Image* scorePanel = ui::CreateImage(s, "ScoreLimitPanel", {640, 50}, Color{0, 0, 0, 0});
    Place(scorePanel, 0, -30);
    menu->ScoreLimitPanel = scorePanel->gameObject();
    menu->SelectedScoreLimitText = Chooser(scorePanel->transform(), "ScoreLimit", "create.scoreLimit", 0,
                                           [menu] { menu->PrevioustScoreLimit(); }, [menu] { menu->NextScoreLimit(); });
    settings->gameObject()->SetActive(false);

    MenuButton(p, "CreateButton", "create.create", 140, -312, [menu] { menu->CreateServer(); }, {240, 48}, true);
    GameObject* panel = createPanel;
    // The menu closes its side first, then the whole panel is hidden. The panel was opened
    // directly by the Create Room button, so it is also put away directly here.
    MenuButton(p, "BackButton", "common.back", -140, -312, [menu, panel] {
        menu->CloseCreateServerMenu();
        panel->SetActive(false);
    });
}

// A settings row: its caption on the left of a column, the control to the right of it.
Text* SettingCaption(Transform* p, const std::string& name, const std::string& key, float y) {
    return Label(p, name + "Caption", key, -410, y, 19, {240, 32}, TextAnchor::MiddleLeft, kDimText);
}

// A narrower relative of Chooser for the settings column: the arrows stand at -240 and 0, 120 to
// either side of the value at -120. The value text is returned for SettingsMenu to write.
Text* SettingCycle(Transform* p, const std::string& name, const std::string& key, float y, std::function<void()> prev,
                   std::function<void()> next) {
    SettingCaption(p, name, key, y);
    Button* l = MenuButton(p, name + "Prev", "", -240, y, std::move(prev), {40, 36});
    ButtonText(l)->text = "<";
    Text* value = Label(p, name + "Value", "", -120, y, 19, {180, 32});
    Button* r = MenuButton(p, name + "Next", "", 0, y, std::move(next), {40, 36});
    ButtonText(r)->text = ">";
    return value;
}

// Builds both columns and wires them to a SettingsMenu placed on the scrim, the object that is
// shown and hidden. BuildMenuScreen later finds the component on that same object to replace its
// language handler.
void BuildSettingsWindow(GameObject* scrim, Transform* p, MainMenuUI* menu) {
    auto* settings = scrim->AddComponent<SettingsMenu>();
    Label(p, "SettingsTitle", "settings.title", 0, 282, 32, {600, 46}, TextAnchor::MiddleCenter, kAccent);
    // Left column: view and look.
    settings->languageText = SettingCycle(p, "Language", "settings.language", 220, [settings] { settings->NextLanguage(-1); },
                                          [settings] { settings->NextLanguage(1); });
    SettingCaption(p, "Fov", "settings.fov", 170);
    Slider* fov = ui::CreateSlider(p, "FovSlider", {200, 26}, PlayerSettings::kMinFov, PlayerSettings::kMaxFov,
                                   PlayerSettings::kDefaultFov);
    // Keeps the angle in whole degrees; the limits and the starting value come from
    // PlayerSettings, so a change there reaches the slider by itself.
    fov->SetWholeNumbers(true);
    StyleSlider(fov);
    Place(fov, -150, 170);
    settings->fovSlider = fov;
    settings->fovText = Label(p, "FovValue", "", -10, 170, 19, {70, 32});
    SettingCaption(p, "Sensitivity", "settings.sensitivity", 120);
    // On a logarithmic scale the middle, 0, is a factor of 1, and equal distances on the slider
    // multiply the sensitivity by equal amounts. Slow and fast settings thus get the same
    // fineness.
    Slider* sens = ui::CreateSlider(p, "SensitivitySlider", {200, 26}, -1.0f, 1.0f, 0.0f);  // its logarithm
    StyleSlider(sens);
    Place(sens, -150, 120);
    settings->sensitivitySlider = sens;
    settings->sensitivityText = Label(p, "SensitivityValue", "", -10, 120, 19, {70, 32});
    SettingCaption(p, "InvertY", "settings.invertY", 70);
    // The button doubles as the value display: it is made without a key, and its caption goes to
    // SettingsMenu to write. The frame counter and kill camera rows work the same way.
    settings->invertYText = ButtonText(MenuButton(p, "InvertYButton", "", -120, 70, [settings] { settings->ToggleInvertY(); },
                                                  {200, 36}));
    settings->crosshairText = SettingCycle(p, "Crosshair", "settings.crosshair", 20,
                                           [settings] { settings->NextCrosshairStyle(-1); },
                                           [settings] { settings->NextCrosshairStyle(1); });
    settings->crosshairColorText = SettingCycle(p, "CrosshairColor", "settings.crosshairColor", -30,
                                                [settings] { settings->NextCrosshairColor(-1); },
                                                [settings] { settings->NextCrosshairColor(1); });
    // White so that a colour put on it shows unchanged. It stands just right of the colour row's
    // next arrow.
    Image* swatch = ui::CreateImage(p, "CrosshairSwatch", {26, 26}, Color::white());
    Place(swatch, 50, -30);
    swatch->raycastTarget = false;
    settings->crosshairSwatch = swatch;
    SettingCaption(p, "ShowFps", "settings.showFps", -80);
    settings->showFpsText = ButtonText(MenuButton(p, "ShowFpsButton", "", -120, -80, [settings] { settings->ToggleShowFps(); },
                                                  {200, 36}));
    SettingCaption(p, "KillCam", "settings.killCam", -130);
    settings->killCamText = ButtonText(MenuButton(p, "KillCamButton", "", -120, -130, [settings] { settings->ToggleKillCam(); },
                                                  {200, 36}));

    // Right column: one row per action, its key on a button that starts the rebind.
    Label(p, "KeysTitle", "settings.keys", 290, 220, 22, {440, 32}, TextAnchor::MiddleLeft, kText);
    Image* list = ui::CreateImage(p, "KeyList", {440, 430}, kPanelRaised);
    Place(list, 290, -20);
    // Clips the rows to the list. A row of 38 with a gap of 2 takes 40, so ten rows need 398 of
    // the 430 units and an eleventh, at 438, has to be scrolled to.
    list->gameObject()->AddComponent<RectMask2D>();
    auto* scroll = list->gameObject()->AddComponent<ScrollRect>();
    scroll->scrollSensitivity = 40;
    RectTransform* content = ui::CreateRect(list->transform(), "Content", {440, 0});
    // Anchored along the top edge with the pivot at the top, the content keeps the list's width
    // and grows downwards. Its height comes from the layout and the ContentSizeFitter, so it
    // starts at zero.
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->SetAnchoredPosition({0, 0});
    content->SetSizeDelta({0, 0});
    auto* layout = content->gameObject()->AddComponent<VerticalLayoutGroup>();
    layout->spacing = 2;
    layout->childForceExpandHeight = false;
    content->gameObject()->AddComponent<ContentSizeFitter>();
    scroll->content = content;
    // Sized before the loop because each text is stored at its action's own number, not in the
    // order in which the actions are listed.
    settings->keyTexts.resize(kInputActionCount);
    for (const InputActionInfo& a : KeyBindings::Actions()) {
        RectTransform* row = ui::CreateRect(content->transform(), std::string("Key") + a.name, {430, 38});
        Text* name = ui::CreateText(row->transform(), "Action", "", 18, kText, {250, 34});
        name->alignment = TextAnchor::MiddleLeft;
        name->wrap = false;
        ui::RectOf(name)->SetAnchoredPosition({-80, 0});
        Localize(name, std::string("action.") + a.name);
        // A copy for the handler, which runs when the key button is clicked, long after the loop's
        // reference has gone.
        const InputAction action = a.action;
        Button* key = ui::CreateButton(row->transform(), "KeyButton", "", {150, 32}, 17);
        ui::RectOf(key)->SetAnchoredPosition({130, 0});
        StyleButton(key);
        key->onClick.AddListener(settings, [settings, action] { settings->BeginRebind(action); });
        settings->keyTexts[size_t(action)] = ButtonText(key);
    }
    Label(p, "KeysHint", "settings.hint", 290, -254, 16, {440, 26}, TextAnchor::MiddleCenter, kDimText);
    MenuButton(p, "ResetKeysButton", "settings.resetKeys", 290, -290, [settings] { settings->ResetKeys(); }, {280, 38});
    settings->statusText = Label(p, "SettingsStatus", "", -250, -170, 18, {500, 60}, TextAnchor::MiddleCenter, kAccent);
    settings->statusText->wrap = true;
    // The rebind is cancelled before the window is hidden, so that a wait for a key does not
    // outlast the window and take a key pressed in the menu.
    MenuButton(p, "SettingsBack", "common.back", -250, -268, [settings, scrim] {
        settings->CancelRebind();
        scrim->SetActive(false);
    }, {240, 46}, true);
    // Labels follow the language by themselves; the texts the menu writes are written again.
    settings->onLanguageChanged = [menu] { menu->RefreshShownTexts(); };
}

// Builds the main screen: name, actions and display settings on the left, the room list on the
// right. The two modal panels are passed in because their buttons simply activate them, so both
// must exist before this runs.
void BuildMainPanel(Transform* root, MainMenuUI* menu, GameObject* createPanel, GameObject* settingsPanel) {
    Image* main = ui::CreateImage(root, "MainMenuPanel", {1240, 680}, Color{0, 0, 0, 0});
    // The panel is transparent and covers almost the whole screen; as a pointer target it would
    // take clicks meant for things behind it.
    main->raycastTarget = false;
    menu->MainMenuPanel = main->gameObject();
    Transform* p = main->transform();
    Text* title = Label(p, "Title", "menu.title", -340, 296, 64, {560, 78}, TextAnchor::MiddleLeft, kAccent);
    title->fontSize = 64;
    Image* rule = ui::CreateImage(p, "TitleRule", {300, 4}, kAccent);
    Place(rule, -470, 252);
    Label(p, "Subtitle", "menu.subtitle", -340, 228, 20, {560, 30}, TextAnchor::MiddleLeft, kDimText);

    Label(p, "NameTitle", "menu.nickName", -470, 186, 19, {260, 30}, TextAnchor::MiddleLeft, kDimText);
    menu->PlayerNameInputfield = ui::CreateInputField(p, "PlayerNameInputfield", "", {260, 40});
    StyleInput(menu->PlayerNameInputfield.get());
    Place(menu->PlayerNameInputfield.get(), -470, 152);
    // Sent when editing ends, not on each letter, so half-typed names are not set.
    menu->PlayerNameInputfield->onEndEdit.AddListener([menu](const std::string& name) { menu->SetPlayername(name); });

    MenuButton(p, "CreateRoomButton", "menu.createRoom", -470, 96, [createPanel] { createPanel->SetActive(true); },
               {260, 46}, true);
    MenuButton(p, "JoinRandomButton", "menu.joinRandom", -470, 44, [menu] { menu->JoinRandomServer(); }, {260, 46});
    MenuButton(p, "SettingsButton", "menu.settings", -470, -8, [settingsPanel] { settingsPanel->SetActive(true); },
               {260, 46});
    MenuButton(p, "QuitButton", "menu.quit", -470, -60, [menu] { menu->QuitGame(); }, {260, 46});

    // Display settings.
    Label(p, "DisplayTitle", "menu.display", -470, -104, 19, {260, 28}, TextAnchor::MiddleLeft, kDimText);
    // Only the control is made here, without options; the menu holds the reference. The quality
    // list below is filled on the spot.
    menu->ResolutionDropDown = ui::CreateDropdown(p, "ResolutionDropDown", {260, 34}, 18);
    StyleDropdown(menu->ResolutionDropDown.get());
    Place(menu->ResolutionDropDown.get(), -470, -136);
    menu->ResolutionDropDown->onValueChanged.AddListener([menu](int i) { menu->SetResolution(i); });
    Dropdown* quality = ui::CreateDropdown(p, "QualityDropDown", {260, 34}, 18);
    StyleDropdown(quality);
    Place(quality, -470, -174);
    std::vector<std::string> levels;
    // Options are added in the order of QualityLevels, so an option's index is the level's index,
    // which is also what SetQuality receives.
    for (const QualityLevel& q : QualityLevels()) levels.push_back(Tr("quality." + q.name));
    quality->AddOptions(levels);
    // Shows the level in force without reporting a change. Without a renderer the dropdown keeps
    // its initial value.
    if (Renderer* r = Renderer::Find()) quality->SetValueWithoutNotify(r->qualityLevel());
    quality->RefreshShownValue();
    quality->onValueChanged.AddListener([menu](int i) { menu->SetQuality(i); });
    // Starts with an empty handler because the real one needs the caption, which exists only once
    // the button has been made.
    Button* full = MenuButton(p, "FullScreenButton", "", -470, -212, [] {}, {260, 34});
    Text* fullText = ButtonText(full);
    fullText->fontSize = 18;
    // Reads the renderer anew on every call, so the caption follows the actual state. With no
    // renderer it gives the text for off.
    auto fullKey = [] {
        Renderer* r = Renderer::Find();
        return std::string(r && r->fullScreen() ? "menu.fullScreenOn" : "menu.fullScreenOff");
    };
    Localize(fullText, fullKey());
    // Asks for the opposite of the current state, then takes the caption from the state that
    // resulted instead of the one requested; if the switch does not happen, the label still tells
    // the truth.
    full->onClick.AddListener([menu, fullText, fullKey] {
        Renderer* r = Renderer::Find();
        menu->SetFullScreen(!(r && r->fullScreen()));
        Localize(fullText, fullKey());
    });

    // Room list.
    Image* list = ui::CreateImage(p, "ServerList", {890, 540}, kMenuWindow);
    Place(list, 170, -50);
    AccentBar(list->transform(), 890);
    Label(list->transform(), "ServerListTitle", "menu.rooms", -300, 238, 26, {260, 40}, TextAnchor::MiddleLeft);
    // Column titles over the row fields (ServerListEntry places them at the same offsets).
    Label(list->transform(), "RoomColumn", "menu.colRoom", -290, 196, 17, {250, 28}, TextAnchor::MiddleLeft, kDimText);
    Label(list->transform(), "PlayersColumn", "menu.colPlayers", -95, 196, 17, {110, 28}, TextAnchor::MiddleCenter,
          kDimText);
    Label(list->transform(), "ModeColumn", "menu.colMode", 90, 196, 17, {220, 28}, TextAnchor::MiddleLeft, kDimText);
    Label(list->transform(), "MapColumn", "menu.colMap", 285, 196, 17, {100, 28}, TextAnchor::MiddleLeft, kDimText);
    MenuButton(list->transform(), "RefreshButton", "menu.refresh", 352, 238, [menu] { menu->DisplayServerList(); },
               {146, 40});
    // A page is what the panel shows; the pages past the list the service sent are asked for.
    menu->RoomPageBackButton =
        MenuButton(list->transform(), "RoomPageBack", "", 124, 238, [menu] { menu->PreviousRoomPage(); }, {36, 36})
            ->gameObject();
    // The page buttons are kept as objects so that the menu can show and hide them. Both are
    // hidden below, since no rooms have been listed yet.
    ButtonText(menu->RoomPageBackButton->GetComponent<Button>())->text = "<";
    menu->RoomPageNextButton =
        MenuButton(list->transform(), "RoomPageNext", "", 256, 238, [menu] { menu->NextRoomPage(); }, {36, 36})
            ->gameObject();
    ButtonText(menu->RoomPageNextButton->GetComponent<Button>())->text = ">";
    menu->RoomPageBackButton->SetActive(false);
    menu->RoomPageNextButton->SetActive(false);
    // So that every room can be found however many there are: the list holds a few hundred.
    menu->RoomSearchInputField = ui::CreateInputField(list->transform(), "RoomSearchInputField", Tr("menu.searchRooms"), {200, 36}, 18);
    StyleInput(menu->RoomSearchInputField.get());
    // The placeholder was given its words once, at creation; binding it to the key makes it follow
    // a later change of language like the other labels.
    if (Transform* hint = menu->RoomSearchInputField->transform()->Find("Placeholder"))
        if (auto* t = hint->gameObject()->GetComponent<Text>()) Localize(t, "menu.searchRooms");
    Place(menu->RoomSearchInputField.get(), 0, 238);
    menu->RoomSearchInputField->onEndEdit.AddListener([menu](const std::string& text) { menu->SearchRooms(text); });
    menu->RoomCountText = Label(list->transform(), "RoomCount", "", 190, 238, 15, {88, 28}, TextAnchor::MiddleCenter, kDimText);
    RectTransform* rows = ui::CreateRect(list->transform(), "ServerListPanel", {860, 420});
    rows->SetAnchoredPosition({0, -30});
    // Clips what does not fit. Entries are 42 high with gaps of 4, so nine take 9 * 42 + 8 * 4 =
    // 410 of the 420 units, and a tenth would be cut off.
    rows->gameObject()->AddComponent<RectMask2D>();
    auto* layout = rows->gameObject()->AddComponent<VerticalLayoutGroup>();
    layout->spacing = 4;
    layout->childForceExpandHeight = false;
    menu->ServerListPanel = rows->transform();
    // Refers to the template by the same constant under which the registrar below registers
    // BuildServerListEntry, so each row the menu makes from it has the fields set there.
    menu->ServerListEntryTemplate = Template(kServerListEntryTemplate);
}

// Builds everything that belongs to one visit to the menu: camera, canvases, panels and music. The
// order matters: the modal windows come before the main panel that opens them, and their contents
// before they are hidden. The hub passed in is only read, for its ambient clips.
void BuildMenuScreen(Context& ctx, GameManager& hub) {
    GameObject* cam = ctx.CreateObject("MenuCamera");
    cam->AddComponent<Camera>()->backgroundColor = kMenuBackground;
    cam->GetComponent<Camera>()->clearFlags = CameraClearFlags::SolidColor;

    Canvas* canvas = ui::CreateCanvas("MenuCanvas");
    canvas->scaleMode = CanvasScaleMode::Expand;
    Transform* root = canvas->transform();
    Image* backdrop = ui::CreatePanel(root, "Backdrop", Color::white());
    backdrop->sprite = BackdropSprite();
    backdrop->raycastTarget = false;
    GameObject* menuObject = ctx.CreateObject("MainMenuUI", root);
    auto* menu = menuObject->AddComponent<MainMenuUI>();
    auto* escape = menuObject->AddComponent<QuitOnEscapeOrBack>();

    // The create-room and settings windows cover the whole menu, including what other modules add
    // to its canvas; their scrims take the pointer from everything behind them.
    Canvas* modalCanvas = ui::CreateCanvas("CreateRoomCanvas");
    modalCanvas->scaleMode = CanvasScaleMode::Expand;
    // Between the menu's canvas and the hub's canvas at 100: the windows cover the menu, and
    // loading and error messages cover the windows.
    modalCanvas->sortingOrder = 50;
    Transform* createWindow = nullptr;
    GameObject* create = ModalWindow(modalCanvas->transform(), "CreateServerPanel", {1000, 700}, &createWindow);
    Transform* settingsWindow = nullptr;
    GameObject* settings = ModalWindow(modalCanvas->transform(), "SettingsPanel", {1100, 640}, &settingsWindow);
    BuildMainPanel(root, menu, create, settings);
    BuildCreatePanel(menu, create, createWindow);
    BuildSettingsWindow(settings, settingsWindow, menu);
    create->SetActive(false);
    settings->SetActive(false);
    // Gives the escape handler the two windows it has to know about, in addition to the menu
    // itself.
    escape->modalPanels = {create, settings};
    // The quality names are option texts, not labels: written again in the new language.
    if (Transform* q = menu->MainMenuPanel->transform()->Find("QualityDropDown"))
        if (auto* quality = q->gameObject()->GetComponent<Dropdown>()) {
            auto* s = settings->GetComponent<SettingsMenu>();
            // Replaces the handler set in BuildSettingsWindow, so it has to call RefreshShownTexts
            // itself or the menu's own texts would stay in the old language.
            s->onLanguageChanged = [menu, quality] {
                menu->RefreshShownTexts();
                // Read before the options are cleared and put back without notification, so a
                // change of language neither loses the chosen level nor applies the quality again.
                const int chosen = quality->value();
                std::vector<std::string> levels;
                for (const QualityLevel& level : QualityLevels()) levels.push_back(Tr("quality." + level.name));
                quality->ClearOptions();
                quality->AddOptions(levels);
                quality->SetValueWithoutNotify(chosen);
                quality->RefreshShownValue();
            };
        }
    menu->MainMenuPanel->SetActive(false);  // shown once the lobby is joined

    // Placed on the canvas root and not in the main panel, which is still hidden while the
    // connection is being made.
    menu->ConnectionStatusText = Label(root, "ConnectionStatusText", "", 0, -340, 18, {600, 28},
                                       TextAnchor::MiddleCenter, kDimText);
    Text* fps = Label(root, "FpsText", "", 600, 348, 16, {120, 22}, TextAnchor::MiddleRight, kDimText);
    root->gameObject()->AddComponent<FpsCounter>()->text = fps;

    GameObject* music = ctx.CreateObject("MenuMusic");
    auto* source = music->AddComponent<AudioSource>();
    // Uses the first ambient clip. With an empty list the source simply has no clip, and the index
    // is never taken.
    if (!hub.AmbientAudioclips.empty()) source->clip = hub.AmbientAudioclips[0];
    source->loop = true;
    source->volume = 0.3f;
    source->playOnAwake = true;
}

// Builds one row of the room list for the template. ServerListItem holds the texts and answers
// both buttons: the row itself joins, the small button on it watches. The text offsets repeat
// those of the column titles in BuildMainPanel, so the two must be changed together.
void BuildServerListEntry(GameObject& root) {
    Button* row = root.AddComponent<Button>();
    // The object may or may not have a rectangle at this point, so an existing one is used and
    // another is added only when there is none.
    auto* rt = root.GetComponent<RectTransform>();
    if (!rt) rt = root.AddComponent<RectTransform>();
    rt->SetSizeDelta({860, 42});
    root.AddComponent<Image>()->color = kPanelRaised;
    // The highlight is a factor on the row's colour, and values above 1 brighten it; the dark
    // panel colour would hardly react to a tint of 1 or less.
    row->colors.highlightedColor = {1.5f, 1.4f, 1.25f, 1};
    auto* item = root.AddComponent<ServerListItem>();
    Transform* t = root.transform();
    item->ServerNameText = Label(t, "ServerNameText", "", -290, 0, 19, {250, 34}, TextAnchor::MiddleLeft);
    item->ServerPlayersText = Label(t, "ServerPlayersText", "", -95, 0, 19, {110, 34});
    item->ServerGameTypeText = Label(t, "ServerGameTypeText", "", 90, 0, 19, {220, 34}, TextAnchor::MiddleLeft);
    item->ServerMapNameText = Label(t, "ServerMapNameText", "", 285, 0, 19, {100, 34}, TextAnchor::MiddleLeft);
    root.GetComponent<Button>()->onClick.AddListener([item] { item->JoinServer(); });
    // The row joins; this button on it only watches.
    Button* watch = MenuButton(t, "SpectateButton", "menu.spectate", 382, 0, [item] { item->SpectateServer(); }, {90, 32});
    if (Text* label = ButtonText(watch)) label->fontSize = 15;
}

}  // namespace

// Entry point for the scene: hub first, then the screen that reads from it. Without the match data
// nothing is built at all, since both halves depend on it, and the error goes to the log.
void BuildMainMenuScene(Context& ctx) {
    const MatchContentData* data = MatchContent();
    if (!data) {
        Log::Error("MainMenu: the match catalogues could not be loaded; see the error above");
        return;
    }
    GameObject* hubObject = BuildHub(ctx, data->catalogue, data->ambient);
    // The menu's panels belong to the hub that survives: the first one.
    GameManager* hub = GameManager::instance();
    // On a reload the instance is the earlier hub, not the one just built, so the menu must not
    // hold on to hubObject. The new hub serves only when no instance is set yet.
    BuildMenuScreen(ctx, hub ? *hub : *hubObject->GetComponent<GameManager>());
}

FT_CONTENT_REGISTRAR(MatchMainMenu) {
    SceneRegistry::Register("MainMenu", BuildMainMenuScene);
    TemplateRegistry::Register(kServerListEntryTemplate, BuildServerListEntry);
    // This name is the key FindGameMode is asked for, so it must equal the GameTypeLoadName of the
    // mode in the catalogue letter for letter. The factory adds the component to the hub it is
    // given, and BuildHub then disables it.
    RegisterGameMode("Бой насмерть", [](GameObject& hub) -> Component* { return hub.AddComponent<DM>(); });
}

}  // namespace ft
