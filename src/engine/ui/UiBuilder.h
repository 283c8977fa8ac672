// UiBuilder.h -- ready-made widget trees for scenes and templates (a canvas, a button with its
// label, a slider with fill and handle ...), built in the current context.
//
// Each function creates the objects under `parent` (null: a root) and returns the main
// component; its object is `->gameObject()`. Sizes are canvas units; every element starts
// centred on its parent with the given size, to be moved with its RectTransform.
#pragma once

#include <string>

#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace ft::ui {

RectTransform* RectOf(Component* c);
RectTransform* RectOf(GameObject* g);

// A canvas over the whole screen, scaled from `reference`.
Canvas* CreateCanvas(const std::string& name, Vector2 reference = {1280, 720}, float matchWidthOrHeight = 0.5f);
// A plain container with a rectangle and nothing drawn.
RectTransform* CreateRect(Transform* parent, const std::string& name, Vector2 size);
// A panel: a translucent backdrop filling its parent.
Image* CreatePanel(Transform* parent, const std::string& name, Color color = {1, 1, 1, 0.4f});
Image* CreateImage(Transform* parent, const std::string& name, Vector2 size, Color color = Color::white(),
                   Sprite sprite = {});
Text* CreateText(Transform* parent, const std::string& name, const std::string& text, int fontSize = 24,
                 Color color = Color::white(), Vector2 size = {300, 40});
// A button with a centred label (its child "Text").
Button* CreateButton(Transform* parent, const std::string& name, const std::string& label, Vector2 size = {200, 50},
                     int fontSize = 24);
// Background, "Fill Area/Fill" and "Handle Slide Area/Handle".
Slider* CreateSlider(Transform* parent, const std::string& name, Vector2 size = {300, 30}, float minValue = 0,
                     float maxValue = 1, float value = 0);
// A box "Background" with its "Checkmark" and a "Label" to its right; `size` is the whole row.
Toggle* CreateToggle(Transform* parent, const std::string& name, const std::string& label, Vector2 size = {240, 40},
                     int fontSize = 22);
// A caption "Label" and the options list on click.
Dropdown* CreateDropdown(Transform* parent, const std::string& name, Vector2 size = {300, 40}, int fontSize = 20);
// "Text" and "Placeholder" children; clipped to its rectangle.
InputField* CreateInputField(Transform* parent, const std::string& name, const std::string& placeholder = {},
                             Vector2 size = {300, 40}, int fontSize = 20);
// A round-ish background with a "Handle" child.
Joystick* CreateJoystick(Transform* parent, const std::string& name, float diameter = 200);

}  // namespace ft::ui
