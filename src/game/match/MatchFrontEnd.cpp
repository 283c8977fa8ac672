// MatchFrontEnd.cpp -- null-safe widget and pointer operations for the match code.
#include "game/match/MatchFrontEnd.h"

#include <map>
#include <set>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace ft::frontend {

void SetActive(const Ref<GameObject>& object, bool active) {
    if (GameObject* g = object.get()) g->SetActive(active);
}

// Reads the object's own flag through activeSelf, and a missing object counts as inactive.
bool IsActive(const Ref<GameObject>& object) {
    GameObject* g = object.get();
    return g && g->activeSelf();
}

void SetText(const Ref<Text>& text, const std::string& value) {
    if (Text* t = text.get()) t->SetText(value);
}

std::string GetText(const Ref<Text>& text) {
    Text* t = text.get();
    return t ? t->text : std::string();
}

void SetFontSize(const Ref<Text>& text, int size) {
    if (Text* t = text.get()) t->fontSize = size;
}

void SetTextColor(const Ref<Text>& text, const Color& color) {
    if (Text* t = text.get()) t->color = color;
}

Text* FindText(GameObject* root) { return root ? root->GetComponentInChildren<Text>(true) : nullptr; }

namespace {
// The map is built on first use, so a registration that runs during static initialisation still
// finds it constructed. All contexts in the process share this one map.
std::map<std::string, Sprite>& Images() {
    static std::map<std::string, Sprite> images;
    return images;
}
}  // namespace

// Registering a name again replaces its sprite for later SetImage calls.
void RegisterImage(const std::string& imageName, const Sprite& sprite) { Images()[imageName] = sprite; }

// A missing widget returns before the lookup, so a headless client logs no warning about
// unregistered pictures.
void SetImage(const Ref<Image>& image, const std::string& imageName) {
    Image* i = image.get();
    if (!i) return;
    auto it = Images().find(imageName);
    if (it != Images().end()) {
        i->sprite = it->second;
        // White is the neutral tint, so the picture shows in its own colours whatever colour the
        // widget had before.
        i->color = Color::white();
        return;
    }
    static std::set<std::string> warned;
    // insert reports true only the first time a name goes in, which keeps a menu that asks
    // repeatedly for the same missing picture from filling the log.
    if (warned.insert(imageName).second) Log::Warning("No picture named \"{}\" is registered", imageName);
    i->sprite = Sprite{};
}

std::string GetInputText(const Ref<InputField>& field) {
    InputField* f = field.get();
    return f ? f->text() : std::string();
}

void SetInputText(const Ref<InputField>& field, const std::string& value) {
    if (InputField* f = field.get()) f->SetTextWithoutNotify(value);
}

// The new options go in before the selection is set, because the index only has meaning against
// the new list. The value is set without notifying, so filling the list is not taken for a choice
// by the user.
void SetDropdownOptions(const Ref<Dropdown>& dropdown, const std::vector<std::string>& options, int selected) {
    Dropdown* d = dropdown.get();
    if (!d) return;
    d->ClearOptions();
    d->AddOptions(options);
    d->SetValueWithoutNotify(selected);
    d->RefreshShownValue();
}

// Without an Input in the current context the cursor is left alone.
void FreePointer() {
    if (!Input::Current()) return;
    Cursor::SetLockState(CursorLockMode::None);
    Cursor::SetVisible(true);
}

}  // namespace ft::frontend
