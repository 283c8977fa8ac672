// UiSystem.cpp -- layout traversal, hit testing, pointer dispatch and the draw list.
#include "engine/ui/UiSystem.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace ft {

namespace {

// Flattens the active canvases into one list of graphics with their rectangle, clip, scale and
// group state, then uses that list twice. Drawing walks it forward and hit testing walks it
// backward, so what is painted last is hit first. Pointer handling lays out once, then runs press,
// move, hover and release against that list, keeping a state per pointer id between frames. Events
// go to the nearest object, from the hit one upward, that has a matching handler. Rendering lays
// out again, so changes made by callbacks show in the same frame.
Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The first object from `g` upward with a component implementing H.
template <class H>
GameObject* FindHandler(GameObject* g) {
    // A component's enabled flag is not consulted, so a disabled handler still captures the event;
    // handlers that care test their own state, as Toggle does with IsInteractable.
    for (; g; g = g->parentObject())
        for (auto& c : g->components())
            if (c->alive() && dynamic_cast<H*>(c.get())) return g;
    return nullptr;
}

// Calls `f` on every live component of `g` implementing H.
template <class H, class F>
void Execute(GameObject* g, F&& f) {
    if (!g || !g->alive()) return;
    // Collected before any call, because a callback may add components and so change the list
    // being walked.
    std::vector<H*> handlers;
    for (auto& c : g->components())
        if (c->alive())
            if (H* h = dynamic_cast<H*>(c.get())) handlers.push_back(h);
    for (H* h : handlers) f(*h);
}

}  // namespace

UiSystem::UiSystem() = default;

// Caches the results of the dynamic casts per component, since the traversal asks for them for
// every component it visits. The returned reference points into info_ and may dangle after another
// call makes the vector grow.
const UiSystem::ComponentInfo& UiSystem::Info(Component* c) {
    uint32_t index = c->handleIndex();
    // Grows past the index by half the old size to avoid a resize per new component: index 100
    // with 50 entries gives 101 + 25 = 126.
    if (index >= info_.size()) info_.resize(size_t(index) + 1 + info_.size() / 2);
    ComponentInfo& i = info_[index];
    // Handle indices are reused, so a different generation means another component now has this
    // slot and the old pointers must go.
    if (i.known && i.generation == c->handleGeneration()) return i;
    i = ComponentInfo{};
    i.known = true;
    i.generation = c->handleGeneration();
    i.graphic = dynamic_cast<Graphic*>(c);
    i.layout = dynamic_cast<ILayoutController*>(c);
    i.filter = dynamic_cast<IRaycastFilter*>(c);
    i.group = dynamic_cast<CanvasGroup*>(c);
    i.rect = dynamic_cast<RectTransform*>(c);
    i.fitter = dynamic_cast<ContentSizeFitter*>(c);
    i.mask = dynamic_cast<RectMask2D*>(c) != nullptr;
    return i;
}

// Asks the filters on the object and on its ancestors; a single refusal rejects the hit. The point
// is in screen pixels, not canvas units.
bool UiSystem::FiltersAccept(GameObject* g, Vector2 point) {
    for (; g; g = g->parentObject()) {
        for (auto& c : g->components()) {
            if (!c->alive() || !c->enabled()) continue;
            if (IRaycastFilter* f = Info(c.get()).filter)
                if (!f->IsRaycastLocationValid(point, nullptr)) return false;
        }
    }
    return true;
}
UiSystem::~UiSystem() = default;

UiSystem* UiSystem::Current() {
    Context* ctx = Context::currentOrNull();
    return ctx ? ctx->TryGet<UiSystem>() : nullptr;
}

void UiSystem::SetScreenSize(int width, int height) {
    // A zero or negative dimension keeps the previous one.
    if (width > 0) screenWidth_ = width;
    if (height > 0) screenHeight_ = height;
}

