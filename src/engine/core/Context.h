// Context.h -- one running game client: its objects, scene, time, scheduler, subsystems and the
// single instances the game reaches statically.
//
// Exactly one context is current at a time per thread. Game code reads `Context::current()`
// (usually through a class's `instance()`); a test may create several contexts in one process
// and step them in turn, each step making its context current. Nothing in one context sees the
// objects or instances of another.
//
// The frame loop (Step):
//   time advance; subsystems' EarlyUpdate (input); pending Starts;
//   fixed steps: FixedUpdate, subsystems' FixedStep (physics, trigger and contact callbacks);
//   subsystems' NetworkDispatch; pending Starts; Update; scheduled calls; routines;
//   subsystems' AnimationUpdate; LateUpdate; subsystems' PostLateUpdate (IK);
//   subsystems' Render; end-of-frame routines; destruction; a requested scene load.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"

namespace ft {

// A part of the engine that hooks into the frame loop (physics, network, input, audio, render).
class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual void EarlyUpdate() {}
    virtual void FixedStep(float /*dt*/) {}
    virtual void NetworkDispatch() {}
    virtual void AnimationUpdate(float /*dt*/) {}
    virtual void PostLateUpdate() {}
    virtual void Render() {}
    // Before the objects of the current scene are destroyed by a scene load.
    virtual void SceneUnloading() {}
    // After the new scene's objects have had Awake and OnEnable.
    virtual void SceneLoaded(const std::string& /*sceneName*/) {}
    // Lower runs first within each phase.
    virtual int order() const { return 0; }
};

using SceneBuilder = std::function<void(Context&)>;
using TemplateBuilder = std::function<void(GameObject& root)>;

// Process-wide registries filled by the content layer at start-up.
class SceneRegistry {
public:
    static void Register(const std::string& name, SceneBuilder builder);
    static const SceneBuilder* Find(std::string_view name);
    static std::vector<std::string> Names();
};

class TemplateRegistry {
public:
    static void Register(const std::string& name, TemplateBuilder builder);
    static const TemplateBuilder* Find(std::string_view name);
    static bool Has(std::string_view name) { return Find(name) != nullptr; }
};

// A reference to an object template by name, as component fields hold it.
struct Template {
    std::string name;
    Template() = default;
    Template(std::string n) : name(std::move(n)) {}
    Template(const char* n) : name(n) {}
    bool isSet() const { return !name.empty(); }
    bool operator==(const Template&) const = default;
};

struct RoutineRecord {
    uint64_t id = 0;
    Component* owner = nullptr;
    Routine::Handle top;                 // owns the frame
    std::coroutine_handle<> current;     // innermost suspended frame
    RoutineWait wait = RoutineWait::None;
    double wakeTime = 0;
    int64_t suspendFrame = 0;
    std::function<bool()> predicate;
    bool running = false;
    bool finished = false;
    bool stopped = false;
};

class Context {
public:
    explicit Context(std::string name = "client", uint64_t randomSeed = 0x5eed);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The running context. Asserts (with the likely cause) when none is current.
    static Context& current();
    static Context* currentOrNull();
    // Makes this context current for the calling thread (Step does it too).
    void MakeCurrent();

    const std::string& name() const { return name_; }
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Random& random() { return random_; }

    // Frame loop --------------------------------------------------------------------------------
    // One frame of `dt` seconds (clamped to Time::maximumDeltaTime).
    void Step(float dt);
    void RunFrames(int frames, float dt);
    // Runs frames until `done` returns true or `maxFrames` pass; returns whether it became true.
    bool RunUntil(const std::function<bool()>& done, int maxFrames, float dt);
    bool quitRequested() const { return quitRequested_; }
    void RequestQuit() { quitRequested_ = true; }

