// ModeRegistry.cpp -- the components of team deathmatch and the gun game for their load names.
#include "content/Content.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "game/match/MatchCatalogue.h"
#include "game/modes/GG.h"
#include "game/modes/TDM.h"
#include "game/weapons/WeaponCatalogue.h"

namespace ft {

namespace {

// Null (after logging why) when assets/gungame.json is missing or names no weapon of the
// catalogue: the hub then treats the gun game as a mode it cannot run.
Component* MakeGunGame(GameObject& hub) {
    const std::string path = Paths::Asset("gungame.json");
    const std::optional<std::string> text = Files::ReadText(path);
    const WeaponCatalogue* weapons = SharedWeaponCatalogue();
    std::vector<int> order;
    std::string error;
    if (!text) error = "cannot read " + path;
    else if (!weapons) error = "there is no weapon catalogue";
    else ParseGungameOrder(*text, weapons->entries.size(), order, error);
    if (order.empty()) {
        Log::Error("Gun game: {}; the mode is not available", error);
        return nullptr;
    }
    auto* gg = hub.AddComponent<GG>();
    gg->GungameWeaponOrder = std::move(order);
    return gg;
}

}  // namespace

FT_CONTENT_REGISTRAR(MatchModes) {
    RegisterGameMode("Коммандный бой", [](GameObject& hub) -> Component* { return hub.AddComponent<TDM>(); });
    RegisterGameMode("Гонка вооружений ", MakeGunGame);
}

}  // namespace ft
