// Context.cpp -- the frame loop, object store, lifecycle, destruction and scene loading.
#include "engine/core/Context.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace ft {

namespace {
// The context that game code on this thread is running in. It changes through MakeCurrent, which
// also moves the random generator and the log tag, so assigning it directly would leave those two
// pointing at another context.
thread_local Context* t_current = nullptr;
// Delays arrive as floats (0.1f is 0.10000000149); game time counts whole microseconds, so a
// delay is rounded to them, or a call due "at 0.12 s" would wait for the frame after.
double Micros(double seconds) { return std::round(seconds * 1e6) * 1e-6; }
// Live contexts counted across the whole process. MakeCurrent reads it to decide whether log lines
// need a context name, so a context made current while alone gets its tag at its next MakeCurrent,
// for instance in Step.
int g_liveContexts = 0;

// A function-local static is built on first use, so registering from another file's static
// initialiser works whatever the initialisation order. The transparent comparator lets Find look
// up a string_view without building a string.
std::map<std::string, SceneBuilder, std::less<>>& Scenes() {
    static std::map<std::string, SceneBuilder, std::less<>> m;
    return m;
}
std::map<std::string, TemplateBuilder, std::less<>>& Templates() {
    static std::map<std::string, TemplateBuilder, std::less<>> m;
    return m;
}
}  // namespace

// Registries ---------------------------------------------------------------------------------

void SceneRegistry::Register(const std::string& name, SceneBuilder builder) { Scenes()[name] = std::move(builder); }
const SceneBuilder* SceneRegistry::Find(std::string_view name) {
    // The result points into a map node, which stays put while other names are added. Registering
    // the same name again replaces the builder behind that pointer.
    auto it = Scenes().find(name);
    return it == Scenes().end() ? nullptr : &it->second;
}
std::vector<std::string> SceneRegistry::Names() {
    std::vector<std::string> out;
    for (auto& [k, v] : Scenes()) out.push_back(k);
    return out;
}

void TemplateRegistry::Register(const std::string& name, TemplateBuilder builder) {
    Templates()[name] = std::move(builder);
}
const TemplateBuilder* TemplateRegistry::Find(std::string_view name) {
    auto it = Templates().find(name);
    return it == Templates().end() ? nullptr : &it->second;
}

// Current context ----------------------------------------------------------------------------

Context::Context(std::string name, uint64_t randomSeed) : name_(std::move(name)), random_(randomSeed) {
    // Counted before MakeCurrent, so a second context already sees a count of 2 and tags its log
    // lines with its name.
    ++g_liveContexts;
    if (!t_current) MakeCurrent();
}

// Tears down in dependency order: objects first, so that their OnDisable and OnDestroy still find
// the subsystems, then leftover routines and scheduled calls, then the subsystems. Persistent
// roots go too, as RootObjects does not filter them.
Context::~Context() {
    Context* previous = t_current;
    // Teardown callbacks may ask for the current context and must get this one; the previous one
    // is restored at the end.
    MakeCurrent();
    for (GameObject* root : RootObjects()) Destroy(root);
    ProcessDestroyQueue();
    for (auto& r : routines_)
        if (r->top) r->top.destroy();
    routines_.clear();
    invocations_.clear();
    // Subsystems go last-added first: later ones may lean on earlier ones.
    while (!subsystems_.empty()) subsystems_.pop_back();
    --g_liveContexts;
    t_current = previous == this ? nullptr : previous;
    if (t_current) t_current->MakeCurrent();
}

Context& Context::current() {
    if (!t_current) {
        std::fprintf(stderr,
                     "fatal: no current Context. Create a Context (it becomes current when it is the first) "
                     "or call MakeCurrent()/Step() before running game code.\n");
        std::abort();
    }
    return *t_current;
}

Context* Context::currentOrNull() { return t_current; }

void Context::MakeCurrent() {
    t_current = this;
    SetCurrentRandom(&random_);
    Log::SetThreadTag(g_liveContexts > 1 ? name_ : std::string());
}

