// InGameUI.h -- the single interface object of a match scene: HUD, spawn, pause, loadout and chat.
//
// Mostly a registry of widgets. The game modes, the weapon in hand and the health component fill
// them through MatchHud (game/match/MatchHud.h), which this implements, never by name. Panels and
// plain scene objects are held as GameObjects (shown and hidden with SetActive); texts, images,
// buttons and the chat field as their widget components.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "game/match/MatchHud.h"
#include "game/ui/MatchNetwork.h"
#include "game/ui/WatcherView.h"
#include "game/ui/WidgetTypes.h"

namespace ft {


class InGameUI : public MatchHud {
public:
    InGameUI();

    // The interface of the running match scene; null outside a match. A later one replaces it.
    static InGameUI* instance();

    // Loadout menu.
    Ref<GameObject> WeaponLoadoutPanel;
    std::vector<Ref<Button>> LoadoutSelectionButtons;
    Ref<Image> WeaponPrimaryPreview;
    Ref<Text> WeaponPrimaryName;
    Ref<Image> WeaponSecondaryPreview;
    Ref<Text> WeaponSecondaryName;
    Ref<Image> PrimarySelectPreview;
    Ref<Text> PrimarySelectNameText;
    Ref<Text> PrimarySelectDescText;
    Ref<Image> SecondarySelectPreview;
    Ref<Text> SecondarySelectNameText;
    Ref<Text> SecondarySelectDescText;
    std::vector<Ref<GameObject>> LoadoutButtons;  // on the spawn and pause menus; hidden when loadout is not allowed

    // Team deathmatch.
    Ref<GameObject> TDMSpawnMenu;
    Ref<Button> JoinRedButton, JoinBlueButton;  // on TDMSpawnMenu; the other team's is greyed after a death
    std::vector<Ref<GameObject>> TeamScoreTexts;
    Ref<Text> RedTeamScoreText;
    Ref<Text> BlueTeamScoreText;
    Ref<GameObject> TeamScoreBoardPanel;
    Ref<Transform> BlueTeamScoreBoardPanel;  // parent of the blue rows
    Ref<Transform> RedTeamScoreBoardPanel;   // parent of the red rows
    Template BlueTeamScoreBoardEntry;
    Template RedTeamScoreBoardEntry;

    // Modes without teams.
    Ref<GameObject> DMSpawnMenu;
    Ref<Text> DMSpawnMenuTitle;  // the mode's name, whichever mode uses the menu
    Ref<GameObject> DeathMatchScoreBoardPanel;
    Ref<Text> GameTypeNameText;
    Ref<Transform> DeatMatchScoreBoardEntryAnchor;  // parent of the rows
    Template DeathMatchScoreBoardEntry;

    // Playing HUD.
    Ref<GameObject> PlayerHUDPanel;
    Ref<GameObject> Crosshair;
    Ref<Text> WeaponNameText;
    Ref<Text> WeaponCurrentMagazineAmmoText;
    Ref<Text> WeaponReserveClipsText;
    Ref<Text> AmmoSeparator;  // the "/" between them; hidden with them for a blade
    Ref<Text> ProgressText;  // the gun game's step
    Ref<Text> PlayerHealthText;
    Ref<Text> PlayerUseText;
    Ref<Text> SpawnProtectionText;  // above the health; empty once the protection is over
    Ref<Text> WatchingText;     // a spectator's line: whom he follows
    Ref<Text> ReplayStateText;  // a recording's speed and pause
    Ref<GameObject> ReplayBar;  // a recording's timeline, its time and its keys; shown in a replay
    Ref<Slider> ReplayTimeline;
    Ref<Text> ReplayTimeText;
    Ref<Text> ReplayKeysText;
    Ref<GameObject> TimerScoreHolder;
    Ref<GameObject> EndGamePanel;
    Ref<Text> EndGameReasonText;
    Ref<Text> IngameTimerText;

    // Room information.
    Ref<GameObject> ServerInfoPanel;
    Ref<Text> ServerNameText;
    Ref<Text> ServerGameTypeText;
    Ref<Text> CurrentMapText;

    // Pause menu.
    Ref<GameObject> PauseMenuPanel;
    // A map looked at without a match: the way back instead of the chat button.
    Ref<GameObject> BackToMenuButton;
    Ref<GameObject> ChatButton;

