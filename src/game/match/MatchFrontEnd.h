// MatchFrontEnd.h -- the few widget and pointer operations the match code uses, null-safe.
//
// A missing widget is skipped, so a headless client or a scene without some panel still runs the
// match. Texts are the engine's interface texts; rich-text tags in them are interpreted.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/Image.h"

namespace ft {

class GameObject;
class Text;
class Image;
class InputField;
class Dropdown;

namespace frontend {

void SetActive(const Ref<GameObject>& object, bool active);
bool IsActive(const Ref<GameObject>& object);

void SetText(const Ref<Text>& text, const std::string& value);
std::string GetText(const Ref<Text>& text);
void SetFontSize(const Ref<Text>& text, int size);
void SetTextColor(const Ref<Text>& text, const Color& color);
// The first text in the object's tree (a kill-feed or chat line template).
Text* FindText(GameObject* root);

// Pictures by name (map previews): content registers them, the menu shows them by MapLoadImage.
void RegisterImage(const std::string& imageName, const Sprite& sprite);
// Shows the registered picture; an unknown name clears the picture (logged once per name).
void SetImage(const Ref<Image>& image, const std::string& imageName);

std::string GetInputText(const Ref<InputField>& field);
void SetInputText(const Ref<InputField>& field, const std::string& value);

void SetDropdownOptions(const Ref<Dropdown>& dropdown, const std::vector<std::string>& options, int selected);

// Pointer: free (unlocked, visible) or captured.
void FreePointer();

}  // namespace frontend
}  // namespace ft