// Remembers the context that was current so that scopes can nest. With none before it, the
// destructor restores nothing and `ctx` stays current.
ContextScope::ContextScope(Context& ctx) : previous_(Context::currentOrNull()) { ctx.MakeCurrent(); }
ContextScope::~ContextScope() {
    if (previous_) previous_->MakeCurrent();
}

void Context::MissingSubsystem(const char* type) {
    std::fprintf(stderr, "fatal: subsystem %s was never added to this Context; call AddSubsystem first.\n", type);
    std::abort();
}

void Context::SortSubsystems() {
    ordered_.clear();
    for (auto& s : subsystems_) ordered_.push_back(s.get());
    // The stable sort keeps subsystems with equal order() in the sequence they were added, which
    // makes their call order within a frame predictable.
    std::stable_sort(ordered_.begin(), ordered_.end(),
                     [](Subsystem* a, Subsystem* b) { return a->order() < b->order(); });
}

// Objects ------------------------------------------------------------------------------------

GameObject* Context::CreateObject(std::string name, Transform* parent) {
    auto owned = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
    GameObject* g = owned.get();
    // The index is the object's slot in the store, which lets DestroyNow free it without a search.
    // ProcessDestroyQueue rewrites it whenever compaction moves the object.
    g->storeIndex_ = objects_.size();
    objects_.push_back(std::move(owned));
    // The Transform comes before any other component because parenting, root lookup and
    // destruction all go through transform_ without a null check.
    g->transform_ = g->AddComponent<Transform>();
    if (parent) g->transform_->SetParent(parent, false);
    return g;
}

std::vector<GameObject*> Context::AllObjects() const {
    std::vector<GameObject*> out;
    // Slots can be null here: DestroyNow empties them at once, but the store is compacted only
    // when the destroy queue has run dry. Objects marked for destruction still occupy a slot and
    // are filtered by alive().
    for (auto& o : objects_)
        if (o && o->alive()) out.push_back(o.get());
    return out;
}

std::vector<GameObject*> Context::RootObjects() const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (o && o->alive() && !o->transform()->parent()) out.push_back(o.get());
    return out;
}

GameObject* Context::FindObject(std::string_view name) const {
    // A linear scan in creation order, so among active objects with the same name the oldest wins.
    for (auto& o : objects_)
        if (o && o->alive() && o->activeInHierarchy() && o->name() == name) return o.get();
    return nullptr;
}

std::vector<GameObject*> Context::FindObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (o && o->alive() && o->activeInHierarchy() && o->tag() == tag) out.push_back(o.get());
    return out;
}

void Context::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    // A scene load checks the persistent flag on roots alone, so the flag goes on the root, which
    // carries its whole subtree along.
    GameObject* root = object->transform()->root()->gameObject();
    if (root != object) Log::Warning("DontDestroyOnLoad only works on roots; keeping '{}' instead", root->name());
    root->persistent_ = true;
}

// Creates the object with its lifecycle held, lets the builder fill it, places it, and only then
// wakes it, so Awake sees the finished object at its final position. `position` and `rotation` are
// given together or both left null.
GameObject* Context::Build(const Template& tmpl, Transform* parent, const Vector3* position,
                           const Quaternion* rotation) {
    const TemplateBuilder* builder = TemplateRegistry::Find(tmpl.name);
    if (!builder) {
        Log::Warning("Instantiate: no object template named '{}'; register it in the content catalogue",
                     tmpl.name);
        return nullptr;
    }
    // A depth and not a flag, because a builder may instantiate further templates. Inner builds
    // return without waking anything; the outermost one, back at depth 0, wakes the lot.
    ++suspendDepth_;
    GameObject* root = CreateObject(tmpl.name, parent);
    (*builder)(*root);
    if (position) root->transform()->SetPositionAndRotation(*position, *rotation);
    --suspendDepth_;
    if (suspendDepth_ == 0) WakeTree(root);
    return root;
}

GameObject* Context::Instantiate(const Template& tmpl, const Vector3& position, const Quaternion& rotation,
                                 Transform* parent) {
    return Build(tmpl, parent, &position, &rotation);
}

GameObject* Context::InstantiateIn(const Template& tmpl, Transform* parent) { return Build(tmpl, parent, nullptr, nullptr); }

