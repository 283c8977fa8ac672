// FpsCounter.cpp -- counts frames over half-second windows of real time.
#include "game/ui/FpsCounter.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"
#include "game/match/PlayerSettings.h"
#include "game/match/TextTable.h"

namespace ft {

void FpsCounter::Update() {
    Text* t = text.get();
    if (!t) return;
    const bool show = PlayerSettings::Current().showFps;
    GameObject* shown = plate.get() ? plate.get() : t->gameObject();
    // The object is switched only when its state differs from the setting, not on each frame.
    if (shown->activeSelf() != show) shown->SetActive(show);
    if (!show) return;
    const double now = Time::realtimeSinceStartup();
    if (windowStart_ < 0) windowStart_ = now;
    ++frames_;
    if (now - windowStart_ < 0.5) return;
    // Divides by the time that really passed, since a window ends on the first frame at or after
    // half a second: 31 frames in 0.52 s give 59.6, shown as 60.
    const int fps = int(std::lround(frames_ / (now - windowStart_)));
    t->SetText(TrFormat("hud.fps", {std::to_string(fps)}));
    windowStart_ = now;
    frames_ = 0;
}

}  // namespace ft
