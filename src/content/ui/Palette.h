// Palette.h -- the interface's colours and widget looks, in one place for every screen.
#pragma once

#include "engine/ui/UiBuilder.h"

namespace ft::palette {

inline const Color kBackdrop{0.045f, 0.052f, 0.068f, 1};
inline const Color kPanel{0.085f, 0.100f, 0.130f, 1};        // opaque windows
inline const Color kPanelRaised{0.125f, 0.145f, 0.185f, 1};  // boxes inside a window
inline const Color kScrim{0.01f, 0.015f, 0.02f, 0.82f};       // behind a modal window
inline const Color kAccent{1.0f, 0.60f, 0.16f, 1};
inline const Color kText{0.94f, 0.95f, 0.97f, 1};
inline const Color kDimText{0.66f, 0.70f, 0.76f, 1};
inline const Color kGood{0.40f, 0.85f, 0.45f, 1};
inline const Color kBad{1.0f, 0.40f, 0.34f, 1};
inline const Color kButton{0.19f, 0.22f, 0.28f, 1};
inline const Color kButtonText{0.94f, 0.95f, 0.97f, 1};
inline const Color kPrimaryText{0.10f, 0.07f, 0.03f, 1};

// Button looks: a slate button that lights up under the pointer, or the accent for the main action.
void StyleButton(Button* b, bool primary = false);
void StyleSlider(Slider* s);
void StyleInput(InputField* f);
void StyleDropdown(Dropdown* d);
// A thin accent bar along the top edge of `window`, the mark of every panel.
void AccentBar(Transform* window, float width, Color color = kAccent);
// A full-screen scrim that blocks the pointer, with an opaque window of `size` in its middle;
// returns the scrim (show and hide it) and sets `window`.
GameObject* ModalWindow(Transform* parent, const std::string& name, Vector2 size, Transform** window);
// The menu backdrop: a dark gradient with faint diagonal bands and a warm glow low on the left.
Sprite BackdropSprite();

}  // namespace ft::palette