void Context::WakeTree(GameObject* /*root*/) {
    // Every object built while the lifecycle was held wakes now, in creation order (parents
    // before children, and objects that builders made beside the root too).
    for (size_t i = 0; i < objects_.size(); ++i) {
        // Both loops index afresh and recheck the size, since an Awake may create objects or add
        // components and so reallocate the vectors. Additions at the end are reached by the same
        // pass.
        GameObject* g = objects_[i].get();
        if (!g || !g->alive()) continue;
        for (size_t k = 0; k < g->components_.size(); ++k) {
            Component* c = g->components_[k].get();
            if (!c->awoken_ && c->alive()) RefreshComponent(c);
        }
    }
}

// Enters the component in the list of each phase its type overrides and notes its position, so
// Unhook can remove it without searching. hooks_ must be set by now. The refresh comes last
// because it may run Awake and OnEnable.
void Context::RegisterComponent(Component* c) {
    for (size_t p = 0; p < kUpdatePhaseCount; ++p)
        if (c->hooks_ & PhaseBit(UpdatePhase(p))) {
            c->phaseSlot_[p] = static_cast<int32_t>(phaseLists_[p].size());
            phaseLists_[p].push_back(c);
        }
    RefreshComponent(c);
}

// Brings a component's callbacks in line with its present state: Awake once, then OnEnable or
// OnDisable if the effective enabled state changed. Repeated calls without a change run no
// callback, so it may be called after any change that could matter.
void Context::RefreshComponent(Component* c) {
    if (suspendDepth_ > 0 && !c->awoken_) return;  // WakeTree handles it when the builder is done
    GameObject* g = c->gameObject_;
    if (!c->alive()) {
        // A destroyed component just stops updating here; its OnDisable and OnDestroy come from
        // the destroy queue.
        c->canRun_ = false;
        return;
    }
    if (g->activeInHierarchy() && !c->awoken_) {
        c->awoken_ = true;
        c->Awake();
    }
    // Computed after Awake, which may have disabled or destroyed the component or deactivated its
    // object; in those cases OnEnable must not follow.
    bool shouldBeEnabled = c->alive() && c->enabled_ && g->activeInHierarchy();
    if (shouldBeEnabled && !c->enabledCalled_) {
        // Set before the callback, so that a nested refresh from inside OnEnable does not call it
        // a second time and can issue a matching OnDisable.
        c->enabledCalled_ = true;
        if (!c->started_) pendingStart_.push_back(Ref<Component>(c));
        c->OnEnable();
    } else if (!shouldBeEnabled && c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
    }
    // Stays false until Start has run, which is what keeps Update from ever preceding Start.
    c->canRun_ = c->started_ && c->alive() && c->enabled_ && g->activeInHierarchy();
}

void Context::RunPendingStarts() {
    if (pendingStart_.empty()) return;
    // Taking the list out first lets a Start enable further components without disturbing this
    // loop. Those land in the fresh list and wait for the next call.
    auto pending = std::move(pendingStart_);
    pendingStart_.clear();
    for (auto& ref : pending) {
        Component* c = ref.get();
        // Null means destroyed before its first frame. An already started one is a duplicate:
        // enabling, disabling and enabling again before Start queues the component twice.
        if (!c || c->started_) continue;
        if (!c->isActiveAndEnabled()) continue;  // queued again by its next OnEnable
        c->started_ = true;
        c->Start();
        // Start itself may have disabled or destroyed the component, so the cached flag is worked
        // out again.
        c->canRun_ = c->alive() && c->enabled_ && c->gameObject_->activeInHierarchy();
    }
}

template <UpdatePhase P>
void Context::RunPhase() {
    constexpr void (Component::*method)() = P == UpdatePhase::Update       ? &Component::Update
                                            : P == UpdatePhase::LateUpdate ? &Component::LateUpdate
                                                                           : &Component::FixedUpdate;
    auto& list = phaseLists_[size_t(P)];
    const size_t n = list.size();  // components added meanwhile wait for the next frame
    for (size_t i = 0; i < n; ++i) {
        // Read by index because a callback may add components and reallocate the list. An entry
        // turns null when Unhook removes it, and canRun_ is read at the last moment, so disabling
        // a later component takes effect within the same phase.
        Component* c = list[i];
        if (c && c->canRun_) (c->*method)();
    }
}

