// EconomyContent.h -- the economy's and the sound settings' content: the persistent inventory and
// audio manager, the shop, inventory and case-opening screens of the main menu, the volume
// controls, their object templates, and the "Icon_Workshop" scene.
//
// The main menu gets these through BuildEconomyMenu, called after the menu screen is built (a
// registrar wraps the "MainMenu" builder, so the menu's own file need not know of it; calling it
// again for the same canvas does nothing).
#pragma once

namespace ft {

class Context;
class GameObject;
class Slider;
class Transform;

inline constexpr const char* kShopCaseItemTemplate = "ShopCaseItem";
inline constexpr const char* kInventoryItemTemplate = "InventoryItem";
inline constexpr const char* kRouletteCellTemplate = "RouletteCell";
inline constexpr const char* kWorkshopScene = "Icon_Workshop";

// The inventory with the shipped catalogues and the audio manager, both surviving scene loads;
// a later call creates copies that remove themselves, as a reloaded menu does.
GameObject* CreateInventoryObject(Context& ctx);
GameObject* CreateAudioManagerObject(Context& ctx, Slider* musicSlider = nullptr,
                                     Slider* sfxSlider = nullptr);

// Adds the money label, the shop, inventory and workshop buttons, the sound controls and the
// case-opening panel to a menu canvas (`canvasRoot`), ordered just above `mainPanel` (may be null).
void BuildEconomyMenu(Context& ctx, Transform* canvasRoot, Transform* mainPanel);

void BuildWorkshopScene(Context& ctx);

}  // namespace ft
