// InputField.cpp -- editing, caret placement and focus.
#include "engine/ui/InputField.h"

#include <cmath>

#include "engine/core/Context.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace ft {

namespace {
// Drops line breaks and control characters; keeps everything printable (any script).
std::string Printable(std::string_view s) {
    std::string out;
    // DecodeUtf8 advances `i` itself, so the loop has no increment.
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = DecodeUtf8(s, i);
        // Besides the ASCII controls this drops U+0080..U+009F, the second control block, and the
        // replacement character U+FFFD.
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0xFFFD) continue;
        AppendUtf8(out, cp);
    }
    return out;
}

std::string CutToChars(std::string_view s, int limit) {
    if (limit <= 0) return std::string(s);
    // Walking whole code points keeps a multi-byte character from being split: a limit of 2 on
    // "añb" keeps 3 bytes.
    size_t i = 0;
    for (int n = 0; n < limit && i < s.size(); ++n) DecodeUtf8(s, i);
    return std::string(s.substr(0, i));
}
}  // namespace

int InputField::Length() const { return int(CountCodepoints(text_)); }

// The caret counts code points but std::string edits bytes, so each edit converts here. In "añb"
// index 2 gives byte 3; an index past the end gives the text's size.
size_t InputField::ByteOf(int charIndex) const {
    size_t i = 0;
    for (int n = 0; n < charIndex && i < text_.size(); ++n) DecodeUtf8(text_, i);
    return i;
}

void InputField::SetTextWithoutNotify(std::string t) {
    // Filtering comes before cutting, so dropped characters do not use up the limit.
    text_ = CutToChars(Printable(t), characterLimit);
    caret_ = std::min(caret_, Length());
    Refresh();
}

void InputField::SetText(std::string t) {
    std::string before = text_;
    SetTextWithoutNotify(std::move(t));
    // Compares the stored results, so input that differs only in dropped characters notifies
    // nobody.
    if (text_ != before) onValueChanged.Invoke(text_);
}

void InputField::SetCaretPosition(int p) {
    caret_ = std::clamp(p, 0, Length());
    // Restarting the blink puts the caret in its visible half right after a move.
    blinkStart_ = context().time().timeAsDouble();
    PlaceCaret();
}

void InputField::Awake() {
    Selectable::Awake();
    Refresh();
}

void InputField::ActivateInputField() {
    if (!IsInteractable()) return;
    if (UiSystem* ui = context().TryGet<UiSystem>(); ui && ui->selectedObject() != gameObject())
        ui->SetSelectedObject(gameObject());  // comes back through OnSelect
    // When the selection above came back through OnSelect, that inner call has already taken the
    // focus and this outer one stops here. Activating a focused field again therefore keeps its
    // caret and the text saved for Escape.
    if (focused_) return;
    focused_ = true;
    textAtFocus_ = text_;
    caret_ = Length();
    blinkStart_ = context().time().timeAsDouble();
    if (Input* in = context().TryGet<Input>()) in->SetTextInputWanted(true);
    Refresh();
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the listeners run, so a second call made from within them returns early and
    // onEndEdit fires once per edit.
    focused_ = false;
    if (Input* in = context().TryGet<Input>()) in->SetTextInputWanted(false);
    Refresh();
    onEndEdit.Invoke(text_);
}

void InputField::EndEdit() {
    // The edit ends before the selection is cleared; an OnDeselect that follows finds the field
    // unfocused and does not report the end twice.
    DeactivateInputField();
    if (UiSystem* ui = context().TryGet<UiSystem>(); ui && ui->selectedObject() == gameObject())
        ui->SetSelectedObject(nullptr);
}

void InputField::OnSelect() {
    Selectable::OnSelect();
    ActivateInputField();
}

void InputField::OnDeselect() {
    Selectable::OnDeselect();
    DeactivateInputField();
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    if (!alive()) {
        // Being destroyed (a scene unloading): listeners may already be gone, so call none.
        focused_ = false;
        if (Input* in = context().TryGet<Input>()) in->SetTextInputWanted(false);
        return;
    }
    EndEdit();
}

