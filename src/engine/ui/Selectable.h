// Selectable.h -- the base of interactive widgets: interactable flag and colour tint by state.
//
// The tint multiplies the target graphic's colour: normal, highlighted (mouse over), pressed,
// selected (has keyboard focus) or disabled (not interactable). It changes at once, no fade.
// A non-interactable widget still blocks pointer hits, and other handler components on its
// object still receive pointer down and up; only the widget itself ignores them.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEvents.h"

namespace ft {

struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1.0f;
};

enum class SelectionState : uint8_t { Normal, Highlighted, Pressed, Selected, Disabled };

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    ColorBlock colors;
    // The graphic tinted by state; the Graphic on this object when not set.
    Ref<Graphic> targetGraphic;

    bool interactable() const { return interactable_; }
    void SetInteractable(bool v);
    // Interactable, enabled, active and not in a non-interactable CanvasGroup.
    bool IsInteractable() const;
    // Recomputes the tint (after a CanvasGroup changed).
    void RefreshTint() { UpdateTint(); }
    SelectionState currentState() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnSelect() override;
    void OnDeselect() override;

protected:
    void UpdateTint();
    bool pointerInside_ = false;
    bool pointerDown_ = false;
    bool hasSelection_ = false;

private:
    bool interactable_ = true;
};

}  // namespace ft
