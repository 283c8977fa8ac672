// Toggle.h -- an on/off switch (a check box): a click flips isOn and shows or hides its mark.
#pragma once

#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace ft {

class Toggle : public Selectable, public IPointerClickHandler {
public:
    // Shown while on (the check mark).
    Ref<Graphic> graphic;
    UiEvent<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    // Calls onValueChanged when the state changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);

    void Awake() override;
    void OnPointerClick(PointerEventData& e) override;

private:
    void ShowMark();
    bool isOn_ = false;
};

}  // namespace ft
