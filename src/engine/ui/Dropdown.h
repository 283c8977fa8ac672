// Dropdown.h -- a choice among text options: shows the chosen one, opens a list on click.
//
// `value` is the index of the chosen option (0 when there are none). Changing it through
// SetValue clamps it to the options and calls onValueChanged when it changes. The caption is
// rewritten by RefreshShownValue (which SetValue, ClearOptions, AddOptions and picking an option
// call), so code that edits `options` directly calls it afterwards.
#pragma once

#include <string>
#include <vector>

#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiEvent.h"

namespace ft {

struct DropdownOption {
    std::string text;
    Sprite image;
};

class Dropdown : public Selectable, public IPointerClickHandler {
public:
    std::vector<DropdownOption> options;
    Ref<Text> captionText;
    Ref<Image> captionImage;
    UiEvent<int> onValueChanged;
    // Look of the opened list (canvas units).
    float itemHeight = 32;
    int itemFontSize = 18;
    Color listColor{0.95f, 0.95f, 0.95f, 1};
    Color itemTextColor{0.1f, 0.1f, 0.1f, 1};
    Color checkedItemColor{0.75f, 0.85f, 1.0f, 1};

    int value() const { return value_; }
    void SetValue(int v) { Set(v, true); }
    void SetValueWithoutNotify(int v) { Set(v, false); }
    void ClearOptions();
    void AddOptions(const std::vector<std::string>& texts);
    void AddOptions(const std::vector<DropdownOption>& opts);
    void RefreshShownValue();

    // The list of options; picking one sets the value and closes it, a press elsewhere closes it.
    void Show();
    void Hide();
    bool isExpanded() const { return list_.get() != nullptr; }
    // The opened list's root object (for tests and bots), or null.
    GameObject* listObject() const { return list_.get(); }

    void OnPointerClick(PointerEventData& e) override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Set(int v, bool notify);
    Ref<GameObject> list_;
    int value_ = 0;
};

}  // namespace ft
