// DeathPanel.h -- after the local player dies: who killed him, with what and from how far, the
// killer's health left, and the time to the respawn (or to the spawn menu where the mode returns
// there). Reads the hub's LastDeath; hides once the player lives again or the match ends.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "game/ui/WidgetTypes.h"

namespace ft {

struct LocalDeath;

class DeathPanel : public Component {
public:
    Ref<GameObject> panel;  // shown while the panel applies
    Ref<Text> titleText;    // "Killed by Anna" / "You died"
    Ref<Text> detailText;   // weapon, distance, health left
    Ref<Text> countdownText;

    void Update() override;

    // The lines for a death `secondsLeft` before the respawn (pure, for tests and the panel).
    static std::string Title(const LocalDeath& d);
    static std::string Detail(const LocalDeath& d);
    static std::string Countdown(float secondsLeft, bool toSpawnMenu);

private:
    int seenAlive_ = 0;  // LastDeath.serial while the player was last alive
};

}  // namespace ft
