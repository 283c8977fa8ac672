// UiStyle.h -- the one palette, the widget looks and the placement helper of every menu and HUD
// widget tree.
//
// Menus and the HUD name their colours from here, so a restyle changes one file; Place sets a
// widget's anchor, pivot, offset and size in one call (canvas units, fractions for anchor and pivot).
#pragma once

#include "engine/ui/UiBuilder.h"

namespace ft::style {

// HUD and in-game windows.
inline const Color kPanel{0.07f, 0.085f, 0.11f, 0.94f};  // boards over the playing view
inline const Color kBox{0.0f, 0.0f, 0.0f, 0.45f};
inline const Color kText{0.95f, 0.96f, 0.97f, 1.0f};
inline const Color kDimText{0.68f, 0.72f, 0.77f, 1.0f};
inline const Color kAccent{1.0f, 0.60f, 0.16f, 1.0f};
inline const Color kRed{0.86f, 0.22f, 0.20f, 1.0f};
inline const Color kBlue{0.23f, 0.48f, 0.92f, 1.0f};
inline const Color kGood{0.40f, 0.85f, 0.45f, 1.0f};
inline const Color kBad{1.0f, 0.40f, 0.34f, 1.0f};

// Windows and widgets of every screen.
inline const Color kMenuWindow{0.085f, 0.100f, 0.130f, 1.0f};  // opaque: nothing shows through
inline const Color kPanelRaised{0.125f, 0.145f, 0.185f, 1.0f};  // boxes and rows inside a window
inline const Color kScrim{0.01f, 0.015f, 0.02f, 0.82f};         // behind a modal window
inline const Color kButton{0.19f, 0.22f, 0.28f, 1.0f};
inline const Color kButtonText{0.94f, 0.95f, 0.97f, 1.0f};
inline const Color kPrimaryText{0.10f, 0.07f, 0.03f, 1.0f};     // on an accent button

// The main menu and its screens.
inline const Color kMenuPanel = kMenuWindow;
inline const Color kMenuAccent = kAccent;
inline const Color kMenuBackground{0.045f, 0.052f, 0.068f, 1.0f};
inline const Color kMenuShade = kScrim;
inline const Color kMenuSettings = kPanelRaised;
inline const Color kMenuRow = kPanelRaised;
inline const Color kLoadingCover = kMenuBackground;
inline const Color kErrorBox{0.22f, 0.07f, 0.07f, 1.0f};
inline const Color kMapPreview{0.35f, 0.45f, 0.40f, 1.0f};

// The shop, case and inventory screens.
inline const Color kShopPanel = kMenuWindow;
inline const Color kShopItem = kPanelRaised;
inline const Color kShopGold{1.0f, 0.80f, 0.25f, 1.0f};

// Button looks: a slate button that lights up under the pointer, or the accent for the main action.
void StyleButton(Button* b, bool primary = false);
void StyleSlider(Slider* s);
void StyleInput(InputField* f);
void StyleDropdown(Dropdown* d);
// A thin accent bar along the top edge of `window`, the mark of every window.
void AccentBar(Transform* window, float width, Color color = kAccent);
// A full-screen scrim that blocks the pointer, with an opaque window of `size` in its middle;
// returns the scrim (show and hide it) and sets `window`.
GameObject* ModalWindow(Transform* parent, const std::string& name, Vector2 size, Transform** window);
// The menu backdrop: a dark gradient with faint diagonal bands and a warm glow low on the left.
Sprite BackdropSprite();

// Anchor and pivot as fractions; `pos` is the pivot's offset from the anchor point (canvas units).
RectTransform* Place(Component* c, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size);
RectTransform* Place(GameObject* g, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size);
// Only the offset from the anchor the widget was made with (the centre, for the builders).
RectTransform* Place(Component* c, Vector2 pos);

}  // namespace ft::style