// Closes the gaps Unhook left, keeping the order and correcting the stored positions: [A, null, C]
// becomes [A, C] and C's slot goes from 2 to 1. Must not run while RunPhase walks a list; Step
// calls it last.
void Context::CompactPhaseLists() {
    if (!phaseListsDirty_) return;
    phaseListsDirty_ = false;
    for (size_t p = 0; p < kUpdatePhaseCount; ++p) {
        auto& list = phaseLists_[p];
        size_t w = 0;
        for (size_t r = 0; r < list.size(); ++r)
            if (list[r]) {
                list[r]->phaseSlot_[p] = static_cast<int32_t>(w);
                list[w++] = list[r];
            }
        list.resize(w);
    }
}

// Destruction --------------------------------------------------------------------------------

void Context::MarkDestroyed(GameObject* g) {
    ObjectRegistry::Invalidate(g);
    for (auto& c : g->components_) {
        ObjectRegistry::Invalidate(c.get());
        c->canRun_ = false;
    }
    for (Transform* child : g->transform_->children()) MarkDestroyed(child->gameObject());
}

void Context::Destroy(Object* object, float delaySeconds) {
    if (!object || !object->alive()) return;
    if (delaySeconds > 0.0f) {
        // Held through a Ref, so a target destroyed by other means before the delay ends is simply
        // dropped.
        delayedDestroys_.push_back({time_.timeAsDouble() + Micros(delaySeconds), Ref<Object>(object)});
        return;
    }
    if (auto* g = dynamic_cast<GameObject*>(object)) {
        MarkDestroyed(g);
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        // Refused because hierarchy walks and teardown dereference the object's transform_
        // unconditionally.
        if (dynamic_cast<Transform*>(c)) {
            Log::Error("Destroy: a Transform cannot be removed from '{}'; destroy the GameObject instead", c->name());
            return;
        }
        ObjectRegistry::Invalidate(c);
        c->canRun_ = false;
    }
    destroyQueue_.push_back(object);
}

static void CollectSubtree(GameObject* g, std::vector<GameObject*>& out) {
    // Parents are listed before their children, and DestroyNow runs its callbacks in that order.
    out.push_back(g);
    for (Transform* c : g->transform()->children()) CollectSubtree(c->gameObject(), out);
}

// Takes a component out of the frame loop: its routines, scheduled calls and per-frame lists.
void Context::Unhook(Component* c) {
    StopRoutines(c);
    CancelInvoke(c, nullptr);
    for (size_t p = 0; p < kUpdatePhaseCount; ++p)
        if (c->phaseSlot_[p] >= 0) {
            // The entry is blanked, not erased: erasing would shift the positions stored in other
            // components and upset a phase that is being run.
            phaseLists_[p][static_cast<size_t>(c->phaseSlot_[p])] = nullptr;
            c->phaseSlot_[p] = -1;
            phaseListsDirty_ = true;
        }
}

