// HudPanels.cpp -- the HUD's death panel, end-of-match panel and frames-per-second text.
#include "content/ui/HudWidgets.h"
#include "content/ui/InGameHud.h"
#include "engine/core/Context.h"
#include "engine/ui/LayoutGroup.h"
#include "game/match/TextTable.h"
#include "game/ui/DeathPanel.h"
#include "game/ui/KillCam.h"
#include "game/ui/EndPanel.h"
#include "game/ui/FpsCounter.h"
#include "game/ui/InGameUI.h"

namespace ft::hud {

// Builds three overlays of the match HUD in code: the death panel, the end-of-match window and the
// frame rate plate. Each builder lays out its widgets under the HUD root, stores their pointers in
// the component that drives them, and switches the visible object off as its last step. The death
// and frame rate components sit on the HUD root, outside what they show, while EndPanel sits on
// the window itself.
constexpr Vector2 kTop{0.5f, 1};

void BuildDeathPanel(InGameUI& ui, Transform* root) {
    // Low on the screen: the death camera above it shows the body and, often, the killer.
    Image* panel = Box(root, "DeathPanel", {0.5f, 0}, {0.5f, 0}, {0, 120}, {640, 150}, kPanelColor);
    Box(panel->transform(), "Accent", {0.5f, 1}, {0.5f, 1}, {0, 0}, {640, 4}, kRed);
    // DeathPanel goes on the HUD root and not on the panel, so switching the panel off below does
    // not switch off the component that holds it.
    auto* death = ui.gameObject()->AddComponent<DeathPanel>();
    ui.gameObject()->AddComponent<KillCam>();
    death->panel = panel->gameObject();
    death->titleText = Label(panel->transform(), "DeathTitle", "", 32, kTop, kTop, {0, -14}, {600, 42},
                             TextAnchor::MiddleCenter, kTextColor);
    death->detailText = Label(panel->transform(), "DeathDetail", "", 20, kTop, kTop, {0, -60}, {600, 30},
                              TextAnchor::MiddleCenter, kDimText);
    death->countdownText = Label(panel->transform(), "DeathCountdown", "", 24, kTop, kTop, {0, -100}, {600, 34},
                                 TextAnchor::MiddleCenter, kAccent);
    panel->gameObject()->SetActive(false);
}

void BuildEndPanel(InGameUI& ui, Transform* root) {
    const Vector2 size{720, 600};
    GameObject* end = MenuWindow(root, "EndGamePanel", Tr("end.title"), size);
    end->GetComponent<Image>()->raycastTarget = false;
    Transform* t = end->transform();
    auto* panel = end->AddComponent<EndPanel>();
    // One text, two holders: InGameUI and EndPanel both point at it, so a write through either
    // shows in the same place.
    Text* reason = Label(t, "EndGameReasonText", "", 22, kTop, kTop, {0, -70}, {660, 30}, TextAnchor::MiddleCenter,
                         kDimText);
    ui.EndGameReasonText = reason;
    panel->reasonText = reason;
    panel->winnerText = Label(t, "WinnerText", "", 30, kTop, kTop, {0, -106}, {660, 40}, TextAnchor::MiddleCenter,
                              kAccent);
    panel->teamTotalsText = Label(t, "TeamTotalsText", "", 20, kTop, kTop, {0, -146}, {660, 28},
                                  TextAnchor::MiddleCenter, kTextColor);
    const float* cols = kScoreColumns;
    const char* heads[] = {"score.player", "score.score", "score.kills", "score.deaths"};
    // The headings must line up with ScoreRow, which insets by 20 and spreads columns over width -
    // 40. The 660 wide rows are centred in a 720 window, hence the extra 30: score starts at 30 +
    // 20 + 0.48 * 620 = 347.6. The loop stops at four, so ping gets no heading.
    for (int i = 0; i < 4; ++i)
        Label(t, heads[i], Tr(heads[i]), 16, {0, 1}, {0, 1}, {30 + 20 + cols[i] * (660 - 40), -178}, {110, 24},
              TextAnchor::MiddleLeft, kDimText);
    GameObject* rows = Group(t, "EndStandings", kTop, kTop, {0, -204}, {660, 320});
    auto* layout = rows->AddComponent<VerticalLayoutGroup>();
    layout->spacing = 2;
    layout->childAlignment = TextAnchor::UpperCenter;
    // Rows keep their own height instead of being stretched over the group. At 30 high with 2
    // between, ten rows take 318 of the 320 units.
    layout->childForceExpandHeight = false;
    panel->rows = rows->transform();
    panel->rowTemplate = Template("EndStandingsEntry");
    Label(t, "Next", Tr("end.next"), 18, {0.5f, 0}, {0.5f, 0}, {0, 14}, {660, 26}, TextAnchor::MiddleCenter,
          kDimText);
    ui.EndGamePanel = end;
    end->SetActive(false);
}

void BuildFpsCounter(Transform* root) {
    // On a dark plate: bare, the figure is lost against a bright sky.
    // Left of the corner, where touch mode has its pause button.
    Image* plate = Box(root, "FpsPlate", {1, 1}, {1, 1}, {-90, -6}, {150, 26}, kPanelColor);
    plate->raycastTarget = false;
    Text* fps = Label(plate->transform(), "FpsText", "", 16, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {136, 22},
                      TextAnchor::MiddleCenter, kTextColor);
    // Kept on the root because the plate, which holds the text, starts switched off.
    auto* counter = root->gameObject()->AddComponent<FpsCounter>();
    counter->text = fps;
    counter->plate = plate->gameObject();
    plate->gameObject()->SetActive(false);
}

}  // namespace ft::hud
