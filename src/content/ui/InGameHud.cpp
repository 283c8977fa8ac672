// InGameHud.cpp -- the match HUD template: the playing HUD, feeds, chat and flashes.
#include "content/ui/InGameHud.h"

#include "content/Content.h"
#include "content/ui/HudWidgets.h"
#include "engine/core/Context.h"
#include "engine/ui/LayoutGroup.h"
#include "game/match/PlayerSettings.h"
#include "game/match/TextTable.h"
#include "game/player/FixedButton.h"
#include "game/player/InputMobile.h"
#include "game/player/PlayerInputManager.h"
#include "game/ui/InGameUI.h"
#include "game/ui/VehicleHud.h"
#include "game/ui/KeepNewestChildren.h"
#include "game/ui/OpenChat.h"

namespace ft::hud {
namespace {

// Builds the match HUD as one canvas tree and registers it as a template, together with the row
// templates it uses. BuildHud puts InGameUI on the root first, then calls the part builders, which
// create widgets and store pointers to them in that shared InGameUI for the game code to drive.
// Call order is drawing order: parts built later lie over earlier ones. Parts that should not show
// at the start are built in full, stored, and then switched off.
void BuildCrosshair(InGameUI& ui, Transform* hud) {
    GameObject* cross = Group(hud, "Crosshair", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 40});
    // Settings are read once, while the HUD is being built. Nothing here follows a later change.
    const PlayerSettings& settings = PlayerSettings::Current();
    const Color c = settings.crosshairColour();
    const CrosshairStyle style = settings.crosshairStyle;
    // CrossDot passes this test and the next one, so it gets the four arms and the dot.
    if (style == CrosshairStyle::Cross || style == CrosshairStyle::CrossDot) {
        // The pivot sits on the arm's inner end, so the offset is the gap: this arm runs from 6 to
        // 18 above the centre. The other three mirror it, leaving 12 units open in the middle.
        Box(cross->transform(), "Top", {0.5f, 0.5f}, {0.5f, 0}, {0, 6}, {2, 12}, c);
        Box(cross->transform(), "Bottom", {0.5f, 0.5f}, {0.5f, 1}, {0, -6}, {2, 12}, c);
        Box(cross->transform(), "Left", {0.5f, 0.5f}, {1, 0.5f}, {-6, 0}, {12, 2}, c);
        Box(cross->transform(), "Right", {0.5f, 0.5f}, {0, 0.5f}, {6, 0}, {12, 2}, c);
    }
    if (style == CrosshairStyle::Dot || style == CrosshairStyle::CrossDot)
        Box(cross->transform(), "Dot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {4, 4}, c);
    // The circle brings its own smaller dot of 2 units, as it does not pass the dot test above.
    // The ring picture is white, so the colour of the box tints it.
    if (style == CrosshairStyle::Circle) {
        Image* ring = Box(cross->transform(), "Ring", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {28, 28}, c);
        ring->sprite = RingSprite();
        Box(cross->transform(), "Dot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {2, 2}, c);
    }
    // Set for every style, so code that shows or hides the crosshair has an object even if no
    // shape was added.
    ui.Crosshair = cross;
}

void BuildHealthAndWeapon(InGameUI& ui, Transform* hud) {
    // Anchor and pivot name the same corner here and in most boxes below, so the offset is simply
    // the margin from that corner at any screen shape.
    Image* health = Box(hud, "HealthBox", {0, 0}, {0, 0}, {20, 20}, {230, 74});
    Label(health->transform(), "Caption", Tr("hud.health"), 16, {0, 1}, {0, 1}, {14, -6}, {120, 22}, TextAnchor::MiddleLeft,
          kDimText);
    ui.PlayerHealthText = Label(health->transform(), "PlayerHealthText", "100", 40, {0, 0}, {0, 0}, {14, 4},
                                {200, 46}, TextAnchor::MiddleLeft);

    Image* weapon = Box(hud, "WeaponBox", {1, 0}, {1, 0}, {-20, 20}, {320, 90});
    ui.WeaponNameText = Label(weapon->transform(), "WeaponNameText", "", 20, {1, 1}, {1, 1}, {-14, -6}, {290, 26},
                              TextAnchor::MiddleRight, kDimText);
    // Right-aligned and ending 110 from the box's edge, while the reserve starts at 14 + 70 = 84
    // from it and is left-aligned. Both numbers grow away from the slash centred at 96, which
    // therefore stays put as digits come and go.
    ui.WeaponCurrentMagazineAmmoText = Label(weapon->transform(), "WeaponCurrentMagazineAmmoText", "", 40, {1, 0},
                                             {1, 0}, {-110, 6}, {180, 50}, TextAnchor::MiddleRight);
    ui.AmmoSeparator = Label(weapon->transform(), "Separator", "/", 28, {1, 0}, {0.5f, 0}, {-96, 8}, {20, 44}, TextAnchor::MiddleCenter,
          kDimText);
    ui.WeaponReserveClipsText = Label(weapon->transform(), "WeaponReserveClipsText", "", 28, {1, 0}, {1, 0},
                                      {-14, 8}, {70, 44}, TextAnchor::MiddleLeft, kDimText);

    // Sits just above the weapon box, whose top is at 20 + 90 = 110. The spawn protection text
    // does the same over the health box, 20 + 74 = 94, so a taller box means moving its text too.
    ui.ProgressText = Label(hud, "ProgressText", "", 20, {1, 0}, {1, 0}, {-20, 116}, {320, 28}, TextAnchor::MiddleRight,
                            kAccent);
    ui.SpawnProtectionText = Label(hud, "SpawnProtectionText", "", 20, {0, 0}, {0, 0}, {20, 100}, {360, 28},
                                   TextAnchor::MiddleLeft, Color{0.55f, 0.8f, 1.0f, 1});

    // The pivot is the top edge, so the prompt starts 48 below the centre, clear of the 40 unit
    // crosshair group, which ends at 20.
    ui.PlayerUseText = Label(hud, "PlayerUseText", "", 22, {0.5f, 0.5f}, {0.5f, 1}, {0, -48}, {700, 34},
                             TextAnchor::MiddleCenter, kAccent);
}

void BuildTimerAndScores(InGameUI& ui, Transform* root) {
    // Outside the playing HUD, which a spectator never sees.
    ui.WatchingText = Label(root, "WatchingText", "", 24, {0.5f, 1}, {0.5f, 1}, {0, -78}, {700, 30},
                            TextAnchor::MiddleCenter, kAccent);
    // Stacked by hand: the timer holder ends at 14 + 52 = 66 from the top, the watching text takes
    // 78 to 108, and this one starts right there.
    ui.ReplayStateText = Label(root, "ReplayStateText", "", 20, {0.5f, 1}, {0.5f, 1}, {0, -108}, {500, 26},
                               TextAnchor::MiddleCenter, kDimText);
    Image* bar = Box(root, "ReplayBar", {0.5f, 0}, {0.5f, 0}, {0, 16}, {760, 74}, kPanelColor);
    ui.ReplayBar = bar->gameObject();
    Slider* timeline = ui::CreateSlider(bar->transform(), "ReplayTimeline", {560, 26});
    // Sets anchor, pivot and offset, which CreateSlider is not given. The slider ends at 14 + 560
    // = 574 and the time text starts at 760 - 14 - 170 = 576, so neither can be widened alone.
    Place(timeline, {0, 1}, {0, 1}, {14, -8}, {560, 26});
    ui.ReplayTimeline = timeline;
    ui.ReplayTimeText = Label(bar->transform(), "ReplayTimeText", "", 18, {1, 1}, {1, 1}, {-14, -8}, {170, 26},
                              TextAnchor::MiddleRight);
    ui.ReplayKeysText = Label(bar->transform(), "ReplayKeysText", Tr("replay.keys"), 16, {0, 0}, {0, 0}, {14, 8},
                              {732, 26}, TextAnchor::MiddleCenter, kDimText);
    bar->gameObject()->SetActive(false);
    Image* holder = Box(root, "TimerScoreHolder", {0.5f, 1}, {0.5f, 1}, {0, -14}, {340, 52});
    ui.TimerScoreHolder = holder->gameObject();
    ui.IngameTimerText = Label(holder->transform(), "IngameTimerText", "00:00", 32, {0.5f, 0.5f}, {0.5f, 0.5f},
                               {0, 0}, {160, 44}, TextAnchor::MiddleCenter);
    ui.RedTeamScoreText = Label(holder->transform(), "RedTeamScoreText", "0", 30, {0, 0.5f}, {0, 0.5f}, {16, 0},
                                {80, 40}, TextAnchor::MiddleLeft, kRed);
    ui.BlueTeamScoreText = Label(holder->transform(), "BlueTeamScoreText", "0", 30, {1, 0.5f}, {1, 0.5f}, {-16, 0},
                                 {80, 40}, TextAnchor::MiddleRight, kBlue);
    // Kept as a list so both scores can be switched together. They start off, which leaves only
    // the clock for a mode without teams.
    ui.TeamScoreTexts = {ui.RedTeamScoreText->gameObject(), ui.BlueTeamScoreText->gameObject()};
    for (auto& t : ui.TeamScoreTexts) t->SetActive(false);
    holder->gameObject()->SetActive(false);
}

void BuildServerInfo(InGameUI& ui, Transform* root) {
    // The 70 unit offset leaves room for the chat or back button above, which ends at 20 + 42 =
    // 62.
    Image* info = Box(root, "ServerInfoPanel", {0, 1}, {0, 1}, {20, -70}, {300, 96}, kPanelColor);
    ui.ServerNameText = Label(info->transform(), "ServerNameText", "", 22, {0, 1}, {0, 1}, {12, -6}, {276, 30});
    ui.ServerGameTypeText = Label(info->transform(), "ServerGameTypeText", "", 18, {0, 1}, {0, 1}, {12, -38},
                                  {276, 26}, TextAnchor::MiddleLeft, kDimText);
    ui.CurrentMapText = Label(info->transform(), "CurrentMapText", "", 18, {0, 1}, {0, 1}, {12, -64}, {276, 26},
                              TextAnchor::MiddleLeft, kDimText);
    ui.ServerInfoPanel = info->gameObject();
    info->gameObject()->SetActive(false);
}

void BuildFeeds(InGameUI& ui, Transform* root) {
    // Short enough to stay above the touch controls on a wide phone.
    GameObject* feed = Group(root, "KillfeedPanel", {1, 1}, {1, 1}, {-20, -72}, {460, 180});
    auto* feedLayout = feed->AddComponent<VerticalLayoutGroup>();
    feedLayout->childAlignment = TextAnchor::UpperRight;
    feedLayout->spacing = 4;
    // Five rows of 28 with 4 between need 156 units, which fits the 180 of the panel. Raising the
    // limit to seven would need 220.
    feed->AddComponent<KeepNewestChildren>()->maxChildren = 5;
    ui.KillfeedPanel = feed;
    // Looked up by name while the HUD is built, so RegisterRowTemplates must have run by then.
    ui.KillFeedEntryTemplate = Template("KillFeedEntry");

    GameObject* chat = Group(root, "ChatPanel", {0, 0.5f}, {0, 0.5f}, {20, 95}, {480, 170});
    auto* chatLayout = chat->AddComponent<VerticalLayoutGroup>();
    // Lines gather at the bottom of the area, so with new rows added last the newest stays in the
    // same place and older ones move up.
    chatLayout->childAlignment = TextAnchor::LowerLeft;
    chatLayout->spacing = 2;
    chat->AddComponent<KeepNewestChildren>()->maxChildren = 6;
    ui.ChatPanel = chat;
    ui.ChatEntryTemplate = Template("ChatEntry");
}

void BuildChatInput(InGameUI& ui, Transform* root) {
    Image* typing = Box(root, "ChatTypePanel", {0.5f, 1}, {0.5f, 1}, {0, -112}, {600, 56}, kPanelColor);
    InputField* field = ui::CreateInputField(typing->transform(), "ChatInputfield", Tr("hud.saySomething"), {470, 40}, 20);
    Place(field, {0, 0.5f}, {0, 0.5f}, {8, 0}, {470, 40});
    field->characterLimit = 120;
    ui.ChatInputfield = field;
    ui.ChatTypePanel = typing->gameObject();

    // No owner and no callback: the click is not handled through MenuButton. The FixedButton added
    // next is what OpenChat is given to work with.
    Button* send = MenuButton(typing->transform(), "SendButton", Tr("hud.send"), {1, 0.5f}, {1, 0.5f}, {-8, 0}, {100, 40},
                              nullptr, {}, 20);
    FixedButton* sendButton = send->gameObject()->AddComponent<FixedButton>();
    typing->gameObject()->SetActive(false);

    Button* chatButton = MenuButton(root, "ChatButton", Tr("hud.chat"), {0, 1}, {0, 1}, {20, -20}, {110, 42}, nullptr, {}, 20);
    OpenChat* openChat = chatButton->gameObject()->AddComponent<OpenChat>();
    openChat->sendButton = sendButton;
    ui.ChatButton = chatButton->gameObject();
    InGameUI* u = &ui;
    // InGameUI is also the owner, so the click runs only while it lives and the captured pointer
    // cannot outlive its object.
    Button* back = MenuButton(root, "BackToMenuButton", Tr("common.back"), {0, 1}, {0, 1}, {20, -20}, {140, 42}, u,
                              [u] { u->LeaveGame(); }, 20);
    ui.BackToMenuButton = back->gameObject();
    // Shares the top left corner with the chat button, so the two should not be on together.
    back->gameObject()->SetActive(false);
}

// Under the HUD, so health and ammunition stay readable through it.
void BuildHitscreen(InGameUI& ui, Transform* root) {
    // White with alpha 0: invisible at first, and the tint leaves the red of the vignette picture
    // unchanged once alpha is raised.
    Image* hitscreen = ui::CreatePanel(root, "Hitscreen", {1, 1, 1, 0});
    hitscreen->sprite = VignetteSprite();
    // The picture covers the whole screen even while invisible, and would otherwise catch clicks
    // meant for what lies beneath.
    hitscreen->raycastTarget = false;
    ui.Hitscreen = hitscreen;
}

// Hangs on the root and not in PlayerHUDPanel, so hiding the playing HUD does not hide it. Like
// the hit flash it is shown by alpha, not by switching the object.
void BuildHitmarker(InGameUI& ui, Transform* root) {
    Image* marker = Box(root, "Hitmarker", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {30, 30}, {1, 1, 1, 0});
    marker->sprite = HitmarkerSprite();
    ui.Hitmarker = marker;
}

// A seated player's lines low in the middle, and the gunner's reticle where the gun points.
void BuildVehicleHud(InGameUI& ui, Transform* root) {
    // A clear full-screen parent that serves as one switch for the seat lines and the reticle.
    Image* panel = ui::CreatePanel(root, "VehicleHudPanel", Color::clear());
    panel->raycastTarget = false;
    // Lives on the HUD root because the panel it controls is switched off at the end of this
    // method.
    auto* hud = ui.gameObject()->AddComponent<VehicleHud>();
    hud->Panel = panel->gameObject();
    Image* plate = Box(panel->transform(), "VehicleSeatBox", {0.5f, 0}, {0.5f, 0}, {0, 20}, {520, 74}, kPanelColor);
    plate->raycastTarget = false;
    hud->SeatText = Label(plate->transform(), "VehicleSeatText", "", 20, {0.5f, 1}, {0.5f, 1}, {0, -6}, {500, 30},
                          TextAnchor::MiddleCenter, kTextColor);
    hud->GunText = Label(plate->transform(), "VehicleGunText", "", 18, {0.5f, 0}, {0.5f, 0}, {0, 6}, {500, 28},
                         TextAnchor::MiddleCenter, kDimText);
    Image* reticle = Box(panel->transform(), "VehicleReticle", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {36, 36},
                         Color::white());
    reticle->sprite = RingSprite();
    reticle->raycastTarget = false;
    hud->Reticle = reticle->gameObject();
    // Has its own switch besides the panel's, so the seat lines can show without a reticle.
    reticle->gameObject()->SetActive(false);
    panel->gameObject()->SetActive(false);
}

void BuildHud(GameObject& root) {
    root.AddComponent<RectTransform>();
    Canvas* canvas = root.AddComponent<Canvas>();
    // Sizes and offsets in these builders are in units of a 1280 by 720 screen. At 1920 by 1080
    // both directions scale by 1.5; on other shapes the 0.5 below weighs width and height equally.
    canvas->referenceResolution = {1280, 720};
    canvas->matchWidthOrHeight = 0.5f;
    canvas->sortingOrder = 10;
    // Must exist before any builder runs, as they all store their pointers in it or add components
    // beside it.
    InGameUI* ui = root.AddComponent<InGameUI>();
    Transform* t = root.transform();

    // Made as a child of the HUD, so the input manager comes and goes with it.
    GameObject* manager = Context::current().CreateObject("PlayerInputManager", t);
    manager->AddComponent<PlayerInputManager>();

    // Drawn first, so every HUD part and menu lies over it.
    InputMobile* controls = BuildTouchControls(t);

    BuildHitscreen(*ui, t);
    // Clear and without pointer hits: it only groups crosshair, health and weapon so that one call
    // hides them all.
    Image* hudPanel = ui::CreatePanel(t, "PlayerHUDPanel", Color::clear());
    hudPanel->raycastTarget = false;
    ui->PlayerHUDPanel = hudPanel->gameObject();
    BuildCrosshair(*ui, hudPanel->transform());
    BuildHealthAndWeapon(*ui, hudPanel->transform());
    hudPanel->gameObject()->SetActive(false);

    // From here on parts hang on the root, so they stay independent of PlayerHUDPanel and need
    // their own switches.
    BuildTimerAndScores(*ui, t);
    BuildFeeds(*ui, t);
    BuildHitmarker(*ui, t);
    BuildServerInfo(*ui, t);
    BuildChatInput(*ui, t);
    BuildScoreboards(*ui, t);
    BuildSpawnMenus(*ui, t);
    BuildLoadoutMenu(*ui, t);
    // Takes the touch controls built above, so BuildTouchControls has to come earlier for this
    // reason as well as for drawing order.
    BuildPauseMenu(*ui, t, controls);
    BuildDeathPanel(*ui, t);
    BuildEndPanel(*ui, t);
    BuildFpsCounter(t);
    BuildVehicleHud(*ui, t);

    // The cover over everything. Clear until a mode's start step runs the fade, which makes it
    // opaque first; modes that do not fade in (deathmatch) never show it.
    Image* cover = ui::CreatePanel(t, "LevelFadeInImage", {0, 0, 0, 0});
    // Last and full-screen, the cover would take every click from the menus under it, even while
    // clear.
    cover->raycastTarget = false;
    ui->LevelFadeInImage = cover;
}

}  // namespace
}  // namespace ft::hud

FT_CONTENT_REGISTRAR(InGameHud) {
    // The HUD builder asks for row templates only when it runs, so registering it before them does
    // no harm.
    ft::TemplateRegistry::Register(ft::hud::kHudTemplate, ft::hud::BuildHud);
    ft::hud::RegisterRowTemplates();
}