void Context::DestroyMarked(Object* object) {
    if (auto* c = dynamic_cast<Component*>(object)) {
        GameObject* g = c->gameObject_;
        if (c->enabledCalled_) {
            c->enabledCalled_ = false;
            c->OnDisable();
        }
        if (c->awoken_) c->OnDestroy();
        // Has to precede the erase below, which frees the component while routines, scheduled
        // calls and phase lists would still point to it.
        Unhook(c);
        auto& comps = g->components_;
        for (size_t i = 0; i < comps.size(); ++i)
            if (comps[i].get() == c) {
                comps.erase(comps.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        return;
    }
    auto* g = static_cast<GameObject*>(object);
    DestroyNow(g);
}

void Context::DestroyNow(GameObject* g) {
    std::vector<GameObject*> subtree;
    // Collected up front, because the hierarchy links used for the walk are cut before the objects
    // are freed.
    CollectSubtree(g, subtree);
    // Callbacks first, while every object of the subtree still exists.
    for (GameObject* o : subtree)
        for (auto& up : o->components_) {
            Component* c = up.get();
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                c->OnDisable();
            }
        }
    // A separate pass, so that no OnDestroy runs before the enabled components of the subtree have
    // had their OnDisable.
    for (GameObject* o : subtree)
        for (auto& up : o->components_)
            if (up->awoken_) up->OnDestroy();
    for (GameObject* o : subtree)
        for (auto& up : o->components_) Unhook(up.get());
    // Removes the top from a surviving parent's child list, which would otherwise keep a dangling
    // pointer.
    g->transform_->Detach();
    for (GameObject* o : subtree) {
        o->transform_->children_.clear();
        o->transform_->parent_ = nullptr;
    }
    // The slots are emptied and not erased, so the storeIndex_ of the remaining objects stays
    // right until the compaction in ProcessDestroyQueue.
    for (GameObject* o : subtree) objects_[o->storeIndex_].reset();
}

void Context::ProcessDestroyQueue() {
    // OnDestroy may destroy further objects; keep going until nothing is left.
    while (!destroyQueue_.empty()) {
        // Objects destroyed by callbacks during this round go into the emptied queue and are
        // handled by the next round.
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (Object* o : queue) {
            // A component whose object is also going is handled with its object.
            if (auto* c = dynamic_cast<Component*>(o)) {
                // Handling the component on its own as well would run its callbacks separately
                // from those of its object's subtree.
                bool objectQueued = !c->gameObject_->alive();
                if (objectQueued) continue;
            }
            DestroyMarked(o);
        }
    }
    // Compact the store, keeping creation order.
    size_t w = 0;
    for (size_t r = 0; r < objects_.size(); ++r)
        if (objects_[r]) {
            // Survivors slide down over empty slots and take their new index along: with slot 1 of
            // three empty, the object in slot 2 moves to slot 1.
            objects_[r]->storeIndex_ = w;
            if (w != r) objects_[w] = std::move(objects_[r]);
            ++w;
        }
    objects_.resize(w);
}

// Routines -----------------------------------------------------------------------------------

void Routine::promise_type::unhandled_exception() {
    Log::Error("a routine threw; it is stopped");
    if (record) record->finished = true;
}

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    auto& p = h.promise();
    if (p.continuation) {
        // A nested routine has ended, so its parent becomes the innermost frame and continues at
        // once, in the same resume and without waiting a frame. The outermost routine has no
        // continuation and returns control to ResumeRecord.
        if (p.record) p.record->current = p.continuation;
        return p.continuation;
    }
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    auto& child = handle_.promise();
    // The child shares its parent's record, so one record stands for the whole chain of nested
    // routines and `current` names the frame to resume. Returning the child's handle starts it
    // immediately.
    child.record = parent.promise().record;
    child.continuation = parent;
    if (child.record) child.record->current = handle_;
    return handle_;
}

void RoutineAwaiter::await_suspend(Routine::Handle h) noexcept {
    RoutineRecord* r = h.promise().record;
    if (!r) return;
    Context& ctx = r->owner->context();
    r->current = h;
    r->wait = kind;
    r->wakeTime = ctx.time().timeAsDouble() + Micros(seconds);
    // Remembered so that a wait begun during this frame cannot end in it: even a wait of 0 seconds
    // lasts until the next frame.
    r->suspendFrame = ctx.time().frame();
    r->predicate = std::move(predicate);
}

RoutineHandle Context::StartRoutine(Component* owner, Routine routine) {
    if (!routine.valid()) return {};
    if (!owner->alive() || !owner->gameObject()->activeInHierarchy()) {
        Log::Warning("StartRoutine on '{}': its object is inactive or destroyed; routine not started",
                     owner->gameObject()->name());
        return {};
    }
    auto rec = std::make_unique<RoutineRecord>();
    rec->id = nextRoutineId_++;
    rec->owner = owner;
    rec->top = routine.release();
    // The coroutine needs its record before it first runs, because its awaiters store what they
    // wait for there.
    rec->top.promise().record = rec.get();
    rec->current = rec->top;
    RoutineRecord* r = rec.get();
    routines_.push_back(std::move(rec));
    // Runs the routine up to its first wait before returning. Even if it finishes here, the record
    // stays until the next cleanup, so reading its id afterwards is valid.
    ResumeRecord(*r);
    return {r->id};
}

