// InGameUI.cpp -- pause, chat, spawn buttons, loadout, leaving and image flashes of the match HUD.
#include "game/ui/InGameUI.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/SingleInstance.h"
#include "engine/input/Input.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/match/EventManager.h"
#include "game/match/GameManager.h"
#include "game/match/MatchFrontEnd.h"
#include "game/match/MatchNet.h"
#include "game/match/MatchRules.h"
#include "game/match/TextTable.h"
#include "game/match/ZellTeams.h"
#include "game/player/FixedButton.h"
#include "game/player/PlayerInputManager.h"
#include "game/ui/HoverAction.h"
#include "game/ui/LoadoutCatalogue.h"
#include "game/ui/MatchNetwork.h"
#include "game/ui/OpenChat.h"
#include "game/ui/ScoreBoardEntry.h"

namespace ft {
namespace {

// An unset reference is skipped, so a HUD built without some part still works.
void ShowObject(const Ref<GameObject>& o, bool on) {
    if (GameObject* g = o.get()) g->SetActive(on);
}
// Asks for activity in the hierarchy: a panel that is switched on under a hidden parent counts as
// hidden.
bool IsShown(const Ref<GameObject>& o) {
    GameObject* g = o.get();
    return g && g->activeInHierarchy();
}
void SetFreeze(bool on) {
    if (PlayerInputManager* m = PlayerInputManager::instance()) m->FreezePlayerControls = on;
}
void SetWidgetText(const Ref<Text>& t, const std::string& s) {
    if (Text* p = t.get()) p->SetText(s);
}
// An empty preview is a dim box; a weapon's icon shows in its own colours.
void SetSprite(const Ref<Image>& i, const Sprite& s) {
    Image* p = i.get();
    if (!p) return;
    p->sprite = s;
    if (s.isSet()) p->color = Color::white();
}

}  // namespace

// The strings are the names callers outside the C++ code go by. Renaming a method is caught by the
// compiler, while a changed string is not, so the two have to be kept in step by hand.
InGameUI::InGameUI() {
    Expose("JoinRedTeam", &InGameUI::JoinRedTeam);
    Expose("JoinBlueTeam", &InGameUI::JoinBlueTeam);
    Expose("SpawnButton", &InGameUI::SpawnButton);
    Expose("AutoAssign", &InGameUI::AutoAssign);
    Expose("LeaveGame", &InGameUI::LeaveGame);
    Expose("ResumeGame", &InGameUI::ResumeGame);
    Expose("PauseGame", &InGameUI::PauseGame);
    Expose("OpenLoadoutMenu", &InGameUI::OpenLoadoutMenu);
    Expose("OnLoadoutMenu", &InGameUI::OnLoadoutMenu);
    Expose("OnLoadOutMenuExit", &InGameUI::OnLoadOutMenuExit);
    Expose("SetLoadOutSelectionButton", &InGameUI::SetLoadOutSelectionButton);
    Expose("ShowPrimarySelectPreview", &InGameUI::ShowPrimarySelectPreview);
    Expose("ShowSecondarySelectPreview", &InGameUI::ShowSecondarySelectPreview);
    Expose("SelectPrimaryWeapon", &InGameUI::SelectPrimaryWeapon);
    Expose("SelectSecondaryWeapon", &InGameUI::SelectSecondaryWeapon);
    Expose("SelectKnifeWeapon", &InGameUI::SelectKnifeWeapon);
    Expose("EnableChatInputfield", &InGameUI::EnableChatInputfield);
    Expose("DoHitMarker", &InGameUI::DoHitMarker);
    Expose("DoHitscreen", &InGameUI::DoHitscreen);
    Expose("LevelFadeIn", &InGameUI::LevelFadeIn);
}

InGameUI* InGameUI::instance() { return CurrentInstance<InGameUI>(); }

void InGameUI::Awake() {
    // Set before RegisterHud, so that instance() already answers while the HUD is being
    // registered.
    context().SetInstance(this);
    RegisterHud();
}

void InGameUI::Start() {
    // Failing here is no error: PopulateLoadout leaves its flag clear and OpenLoadoutMenu tries
    // again.
    if (!PopulateLoadout())
        Log::Info("Loadout menu: no weapon catalogue on the hub yet; the lists fill when the menu opens");
}

// Runs the input steps first and then brings the menus in line with the hub's state. Whatever
// depends on the results of the frame, such as the pointer capture and the reconnect line, waits
// for LateUpdate.
void InGameUI::Update() {
    GameManager* alone = GameManager::instance();
    if (alone && alone->MapShownAlone) {
        ShowObject(BackToMenuButton, true);
        ShowObject(ChatButton, false);  // no room, nobody to talk to
        // With a map shown alone Escape leaves at once instead of pausing. The return keeps the
        // rest of the frame from working on a match that has just been cleared.
        if (Input::GetKeyDown("Escape")) {
            LeaveGame();
            return;
        }
    } else {
        ShowObject(BackToMenuButton, false);
    }
    // The pause comes before the chat, so ChatHandler sees a new Paused in the same frame and
    // closes an open chat line.
    PauseToggle();
    ChatHandler();
    GameManager* hub = GameManager::instance();
    // Stop is called on each frame that is not spent watching, not just once when watching ends.
    if (hub && matchnet::IsSpectating()) spectator_.Update(*this, *hub);
    else spectator_.Stop(*this);
    // Three modes share this menu: its title names the one being played, in the player's language.
    if (hub && IsShown(DMSpawnMenu))
        if (Text* title = DMSpawnMenuTitle.get()) {
            const std::string name = ModeDisplayName(hub->CurrentGameType.GameTypeLoadName);
            // Compared with the text on show, so the title is written only when the mode or its
            // translated name has changed.
            if (title->text != name) title->SetText(name);
        }
    // A mode that hands out the weapons (the gun game) has no loadout to offer, nor has watching.
    if (hub) {
        const bool offer = hub->AllowLoadout && !matchnet::IsSpectating();
        for (const Ref<GameObject>& b : LoadoutButtons)
            if (GameObject* g = b.get(); g && g->activeSelf() != offer) g->SetActive(offer);
    }
    // A player without a team may press both buttons, one who is red only the red one. JoinRedTeam
    // and JoinBlueTeam make the same check themselves, as they can also be called by name.
    if (hub && IsShown(TDMSpawnMenu)) {
        const Team kept = hub->CurrentTeam;
        if (Button* b = JoinRedButton.get()) b->SetInteractable(kept != Team::blue);
        if (Button* b = JoinBlueButton.get()) b->SetInteractable(kept != Team::red);
    }
}

// The use line is the HUD's line of prompts; while the connection is being brought back nothing
// else there means anything.
void InGameUI::ShowReconnecting() {
    const bool now = network && network->Reconnecting();
    // showingReconnect_ remembers that the line holds our notice. It is therefore emptied just
    // once, on the frame the connection is back, and later prompts from elsewhere are left alone.
    if (now) SetWidgetText(PlayerUseText.get(), Tr("net.reconnecting"));
    else if (showingReconnect_) SetWidgetText(PlayerUseText.get(), "");
    showingReconnect_ = now;
}

bool InGameUI::ScoreBoardShown() const { return IsShown(DeathMatchScoreBoardPanel) || IsShown(TeamScoreBoardPanel); }

// The order matters. Escape is handled before the capture is worked out, so a pause opened by this
// press frees the pointer in the same frame. The feed is switched only when its state equals that
// of the board, which is when the two clash.
void InGameUI::LateUpdate() {
    // The board is held open on purpose; the feed beside it would run under it.
    if (GameObject* feed = KillfeedPanel.get(); feed && feed->activeSelf() == ScoreBoardShown()) feed->SetActive(!ScoreBoardShown());
    HandleEscapeWhileCaptured();
    UpdatePointerCapture();
    ShowReconnecting();  // after the frame's prompts, which write the same line
}

// Pause -----------------------------------------------------------------------------------------

void InGameUI::PauseToggle() {
    // Turns the input manager's Pause flag into one action: close the loadout, resume or pause.
    // The loadout is tested before the match state and CanPause, because it may be open while the
    // player is dead and OnLoadoutMenu has cleared CanPause.
    PlayerInputManager* input = PlayerInputManager::instance();
    GameManager* hub = GameManager::instance();
    if (!input || !hub || !input->Pause) return;
    // The flag may be the last frame's when the input manager samples after this component: a
    // press acts once, or the press that opened the menu would close it again a frame later.
    input->Pause = false;
    // Escape backs out of the loadout as its Back button does, dead or paused.
    if (IsShown(WeaponLoadoutPanel)) {
        CloseLoadoutMenu();
        return;
    }
    // Outside a running match, or while dead, the press is used up without effect.
    if (!hub->MatchActive || !hub->IsAlive || !CanPause) return;
    if (Paused) ResumeGame();
    else PauseGame();
}

// May be called while already paused: OnLoadOutMenuExit does so to bring back the panel that
// OpenLoadoutMenu hid.
void InGameUI::PauseGame() {
    Paused = true;
    ShowObject(PauseMenuPanel, true);
    if (GameManager* hub = GameManager::instance()) hub->SetCursorLock(false);
    SetFreeze(true);
    ShowObject(ServerInfoPanel, true);
    // Paused now counts as an open menu, so this frees the pointer at once instead of at the next
    // LateUpdate.
    UpdatePointerCapture();
}

void InGameUI::ResumeGame() {
    Paused = false;
    // Without this WantsPointerCapture would go on refusing after an Escape, and the player would
    // have to click into the scene first. The capture itself returns with the next LateUpdate.
    escapeReleased_ = false;
    ShowObject(PauseMenuPanel, false);
    GameManager* hub = GameManager::instance();
    if (hub) hub->SetCursorLock(true);
    if (!hub || !hub->InVehicle) SetFreeze(false);  // a seated player stays frozen
    ShowObject(ServerInfoPanel, false);
}

// Chat ------------------------------------------------------------------------------------------

void InGameUI::ChatHandler() {
    // Chat is driven by two on-screen buttons polled each frame. The chat button opens the line
    // while Click is set and closes it when Click is clear; the send button counts only while
    // WasTyping is set.
    OpenChat* chat = OpenChat::instance();
    if (!chat) return;
    if (chat->Pressed && chat->Click) EnableChatInputfield(true);
    FixedButton* send = chat->sendButton.get();
    if (send && send->Pressed && WasTyping) {
        InputField* field = ChatInputfield.get();
        // A missing input field reads as an empty message, which closes the line and sends
        // nothing.
        std::string message = field ? field->text() : std::string();
        if (message.empty()) {
            EnableChatInputfield(false);
            return;
        }
        if (network) network->SendChatMessage(message);
        EnableChatInputfield(false);
        // If Click stayed set, a chat button that still reads as pressed would open the line again
        // on the next frame.
        chat->Click = false;
        send->Pressed = false;
    }
    // Held while Click is clear: the button was pressed a second time.
    if (WasTyping && (Paused || (chat->Pressed && !chat->Click))) EnableChatInputfield(false);
}

// Switches all that belongs to typing together: the WasTyping flag, the frozen controls, the
// cursor lock, the panel and the input focus. Callers should go through here and not set WasTyping
// alone.
void InGameUI::EnableChatInputfield(bool Toggle) {
    WasTyping = Toggle;
    SetFreeze(Toggle);
    const bool bothSpawnMenus = IsShown(TDMSpawnMenu) && IsShown(DMSpawnMenu);
    // While paused the cursor lock is left alone, since the pause menu still needs the pointer
    // after the chat line closes.
    if (!Paused && !bothSpawnMenus)
        if (GameManager* hub = GameManager::instance()) hub->SetCursorLock(!Toggle);
    ShowObject(ChatTypePanel, Toggle);
    InputField* field = ChatInputfield.get();
    if (field) {
        if (Toggle) {
            if (UiSystem* ui = UiSystem::Current()) ui->SetSelectedObject(field->gameObject());
            field->ActivateInputField();
        } else {
            // Closing drops unsent text, so the next line starts empty.
            field->SetText("");
        }
    }
    // Opening has to free the pointer now; after closing, LateUpdate takes it back if nothing else
    // is open.
    if (Toggle) UpdatePointerCapture();
}

// Spawning --------------------------------------------------------------------------------------

namespace {
// A player keeps his team until the match ends (which resets it): after a death the team menu only
// brings him back.
Team KeptTeam(const GameManager& hub) { return hub.CurrentTeam; }
}  // namespace

// Refused only to a player who is kept in the blue team: with no team he joins red, and a red
// player comes back in red. The team scores are shown from then on.
void InGameUI::JoinRedTeam() {
    GameManager* hub = GameManager::instance();
    if (!hub || !hub->CanSpawn || KeptTeam(*hub) == Team::blue) return;
    hub->SpawnPlayer("red");
    for (auto& o : TeamScoreTexts) ShowObject(o, true);
}

void InGameUI::JoinBlueTeam() {
    GameManager* hub = GameManager::instance();
    if (!hub || !hub->CanSpawn || KeptTeam(*hub) == Team::red) return;
    hub->SpawnPlayer("blue");
    for (auto& o : TeamScoreTexts) ShowObject(o, true);
}

void InGameUI::SpawnButton() {
    GameManager* hub = GameManager::instance();
    if (!hub || !hub->CanSpawn) return;
    hub->SpawnPlayer("none");
}

// The hub's mode decides which of the two menus counts, so the other one being visible does not
// make this true.
bool InGameUI::SpawnMenuOpen() const {
    GameManager* hub = GameManager::instance();
    return hub && IsShown(hub->Teambased ? TDMSpawnMenu : DMSpawnMenu);
}

// Spawns without a button of the menu: by team in team modes, straight in otherwise.
void InGameUI::ChooseSpawn() {
    GameManager* hub = GameManager::instance();
    if (hub && hub->Teambased) AutoAssign();
    else SpawnButton();
}

void InGameUI::AutoAssign() {
    GameManager* hub = GameManager::instance();
    if (!hub) return;
    // A kept team wins over balancing: the player returns to it, or nothing happens while CanSpawn
    // is clear. Only a player without a team is passed to the hub for an automatic choice.
    if (KeptTeam(*hub) != Team::none) {
        if (hub->CanSpawn) hub->SpawnPlayer(TeamName(KeptTeam(*hub)));
        return;
    }
    hub->RequestAutoTeam();
}

// Works without a hub or a network, as when a map is shown alone. The seat has to be released
// while still in the match, so that comes before LeaveMatchNetwork; the scene change comes last.
void InGameUI::LeaveGame() {
    GameManager* hub = GameManager::instance();
    // The seat first, buffered, so that everybody (late joiners too) sees it free.
    if (hub && hub->InVehicle && hub->CurrentVehicle && network)
        network->ReleaseSeatForEverybody(hub->CurrentVehicle.get());
    if (hub) {
        hub->Ingame = false;
        // Update reads this flag, and left set it would go on treating Escape as leaving.
        hub->MapShownAlone = false;
        hub->ClearMatchSettings();
    }
    if (network) network->LeaveMatchNetwork();
    context().LoadScene("MainMenu");
}

// Loadout ---------------------------------------------------------------------------------------

void InGameUI::OpenLoadoutMenu(std::string previousmenu) {
    // Opens the loadout over the menu named by previousmenu and hides that one. Modes without a
    // loadout are refused here too, whatever state the buttons are in.
    GameManager* hub = GameManager::instance();
    if (!hub || !hub->AllowLoadout) return;
    if (!loadoutPopulated_) PopulateLoadout();  // the catalogue may have arrived after the scene
    ShowObject(WeaponLoadoutPanel, true);
    // The current choice fills the detail columns and the next-spawn row before any pointing.
    for (const LoadoutEntry& e : AllLoadoutEntries()) {
        if (e.id == hub->PlayerPrimaryWeapon) {
            ShowPrimarySelectPreview(e.id);
            SelectPrimaryWeapon(e.id);
        } else if (e.id == hub->PlayerSecondaryWeapon) {
            ShowSecondarySelectPreview(e.id);
            SelectSecondaryWeapon(e.id);
        }
    }
    // The name only says what to hide; with another name no menu is hidden.
    if (previousmenu == "TDM") ShowObject(TDMSpawnMenu, false);
    else if (previousmenu == "DM") ShowObject(DMSpawnMenu, false);
    else if (previousmenu == "Pause") ShowObject(PauseMenuPanel, false);
}

void InGameUI::OnLoadoutMenu() {
    GameManager* hub = GameManager::instance();
    // Keeps the pause menu from opening over the loadout. Escape still closes the loadout, because
    // PauseToggle looks at that panel before it looks at CanPause.
    if (hub && hub->AllowLoadout) CanPause = false;
}

void InGameUI::CloseLoadoutMenu() {
    ShowObject(WeaponLoadoutPanel, false);
    OnLoadOutMenuExit();
}

// Returns to where the player came from: the pause menu if paused, the spawn menu if dead and not
// paused. A living player who is not paused goes straight back to the game.
void InGameUI::OnLoadOutMenuExit() {
    CanPause = true;
    GameManager* hub = GameManager::instance();
    const bool alive = hub && hub->IsAlive;
    if (!alive && !Paused) EventManager::TriggerEvent("ShowSpawnMenu");
    else if (Paused) PauseGame();
}

void InGameUI::SetLoadOutSelectionButton(bool Toggle) {
    for (auto& b : LoadoutSelectionButtons)
        if (Button* p = b.get()) p->SetInteractable(Toggle);
}

// Fills the detail column only and leaves the choice alone, so pointing at a weapon commits to
// nothing. With an unknown id the previous weapon stays on show.
void InGameUI::ShowPrimarySelectPreview(int WeaponID) {
    LoadoutEntry w;
    if (!FindLoadoutEntry(WeaponID, w)) return;
    SetSprite(PrimarySelectPreview, w.icon);
    SetWidgetText(PrimarySelectNameText, w.name);
    SetWidgetText(PrimarySelectDescText, LoadoutDescription(w));
}

void InGameUI::ShowSecondarySelectPreview(int WeaponID) {
    LoadoutEntry w;
    if (!FindLoadoutEntry(WeaponID, w)) return;
    SetSprite(SecondarySelectPreview, w.icon);
    SetWidgetText(SecondarySelectNameText, w.name);
    SetWidgetText(SecondarySelectDescText, LoadoutDescription(w));
}

// Unlike the preview this is the choice itself: it fills the next-spawn row and stores the id in
// the hub, where OpenLoadoutMenu finds it next time. An unknown id changes neither.
void InGameUI::SelectPrimaryWeapon(int WeaponID) {
    LoadoutEntry w;
    if (!FindLoadoutEntry(WeaponID, w)) return;
    SetSprite(WeaponPrimaryPreview, w.icon);
    SetWidgetText(WeaponPrimaryName, w.name);
    if (GameManager* hub = GameManager::instance()) hub->PlayerPrimaryWeapon = WeaponID;
}

void InGameUI::SelectSecondaryWeapon(int WeaponID) {
    LoadoutEntry w;
    if (!FindLoadoutEntry(WeaponID, w)) return;
    SetSprite(WeaponSecondaryPreview, w.icon);
    SetWidgetText(WeaponSecondaryName, w.name);
    if (GameManager* hub = GameManager::instance()) hub->PlayerSecondaryWeapon = WeaponID;
}

// A knife takes the primary weapon's place, so choosing one replaces the primary choice.
void InGameUI::SelectKnifeWeapon(int WeaponID) { SelectPrimaryWeapon(WeaponID); }

// Builds the weapon buttons once. It returns false while the catalogue, a list anchor or the
// template is missing, and can then be called again; after the lists are built it returns true and
// does nothing.
bool InGameUI::PopulateLoadout() {
    if (loadoutPopulated_) return true;
    std::vector<LoadoutEntry> entries = AllLoadoutEntries();
    if (entries.empty()) return false;
    Transform* primary = PrimaryListAnchor.get();
    Transform* secondary = SecondaryListAnchor.get();
    if (!primary || !secondary || !LoadoutWeaponButtonTemplate.isSet()) return false;
    // Set before the rows are made, so a later call cannot add the same weapons twice, even if
    // some row could not be created.
    loadoutPopulated_ = true;
    for (const LoadoutEntry& w : entries) {
        if (!w.allowed) continue;
        // Whatever is not a secondary goes into the primary list, knives included.
        Transform* parent = w.slot == LoadoutSlot::Secondary ? secondary : primary;
        GameObject* row = context().Instantiate(LoadoutWeaponButtonTemplate, {}, {}, parent);
        if (!row) continue;
        if (Text* label = row->GetComponentInChildren<Text>(true)) label->SetText(w.name);
        Transform* iconObject = row->transform()->Find("Icon");
        if (Image* icon = iconObject ? iconObject->gameObject()->GetComponent<Image>() : nullptr) {
            icon->sprite = w.icon;
            // Without a picture the icon is made fully transparent, as an image with no sprite
            // would show as a plain box.
            icon->color = w.icon.isSet() ? Color::white() : Color::clear();
        }
        Button* button = row->GetComponent<Button>();
        // A row without a button keeps its label but gets no handlers and cannot be chosen.
        if (!button) continue;
        LoadoutSelectionButtons.push_back(button);
        // Plain copies for the two handlers below, which outlive both the loop variable and the
        // local entries list.
        const int id = w.id;
        const LoadoutSlot slot = w.slot;
        // Pointing at a weapon shows its picture, description and numbers, as a click does.
        auto* hover = row->AddComponent<HoverAction>();
        hover->onEnter = [this, id, slot] {
            if (slot == LoadoutSlot::Secondary) ShowSecondarySelectPreview(id);
            else ShowPrimarySelectPreview(id);
        };
        button->onClick.AddListener(this, [this, id, slot] {
            // A click fills the preview as well as the choice, so the detail column is right even
            // when no pointer entered the row first, as with touch.
            if (slot == LoadoutSlot::Secondary) {
                ShowSecondarySelectPreview(id);
                SelectSecondaryWeapon(id);
            } else {
                ShowPrimarySelectPreview(id);
                if (slot == LoadoutSlot::Knife) SelectKnifeWeapon(id);
                else SelectPrimaryWeapon(id);
            }
        });
    }
    return true;
}

// What the match publishes ---------------------------------------------------------------------

namespace {
// Maps each published text to its widget. A value without a case ends at the empty reference, and
// SetWidgetText drops such a text silently, so a new HudText value needs a line here.
Ref<Text> TextOf(InGameUI& ui, HudText which) {
    switch (which) {
        case HudText::ServerName: return ui.ServerNameText;
        case HudText::ServerMode: return ui.ServerGameTypeText;
        case HudText::CurrentMap: return ui.CurrentMapText;
        case HudText::ModeName: return ui.GameTypeNameText;
        case HudText::Clock: return ui.IngameTimerText;
        case HudText::Health: return ui.PlayerHealthText;
        case HudText::UsePrompt: return ui.PlayerUseText;
        case HudText::WeaponName: return ui.WeaponNameText;
        case HudText::MagazineAmmo: return ui.WeaponCurrentMagazineAmmoText;
        case HudText::ReserveClips: return ui.WeaponReserveClipsText;
        case HudText::RedTeamScore: return ui.RedTeamScoreText;
        case HudText::BlueTeamScore: return ui.BlueTeamScoreText;
        case HudText::EndReason: return ui.EndGameReasonText;
        case HudText::Progress: return ui.ProgressText;
        case HudText::SpawnProtection: return ui.SpawnProtectionText;
        case HudText::Watching: return ui.WatchingText;
        case HudText::ReplayState: return ui.ReplayStateText;
        case HudText::Count: break;
    }
    return {};
}

// SpawnMenu and ScoreBoard stand for the boards of modes without teams; the team ones have values
// of their own. An empty reference makes ShowObject do nothing.
Ref<GameObject> PanelOf(InGameUI& ui, HudPanel which) {
    switch (which) {
        case HudPanel::PlayerHud: return ui.PlayerHUDPanel;
        case HudPanel::Crosshair: return ui.Crosshair;
        case HudPanel::TimerScore: return ui.TimerScoreHolder;
        case HudPanel::EndGame: return ui.EndGamePanel;
        case HudPanel::ServerInfo: return ui.ServerInfoPanel;
        case HudPanel::SpawnMenu: return ui.DMSpawnMenu;
        case HudPanel::ScoreBoard: return ui.DeathMatchScoreBoardPanel;
        case HudPanel::TeamSpawnMenu: return ui.TDMSpawnMenu;
        case HudPanel::TeamScoreBoard: return ui.TeamScoreBoardPanel;
        case HudPanel::Loadout: return ui.WeaponLoadoutPanel;
        case HudPanel::TeamScores: break;  // several labels: see PresentShown
        case HudPanel::Count: break;
    }
    return {};
}
}  // namespace

void InGameUI::PresentText(HudText which, const std::string& text) {
    SetWidgetText(TextOf(*this, which), text);
    // The separator belongs to the magazine number: an empty ammo text, with nothing to count,
    // hides it too.
    if (which == HudText::MagazineAmmo)
        if (Text* slash = AmmoSeparator.get()) slash->gameObject()->SetActive(!text.empty());
}

void InGameUI::PresentTextSize(HudText which, int size) { frontend::SetFontSize(TextOf(*this, which), size); }

void InGameUI::PresentShown(HudPanel which, bool shown) {
    if (which == HudPanel::TeamScores) {
        for (const Ref<GameObject>& label : TeamScoreTexts) ShowObject(label, shown);
        return;
    }
    ShowObject(PanelOf(*this, which), shown);
}

// Adds one line to the kill feed or the chat and returns it, so that the caller can work on it
// further. It gives null when the panel, the template or the new row is missing.
GameObject* InGameUI::AddFeedLine(HudFeed feed, const std::string& text) {
    const bool kills = feed == HudFeed::Kills;
    GameObject* panel = (kills ? KillfeedPanel : ChatPanel).get();
    const Template& row = kills ? KillFeedEntryTemplate : ChatEntryTemplate;
    if (!panel || !row.isSet()) return nullptr;
    GameObject* line = context().Instantiate(row, {}, {}, panel->transform());
    if (!line) return nullptr;
    frontend::SetText(Ref<Text>(frontend::FindText(line)), text);
    return line;
}

GameObject* InGameUI::AddKillFeedLine(const std::string& attacker, const std::string& source,
                                     const std::string& victim, const std::string& line) {
    // A hazard keeps its name even should a weapon share it.
    const Sprite icon = IsHazardSource(source) ? Sprite{} : WeaponIconByName(source);
    // The row starts as the plain text line and becomes the picture version only if all needed
    // parts are found below. Each early return therefore leaves a line that can be read.
    GameObject* row = AddFeedLine(HudFeed::Kills, line);
    if (!row || !icon.isSet()) return row;
    Text* victimText = row->GetComponent<Text>();
    Transform* iconPart = row->transform()->Find("WeaponIcon");
    Transform* killerPart = row->transform()->Find("Killer");
    Image* image = iconPart ? iconPart->gameObject()->GetComponent<Image>() : nullptr;
    auto* iconRect = iconPart ? iconPart->gameObject()->GetComponent<RectTransform>() : nullptr;
    Text* killerText = killerPart ? killerPart->gameObject()->GetComponent<Text>() : nullptr;
    auto* killerRect = killerPart ? killerPart->gameObject()->GetComponent<RectTransform>() : nullptr;
    if (!victimText || !image || !iconRect || !killerText || !killerRect) return row;  // a row without the parts: text
    // The row is right-aligned: victim at the edge, the picture left of it, the killer left of that.
    constexpr float kGap = 8.0f;
    // Replaces the whole sentence by the victim's name. It has to come before preferredWidth,
    // which must measure the name and not the sentence.
    victimText->SetText(EscapeRichText(victim));
    // Offsets count leftwards from the right edge. A victim 60 wide puts the picture at -68, and
    // with a picture 40 wide the killer goes to -(68 + 40 + 8) = -116.
    const float iconRight = victimText->preferredWidth() + kGap;
    image->sprite = icon;
    image->color = Color::white();
    iconRect->SetAnchoredPosition({-iconRight, 0});
    iconPart->gameObject()->SetActive(true);
    // The backing is optional; when present it takes the size and place of the picture.
    if (Transform* backing = row->transform()->Find("WeaponBacking"))
        if (auto* rect = backing->gameObject()->GetComponent<RectTransform>()) {
            rect->SetSizeDelta(iconRect->sizeDelta());
            rect->SetAnchoredPosition({-iconRight, 0});
            backing->gameObject()->SetActive(true);
        }
    killerText->SetText(EscapeRichText(attacker));
    killerRect->SetAnchoredPosition({-(iconRight + iconRect->sizeDelta().x + kGap), 0});
    // With no attacker the killer's part is hidden, and the picture and the victim remain.
    killerPart->gameObject()->SetActive(!attacker.empty());
    return row;
}

void InGameUI::AddScoreRow(HudBoard board, const HudScoreRow& row) {
    // Template and parent are chosen by the same test and must stay paired. A board that is
    // neither red nor blue counts as the deathmatch one.
    const Template& tmpl = board == HudBoard::Red    ? RedTeamScoreBoardEntry
                           : board == HudBoard::Blue ? BlueTeamScoreBoardEntry
                                                     : DeathMatchScoreBoardEntry;
    Transform* parent = board == HudBoard::Red    ? RedTeamScoreBoardPanel.get()
                        : board == HudBoard::Blue ? BlueTeamScoreBoardPanel.get()
                                                  : DeatMatchScoreBoardEntryAnchor.get();
    GameObject* entry = context().Instantiate(tmpl, {}, {}, parent);
    ScoreBoardEntry* e = entry ? entry->GetComponentInChildren<ScoreBoardEntry>(true) : nullptr;
    if (!e) return;
    frontend::SetText(e->PlayerNameText, row.name);
    frontend::SetText(e->PlayerScoreText, std::to_string(row.score));
    frontend::SetText(e->PlayerKillsText, std::to_string(row.kills));
    frontend::SetText(e->PlayerDeathsText, std::to_string(row.deaths));
    // A negative ping means there is none to show and gives "-", while 0 is printed as a number.
    frontend::SetText(e->PlayerPingText, row.ping >= 0 ? std::to_string(row.ping) : "-");
}

// Finds the rows by tag and not by board, so it empties all boards at once. A row template has to
// carry this tag, or its rows stay and pile up.
void InGameUI::ClearScoreRows() {
    for (GameObject* row : context().FindObjectsWithTag("ScoreBoardEntry")) context().Destroy(row);
}

void InGameUI::LiftLevelCover() {
    // Removes the cover at once, without the fade that LevelFadeIn runs.
    if (Image* cover = LevelFadeInImage.get()) cover->color.a = 0.0f;
}

// Flashes ---------------------------------------------------------------------------------------

void InGameUI::DoHitMarker() { StartRoutine(ShowTimedImageFadeOut(Hitmarker, 1.0f, 0.1f)); }

// The argument is ignored: the hit screen always shows for one second.
void InGameUI::DoHitscreen(float) { StartRoutine(ShowTimedImageFadeOut(Hitscreen, 1.0f, 0.1f)); }

// A short hold of 0.1 s, then about a hundred small steps, finer than the steps of 0.1 used for
// the hit images.
void InGameUI::LevelFadeIn() { StartRoutine(ShowTimedImageFadeOut(LevelFadeInImage, 0.1f, 0.01f)); }

// Shows the image in full, holds it, then lowers its alpha by TimeStep after each wait of TimeStep
// seconds. The same number is both step size and delay, so the fade lasts about one second
// whatever its value: 0.1 gives about ten steps, 0.01 about a hundred.
Routine InGameUI::ShowTimedImageFadeOut(Ref<Image> image, float TimeBeforeStartFade, float TimeStep) {
    // A step of zero or less would keep the loop below from ending. Written as a negation, the
    // test also turns away NaN.
    if (!(TimeStep > 0.0f)) {
        Log::Warning("ShowTimedImageFadeOut: time step {} must be positive", TimeStep);
        co_return;
    }
    if (Image* i = image.get()) i->SetAlpha(1.0f);
    co_await Seconds(TimeBeforeStartFade);
    // Runs one step past zero and clamps, because repeated subtraction of 0.1 does not land
    // exactly on 0 and the image could keep a faint rest.
    for (float f = 1.0f; f >= -TimeStep; f -= TimeStep) {
        // The reference is looked up again after each wait, since the image may have gone in the
        // meantime.
        if (Image* i = image.get()) i->SetAlpha(std::max(f, 0.0f));
        co_await Seconds(TimeStep);
    }
}

// Pointer capture -------------------------------------------------------------------------------

bool InGameUI::CaptureMouseWhilePlaying() {
    // The platform decides only while no preference is stored: off on mobile, on elsewhere.
    const int fallback = Input::isMobilePlatform() ? 0 : 1;
    return Preferences::Current().GetInt(kCaptureMousePreference, fallback) != 0;
}

void InGameUI::SetCaptureMouseWhilePlaying(bool on) {
    Preferences& prefs = Preferences::Current();
    prefs.SetInt(kCaptureMousePreference, on ? 1 : 0);
    // Saved right away. The running match follows without a further call, as WantsPointerCapture
    // reads the preference each time.
    prefs.Save();
}

// The two flags count beside the panels, so pausing or typing frees the pointer even if the HUD
// has no such panel set.
bool InGameUI::AnyMenuOpen() const {
    return Paused || WasTyping || IsShown(PauseMenuPanel) || IsShown(TDMSpawnMenu) || IsShown(DMSpawnMenu) ||
           IsShown(WeaponLoadoutPanel) || IsShown(EndGamePanel) || IsShown(ChatTypePanel);
}

bool InGameUI::WantsPointerCapture() const {
    GameManager* hub = GameManager::instance();
    PlayerInputManager* input = PlayerInputManager::instance();
    // A dead player needs the pointer for the spawn menu. After Escape the pointer stays free
    // until a click into the scene or ResumeGame clears the flag.
    if (!hub || !hub->IsAlive || escapeReleased_) return false;
    if (input && input->touchMode()) return false;  // the on-screen controls need the pointer
    // Alt held frees the pointer for the on-screen buttons (chat, pause, reload).
    if (Input::GetKey("LeftAlt") || Input::GetKey("RightAlt")) return false;
    return CaptureMouseWhilePlaying() && !AnyMenuOpen();
}

void InGameUI::HandleEscapeWhileCaptured() {
    Input* in = Input::Current();
    if (!in) return;
    // Reads the real lock state, which at this point is still the one set at the end of an earlier
    // step, so it tells whether the pointer was captured when Escape was pressed.
    const bool captured = in->cursorLockState() == CursorLockMode::Locked;
    if (captured && Input::GetKeyDown("Escape")) {
        // Escape always gives the pointer back: on foot no key opens the pause menu, and the
        // on-screen pause button cannot be clicked while the pointer is captured.
        escapeReleased_ = true;
        GameManager* hub = GameManager::instance();
        // If pausing is not possible now, the press still frees the pointer through the flag
        // above.
        if (hub && hub->MatchActive && hub->IsAlive && CanPause && !Paused) {
            PauseGame();
            // This press has been handled; the toggle must not see it again next frame.
            if (PlayerInputManager* input = PlayerInputManager::instance()) input->Pause = false;
        }
    } else if (escapeReleased_ && !captured && Input::GetMouseButtonDown(0) && !AnyMenuOpen()) {
        // Only a left click into the scene, with no menu open, takes the pointer back. A click on
        // an on-screen button leaves it free, so that further buttons can be used.
        UiSystem* ui = UiSystem::Current();
        if (!ui || !ui->IsPointerOverUi()) escapeReleased_ = false;
    }
}

void InGameUI::UpdatePointerCapture() {
    Input* in = Input::Current();
    if (!in) return;
    // Lock and visibility come from the same answer, so the cursor is not left hidden while free.
    // As this runs each frame, lasting changes to the capture belong in WantsPointerCapture.
    const bool want = WantsPointerCapture();
    in->SetCursorLockState(want ? CursorLockMode::Locked : CursorLockMode::None);
    in->SetCursorVisible(!want);
}

}  // namespace ft
