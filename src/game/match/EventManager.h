// EventManager.h -- the named event bus: argument-less events raised and heard on one client.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace ft {

// A (receiving component, operation) pair. Two listeners are the same when both parts are.
class EventListener {
public:
    template <class C>
    static EventListener Of(C* receiver, void (C::*operation)()) {
        EventListener l;
        l.receiver_ = Ref<Component>(static_cast<Component*>(receiver));
        l.receiverRaw_ = receiver;
        static_assert(sizeof(operation) <= sizeof(l.key_), "member pointer larger than expected");
        std::memcpy(l.key_, &operation, sizeof(operation));
        l.call_ = [receiver, operation] { (receiver->*operation)(); };
        return l;
    }
    bool operator==(const EventListener& o) const {
        return receiverRaw_ == o.receiverRaw_ && std::memcmp(key_, o.key_, sizeof key_) == 0;
    }
    // Runs the operation unless its receiver has been destroyed meanwhile.
    void Invoke() const {
        if (receiver_.get()) call_();
    }

private:
    Ref<Component> receiver_;
    const void* receiverRaw_ = nullptr;
    unsigned char key_[2 * sizeof(void*)] = {};
    std::function<void()> call_;
};

class EventManager : public Component {
public:
    // One event per name; created empty when the bus is first used.
    std::map<std::string, std::vector<EventListener>> eventDictionary;

    // The live bus of the current context: the last one found if it still lives, else the first
    // active one in the loaded scenes (its table starts empty); none (logged) when there is none.
    static EventManager* instance();

    static void StartListening(const std::string& eventName, const EventListener& listener);
    // Never looks the bus up: unsubscribing during teardown must not search for or create one.
    static void StopListening(const std::string& eventName, const EventListener& listener);
    // Runs the listeners registered when the dispatch began, in the order they were added.
    static void TriggerEvent(const std::string& eventName);

private:
    void Init() {}
};

}  // namespace ft