void UiSystem::SetSafeAreaInsets(float left, float top, float right, float bottom) {
    insetLeft_ = std::max(0.0f, left);
    insetTop_ = std::max(0.0f, top);
    insetRight_ = std::max(0.0f, right);
    insetBottom_ = std::max(0.0f, bottom);
}

Rect UiSystem::safeArea() const {
    const float w = float(screenWidth_), h = float(screenHeight_);
    const float sw = w - insetLeft_ - insetRight_, sh = h - insetTop_ - insetBottom_;
    // Insets that leave less than half of either dimension are ignored as a whole. On a 1280 wide
    // screen, 400 on both sides leaves 480, below 640, so the full screen is returned.
    if (sw < w * 0.5f || sh < h * 0.5f) {
        static bool warned = false;
        if (!warned && (insetLeft_ + insetTop_ + insetRight_ + insetBottom_) > 0)
            Log::Warning("ui: safe-area insets {},{},{},{} leave too little of a {}x{} screen; ignored", insetLeft_,
                         insetTop_, insetRight_, insetBottom_, screenWidth_, screenHeight_);
        warned = true;
        return {0, 0, w, h};
    }
    // The origin is the bottom-left corner, so the bottom inset becomes y.
    return {insetLeft_, insetBottom_, sw, sh};
}

void UiSystem::RegisterCanvas(Canvas* c) {
    // A canvas registered again keeps its first sequence number, and with it its place among
    // canvases of equal sortingOrder.
    for (auto& [seq, ref] : canvases_)
        if (ref.get() == c) return;
    canvases_.push_back({nextCanvasSeq_++, Ref<Canvas>(c)});
}

void UiSystem::UnregisterCanvas(Canvas* c) {
    std::erase_if(canvases_, [c](auto& e) { return e.second.get() == c || !e.second.get(); });
}

std::vector<Canvas*> UiSystem::SortedCanvases() {
    if (!scanned_) {
        // Canvases created before this subsystem was added never registered.
        scanned_ = true;
        if (Context* ctx = Context::currentOrNull())
            for (Canvas* c : ctx->FindObjectsOfType<Canvas>())
                if (c->isActiveAndEnabled()) RegisterCanvas(c);
    }
    std::erase_if(canvases_, [](auto& e) { return !e.second.get(); });
    std::vector<std::pair<uint64_t, Canvas*>> live;
    for (auto& [seq, ref] : canvases_) {
        Canvas* c = ref.get();
        // Nested canvases are reached through their root's children; listing them here as well
        // would draw them twice.
        if (c && c->isActiveAndEnabled() && c->isRootCanvas()) live.push_back({seq, c});
    }
    // Lowest sortingOrder first, so higher ones paint on top; the registration sequence settles
    // ties.
    std::stable_sort(live.begin(), live.end(), [](auto& a, auto& b) {
        return a.second->sortingOrder != b.second->sortingOrder ? a.second->sortingOrder < b.second->sortingOrder
                                                                 : a.first < b.first;
    });
    std::vector<Canvas*> out;
    for (auto& [seq, c] : live) out.push_back(c);
    return out;
}

void UiSystem::LayoutAll() {
    entries_.clear();
    std::vector<Canvas*> canvases = SortedCanvases();
    for (int i = 0; i < int(canvases.size()); ++i) {
        Canvas* c = canvases[size_t(i)];
        Rect r = c->canvasRect();
        Visit(c->gameObject(), r, r, c->scaleFactor(), GroupState{}, true);
    }
}

