// HudPreview.cpp -- scenes that show the match HUD in one state each, for looking at and screenshots
// (`fireteam --scene HudPreview_Pause --screenshot pause.png`).
#include <string>
#include <vector>

#include "content/Content.h"
#include "content/ui/InGameHud.h"
#include "engine/core/Context.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/match/GameManager.h"
#include "game/match/TextTable.h"
#include "game/player/PlayerInputManager.h"
#include "game/ui/InGameUI.h"
#include "game/ui/ScoreBoardEntry.h"
#include "game/weapons/WeaponCatalogue.h"

namespace ft::hud {
namespace {

// Registers one scene for each HUD state that can be previewed. Every scene goes through
// BuildHudFor, which puts up a small lit backdrop and instantiates the same HUD template a match
// uses, then the scene switches panels on and writes sample values straight into the texts. Scenes
// that need weapons create and fill a GameManager before the HUD. The kill feed sample waits for
// Start, because it reads the weapons from that hub.
void BuildBackdrop(Context& ctx) {
    GameObject* cam = ctx.CreateObject("SceneCamera");
    cam->SetTag("MainCamera");
    cam->transform()->SetPosition({0, 1.7f, -8});
    cam->transform()->LookAt({0, 1.2f, 4});
    cam->AddComponent<Camera>()->fieldOfView = 60;
    GameObject* sun = ctx.CreateObject("Sun");
    sun->transform()->SetEulerAngles({50, -35, 0});
    sun->AddComponent<Light>();
    GameObject* floor = ctx.CreateObject("Floor");
    auto mat = Material::Create({0.8f, 0.8f, 0.78f}, Texture::Checker(64, 8, {0.7f, 0.7f, 0.68f}, {0.5f, 0.52f, 0.5f}));
    mat->mainTextureScale = {6, 6};
    floor->AddComponent<MeshRenderer>(Mesh::Plane(60, 60), mat);
    // Each y is half the box's height (0.75 for 1.5, 0.5 for 1, 1.5 for 3), so a box centred on
    // its position stands on the floor at height 0. The last one is a wide wall behind the other
    // two.
    struct Crate {
        Vector3 at, size;
        Color color;
    } crates[] = {{{-3, 0.75f, 3}, {1.5f, 1.5f, 1.5f}, {0.55f, 0.42f, 0.28f}},
                  {{2.5f, 0.5f, 2}, {1, 1, 1}, {0.5f, 0.4f, 0.3f}},
                  {{0, 1.5f, 9}, {14, 3, 0.5f}, {0.6f, 0.6f, 0.56f}}};
    for (const Crate& c : crates) {
        GameObject* g = ctx.CreateObject("Crate");
        g->transform()->SetPosition(c.at);
        g->AddComponent<MeshRenderer>(Mesh::Box(c.size), Material::Create(c.color));
    }
}

// Returns null when the template cannot be instantiated or has no InGameUI, so callers must test
// the result. The backdrop is built first and stays in the scene even then.
InGameUI* BuildHudFor(Context& ctx) {
    BuildBackdrop(ctx);
    GameObject* root = ctx.Instantiate(Template(kHudTemplate));
    InGameUI* ui = root ? root->GetComponent<InGameUI>() : nullptr;
    if (!ui) return nullptr;
    ui->ServerNameText->SetText("Friday night LAN");
    // Deathmatch is the default for all previews; a scene for another mode overwrites this text
    // afterwards.
    ui->ServerGameTypeText->SetText(Tr("mode.Deathmatch"));
    ui->CurrentMapText->SetText("Outpost");
    return ui;
}

// Needs a HUD from BuildHudFor, since the panel and text pointers are used without a check. Other
// states call it first and then change what differs.
void ShowPlaying(InGameUI& ui) {
    // The template leaves both this panel and the timer holder switched off, so each has to be
    // turned on here.
    ui.PlayerHUDPanel->SetActive(true);
    ui.TimerScoreHolder->SetActive(true);
    ui.IngameTimerText->SetText("07:42");
    ui.PlayerHealthText->SetText("76");
    ui.WeaponNameText->SetText("Vanguard AR");
    ui.WeaponCurrentMagazineAmmoText->SetText("24");
    ui.WeaponReserveClipsText->SetText("3");
    ui.PlayerUseText->SetText(TrFormat("vehicle.enter", {"F"}));
    Context& ctx = Context::current();
    // The first line carries its colours as tags inside the string; the second comes from the text
    // table with the name filled in.
    const std::string feed[] = {"<color=#e04040>Nadia</color> [Vanguard AR] <color=#4080ff>Oskar</color>",
                                TrFormat("feed.joined", {"Mia"})};
    // Parenting a row to the panel is enough to place it, as the panel has a layout group. These
    // rows carry the 6 second timer of the KillFeedEntry template, and the chat rows below one of
    // 10 seconds, so a screenshot has to be taken before they go.
    for (const std::string& line : feed)
        if (GameObject* g = ctx.Instantiate(ui.KillFeedEntryTemplate, {}, {}, ui.KillfeedPanel->transform()))
            g->GetComponent<Text>()->SetText(line);
    const char* chat[] = {"Oskar: anyone by the crates?", "Nadia: on my way"};
    for (const char* line : chat)
        if (GameObject* g = ctx.Instantiate(ui.ChatEntryTemplate, {}, {}, ui.ChatPanel->transform()))
            g->GetComponent<Text>()->SetText(line);
}

void ShowScoreboard(InGameUI& ui) {
    ShowPlaying(ui);
    ui.DeathMatchScoreBoardPanel->SetActive(true);
    ui.GameTypeNameText->SetText(Tr("mode.Deathmatch"));
    struct Row {
        const char* name;
        int score, kills, deaths;
    } rows[] = {{"Nadia", 1450, 14, 3}, {"Oskar", 1200, 12, 6}, {"Игорь", 900, 9, 8}, {"Mia", 400, 4, 9},
                {"Lukas", 150, 1, 11}};
    // Rows appear in array order and nothing here sorts them, so the samples are written with the
    // highest score first.
    for (const Row& r : rows) {
        GameObject* g = Context::current().Instantiate(ui.DeathMatchScoreBoardEntry, {}, {},
                                                        ui.DeatMatchScoreBoardEntryAnchor.get());
        ScoreBoardEntry* e = g ? g->GetComponent<ScoreBoardEntry>() : nullptr;
        // A row that could not be made is left out and the rest still show. Ping is not set below,
        // so it keeps the dash that ScoreRow gives it.
        if (!e) continue;
        e->PlayerNameText->SetText(r.name);
        e->PlayerScoreText->SetText(std::to_string(r.score));
        e->PlayerKillsText->SetText(std::to_string(r.kills));
        e->PlayerDeathsText->SetText(std::to_string(r.deaths));
    }
}

void ShowTeamScoreboard(InGameUI& ui) {
    ShowPlaying(ui);
    // The template hides the team scores beside the clock, so a team preview has to show them
    // itself.
    for (auto& t : ui.TeamScoreTexts) t->SetActive(true);
    // The totals are typed in, not summed. They match the kills in the rows below: 9 + 3 = 12 for
    // red and 7 + 2 + 0 = 9 for blue, so change both together.
    ui.RedTeamScoreText->SetText("12");
    ui.BlueTeamScoreText->SetText("9");
    ui.TeamScoreBoardPanel->SetActive(true);
    struct Row {
        bool red;
        const char* name;
        int score, kills, deaths;
    } rows[] = {{true, "Nadia", 900, 9, 2}, {true, "Mia", 300, 3, 5}, {false, "Oskar", 700, 7, 4},
                {false, "Lukas", 200, 2, 8}, {false, "Игорь", 0, 0, 3}};
    for (const Row& r : rows) {
        // The same flag picks the row template and the parent panel, which keeps a row's tint and
        // its side of the board in step.
        GameObject* g = Context::current().Instantiate(r.red ? ui.RedTeamScoreBoardEntry : ui.BlueTeamScoreBoardEntry,
                                                        {}, {},
                                                        (r.red ? ui.RedTeamScoreBoardPanel : ui.BlueTeamScoreBoardPanel).get());
        ScoreBoardEntry* e = g ? g->GetComponent<ScoreBoardEntry>() : nullptr;
        if (!e) continue;
        e->PlayerNameText->SetText(r.name);
        e->PlayerScoreText->SetText(std::to_string(r.score));
        e->PlayerKillsText->SetText(std::to_string(r.kills));
        e->PlayerDeathsText->SetText(std::to_string(r.deaths));
    }
}

// Fills the kill feed once the scene is awake (the hub answers for the weapons' pictures only then).
class KillFeedSample : public Component {
public:
    // Finds InGameUI on its own object, so the component must be added to the HUD root. Without a
    // HUD or a hub it adds nothing.
    void Start() override {
        InGameUI* ui = gameObject()->GetComponent<InGameUI>();
        GameManager* hub = GameManager::instance();
        if (!ui || !hub) return;
        // One of each kind: rifle, sniper, machine gun, pistol, shotgun, smg, launcher, knife.
        const char* names[] = {"Nadia", "Oskar", "Mia", "Lukas", "Игорь"};
        // Counts lines actually added, not ids tried, so a skipped weapon does not disturb the
        // rotation of names.
        int n = 0;
        for (int id : {0, 2, 3, 4, 5, 6, 8, 10}) {
            // The ids are positions in the hub's weapon list. A shorter list or an empty slot
            // drops that line instead of reading past the end or through null.
            if (size_t(id) >= hub->AllGameWeapons.size() || !hub->AllGameWeapons[size_t(id)]) continue;
            const std::string& weapon = hub->AllGameWeapons[size_t(id)]->WeaponName;
            const char* killer = names[n % 5];
            const char* victim = names[(n + 2) % 5];
            ui->AddKillFeedLine(killer, weapon, victim, KillFeedLine(killer, weapon, victim));
            ++n;
        }
    }
};

}  // namespace
}  // namespace ft::hud

