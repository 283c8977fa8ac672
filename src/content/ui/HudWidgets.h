// HudWidgets.h -- small builders and the look shared by the match HUD's widget trees.
#pragma once

#include <functional>
#include <string>

#include "engine/ui/UiBuilder.h"

namespace ft::hud {

// The match's own shades; the menus' palette (Palette.h) styles its buttons and windows too.
inline const Color kPanelColor{0.07f, 0.085f, 0.11f, 0.94f};
inline const Color kBoxColor{0.0f, 0.0f, 0.0f, 0.45f};
inline const Color kTextColor{0.95f, 0.96f, 0.97f, 1.0f};
inline const Color kDimText{0.70f, 0.74f, 0.78f, 1.0f};
inline const Color kAccent{1.0f, 0.60f, 0.16f, 1.0f};
inline const Color kRed{0.86f, 0.22f, 0.20f, 1.0f};
inline const Color kBlue{0.23f, 0.48f, 0.92f, 1.0f};

// Where the scoreboard columns (name, score, kills, deaths, ping) start, as fractions of a row.
inline constexpr float kScoreColumns[5] = {0.0f, 0.48f, 0.62f, 0.75f, 0.89f};

// Anchor and pivot as fractions; `pos` is the pivot's offset from the anchor point (canvas units).
RectTransform* Place(Component* c, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size);
RectTransform* Place(GameObject* g, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size);

// An empty rectangle (a container), placed.
GameObject* Group(Transform* parent, const std::string& name, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size);
// A coloured box, placed; takes no pointer hits.
Image* Box(Transform* parent, const std::string& name, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size,
           Color color = kBoxColor);
// A text, placed, without wrapping, taking no pointer hits.
Text* Label(Transform* parent, const std::string& name, const std::string& text, int fontSize, Vector2 anchor,
            Vector2 pivot, Vector2 pos, Vector2 size, TextAnchor align = TextAnchor::MiddleLeft,
            Color color = kTextColor);
// A menu button whose click runs `onClick` while `owner` lives.
Button* MenuButton(Transform* parent, const std::string& name, const std::string& label, Vector2 anchor, Vector2 pivot,
                   Vector2 pos, Vector2 size, Component* owner, std::function<void()> onClick, int fontSize = 22);
// A centred menu window with a title; returns the window object (the panel).
GameObject* MenuWindow(Transform* parent, const std::string& name, const std::string& title, Vector2 size);

// Procedural pictures for the flashes (registered with the renderer once per process).
Sprite VignetteSprite();   // transparent centre, red towards the edges
Sprite HitmarkerSprite();  // a white diagonal cross with a gap in the middle
Sprite RingSprite();       // a thin white circle

}  // namespace ft::hud
