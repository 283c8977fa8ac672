// EventManager.cpp -- lookup and dispatch of the named event bus.
#include "game/match/EventManager.h"

#include <algorithm>

#include "engine/core/Context.h"

namespace ft {

// Finds the event bus of the current context and runs its listeners by event name. The first use
// searches the loaded scenes for an active EventManager and registers it; later calls take the
// registered one. Subscribing and triggering go through this lookup and do nothing when it fails.
EventManager* EventManager::instance() {
    Context& ctx = Context::current();
    if (auto* bus = ctx.Instance<EventManager>()) return bus;
    EventManager* found = nullptr;
    for (EventManager* e : ctx.FindObjectsOfType<EventManager>())
        if (e->isActiveAndEnabled()) {
            found = e;
            break;
        }
    if (!found) {
        Log::Error("There needs to be one active EventManager script on a GameObject in your scene.");
        return nullptr;
    }
    ctx.SetInstance<EventManager>(found);
    found->Init();
    return found;
}

void EventManager::StartListening(const std::string& eventName, const EventListener& listener) {
    EventManager* bus = instance();
    if (!bus) return;
    // Duplicates are kept: a listener added twice runs twice per event.
    bus->eventDictionary[eventName].push_back(listener);
}

void EventManager::StopListening(const std::string& eventName, const EventListener& listener) {
    // At teardown there may be no context any more, which current() is not asked to handle here.
    Context* ctx = Context::currentOrNull();
    EventManager* bus = ctx ? ctx->Instance<EventManager>() : nullptr;
    if (!bus) return;
    auto it = bus->eventDictionary.find(eventName);
    if (it == bus->eventDictionary.end()) return;
    auto& list = it->second;
    // Removes every equal entry, so one call undoes repeated subscriptions.
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

void EventManager::TriggerEvent(const std::string& eventName) {
    EventManager* bus = instance();
    if (!bus) return;
    auto it = bus->eventDictionary.find(eventName);
    if (it == bus->eventDictionary.end()) return;
    // A copy: listeners that subscribe or unsubscribe while running take effect next time.
    const std::vector<EventListener> snapshot = it->second;
    for (const EventListener& l : snapshot) l.Invoke();
}

}  // namespace ft
