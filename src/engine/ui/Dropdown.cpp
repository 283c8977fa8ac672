// Dropdown.cpp -- options, caption and the opened list.
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace ft {

namespace {

// Keeps a chosen index within the options, mirrors it in the caption, and builds the opened list
// from ordinary widgets. A click toggles between Show and Hide; picking an item hides the list and
// goes through SetValue. The list hangs under the canvas rather than under the dropdown, and list_
// is both its handle and the record that it is open.
RectTransform* AddRect(GameObject* g) { return g->AddComponent<RectTransform>(); }

}  // namespace

void Dropdown::Set(int v, bool notify) {
    // With three options, 7 becomes 2 and -1 becomes 0. The empty case is separate because
    // std::clamp needs an upper bound no smaller than the lower one.
    int clamped = options.empty() ? 0 : std::clamp(v, 0, int(options.size()) - 1);
    bool changed = clamped != value_;
    value_ = clamped;
    // Value and caption are updated before the listeners run, so they see the new state.
    RefreshShownValue();
    if (changed && notify) onValueChanged.Invoke(value_);
}

void Dropdown::ClearOptions() {
    options.clear();
    // The reset to 0 does not call onValueChanged.
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const std::string& t : texts) options.push_back({t, {}});
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<DropdownOption>& opts) {
    options.insert(options.end(), opts.begin(), opts.end());
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
    // Direct edits of options can leave value_ out of range; the caption is then blanked.
    const DropdownOption* o = (value_ >= 0 && value_ < int(options.size())) ? &options[size_t(value_)] : nullptr;
    if (Text* t = captionText.get()) t->text = o ? o->text : std::string();
    if (Image* i = captionImage.get()) {
        i->sprite = o ? o->image : Sprite{};
        i->SetEnabled(o && o->image.isSet());
    }
}

void Dropdown::OnPointerClick(PointerEventData&) {
    if (!IsInteractable()) return;
    if (isExpanded())
        Hide();
    else
        Show();
}

void Dropdown::Show() {
    if (isExpanded() || !IsInteractable()) return;
    RectTransform* own = gameObject()->GetComponent<RectTransform>();
    Canvas* canvas = own ? own->canvas() : nullptr;
    if (!canvas) return;
    Context& ctx = context();
    Rect area = canvas->canvasRect();
    Rect me = own->canvasRect();

    // Everything of the list lives under the canvas, drawn last: a full-screen blocker that closes
    // the list on a press outside it, then the list itself.
    GameObject* root = ctx.CreateObject("Dropdown List", canvas->transform());
    AddRect(root)->Stretch();
    auto* blocker = root->AddComponent<Image>();
    blocker->color = Color::clear();
    auto* blockerButton = root->AddComponent<Button>();
    blockerButton->onClick.AddListener(this, [this] { Hide(); });

    float contentHeight = itemHeight * float(options.size());
    float below = me.y - area.y, above = area.yMax() - me.yMax();
    // Y grows upward. The list opens downward if it fits there or if there is at least as much
    // room below as above. Ten items of 32 need 320: with 100 below and 250 above it opens upward,
    // 250 high, and scrolls the remaining 70.
    bool down = contentHeight <= below || below >= above;
    float height = std::min(contentHeight, down ? below : above);
    GameObject* panel = ctx.CreateObject("Panel", root->transform());
    RectTransform* prt = AddRect(panel);
    prt->SetAnchors({0, 0}, {0, 0});
    prt->SetPivot({0, 0});
    prt->SetSizeDelta({me.width, height});
    // Anchors and pivot are at the lower left, so the position is measured from the corner of the
    // canvas area. Opening downward subtracts the height to put the panel's top at the dropdown's
    // lower edge.
    prt->SetAnchoredPosition({me.x - area.x, down ? me.y - area.y - height : me.yMax() - area.y});
    panel->AddComponent<Image>()->color = listColor;
    panel->AddComponent<RectMask2D>();
    auto* scroller = panel->AddComponent<ScrollRect>();

    GameObject* content = ctx.CreateObject("Content", panel->transform());
    RectTransform* crt = AddRect(content);
    crt->SetAnchors({0, 1}, {1, 1});
    crt->SetPivot({0.5f, 1});
    crt->SetSizeDelta({0, contentHeight});
    crt->SetAnchoredPosition({0, 0});
    scroller->content = crt;
    // Start scrolled so that the chosen option shows.
    float maxScroll = std::max(0.0f, contentHeight - height);
    // Centres the chosen item where possible. With 20 items of 32 in a panel 320 high, value 10
    // gives 336 - 160 = 176, and value 0 gives -144, clamped to 0.
    crt->SetAnchoredPosition({0, Mathf::Clamp(itemHeight * (float(value_) + 0.5f) - height * 0.5f, 0.0f, maxScroll)});

    for (int i = 0; i < int(options.size()); ++i) {
        GameObject* item = ctx.CreateObject("Item " + std::to_string(i), content->transform());
        RectTransform* irt = AddRect(item);
        irt->SetAnchors({0, 1}, {1, 1});
        irt->SetPivot({0.5f, 1});
        irt->SetSizeDelta({0, itemHeight});
        irt->SetAnchoredPosition({0, -itemHeight * float(i)});
        auto* bg = item->AddComponent<Image>();
        bg->color = i == value_ ? checkedItemColor : listColor;
        auto* button = item->AddComponent<Button>();
        button->onClick.AddListener(this, [this, i] {
            // Closing first means that onValueChanged listeners find isExpanded() false.
            Hide();
            SetValue(i);
        });
        GameObject* label = ctx.CreateObject("Label", item->transform());
        AddRect(label)->Stretch(10, 0, 10, 0);
        auto* text = label->AddComponent<Text>();
        text->text = options[size_t(i)].text;
        text->fontSize = itemFontSize;
        text->color = itemTextColor;
        text->alignment = TextAnchor::MiddleLeft;
        text->wrap = false;
        // Option text is shown literally, markup included.
        text->supportRichText = false;
    }
    list_ = root;
}

void Dropdown::Hide() {
    if (GameObject* l = list_.get()) context().Destroy(l);
    // Clearing the reference makes isExpanded() false at once, whenever the object itself goes
    // away.
    list_.reset();
}

void Dropdown::OnDisable() {
    Selectable::OnDisable();
    // The list is not a child of this object, so it would stay on screen if it were not closed
    // here.
    Hide();
}

void Dropdown::OnDestroy() { Hide(); }

}  // namespace ft
