// HudWidgets.h -- small builders and the look shared by the match HUD's widget trees.
#pragma once

#include <functional>
#include <string>

#include "content/ui/UiStyle.h"
#include "engine/ui/UiBuilder.h"

namespace ft::hud {

// The HUD's names for the shared palette.
inline const Color& kPanelColor = style::kPanel;
inline const Color& kBoxColor = style::kBox;
inline const Color& kTextColor = style::kText;
inline const Color& kDimText = style::kDimText;
inline const Color& kAccent = style::kAccent;
inline const Color& kRed = style::kRed;
inline const Color& kBlue = style::kBlue;

// Where the scoreboard columns (name, score, kills, deaths, ping) start, as fractions of a row.
inline constexpr float kScoreColumns[5] = {0.0f, 0.48f, 0.62f, 0.75f, 0.89f};

using style::Place;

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