void InputField::OnPointerClick(PointerEventData& e) {
    if (!IsInteractable()) return;
    ActivateInputField();
    // Put the caret at the clicked character.
    Text* t = textComponent.get();
    RectTransform* rt = t ? t->gameObject()->GetComponent<RectTransform>() : nullptr;
    if (!t || !rt || text_.empty()) return;
    Rect r = rt->canvasRect();
    Canvas* c = rt->canvas();
    float scale = c ? c->scaleFactor() : 1.0f;
    // Pointer pixels become canvas units, then an offset from the text's left edge: pixel 300 at
    // scale 2 with the edge at 100 gives 50.
    float x = e.position.x / scale - r.x;
    const TextLayoutResult& l = t->Layout({r.width, r.height});
    int best = 0;
    float bestDist = 1e30f;
    // Slots are indexed by caret position, as in PlaceCaret, and the nearest one by x wins. With
    // slots at 0, 10 and 20, a click at 14 puts the caret at 1; on a tie the earlier slot stays.
    for (size_t i = 0; i < l.slots.size(); ++i) {
        float d = std::fabs(l.slots[i].x - x);
        if (d < bestDist) {
            bestDist = d;
            best = int(i);
        }
    }
    SetCaretPosition(best);
}

void InputField::Insert(std::string_view utf8) {
    std::string add = Printable(utf8);
    if (characterLimit > 0) add = CutToChars(add, std::max(0, characterLimit - Length()));
    if (add.empty()) return;
    text_.insert(ByteOf(caret_), add);
    // Advances by code points, not bytes: a typed "ñ" is two bytes but one caret step.
    caret_ += int(CountCodepoints(add));
    onValueChanged.Invoke(text_);
}

void InputField::Backspace() {
    if (caret_ == 0) return;
    // Both offsets are taken before the erase, while they still match the text. In "añb" with the
    // caret at 2 they are 1 and 3, so both bytes of "ñ" go.
    size_t from = ByteOf(caret_ - 1), to = ByteOf(caret_);
    text_.erase(from, to - from);
    --caret_;
    onValueChanged.Invoke(text_);
}

void InputField::DeleteForward() {
    if (caret_ >= Length()) return;
    size_t from = ByteOf(caret_), to = ByteOf(caret_ + 1);
    text_.erase(from, to - from);
    onValueChanged.Invoke(text_);
}

void InputField::Update() {
    if (!focused_) return;
    Input* in = context().TryGet<Input>();
    if (in) {
        for (const TextInputEvent& ev : in->textEvents()) {
            // Return, Escape or a listener may end the edit partway through the batch; the
            // remaining events are then not typed.
            if (!focused_) break;
            switch (ev.key) {
                case KeyCode::None: Insert(ev.text); break;
                case KeyCode::Backspace: Backspace(); break;
                case KeyCode::Delete: DeleteForward(); break;
                case KeyCode::LeftArrow: caret_ = std::max(0, caret_ - 1); break;
                case KeyCode::RightArrow: caret_ = std::min(Length(), caret_ + 1); break;
                case KeyCode::Home: caret_ = 0; break;
                case KeyCode::End: caret_ = Length(); break;
                case KeyCode::Return:
                case KeyCode::KeypadEnter: EndEdit(); break;
                case KeyCode::Escape: {
                    // The old text goes back before the edit ends, so onValueChanged reports the
                    // restoration first and onEndEdit then receives the restored text.
                    std::string original = textAtFocus_;
                    SetText(original);
                    EndEdit();
                    break;
                }
                default: break;
            }
            blinkStart_ = context().time().timeAsDouble();
        }
    }
    // The edits above change only text_ and caret_. This one call shows them, and it also runs in
    // frames without events because the blink needs it.
    Refresh();
}