// Works depth first in canvas units. The group state is passed by value, so what a CanvasGroup
// changes applies to this object and its descendants but not to its siblings.
void UiSystem::Visit(GameObject* g, const Rect& parent, const Rect& clip, float scale, GroupState group, bool root) {
    if (!g->activeInHierarchy()) return;
    RectTransform* rt = nullptr;
    ContentSizeFitter* fitter = nullptr;
    bool mask = false;
    for (auto& c : g->components()) {
        if (!c->alive()) continue;
        const ComponentInfo& i = Info(c.get());
        // Taken before the enabled test, so a disabled RectTransform still positions its object.
        if (i.rect && !rt) rt = i.rect;
        if (!c->enabled()) continue;
        if (i.fitter && !fitter) fitter = i.fitter;
        mask |= i.mask;
        if (i.group) {
            // Drops what was inherited before this group's own values apply. A group at 0.5 inside
            // another at 0.5 shows at 0.25, or at 0.5 when it ignores its parents.
            if (i.group->ignoreParentGroups) group = GroupState{};
            group.alpha *= Mathf::Clamp01(i.group->alpha);
            group.blocks = group.blocks && i.group->blocksRaycasts;
        }
    }
    Rect rect = parent;
    // The root keeps the canvas rectangle, and an object without a RectTransform takes over its
    // parent's. The fitter runs before ComputeRect so that a size it sets counts in this pass.
    if (!root && rt) {
        if (fitter) fitter->Fit(*rt, parent);
        rect = ComputeRect(parent, rt->layout);
    }
    // Layout controllers run before the children are visited, so the positions they assign are
    // used in the same traversal.
    for (auto& c : g->components())
        if (c->alive() && c->enabled())
            if (ILayoutController* lc = Info(c.get()).layout) lc->ApplyLayout(rect);
    // Added before the children, which therefore paint on top. The clip is the inherited one: a
    // mask on this object affects its descendants, not its own graphics.
    for (auto& c : g->components())
        if (c->alive() && c->enabled())
            if (Graphic* gr = Info(c.get()).graphic) entries_.push_back({gr, rect, clip, scale, group.alpha, group.blocks});
    Rect childClip = mask ? Intersect(clip, rect) : clip;
    // Children may be added or reordered by a layout callback; copy the list first.
    std::vector<Transform*> children = g->transform()->children();
    for (Transform* t : children)
        if (t && t->alive()) Visit(t->gameObject(), rect, childClip, scale, group, false);
}

const UiDrawList& UiSystem::BuildDrawList() {
    LayoutAll();
    drawList_.Clear();
    drawList_.screenWidth = screenWidth_;
    drawList_.screenHeight = screenHeight_;
    UiEmitter out;
    out.list = &drawList_;
    out.screenHeight = float(screenHeight_);
    for (const Entry& e : entries_) {
        if (!e.graphic->alive()) continue;
        out.scale = e.scale;
        out.alpha = e.alpha;
        const Rect& c = e.clip;
        // Converts the clip from canvas units with y up to pixels with y down. On a 720 high
        // screen at scale 2, y 10 and height 100 give a top of 720 - 110 * 2 = 500 and a height of
        // 200.
        out.clipPixels = {c.x * e.scale, float(screenHeight_) - (c.y + c.height) * e.scale, c.width * e.scale,
                          c.height * e.scale};
        e.graphic->Emit(out, e.rect);
    }
    return drawList_;
}

void UiSystem::Render() { BuildDrawList(); }

// For callers outside pointer handling: refreshes the layout first, whereas RaycastLaidOut relies
// on the entries already there.
GameObject* UiSystem::Raycast(Vector2 p) {
    LayoutAll();
    return RaycastLaidOut(p);
}

GameObject* UiSystem::RaycastLaidOut(Vector2 p) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        Graphic* g = it->graphic;
        // State is tested again here because callbacks may have changed or destroyed graphics
        // since the layout.
        if (!g->alive() || !g->raycastTarget || !it->blocksRaycasts || !g->isActiveAndEnabled()) continue;
        // Entries are in canvas units, so the pixel position is divided by that canvas's scale.
        Vector2 q = p / it->scale;
        if (!it->rect.Contains(q) || !it->clip.Contains(q)) continue;
        if (!FiltersAccept(g->gameObject(), p)) continue;
        return g->gameObject();
    }
    return nullptr;
}

bool UiSystem::IsPointerOverUi(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && it->second.overUi;
}

