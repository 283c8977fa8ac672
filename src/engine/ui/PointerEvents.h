// PointerEvents.h -- what interface components implement to receive pointer and focus events.
//
// A component receives an event by deriving from the handler interface. UiSystem finds the
// top-most graphic under the pointer that accepts hits (see UiSystem.h), walks up from its
// object to the first object that has a handler for the event, and calls the handler of EVERY
// component on that object that implements it (a Button and a game component side by side both
// get pointer down). Pointer up goes to the object that got pointer down; click follows when the
// pointer is released over that same object.
#pragma once

#include "engine/core/Math.h"

namespace ft {

class GameObject;
class Camera;  // the renderer's camera; null for canvases drawn over the screen

struct PointerEventData {
    // -1 for the mouse's left button; a touch's fingerId (>= 0) for touches.
    int pointerId = -1;
    Vector2 position;       // screen pixels, origin bottom-left
    Vector2 delta;          // since the previous event of this pointer
    Vector2 pressPosition;  // where it went down
    GameObject* pointerPress = nullptr;  // the object that received pointer down
    GameObject* pointerDrag = nullptr;   // the object receiving drag events
    GameObject* hitObject = nullptr;     // the object whose graphic is under the pointer now
    bool dragging = false;
    bool eligibleForClick = false;
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
    // False: drag from the first movement (sliders, joysticks), no threshold.
    virtual bool useDragThreshold() const { return true; }
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& e, Vector2 scrollDelta) = 0;
};
// Keyboard focus (the selected object); a text field types while selected.
class ISelectHandler {
public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};
class IDeselectHandler {
public:
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};

// A filter on an object or its ancestors that may refuse a hit at a point; every enabled filter
// on the hit graphic's object and its ancestors must accept it.
class IRaycastFilter {
public:
    virtual ~IRaycastFilter() = default;
    virtual bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) = 0;
};

}  // namespace ft