bool InputField::caretVisible() const {
    if (!focused_) return false;
    // A zero or negative period means a steady caret and keeps fmod from dividing by zero.
    if (caretBlinkSeconds <= 0) return true;
    double t = context().time().timeAsDouble() - blinkStart_;
    // With a period of 0.85 the caret shows for the first 0.425 seconds of each cycle: at 1.0 the
    // remainder is 0.15 and it shows, at 1.3 it is 0.45 and it hides.
    return std::fmod(t, double(caretBlinkSeconds)) < caretBlinkSeconds * 0.5;
}

void InputField::Refresh() {
    if (Text* t = textComponent.get()) {
        t->supportRichText = false;
        t->text = text_;
    }
    if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
    // Must follow the text assignment, since the caret position is read from the text's layout.
    PlaceCaret();
}

void InputField::PlaceCaret() {
    Text* t = textComponent.get();
    if (!t) return;
    Image* caret = caretImage_.get();
    if (!caret && focused_) {
        // Made at the first focus and reused after that. As a child of the text it slides along
        // when the text scrolls.
        GameObject* g = context().CreateObject("Caret", t->transform());
        g->AddComponent<RectTransform>();
        caret = g->AddComponent<Image>();
        caret->raycastTarget = false;
        caretImage_ = caret;
    }
    if (!caret) return;
    caret->color = caretColor;
    caret->SetEnabled(caretVisible());
    RectTransform* textRt = t->gameObject()->GetComponent<RectTransform>();
    RectTransform* crt = caret->gameObject()->GetComponent<RectTransform>();
    if (!textRt || !crt) return;
    Rect r = textRt->canvasRect();
    const TextLayoutResult& l = t->Layout({r.width, r.height});
    float x = 0, top = 0, h = float(t->fontSize) * 1.2f;
    // This position stands when the layout has no slot for the caret. Alignment values run three
    // to a row, so 5 gives column 2, row 1: right edge, middle height.
    int col = int(t->alignment) % 3, row = int(t->alignment) / 3;
    if (col == 1) x = r.width * 0.5f;
    if (col == 2) x = r.width;
    if (row == 1) top = (r.height - h) * 0.5f;
    if (row == 2) top = r.height - h;
    if (caret_ >= 0 && caret_ < int(l.slots.size())) {
        const auto& s = l.slots[size_t(caret_)];
        x = s.x;
        if (s.line < int(l.lines.size())) {
            top = l.lines[size_t(s.line)].top;
            h = l.lines[size_t(s.line)].height;
        }
    }
    if (col == 0 && !t->wrap) {
        // The unscrolled x is read once, before the first scroll is written. Read later, it would
        // already contain scroll_ and the text would drift.
        if (!textBaseKnown_) {
            textBaseX_ = textRt->anchoredPosition().x;
            textBaseKnown_ = true;
        }
        float visible = std::max(1.0f, r.width);
        // Scrolls just far enough to show the caret. With 100 visible and a caret 2 wide, x = 130
        // gives scroll 32; moving back to x = 20 then gives scroll 20.
        if (x - scroll_ > visible - caretWidth) scroll_ = x - visible + caretWidth;
        if (x - scroll_ < 0) scroll_ = x;
        // The upper bound pulls the text back after deletions, so no needless gap stays at the
        // right; text that fits gets scroll 0.
        scroll_ = Mathf::Clamp(scroll_, 0.0f, std::max(0.0f, l.contentWidth + caretWidth - visible));
        Vector2 p = textRt->anchoredPosition();
        textRt->SetAnchoredPosition({textBaseX_ - scroll_, p.y});
    }
    crt->SetAnchors({0, 1}, {0, 1});
    crt->SetPivot({0, 1});
    crt->SetSizeDelta({caretWidth, h});
    // Centres the caret on the slot. `top` grows downward while anchored positions grow upward,
    // hence the minus sign.
    crt->SetAnchoredPosition({x - caretWidth * 0.5f, -top});
}

}  // namespace ft