void UiSystem::SetSelectedObject(GameObject* object) {
    GameObject* old = selected_.get();
    if (old == object) return;
    // Stored before the callbacks, so a handler that selects the same object again returns early
    // instead of recursing.
    selected_.reset(object);
    Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
    Execute<ISelectHandler>(object, [](ISelectHandler& h) { h.OnSelect(); });
}

PointerEventData UiSystem::MakeEvent(int id, const PointerState& ps, Vector2 pos, GameObject* hit) const {
    PointerEventData e;
    e.pointerId = id;
    e.position = pos;
    // Measured from the last stored position, so an event must be made before ps.position is
    // updated.
    e.delta = pos - ps.position;
    e.pressPosition = ps.pressPosition;
    e.pointerPress = ps.press.get();
    e.pointerDrag = ps.drag.get();
    e.hitObject = hit;
    e.dragging = ps.dragging;
    e.eligibleForClick = ps.eligibleForClick;
    return e;
}

void UiSystem::Hover(int id, PointerState& ps, GameObject* hit) {
    // Searched upward, so moving between two children of one handler finds the same target and
    // sends no exit or enter.
    GameObject* target = FindHandler<IPointerEnterHandler>(hit);
    GameObject* exitTarget = FindHandler<IPointerExitHandler>(hit);
    GameObject* old = ps.hover.get();
    if (old == target || (!target && old == exitTarget)) return;
    PointerEventData e = MakeEvent(id, ps, ps.position, hit);
    Execute<IPointerExitHandler>(old, [&](IPointerExitHandler& h) { h.OnPointerExit(e); });
    ps.hover.reset(target);
    Execute<IPointerEnterHandler>(target, [&](IPointerEnterHandler& h) { h.OnPointerEnter(e); });
}

