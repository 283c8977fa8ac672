// InputField.h -- a one-line text entry: focus, typing at a caret, character limit, end of edit.
//
// It takes the focus when clicked (or by ActivateInputField) and types while it has it: text
// from Input::textEvents() is inserted at the caret, Backspace/Delete remove, Left/Right/Home/End
// move the caret, Return ends the edit, Escape ends it and restores the text it had when the
// focus came. Ending the edit (also by losing the focus) calls onEndEdit with the text.
// `characterLimit` counts characters (code points); 0 means none. Line breaks and control
// characters are not typed. A long text slides sideways to keep the caret in view (left-aligned,
// unwrapped text in a field that masks its children). The text is shown in `textComponent` without colour tags, so what
// a player types shows exactly as typed.
#pragma once

#include <string>

#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiEvent.h"

namespace ft {

class InputField : public Selectable, public IPointerClickHandler {
public:
    Ref<Text> textComponent;
    Ref<Graphic> placeholder;  // shown while the text is empty
    int characterLimit = 0;
    Color caretColor{0.1f, 0.1f, 0.1f, 1};
    float caretWidth = 2;          // canvas units
    float caretBlinkSeconds = 0.85f;
    UiEvent<const std::string&> onValueChanged;
    UiEvent<const std::string&> onEndEdit;

    const std::string& text() const { return text_; }
    // Cut to the character limit; calls onValueChanged when it changes. The caret is kept in range.
    void SetText(std::string t);
    void SetTextWithoutNotify(std::string t);
    void Clear() { SetText({}); }

    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();
    // In characters, 0..length.
    int caretPosition() const { return caret_; }
    void SetCaretPosition(int p);
    // Whether the caret would be drawn now (focused and in the visible half of the blink).
    bool caretVisible() const;

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnPointerClick(PointerEventData& e) override;
    void OnSelect() override;
    void OnDeselect() override;

private:
    void Insert(std::string_view utf8);
    void Backspace();
    void DeleteForward();
    void EndEdit();
    void Refresh();
    void PlaceCaret();
    int Length() const;
    size_t ByteOf(int charIndex) const;

    std::string text_;
    std::string textAtFocus_;
    int caret_ = 0;
    bool focused_ = false;
    double blinkStart_ = 0;
    Ref<Image> caretImage_;
    // A left-aligned one-line text wider than the field slides left to keep the caret in view.
    float scroll_ = 0;
    float textBaseX_ = 0;
    bool textBaseKnown_ = false;
};

}  // namespace ft