    // Kill feed and chat; their line templates remove themselves after a while.
    Ref<GameObject> KillfeedPanel;
    Template KillFeedEntryTemplate;
    Ref<GameObject> ChatPanel;
    Template ChatEntryTemplate;
    Ref<GameObject> ChatTypePanel;
    Ref<InputField> ChatInputfield;
    bool WasTyping = false;

    // Flashes.
    Ref<Image> Hitmarker;
    Ref<Image> Hitscreen;
    Ref<Image> LevelFadeInImage;

    // Spawn buttons; all but AutoAssign do nothing while the hub cannot spawn.
    void JoinRedTeam();
    void JoinBlueTeam();
    void SpawnButton();
    void AutoAssign();
    void LeaveGame();

    void ResumeGame() override;
    bool SpawnMenuOpen() const override;
    bool ScoreBoardShown() const;  // either board, held open with the scoreboard key
    void ChooseSpawn() override;
    void PauseGame();

    void OpenLoadoutMenu(std::string previousmenu);  // "TDM", "DM" or "Pause"
    void OnLoadoutMenu();
    void OnLoadOutMenuExit();
    void CloseLoadoutMenu();  // the Back button and Escape
    void SetLoadOutSelectionButton(bool Toggle);
    void ShowPrimarySelectPreview(int WeaponID);
    void ShowSecondarySelectPreview(int WeaponID);
    void SelectPrimaryWeapon(int WeaponID) override;
    void SelectSecondaryWeapon(int WeaponID) override;
    void SelectKnifeWeapon(int WeaponID);  // the knife takes the primary slot

    void EnableChatInputfield(bool Toggle) override;

    void DoHitMarker() override;
    void DoHitscreen(float TimeToShow) override;
    void LiftLevelCover() override;
    void LevelFadeIn() override;
    // Alpha 1, wait, then lower alpha by TimeStep every TimeStep seconds. Earlier runs on the same
    // image are not stopped.
    Routine ShowTimedImageFadeOut(Ref<Image> image, float TimeBeforeStartFade, float TimeStep);

    // "Capture mouse while playing" (stored preference; on by default on desktop): the pointer is
    // locked and hidden while the local player is alive (on foot or seated) and no menu, pause,
    // chat or spawn menu is open, and released the moment one opens. Never in touch mode. While
    // captured, Escape opens the pause menu (or only frees the pointer when pausing is not
    // allowed; a click in the game takes it back) and a held Alt frees it for the on-screen
    // buttons.
    static constexpr const char* kCaptureMousePreference = "capturemouse";
    static bool CaptureMouseWhilePlaying();
    static void SetCaptureMouseWhilePlaying(bool on);
    // Whether the pointer should be captured now; applied every frame after Update.
    bool WantsPointerCapture() const;
    void UpdatePointerCapture();
    void ShowReconnecting();
    bool showingReconnect_ = false;

    // Fills the loadout lists from the hub's weapon catalogue once; false while there is none yet.
    // Runs at Start and again when the menu opens, in case the catalogue came later.
    bool PopulateLoadout();
    // Parents of the loadout menu's weapon buttons (built by PopulateLoadout) and their template.
    Ref<Transform> PrimaryListAnchor;
    Ref<Transform> SecondaryListAnchor;
    Template LoadoutWeaponButtonTemplate;

    // Chat, seat release and leaving go through this; the service client unless replaced.
    std::shared_ptr<InGameNetwork> network = MakeServiceInGameNetwork();

    // The camera and lines of a client that only watches; idle while it plays.
    const WatcherView& spectator() const { return spectator_; }

    GameObject* AddFeedLine(HudFeed feed, const std::string& text) override;
    // A weapon kill shows "killer <picture> victim"; hazards and weapons without a picture, the text.
    GameObject* AddKillFeedLine(const std::string& attacker, const std::string& source, const std::string& victim,
                                const std::string& line) override;
    void AddScoreRow(HudBoard board, const HudScoreRow& row) override;
    void ClearScoreRows() override;

    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;

protected:
    // MatchHud: the widgets behind each published text and panel.
    void PresentText(HudText which, const std::string& text) override;
    void PresentTextSize(HudText which, int size) override;
    void PresentShown(HudPanel which, bool shown) override;

private:
    void PauseToggle();
    void ChatHandler();
    bool AnyMenuOpen() const;
    void HandleEscapeWhileCaptured();

    WatcherView spectator_;
    bool escapeReleased_ = false;  // Escape freed a captured pointer; a click takes it again
    bool loadoutPopulated_ = false;
};

}  // namespace ft
