// DeathPanel.cpp -- the death panel's lines and when it shows.
#include "game/ui/DeathPanel.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"
#include "game/match/GameManager.h"
#include "game/match/MatchFrontEnd.h"
#include "game/match/MatchRules.h"
#include "game/match/TextTable.h"
#include "game/ui/InGameUI.h"

namespace ft {

std::string DeathPanel::Title(const LocalDeath& d) {
    if (d.selfInflicted || d.killer.empty()) return Tr("death.youDied");
    return TrFormat("death.killedBy", {EscapeRichText(d.killer)});
}

std::string DeathPanel::Detail(const LocalDeath& d) {
    std::string line = EscapeRichText(DamageSourceName(d.source));
    if (d.selfInflicted) return line;
    if (d.distanceMetres >= 0) line += "   " + TrFormat("death.distance", {std::to_string(int(std::lround(d.distanceMetres)))});
    if (d.killerHealth >= 0) line += "   " + TrFormat("death.health", {std::to_string(d.killerHealth)});
    return line;
}

std::string DeathPanel::Countdown(float secondsLeft, bool toSpawnMenu) {
    const int s = std::max(0, int(std::ceil(secondsLeft)));
    if (s == 0) return Tr(toSpawnMenu ? "death.spawnMenuNow" : "death.respawningNow");
    return TrFormat(toSpawnMenu ? "death.spawnMenuIn" : "death.respawnIn", {std::to_string(s)});
}

void DeathPanel::Update() {
    GameManager* hub = GameManager::instance();
    const LocalDeath* d = hub ? &hub->LastDeath : nullptr;
    if (hub && hub->IsAlive) seenAlive_ = d->serial;
    const float left = d ? float(d->time + double(hub->RespawnDelay) - Time::timeDouble()) : 0;
    // Gone when the player lives again, when the match ends or another begins, and a moment after
    // the delay (where the mode shows its spawn menu instead).
    // Held open, the scoreboard is what the player wants to read: the panel gives way to it.
    const InGameUI* board = InGameUI::instance();
    const bool show = hub && d && !hub->IsAlive && d->serial > seenAlive_ && !hub->matchEnded() &&
                      d->matchSerial == hub->matchSerial() && left > -1.0f && !(board && board->ScoreBoardShown());
    frontend::SetActive(panel, show);
    if (!show) return;
    const bool toSpawnMenu = true;  // every mode offers its spawn menu after the delay
    frontend::SetText(titleText, Title(*d));
    frontend::SetText(detailText, Detail(*d));
    frontend::SetText(countdownText, Countdown(left, toSpawnMenu));
}

}  // namespace ft