// The names given here are what the --scene option takes. The lambdas capture nothing and work
// only on the context they are handed.
FT_CONTENT_REGISTRAR(HudPreview) {
    using namespace ft;
    using namespace ft::hud;
    SceneRegistry::Register("HudPreview_Spawn", [](Context& ctx) {
        if (InGameUI* ui = BuildHudFor(ctx)) {
            ui->DMSpawnMenu->SetActive(true);
            ui->ServerInfoPanel->SetActive(true);
        }
    });
    SceneRegistry::Register("HudPreview_TeamSpawn", [](Context& ctx) {
        if (InGameUI* ui = BuildHudFor(ctx)) {
            // Has to follow BuildHudFor, which has already written the deathmatch name here.
            ui->ServerGameTypeText->SetText(Tr("mode.Team Deathmatch"));
            ui->TDMSpawnMenu->SetActive(true);
            ui->ServerInfoPanel->SetActive(true);
        }
    });
    SceneRegistry::Register("HudPreview_Play", [](Context& ctx) {
        if (InGameUI* ui = BuildHudFor(ctx)) ShowPlaying(*ui);
    });
    SceneRegistry::Register("HudPreview_Pause", [](Context& ctx) {
        if (InGameUI* ui = BuildHudFor(ctx)) {
            ShowPlaying(*ui);
            // ShowPlaying turned this on. Hiding it again removes crosshair, health and ammunition
            // but leaves the timer, feed and chat, which hang on the root.
            ui->PlayerHUDPanel->SetActive(false);
            // Set along with the panel, so the flag in InGameUI agrees with what is on screen.
            ui->Paused = true;
            ui->PauseMenuPanel->SetActive(true);
            ui->ServerInfoPanel->SetActive(true);
        }
    });
    SceneRegistry::Register("HudPreview_Scoreboard", [](Context& ctx) {
        if (InGameUI* ui = BuildHudFor(ctx)) ShowScoreboard(*ui);
    });
    SceneRegistry::Register("HudPreview_TeamScoreboard", [](Context& ctx) {
        if (InGameUI* ui = BuildHudFor(ctx)) ShowTeamScoreboard(*ui);
    });
    SceneRegistry::Register("HudPreview_Loadout", [](Context& ctx) {
        // A hub holding the catalogue, so the lists fill as in a match.
        if (const WeaponCatalogue* catalogue = SharedWeaponCatalogue())
            ApplyWeaponCatalogue(*catalogue, *ctx.CreateObject("GameManager")->AddComponent<GameManager>());
        // Comes after the hub, so the weapons are already there when the HUD is instantiated. With
        // no catalogue no hub is created, and the scene still opens.
        if (InGameUI* ui = BuildHudFor(ctx)) {
            ui->WeaponLoadoutPanel->SetActive(true);
            ui->SetLoadOutSelectionButton(true);
        }
    });
    // Weapon kills in the feed against the brightest sky a map has.
    SceneRegistry::Register("HudPreview_KillFeed", [](Context& ctx) {
        const WeaponCatalogue* catalogue = SharedWeaponCatalogue();
        // The hub is created even without a catalogue. KillFeedSample checks each id against the
        // list size, so the feed then simply stays empty.
        GameManager* hub = ctx.CreateObject("GameManager")->AddComponent<GameManager>();
        if (catalogue) ApplyWeaponCatalogue(*catalogue, *hub);
        InGameUI* ui = BuildHudFor(ctx);
        if (!ui) return;
        ui->PlayerHUDPanel->SetActive(true);
        // This is the camera BuildBackdrop made, so it can only be found after BuildHudFor. From
        // height 1.7 at z -8 the new target is 7.3 up over 12 forward, a tilt of about 31 degrees.
        if (Camera* cam = ctx.FindObjectOfType<Camera>()) {
            cam->clearFlags = CameraClearFlags::SolidColor;
            cam->backgroundColor = {0.86f, 0.9f, 0.96f, 1};
            cam->transform()->LookAt({0, 9, 4});  // up into the sky
        }
        ui->gameObject()->AddComponent<KillFeedSample>();
    });
    SceneRegistry::Register("HudPreview_Hit", [](Context& ctx) {
        if (InGameUI* ui = BuildHudFor(ctx)) {
            ShowPlaying(*ui);
            // Both pictures are built with alpha 0 and are active all along, so raising alpha is
            // what makes them visible.
            ui->Hitscreen->SetAlpha(1);
            ui->Hitmarker->SetAlpha(1);
        }
    });
    SceneRegistry::Register("HudPreview_End", [](Context& ctx) {
        if (InGameUI* ui = BuildHudFor(ctx)) {
            // ShowPlaying is not used here: of the playing state only the clock is turned on, and
            // the panel's winner and standings are not filled by this scene.
            ui->TimerScoreHolder->SetActive(true);
            ui->IngameTimerText->SetText("00:00");
            ui->EndGamePanel->SetActive(true);
            ui->EndGameReasonText->SetText(ShownEndReason("Time limit Reached!"));
        }
    });
    SceneRegistry::Register("HudPreview_Touch", [](Context& ctx) {
        if (InGameUI* ui = BuildHudFor(ctx)) {
            ShowPlaying(*ui);
            // The input manager is a child object of the HUD template, so it exists only once
            // BuildHudFor has succeeded.
            if (PlayerInputManager* m = ctx.FindObjectOfType<PlayerInputManager>()) m->testMobileUI = true;
        }
    });
}
