// InGameHud.h -- the match HUD template ("InGameUI") and its row templates, for the map scenes.
//
// A map scene instantiates "InGameUI" once: a canvas with the InGameUI, the PlayerInputManager
// and the on-screen control set. Row templates: "DeathMatchScoreBoardEntry",
// "RedTeamScoreBoardEntry", "BlueTeamScoreBoardEntry" (tagged "ScoreBoardEntry"),
// "KillFeedEntry", "ChatEntry" (both remove themselves), "LoadoutWeaponButton" and
// "EndStandingsEntry".
#pragma once

#include "engine/core/GameObject.h"

namespace ft {

class InGameUI;
class InputMobile;

namespace hud {

inline constexpr const char* kHudTemplate = "InGameUI";

// Pieces of the HUD tree (InGameHud.cpp, HudMenus.cpp, HudPanels.cpp, TouchControls.cpp).
void BuildPlayingHud(InGameUI& ui, Transform* root);
void BuildSpawnMenus(InGameUI& ui, Transform* root);
void BuildScoreboards(InGameUI& ui, Transform* root);
void BuildLoadoutMenu(InGameUI& ui, Transform* root);
void BuildPauseMenu(InGameUI& ui, Transform* root, InputMobile* controls);
void BuildEndPanel(InGameUI& ui, Transform* root);
void BuildDeathPanel(InGameUI& ui, Transform* root);
void BuildFpsCounter(Transform* root);
InputMobile* BuildTouchControls(Transform* root);
void RegisterRowTemplates();

}  // namespace hud
}  // namespace ft