    // Objects -----------------------------------------------------------------------------------
    [[nodiscard]] GameObject* CreateObject(std::string name, Transform* parent = nullptr);
    // Deferred to the end of the frame (or `delaySeconds` later); absent at once.
    void Destroy(Object* object, float delaySeconds = 0.0f);
    // The object (a root) survives scene loads.
    void DontDestroyOnLoad(GameObject* object);
    // Objects created while a builder runs get Awake/OnEnable only when it finishes.
    [[nodiscard]] GameObject* Instantiate(const Template& tmpl, const Vector3& position = {},
                                          const Quaternion& rotation = {}, Transform* parent = nullptr);
    // Under `parent`, keeping the local pose the template's builder gave its root (interface rows,
    // models in a hand).
    [[nodiscard]] GameObject* InstantiateIn(const Template& tmpl, Transform* parent);
    // Every living object, roots and children, in creation order.
    std::vector<GameObject*> AllObjects() const;
    std::vector<GameObject*> RootObjects() const;
    size_t objectCount() const { return objects_.size(); }

    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (auto& o : objects_)
            if (o && o->alive() && (includeInactive || o->activeInHierarchy()))
                if (T* t = o->GetComponent<T>())
                    if (includeInactive || t->enabled() || !std::is_base_of_v<Component, T>) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto& o : objects_)
            if (o && o->alive() && (includeInactive || o->activeInHierarchy()))
                for (T* t : o->GetComponents<T>()) out.push_back(t);
        return out;
    }
    GameObject* FindObject(std::string_view name) const;
    std::vector<GameObject*> FindObjectsWithTag(std::string_view tag) const;

    // Scenes ------------------------------------------------------------------------------------
    // Loads at the end of this frame: the current scene's objects are destroyed (persistent ones
    // stay), the new scene is built, its objects wake, then SceneLoaded reaches subsystems and
    // sceneLoadedListeners. An unknown name is logged and ignored.
    void LoadScene(const std::string& name);
    const std::string& activeSceneName() const { return sceneName_; }
    bool isLoadingScene() const { return !pendingScene_.empty() || buildingScene_; }
    // Called after every scene load with the scene's name.
    int AddSceneLoadedListener(std::function<void(const std::string&)> f);
    void RemoveSceneLoadedListener(int id);

    // Subsystems ----------------------------------------------------------------------------------
    template <class T, class... A>
    T& AddSubsystem(A&&... args) {
        auto p = std::make_unique<T>(std::forward<A>(args)...);
        T& ref = *p;
        subsystemsByType_[std::type_index(typeid(T))] = p.get();
        subsystems_.push_back(std::move(p));
        SortSubsystems();
        return ref;
    }
    template <class T>
    T* TryGet() const {
        auto it = subsystemsByType_.find(std::type_index(typeid(T)));
        return it == subsystemsByType_.end() ? nullptr : static_cast<T*>(it->second);
    }
    // Asserts when the subsystem was never added.
    template <class T>
    T& Get() const {
        T* t = TryGet<T>();
        if (!t) MissingSubsystem(typeid(T).name());
        return *t;
    }

    // Single instances --------------------------------------------------------------------------
    // `instance` slots keyed by type; a destroyed instance reads as null.
    template <class T>
    T* Instance() const {
        auto it = instances_.find(std::type_index(typeid(T)));
        if (it == instances_.end()) return nullptr;
        Object* o = it->second.get();
        return o ? static_cast<T*>(o) : nullptr;
    }
    template <class T>
    void SetInstance(T* object) {
        instances_[std::type_index(typeid(T))] = Ref<Object>(static_cast<Object*>(object));
    }

    // Per-context state of a module (the render lists...) ----------------------------------------
    // Made on first use and kept until the context's objects are gone. Not a subsystem: it takes
    // no part in the frame loop, so making one in the middle of a frame is safe.
    template <class T>
    T& Local() {
        std::shared_ptr<void>& slot = locals_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }
    // Null until Local<T>() made it.
    template <class T>
    T* FindLocal() const {
        auto it = locals_.find(std::type_index(typeid(T)));
        return it == locals_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // Routines and scheduled calls (used by Component) ------------------------------------------
    RoutineHandle StartRoutine(Component* owner, Routine routine);
    void StopRoutine(Component* owner, RoutineHandle handle);
    void StopRoutines(Component* owner);
    void StopRoutinesOfObject(GameObject* object);
    void ScheduleInvoke(Component* owner, const std::string& method, double delay, double repeat);
    void CancelInvoke(Component* owner, const std::string* method);
    bool IsInvoking(const Component* owner, const std::string& method) const;
    size_t routineCount() const;

    // Engine internals (GameObject, Component) --------------------------------------------------
    void RegisterComponent(Component* c);
    void RefreshComponent(Component* c);
    bool lifecycleSuspended() const { return suspendDepth_ > 0; }
    void WakeTree(GameObject* root);

private:
    struct Invocation {
        double due;
        uint64_t seq;
        Ref<Component> owner;
        Component* ownerRaw;
        std::string method;
        double repeat;
        bool cancelled = false;
        bool fired = false;  // a one-shot that has run
    };
    struct DelayedDestroy {
        double due;
        Ref<Object> target;
    };

    static void MissingSubsystem(const char* type);
    // Runs a template's builder with the lifecycle held; sets the world pose when one is given.
    GameObject* Build(const Template& tmpl, Transform* parent, const Vector3* position, const Quaternion* rotation);
    void SortSubsystems();
    void RunPendingStarts();
    template <UpdatePhase P>
    void RunPhase();
    void RunInvokes();
    void ResumeRoutines(bool endOfFrame);
    void ResumeRecord(RoutineRecord& r);
    void ProcessDestroyQueue();
    void DestroyNow(GameObject* object);
    void DoLoadScene(const std::string& name);
    void CompactPhaseLists();
    void DestroyMarked(Object* object);
    void Unhook(Component* c);
    void MarkDestroyed(GameObject* object);

    std::string name_;
    Time time_;
    Random random_;
    bool quitRequested_ = false;

    // Before objects_, so it is destroyed after them: their destructors may still leave a registry.
    std::unordered_map<std::type_index, std::shared_ptr<void>> locals_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Component*> phaseLists_[kUpdatePhaseCount];
    bool phaseListsDirty_ = false;
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Object*> destroyQueue_;
    std::vector<DelayedDestroy> delayedDestroys_;
    int suspendDepth_ = 0;

    std::vector<std::unique_ptr<RoutineRecord>> routines_;
    uint64_t nextRoutineId_ = 1;
    std::vector<Invocation> invocations_;
    uint64_t nextInvokeSeq_ = 1;

    std::string sceneName_;
    std::string pendingScene_;
    bool buildingScene_ = false;
    std::map<int, std::function<void(const std::string&)>> sceneLoadedListeners_;
    int nextListenerId_ = 1;

    std::vector<std::unique_ptr<Subsystem>> subsystems_;
    std::vector<Subsystem*> ordered_;
    std::unordered_map<std::type_index, Subsystem*> subsystemsByType_;
    std::unordered_map<std::type_index, Ref<Object>> instances_;
};

// Makes `ctx` current for the life of the scope, restoring the previous one after.
class ContextScope {
public:
    explicit ContextScope(Context& ctx);
    ~ContextScope();

private:
    Context* previous_;
};

// Shorthands over the current context, as game code reads them.
inline void Destroy(Object* o, float delaySeconds = 0.0f) { Context::current().Destroy(o, delaySeconds); }
inline void DontDestroyOnLoad(GameObject* o) { Context::current().DontDestroyOnLoad(o); }
[[nodiscard]] inline GameObject* Instantiate(const Template& t, const Vector3& p = {}, const Quaternion& r = {},
                                             Transform* parent = nullptr) {
    return Context::current().Instantiate(t, p, r, parent);
}

}  // namespace ft
