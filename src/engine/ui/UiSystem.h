// UiSystem.h -- the interface subsystem: lays out every active Canvas, dispatches pointer events
// to widgets and builds the frame's draw list.
//
// EarlyUpdate (order -90, right after Input): layout, then the mouse (left button, unless the
// cursor is locked) and every touch are dispatched, so components see this frame's presses in
// their Update. Render (same order, before the renderer): layout again and the draw list (see
// UiDrawList.h).
//
// Hit order: canvases by sortingOrder, within a canvas later-drawn graphics (later siblings,
// children after parents) are on top. A graphic takes a hit when its object is active, the
// component enabled, `raycastTarget` set, no CanvasGroup above it has blocksRaycasts off, the
// point is inside its rectangle and any mask, and every IRaycastFilter on its object and
// ancestors accepts the point; otherwise the next one below is tried.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/Context.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UiDrawList.h"

namespace ft {

class Canvas;
class CanvasGroup;
class ContentSizeFitter;
class Graphic;
class Input;
class RectTransform;

// A component that positions its children (layout groups); called before the children lay out.
class ILayoutController {
public:
    virtual ~ILayoutController() = default;
    // `rect` is the element's own rectangle in canvas units.
    virtual void ApplyLayout(const Rect& rect) = 0;
};

class UiSystem final : public Subsystem {
public:
    UiSystem();
    ~UiSystem() override;

    void EarlyUpdate() override;
    void Render() override;
    int order() const override { return -90; }

    // The drawable size in pixels; the window code sets it (and on every resize).
    void SetScreenSize(int width, int height);
    Vector2 screenSize() const { return {float(screenWidth_), float(screenHeight_)}; }
    // Pixels along each edge that a notch, a rounded corner or a system bar hides. Canvases lay
    // out inside what is left (see Canvas::fitSafeArea). Negative values count as 0, and insets
    // that would leave less than a quarter of the screen are ignored (logged).
    void SetSafeAreaInsets(float left, float top, float right, float bottom);
    // The visible part of the screen in pixels, origin bottom-left.
    Rect safeArea() const;

    // Lays out and rebuilds the draw list now (Render does it every frame).
    const UiDrawList& BuildDrawList();
    const UiDrawList& drawList() const { return drawList_; }

    // Lays out and dispatches pointers now from `input` (EarlyUpdate does it with the context's Input).
    void ProcessPointers(Input& input);

    // The object whose graphic takes a hit at `screenPoint` (pixels, origin bottom-left), or null.
    // Lays the interface out first, so it is safe to call at any time.
    GameObject* Raycast(Vector2 screenPoint);
    // Whether the pointer (-1 mouse, else finger id) was over an interface graphic at the last dispatch.
    bool IsPointerOverUi(int pointerId = -1) const;

    GameObject* selectedObject() const { return selected_.get(); }
    void SetSelectedObject(GameObject* object);

    // Pixels a pointer must move before a drag starts (for handlers that want a threshold).
    float dragThresholdPixels = 10.0f;

    // Engine internals (Canvas).
    void RegisterCanvas(Canvas* c);
    void UnregisterCanvas(Canvas* c);

    // The current context's UiSystem or null.
    static UiSystem* Current();

private:
    struct Entry {
        Graphic* graphic;
        Rect rect;  // canvas units
        Rect clip;  // canvas units
        float scale;
        float alpha;  // CanvasGroups above
        bool blocksRaycasts;
    };
    struct GroupState {
        float alpha = 1;
        bool blocks = true;
    };
    // What a component is to the layout pass, found once per component (dynamic_cast is slow),
    // keyed by its handle so a reused address never reads a stale entry.
    struct ComponentInfo {
        uint32_t generation = 0;
        bool known = false;
        Graphic* graphic = nullptr;
        ILayoutController* layout = nullptr;
        IRaycastFilter* filter = nullptr;
        CanvasGroup* group = nullptr;
        RectTransform* rect = nullptr;
        ContentSizeFitter* fitter = nullptr;
        bool mask = false;
    };
    const ComponentInfo& Info(Component* c);
    bool FiltersAccept(GameObject* g, Vector2 point);
    struct PointerState {
        bool down = false;
        bool dragging = false;
        bool eligibleForClick = false;
        Vector2 position, pressPosition;
        Ref<GameObject> press, drag, hover;
        bool overUi = false;
    };
    void LayoutAll();
    // Against the entries of the last layout; only within the frame step that made them.
    GameObject* RaycastLaidOut(Vector2 screenPoint);
    void Visit(GameObject* g, const Rect& parent, const Rect& clip, float scale, GroupState group, bool rootCanvas);
    void Press(int id, PointerState& ps, Vector2 pos);
    void Move(int id, PointerState& ps, Vector2 pos);
    void Release(int id, PointerState& ps, Vector2 pos);
    void Hover(int id, PointerState& ps, GameObject* hit);
    PointerEventData MakeEvent(int id, const PointerState& ps, Vector2 pos, GameObject* hit) const;
    std::vector<Canvas*> SortedCanvases();

    int screenWidth_ = 1280, screenHeight_ = 720;
    float insetLeft_ = 0, insetTop_ = 0, insetRight_ = 0, insetBottom_ = 0;
    UiDrawList drawList_;
    std::vector<Entry> entries_;
    std::vector<std::pair<uint64_t, Ref<Canvas>>> canvases_;
    uint64_t nextCanvasSeq_ = 1;
    bool scanned_ = false;
    std::map<int, PointerState> pointers_;
    Ref<GameObject> selected_;
    std::vector<ComponentInfo> info_;
};

}  // namespace ft
