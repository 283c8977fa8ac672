// DestroyAfterSomeTime.cpp -- self-removal of world objects.
#include "game/ui/DestroyAfterSomeTime.h"

#include "engine/core/Context.h"

namespace ft {

// Removes the object it sits on once a delay, copied into the routine at Start, has run out.
void DestroyAfterSomeTime::Start() { StartRoutine(DestroyAfterTime(TimeBeforeDestroy)); }

Routine DestroyAfterSomeTime::DestroyAfterTime(float DestroyTime) {
    co_await Seconds(DestroyTime);
    context().Destroy(gameObject());
}

}  // namespace ft