void Context::ResumeRecord(RoutineRecord& r) {
    // While set, a stop request from inside the routine only marks the record. Destroying a
    // coroutine that is executing would be undefined behaviour, so the frame is freed below, once
    // control is back.
    r.running = true;
    // Cleared before resuming, since the next co_await writes its own wait into the same fields.
    r.wait = RoutineWait::None;
    r.predicate = nullptr;
    r.current.resume();
    r.running = false;
    if (r.top && r.top.done()) r.finished = true;
    if ((r.finished || r.stopped) && r.top) {
        r.top.destroy();
        r.top = {};
        r.finished = true;
    }
}

// Frees a suspended routine immediately. One that is running is only marked, and ResumeRecord
// frees it at its next suspension.
static void StopRecord(RoutineRecord& r) {
    r.stopped = true;
    if (!r.running && r.top) {
        r.top.destroy();
        r.top = {};
        r.finished = true;
    }
}

// A stopped record waits for the next cleanup pass; its owner may be gone by then.
static bool Live(const RoutineRecord& r) { return !r.finished && !r.stopped; }

void Context::StopRoutine(Component* owner, RoutineHandle handle) {
    for (auto& r : routines_)
        if (Live(*r) && r->id == handle.id && r->owner == owner) StopRecord(*r);
}

void Context::StopRoutines(Component* owner) {
    for (auto& r : routines_)
        if (Live(*r) && r->owner == owner) StopRecord(*r);
}

void Context::StopRoutinesOfObject(GameObject* object) {
    for (auto& r : routines_)
        if (Live(*r) && r->owner->gameObject() == object) StopRecord(*r);
}

size_t Context::routineCount() const {
    size_t n = 0;
    for (auto& r : routines_)
        if (!r->finished && !r->stopped) ++n;
    return n;
}

void Context::ResumeRoutines(bool endOfFrame) {
    const double now = time_.timeAsDouble();
    const int64_t frame = time_.frame();
    // Routines started during this pass have already run to their first wait and are left for a
    // later pass. Records are held by pointer, so growth of the vector does not move them.
    const size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineRecord& r = *routines_[i];
        if (r.finished || r.stopped || r.running || !r.top) continue;
        bool wake = false;
        switch (r.wait) {
            // The tolerance of a nanosecond absorbs rounding in sums of doubles. With 20 ms
            // frames, a 0.1 s wait begun at 1.00 wakes at 1.10, on the fifth frame after it.
            case RoutineWait::Seconds: wake = !endOfFrame && frame > r.suspendFrame && now + 1e-9 >= r.wakeTime; break;
            case RoutineWait::NextFrame: wake = !endOfFrame && frame > r.suspendFrame; break;
            case RoutineWait::EndOfFrame: wake = endOfFrame; break;
            case RoutineWait::Predicate: wake = !endOfFrame && frame > r.suspendFrame && r.predicate && r.predicate(); break;
            case RoutineWait::None: break;
        }
        if (wake) ResumeRecord(r);
    }
    // Cleanup happens only here, after the loop, so indices stay valid during it. A record that is
    // still running is kept, because ResumeRecord has yet to write to it.
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const std::unique_ptr<RoutineRecord>& r) { return r->finished && !r->running; }),
                    routines_.end());
}

// Scheduled calls ----------------------------------------------------------------------------

void Context::ScheduleInvoke(Component* owner, const std::string& method, double delay, double repeat) {
    // Checked when scheduling, so a wrong name is reported at once and RunInvokes can call with no
    // arguments.
    const NamedMethod* m = owner->FindMethod(method);
    if (!m || !m->params.empty()) {
        Log::Warning("Invoke: '{}' is not an exposed method without arguments on '{}'", method, owner->name());
        return;
    }
    // The sequence number identifies the call later and breaks ties between equal due times. A
    // negative delay counts as 0, and a call scheduled from Update with delay 0 still runs in that
    // frame.
    invocations_.push_back({time_.timeAsDouble() + Micros(std::max(0.0, delay)), nextInvokeSeq_++, Ref<Component>(owner),
                            owner, method, repeat});
}

