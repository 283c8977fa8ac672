// The named event bus: lookup, duplicates, snapshot dispatch and a destroyed bus.
#include <gtest/gtest.h>

#include "engine/core/Context.h"
#include "game/match/EventManager.h"

using namespace ft;

namespace {

// Checks the bus by letting two listeners append "label.operation" to one shared log and comparing
// that log with the expected calls in order. A Fixture owns the context, the bus object and the
// log, and its listeners only point to the log. A subscription is identified by its receiver and
// method together, so a stop finds an earlier start through a freshly built EventListener::Of.
class Listener : public Component {
public:
    std::vector<std::string>* log = nullptr;
    std::string label;
    void A() { log->push_back(label + ".A"); }
    void B() { log->push_back(label + ".B"); }
    // Removes every subscription of this and `other` while the event is being dispatched.
    Listener* other = nullptr;
    // Needs other to be set beforehand. It logs first, so the log shows that the call happened
    // even though the subscription is gone afterwards.
    void Disable() {
        log->push_back(label + ".Disable");
        EventManager::StopListening("DisableGameType", EventListener::Of(this, &Listener::Disable));
        EventManager::StopListening("DisableGameType", EventListener::Of(other, &Listener::A));
    }
};

struct Fixture {
    // Members are built in the order declared: ctx must come before the objects created from it,
    // and log before Make stores its address.
    Context ctx;
    std::vector<std::string> log;
    GameObject* busObject = ctx.CreateObject("EventManager");
    Listener* x = Make("x");
    Listener* y = Make("y");
    Fixture() { busObject->AddComponent<EventManager>(); }
    Listener* Make(const char* label) {
        auto* l = ctx.CreateObject(label)->AddComponent<Listener>();
        l->log = &log;
        l->label = label;
        return l;
    }
};

TEST(EventBus, UnknownEventDoesNothingAndCreatesNoEntry) {
    Fixture f;
    EventManager::TriggerEvent("Nobody");
    EventManager::StopListening("Never", EventListener::Of(f.x, &Listener::A));
    EXPECT_TRUE(EventManager::instance()->eventDictionary.empty());
    EXPECT_TRUE(f.log.empty());
}

TEST(EventBus, DuplicatesRunTwiceAndOneStopRemovesBoth) {
    Fixture f;
    EventManager::StartListening("E", EventListener::Of(f.x, &Listener::A));
    EventManager::StartListening("E", EventListener::Of(f.x, &Listener::A));
    EventManager::StartListening("E", EventListener::Of(f.x, &Listener::B));  // same receiver, other operation
    EventManager::StartListening("E", EventListener::Of(f.y, &Listener::A));  // other receiver, same operation
    EventManager::TriggerEvent("E");
    // Calls follow the order of subscription, and a duplicate keeps a place of its own.
    EXPECT_EQ(f.log, (std::vector<std::string>{"x.A", "x.A", "x.B", "y.A"}));
    f.log.clear();
    EventManager::StopListening("E", EventListener::Of(f.x, &Listener::A));
    EventManager::TriggerEvent("E");
    EXPECT_EQ(f.log, (std::vector<std::string>{"x.B", "y.A"}));
    EventManager::StopListening("E", EventListener::Of(f.x, &Listener::B));
    EventManager::StopListening("E", EventListener::Of(f.y, &Listener::A));
    EXPECT_EQ(EventManager::instance()->eventDictionary.count("E"), 1u) << "the event stays, empty";
}

TEST(EventBus, RemovalDuringDispatchTakesEffectNextTime) {
    Fixture f;
    f.x->other = f.y;
    EventManager::StartListening("DisableGameType", EventListener::Of(f.x, &Listener::Disable));
    EventManager::StartListening("DisableGameType", EventListener::Of(f.y, &Listener::A));
    EventManager::TriggerEvent("DisableGameType");
    // x has already removed y when y's turn comes, yet y.A still runs, because the dispatch works
    // through a snapshot of the list. The second trigger finds nobody left.
    EXPECT_EQ(f.log, (std::vector<std::string>{"x.Disable", "y.A"}));
    f.log.clear();
    EventManager::TriggerEvent("DisableGameType");
    EXPECT_TRUE(f.log.empty());
}

TEST(EventBus, DestroyedBusIsLookedUpAnewWithAnEmptyTable) {
    Fixture f;
    EventManager::StartListening("E", EventListener::Of(f.x, &Listener::A));
    f.ctx.Destroy(f.busObject);
    // A frame passes so that the calls below meet a bus that is already destroyed.
    f.ctx.Step(0.02f);
    {
        LogCapture cap;
        EventManager::StopListening("E", EventListener::Of(f.x, &Listener::A));  // no lookup, no error
        EXPECT_EQ(cap.lines().size(), 0u);
        // Unlike the stop above, a trigger looks for a bus, and the failed lookup is logged once.
        EventManager::TriggerEvent("E");
        EXPECT_EQ(cap.Count(LogLevel::Error, "one active EventManager"), 1);
    }
    // The object has a different name from the first one, so the bus is found by its component,
    // not by the object's name.
    f.ctx.CreateObject("EventManager2")->AddComponent<EventManager>();
    EventManager::TriggerEvent("E");
    EXPECT_TRUE(f.log.empty()) << "the old bus's listeners are gone";
    EventManager::StartListening("E", EventListener::Of(f.x, &Listener::A));
    EventManager::TriggerEvent("E");
    EXPECT_EQ(f.log, (std::vector<std::string>{"x.A"}));
}

}  // namespace
