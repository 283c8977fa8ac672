// MatchHud.cpp -- the instance lookups of the match's interface and controls.
#include "game/match/MatchHud.h"
#include "game/match/MatchLobby.h"

#include "engine/core/Context.h"
#include "engine/core/SingleInstance.h"

namespace ft {

// Looks the instance up on each call instead of caching it, so the answer follows the current
// context.
MatchHud* MatchHud::instance() { return CurrentInstance<MatchHud>(); }

MatchControls* MatchControls::instance() { return CurrentInstance<MatchControls>(); }

MatchLobby* MatchLobby::instance() { return CurrentInstance<MatchLobby>(); }

void MatchLobby::RegisterLobby() { context().SetInstance<MatchLobby>(this); }
// The text is stored before it is presented, so a PresentText that reads text() back sees the new
// value. Count only sizes the array and is not a valid argument.
void MatchHud::SetText(HudText which, const std::string& text) {
    texts_[size_t(which)] = text;
    PresentText(which, text);
}

void MatchHud::Show(HudPanel which, bool shown) {
    shown_[size_t(which)] = shown;
    PresentShown(which, shown);
}

void MatchHud::RegisterHud() { context().SetInstance<MatchHud>(this); }
void MatchControls::RegisterControls() { context().SetInstance<MatchControls>(this); }

}  // namespace ft