void Context::CancelInvoke(Component* owner, const std::string* method) {
    // Compares the raw pointer because Unhook calls this when the owner is already invalidated and
    // its Ref no longer resolves. Entries are only marked, as RunInvokes may be working through
    // the vector.
    for (auto& inv : invocations_)
        if (inv.ownerRaw == owner && (!method || inv.method == *method)) inv.cancelled = true;
}

bool Context::IsInvoking(const Component* owner, const std::string& method) const {
    // A one-shot call is marked fired before its method runs, so inside that method it no longer
    // counts as pending unless it was scheduled again.
    for (auto& inv : invocations_)
        if (!inv.cancelled && !inv.fired && inv.ownerRaw == owner && inv.method == method && inv.owner.get()) return true;
    return false;
}

// Runs the calls that are due, earliest first. It settles the next due times, then makes the calls
// from copies, and finally removes spent entries. Calls scheduled meanwhile wait for the next
// frame, even with delay 0.
void Context::RunInvokes() {
    const double now = time_.timeAsDouble();
    std::vector<size_t> due;
    for (size_t i = 0; i < invocations_.size(); ++i)
        if (!invocations_[i].cancelled && !invocations_[i].fired && invocations_[i].due <= now + 1e-9) due.push_back(i);
    std::sort(due.begin(), due.end(), [&](size_t a, size_t b) {
        auto& x = invocations_[a];
        auto& y = invocations_[b];
        return x.due != y.due ? x.due < y.due : x.seq < y.seq;
    });
    // Copy out first: a call may schedule more and grow the vector.
    std::vector<std::pair<uint64_t, Ref<Component>>> jobs;
    std::vector<std::string> names;
    for (size_t i : due) {
        auto& inv = invocations_[i];
        jobs.push_back({inv.seq, inv.owner});
        names.push_back(inv.method);
        if (inv.repeat > 0.0) {
            // Advances from the due time and not from now, so late frames do not add up to drift.
            // With a repeat of 0.1 and due 1.0, a frame at 1.02 gives 1.1; after a stall to 1.5
            // the next is 1.6, one call instead of several.
            inv.due += Micros(inv.repeat);
            if (inv.due <= now) inv.due = now + inv.repeat;  // a long stall does not burst
        } else {
            inv.fired = true;
        }
    }
    for (size_t j = 0; j < jobs.size(); ++j) {
        bool cancelled = true;  // by an earlier call of this pass
        // Looked up by sequence number just before the call, so a CancelInvoke made by an earlier
        // job still takes effect.
        for (auto& inv : invocations_)
            if (inv.seq == jobs[j].first) cancelled = inv.cancelled;
        if (cancelled) continue;
        if (Component* c = jobs[j].second.get()) c->CallMethod(names[j], {});
    }
    invocations_.erase(std::remove_if(invocations_.begin(), invocations_.end(),
                                      [](const Invocation& inv) {
                                          return inv.cancelled || inv.fired || !inv.owner.get();
                                      }),
                       invocations_.end());
}

// Scenes -------------------------------------------------------------------------------------

void Context::LoadScene(const std::string& name) {
    if (!SceneRegistry::Find(name)) {
        Log::Error("LoadScene: no scene named '{}'; register it in the content catalogue", name);
        return;
    }
    // Only noted here; Step loads it at the end of the frame, when no phase is running on the old
    // objects. With several requests in one frame, the last valid one wins.
    pendingScene_ = name;
}

int Context::AddSceneLoadedListener(std::function<void(const std::string&)> f) {
    int id = nextListenerId_++;
    sceneLoadedListeners_[id] = std::move(f);
    return id;
}

void Context::RemoveSceneLoadedListener(int id) { sceneLoadedListeners_.erase(id); }

