// DestroyElementAfterTime.cpp -- self-removal of interface lines.
#include "game/ui/DestroyElementAfterTime.h"

#include "engine/core/Context.h"

namespace ft {

void DestroyElementAfterTime::Start() { StartRoutine(DestroyUIElement()); }

Routine DestroyElementAfterTime::DestroyUIElement() {
    const float wait = UIElementDestroyTimer;  // later edits do not move the deadline
    co_await Seconds(wait);
    context().Destroy(gameObject());
}

}  // namespace ft
