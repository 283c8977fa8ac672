// UiStyle.h -- the one palette and the placement helper of every menu and HUD widget tree.
//
// Menus and the HUD name their colours from here, so a restyle changes one file; Place sets a
// widget's anchor, pivot, offset and size in one call (canvas units, fractions for anchor and pivot).
#pragma once

#include "engine/ui/UiBuilder.h"

namespace ft::style {

// HUD and in-game windows.
inline const Color kPanel{0.06f, 0.08f, 0.11f, 0.86f};
inline const Color kBox{0.0f, 0.0f, 0.0f, 0.45f};
inline const Color kText{0.95f, 0.96f, 0.97f, 1.0f};
inline const Color kDimText{0.70f, 0.74f, 0.78f, 1.0f};
inline const Color kAccent{1.0f, 0.78f, 0.25f, 1.0f};
inline const Color kRed{0.86f, 0.22f, 0.20f, 1.0f};
inline const Color kBlue{0.23f, 0.48f, 0.92f, 1.0f};

// The main menu and its screens.
inline const Color kMenuPanel{0.08f, 0.10f, 0.13f, 0.88f};
inline const Color kMenuWindow{0.08f, 0.10f, 0.13f, 1.0f};
inline const Color kMenuAccent{0.95f, 0.62f, 0.18f, 1.0f};
inline const Color kMenuBackground{0.10f, 0.12f, 0.15f, 1.0f};
inline const Color kMenuShade{0.02f, 0.03f, 0.04f, 0.85f};
inline const Color kMenuSettings{0.14f, 0.16f, 0.20f, 0.95f};
inline const Color kMenuRow{0.22f, 0.25f, 0.30f, 0.95f};
inline const Color kLoadingCover{0.03f, 0.03f, 0.04f, 0.97f};
inline const Color kErrorBox{0.35f, 0.08f, 0.08f, 0.95f};
inline const Color kMapPreview{0.35f, 0.45f, 0.40f, 1.0f};

// The shop, case and inventory screens.
inline const Color kShopPanel{0.07f, 0.09f, 0.12f, 0.97f};
inline const Color kShopItem{0.19f, 0.22f, 0.27f, 1.0f};
inline const Color kShopGold{1.0f, 0.80f, 0.25f, 1.0f};

// Anchor and pivot as fractions; `pos` is the pivot's offset from the anchor point (canvas units).
RectTransform* Place(Component* c, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size);
RectTransform* Place(GameObject* g, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size);
// Only the offset from the anchor the widget was made with (the centre, for the builders).
RectTransform* Place(Component* c, Vector2 pos);

}  // namespace ft::style