// Replaces the scene in a fixed order: subsystems let go while the old objects exist,
// non-persistent roots are destroyed for good, the builder runs with the lifecycle held, and
// everything wakes. SceneLoaded and the listeners therefore run after Awake and OnEnable, but
// before the Start calls of the next Step.
void Context::DoLoadScene(const std::string& name) {
    buildingScene_ = true;
    for (Subsystem* s : ordered_) s->SceneUnloading();
    for (GameObject* root : RootObjects())
        if (!root->persistent_) Destroy(root);
    ProcessDestroyQueue();
    sceneName_ = name;
    if (const SceneBuilder* builder = SceneRegistry::Find(name)) {
        ++suspendDepth_;
        (*builder)(*this);
        --suspendDepth_;
        if (suspendDepth_ == 0) WakeTree(nullptr);
    }
    buildingScene_ = false;
    for (Subsystem* s : ordered_) s->SceneLoaded(name);
    auto listeners = sceneLoadedListeners_;  // a listener may remove itself
    // The copy keeps a listener's function alive while it removes itself; the check skips one that
    // an earlier listener removed.
    for (auto& [id, f] : listeners)
        if (sceneLoadedListeners_.count(id)) f(name);
}

// Frame loop ---------------------------------------------------------------------------------

void Context::Step(float dt) {
    MakeCurrent();
    // The upper limit also bounds how many fixed steps a long stall can cause in one frame.
    dt = std::clamp(dt, 0.0f, Time::maximumDeltaTime);
    // Time is kept in whole microseconds so that it does not drift: a dt of 1/60 s becomes 16667,
    // and deltaTime is derived from that rounded value to agree with the clock.
    const int64_t dtUs = static_cast<int64_t>(dt * 1e6f + 0.5f);
    time_.frameCount_++;
    time_.timeUs_ += dtUs;
    time_.deltaTime_ = float(dtUs) * 1e-6f;

    for (Subsystem* s : ordered_) s->EarlyUpdate();
    RunPendingStarts();
    // Runs as many fixed steps as fit, possibly none, and carries the rest over. With a 20 ms step
    // and both clocks level, a 50 ms frame runs two steps and leaves 10 ms for the next.
    while (time_.fixedTimeUs_ + Time::fixedStepUs <= time_.timeUs_) {
        time_.fixedTimeUs_ += Time::fixedStepUs;
        time_.inFixedStep_ = true;
        RunPhase<UpdatePhase::FixedUpdate>();
        for (Subsystem* s : ordered_) s->FixedStep(Time::fixedDeltaTime);
        time_.inFixedStep_ = false;
    }
    for (Subsystem* s : ordered_) s->NetworkDispatch();
    // Repeated so that components created in the fixed steps or by network messages get Start
    // before this frame's Update.
    RunPendingStarts();
    RunPhase<UpdatePhase::Update>();
    RunInvokes();
    ResumeRoutines(false);
    for (Subsystem* s : ordered_) s->AnimationUpdate(time_.deltaTime_);
    RunPhase<UpdatePhase::LateUpdate>();
    for (Subsystem* s : ordered_) s->PostLateUpdate();
    for (Subsystem* s : ordered_) s->Render();
    ResumeRoutines(true);

    if (!delayedDestroys_.empty()) {
        const double now = time_.timeAsDouble();
        auto list = std::move(delayedDestroys_);
        delayedDestroys_.clear();
        for (auto& d : list) {
            if (d.due <= now + 1e-9) {
                if (Object* o = d.target.get()) Destroy(o);
            } else if (d.target.get()) {
                // Not yet due and still alive, so it goes back on the list; targets that have gone
                // are dropped.
                delayedDestroys_.push_back(std::move(d));
            }
        }
    }
    ProcessDestroyQueue();
    if (!pendingScene_.empty()) {
        std::string name = std::move(pendingScene_);
        // Emptied before loading, so a LoadScene made while the new scene is being built survives
        // and is carried out at the end of the next Step.
        pendingScene_.clear();
        DoLoadScene(name);
    }
    CompactPhaseLists();
}

void Context::RunFrames(int frames, float dt) {
    for (int i = 0; i < frames; ++i) Step(dt);
}

bool Context::RunUntil(const std::function<bool()>& done, int maxFrames, float dt) {
    for (int i = 0; i < maxFrames; ++i) {
        // Tested before each step and once more after the last, so a condition that already holds
        // costs no frame, and maxFrames of 0 merely tests it.
        if (done()) return true;
        Step(dt);
    }
    return done();
}

}  // namespace ft
