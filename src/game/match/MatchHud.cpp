// MatchHud.cpp -- the instance lookups of the match's interface and controls.
#include "game/match/MatchHud.h"
#include "game/match/MatchLobby.h"

#include "engine/core/Context.h"

namespace ft {

MatchHud* MatchHud::instance() {
    Context* ctx = Context::currentOrNull();
    return ctx ? ctx->Instance<MatchHud>() : nullptr;
}

MatchControls* MatchControls::instance() {
    Context* ctx = Context::currentOrNull();
    return ctx ? ctx->Instance<MatchControls>() : nullptr;
}

MatchLobby* MatchLobby::instance() {
    Context* ctx = Context::currentOrNull();
    return ctx ? ctx->Instance<MatchLobby>() : nullptr;
}

void MatchLobby::RegisterLobby() { context().SetInstance<MatchLobby>(this); }
void MatchHud::RegisterHud() { context().SetInstance<MatchHud>(this); }
void MatchControls::RegisterControls() { context().SetInstance<MatchControls>(this); }

}  // namespace ft
