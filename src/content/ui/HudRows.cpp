// HudRows.cpp -- row templates of the HUD: scoreboard rows, kill-feed and chat lines, loadout buttons.
#include "content/ui/HudWidgets.h"
#include "content/ui/InGameHud.h"
#include "engine/core/Context.h"
#include "game/ui/DestroyElementAfterTime.h"
#include "game/ui/ScoreBoardEntry.h"

namespace ft::hud {
namespace {

// Kill-feed and chat lines stay long enough to be read, then go by themselves.
constexpr float kKillFeedSeconds = 6.0f;
constexpr float kChatSeconds = 10.0f;

void ScoreRow(GameObject& root, float width, Color tint) {
    root.SetTag("ScoreBoardEntry");
    root.AddComponent<RectTransform>()->SetSizeDelta({width, 30});
    Image* bg = root.AddComponent<Image>();
    bg->color = tint;
    bg->raycastTarget = false;
    ScoreBoardEntry* e = root.AddComponent<ScoreBoardEntry>();
    const float* cols = kScoreColumns;
    Ref<Text>* fields[] = {&e->PlayerNameText, &e->PlayerScoreText, &e->PlayerKillsText, &e->PlayerDeathsText,
                           &e->PlayerPingText};
    const char* names[] = {"PlayerNameText", "PlayerScoreText", "PlayerKillsText", "PlayerDeathsText", "PlayerPingText"};
    for (int i = 0; i < 5; ++i) {
        const float w = i == 0 ? (cols[1] - cols[0]) * (width - 40) - 8 : 70;
        *fields[i] = Label(root.transform(), names[i], i == 4 ? "-" : "", 19, {0, 0.5f}, {0, 0.5f},
                           {20 + cols[i] * (width - 40), 0}, {w, 28});
    }
}

void FeedLine(GameObject& root, float width, TextAnchor align, float seconds) {
    root.AddComponent<RectTransform>()->SetSizeDelta({width, 28});
    Text* t = root.AddComponent<Text>();
    t->fontSize = 20;
    t->color = kTextColor;
    t->alignment = align;
    t->wrap = false;
    root.AddComponent<DestroyElementAfterTime>()->UIElementDestroyTimer = seconds;
}

// A kill line is its text, or for a weapon kill "killer <picture> victim": the root's text then
// holds the victim and InGameUI places and shows the two parts.
void KillRow(GameObject& root) {
    FeedLine(root, 460, TextAnchor::MiddleRight, kKillFeedSeconds);
    // A dark plate under the picture, so it stands out against a bright sky (InGameUI fits it).
    Image* backing = Box(root.transform(), "WeaponBacking", {1, 0.5f}, {1, 0.5f}, {0, 0}, {64, 28}, {0.05f, 0.06f, 0.08f, 0.6f});
    backing->gameObject()->SetActive(false);
    Image* icon = Box(root.transform(), "WeaponIcon", {1, 0.5f}, {1, 0.5f}, {0, 0}, {56, 28}, Color::clear());
    icon->preserveAspect = true;
    icon->gameObject()->SetActive(false);
    Text* killer = Label(root.transform(), "Killer", "", 20, {1, 0.5f}, {1, 0.5f}, {0, 0}, {240, 28},
                         TextAnchor::MiddleRight);
    killer->gameObject()->SetActive(false);
}

void LoadoutButton(GameObject& root) {
    root.AddComponent<RectTransform>()->SetSizeDelta({230, 44});
    root.AddComponent<Image>()->color = {0.88f, 0.90f, 0.92f, 1};
    root.AddComponent<Button>();
    Image* icon = Box(root.transform(), "Icon", {0, 0.5f}, {0, 0.5f}, {6, 0}, {64, 32}, Color::clear());
    icon->preserveAspect = true;
    Label(root.transform(), "Text", "", 19, {0, 0.5f}, {0, 0.5f}, {78, 0}, {146, 36}, TextAnchor::MiddleLeft,
          {0.1f, 0.1f, 0.1f, 1});
}

}  // namespace

void RegisterRowTemplates() {
    TemplateRegistry::Register("DeathMatchScoreBoardEntry",
                               [](GameObject& r) { ScoreRow(r, 740, {1, 1, 1, 0.08f}); });
    TemplateRegistry::Register("RedTeamScoreBoardEntry",
                               [](GameObject& r) { ScoreRow(r, 490, {0.86f, 0.22f, 0.20f, 0.22f}); });
    TemplateRegistry::Register("BlueTeamScoreBoardEntry",
                               [](GameObject& r) { ScoreRow(r, 490, {0.23f, 0.48f, 0.92f, 0.22f}); });
    TemplateRegistry::Register("KillFeedEntry", KillRow);
    TemplateRegistry::Register("ChatEntry",
                               [](GameObject& r) { FeedLine(r, 480, TextAnchor::MiddleLeft, kChatSeconds); });
    TemplateRegistry::Register("LoadoutWeaponButton", LoadoutButton);
    TemplateRegistry::Register("EndStandingsEntry", [](GameObject& r) { ScoreRow(r, 660, {1, 1, 1, 0.08f}); });
}

}  // namespace ft::hud