void UiSystem::Press(int id, PointerState& ps, Vector2 pos) {
    GameObject* hit = RaycastLaidOut(pos);
    ps.down = true;
    ps.dragging = false;
    ps.eligibleForClick = true;
    ps.pressPosition = pos;
    ps.position = pos;
    ps.overUi = hit != nullptr;
    // Pressing where nothing selectable is found passes null and so clears the selection.
    SetSelectedObject(FindHandler<ISelectHandler>(hit));
    GameObject* downTarget = FindHandler<IPointerDownHandler>(hit);
    // An object that handles clicks but not pointer-down is still remembered as pressed, which
    // Release needs to deliver the click.
    ps.press.reset(downTarget ? downTarget : FindHandler<IPointerClickHandler>(hit));
    // May be another object than the pressed one, such as a scrolling list around a button.
    ps.drag.reset(FindHandler<IDragHandler>(hit));
    PointerEventData e = MakeEvent(id, ps, pos, hit);
    Execute<IPointerDownHandler>(downTarget, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
}

void UiSystem::Move(int id, PointerState& ps, Vector2 pos) {
    if (pos == ps.position && !ps.down) return;
    GameObject* drag = ps.drag.get();
    if (ps.down && drag && !ps.dragging && pos != ps.position) {
        bool wantsThreshold = false;
        Execute<IDragHandler>(drag, [&](IDragHandler& h) { wantsThreshold |= h.useDragThreshold(); });
        // One handler asking for the threshold is enough to delay the drag. Slider declines it, so
        // it follows from the first movement.
        if (!wantsThreshold || Vector2::Distance(pos, ps.pressPosition) >= dragThresholdPixels) {
            GameObject* hit = RaycastLaidOut(pos);
            PointerEventData e = MakeEvent(id, ps, pos, hit);
            e.dragging = true;
            Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
            ps.dragging = true;
            // Dragging something else than what was pressed cancels the press (a list scrolled
            // from one of its buttons).
            if (ps.press.get() && ps.press.get() != drag) {
                Execute<IPointerUpHandler>(ps.press.get(), [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
                ps.press.reset();
                ps.eligibleForClick = false;
            }
        }
    }
    // Not an else: the movement that starts the drag also delivers its first OnDrag.
    if (ps.dragging && drag && pos != ps.position) {
        PointerEventData e = MakeEvent(id, ps, pos, RaycastLaidOut(pos));
        Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(e); });
    }
    ps.position = pos;
}

void UiSystem::Release(int id, PointerState& ps, Vector2 pos) {
    // Delivers the last stretch of movement first, so a drag ends at the release point.
    Move(id, ps, pos);
    GameObject* hit = RaycastLaidOut(pos);
    PointerEventData e = MakeEvent(id, ps, pos, hit);
    GameObject* press = ps.press.get();
    Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    // The click handler under the release point must be the pressed object, so sliding off before
    // letting go gives pointer-up without a click.
    if (press && ps.eligibleForClick && press == FindHandler<IPointerClickHandler>(hit))
        Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    if (ps.dragging && ps.drag.get())
        Execute<IEndDragHandler>(ps.drag.get(), [&](IEndDragHandler& h) { h.OnEndDrag(e); });
    ps.down = ps.dragging = ps.eligibleForClick = false;
    ps.press.reset();
    ps.drag.reset();
}

void UiSystem::ProcessPointers(Input& input) {
    LayoutAll();
    // The mouse: ignored while the cursor is locked (the player is aiming, not pointing).
    if (input.hasMouse() && input.cursorLockState() != CursorLockMode::Locked) {
        PointerState& ps = pointers_[-1];
        Vector2 pos = input.mousePos();
        GameObject* hit = RaycastLaidOut(pos);
        ps.overUi = hit != nullptr;
        if (input.WentDown(KeyCode::Mouse0) && !ps.down) Press(-1, ps, pos);
        Move(-1, ps, pos);
        Hover(-1, ps, hit);
        // Also releases when the button is no longer held but no up event arrived, which would
        // otherwise leave the press stuck.
        if (ps.down && (input.WentUp(KeyCode::Mouse0) || !input.IsHeld(KeyCode::Mouse0))) Release(-1, ps, pos);
        Vector2 scroll = input.scrollDelta();
        if (scroll != Vector2{}) {
            GameObject* target = FindHandler<IScrollHandler>(hit);
            PointerEventData e = MakeEvent(-1, ps, pos, hit);
            Execute<IScrollHandler>(target, [&](IScrollHandler& h) { h.OnScroll(e, scroll); });
        }
    } else if (auto it = pointers_.find(-1); it != pointers_.end()) {
        // The mouse went away or was locked in the middle of a press: finish it at its last
        // position so the widget does not stay pressed.
        if (it->second.down) Release(-1, it->second, it->second.position);
        it->second.overUi = false;
    }
    for (const Touch& t : input.touches()) {
        if (t.simulated) continue;
        PointerState& ps = pointers_[t.fingerId];
        switch (t.phase) {
            case TouchPhase::Began:
                // A new touch under an id still marked down ends the old press before starting
                // another.
                if (ps.down) Release(t.fingerId, ps, ps.position);
                Press(t.fingerId, ps, t.position);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                // A finger first seen while already moving or resting is treated as a new press.
                if (!ps.down) Press(t.fingerId, ps, t.position);
                Move(t.fingerId, ps, t.position);
                break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                if (ps.down) Release(t.fingerId, ps, t.position);
                // The entry stays in the map after the finger lifts, so the flag must be cleared
                // or IsPointerOverUi would keep reporting it.
                ps.overUi = false;
                break;
        }
    }
    // A finger that vanished without an end (source switched) is released where it was.
    for (auto& [id, ps] : pointers_) {
        if (id < 0 || !ps.down) continue;
        bool present = false;
        for (const Touch& t : input.touches()) present |= t.fingerId == id && !t.simulated;
        if (!present) Release(id, ps, ps.position);
    }
}

void UiSystem::EarlyUpdate() {
    Context* ctx = Context::currentOrNull();
    Input* input = ctx ? ctx->TryGet<Input>() : nullptr;
    if (input)
        ProcessPointers(*input);
    else
        LayoutAll();
}

}  // namespace ft
