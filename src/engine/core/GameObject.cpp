// GameObject.cpp -- components, activity cascade and messages.
#include "engine/core/GameObject.h"

#include "engine/core/Context.h"

namespace ft {

// Keeps a scene object's components, works out whether it is active in its hierarchy, delivers
// named messages and answers name and tag lookups. Attaching a component or changing activity ends
// in the owning context, which registers and refreshes components and stops routines. Activity
// flows from parent to child, so an object's effective state combines its own flag with its
// parent's effective state. The static lookups ask the current context instead of a stored one.
GameObject::GameObject(Context& ctx, std::string name) : context_(&ctx), name_(std::move(name)) {}
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) {
    return Context::current().CreateObject(std::move(name), parent);
}

GameObject* GameObject::parentObject() const {
    Transform* p = transform_ ? transform_->parent() : nullptr;
    return p ? p->gameObject() : nullptr;
}

// Ownership is taken even when the object is already destroyed, so the raw pointer AddComponent
// hands back still has an owner. Such a component is invalidated and never registered with the
// context.
void GameObject::Attach(std::unique_ptr<Component> c, uint8_t hooks) {
    Component* raw = c.get();
    raw->gameObject_ = this;
    raw->hooks_ = hooks;
    components_.push_back(std::move(c));
    if (!alive()) {
        ObjectRegistry::Invalidate(raw);
        return;
    }
    context_->RegisterComponent(raw);
}

void GameObject::SetLayerRecursively(int layer) {
    layer_ = layer;
    for (Transform* c : transform_->children()) c->gameObject()->SetLayerRecursively(layer);
}

// An object without a parent counts as having an active one. Under an inactive parent, only
// activeSelf_ changes here, and the effective state stays false until the parent becomes active.
void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    GameObject* p = parentObject();
    UpdateActiveInHierarchy(p ? p->activeInHierarchy() : true);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
    bool now = parentActive && activeSelf_;
    if (now == activeInHierarchy_) {
        // Our own state holds, but a newly attached child may still need to catch up.
        for (Transform* c : transform_->children())
            if (c->gameObject()->activeInHierarchy_ != (now && c->gameObject()->activeSelf_))
                c->gameObject()->UpdateActiveInHierarchy(now);
        return;
    }
    // The new state is stored before any component is refreshed, so callbacks that read
    // activeInHierarchy() see the new value. Components of this object are refreshed before its
    // children.
    activeInHierarchy_ = now;
    if (!now) context_->StopRoutinesOfObject(this);
    // Copy: OnEnable/OnDisable may add components.
    std::vector<Component*> comps;
    comps.reserve(components_.size());
    for (auto& c : components_) comps.push_back(c.get());
    for (Component* c : comps) context_->RefreshComponent(c);
    auto kids = transform_->children();
    for (Transform* c : kids) c->gameObject()->UpdateActiveInHierarchy(now);
}

// The return value means "keep going". A dead or skipped object returns true, which drops its
// subtree but lets siblings continue, while false from f unwinds the whole walk.
bool GameObject::WalkImpl(bool includeInactive, const std::function<bool(const GameObject&)>& f) const {
    if (!alive()) return true;
    if (!includeInactive && !activeInHierarchy_) return true;
    if (!f(*this)) return false;
    for (Transform* c : transform_->children())
        if (!c->gameObject()->WalkImpl(includeInactive, f)) return false;
    return true;
}

int GameObject::SendMessageValues(std::string_view method, std::span<const Value> args, SendMessageOptions options) {
    int received = 0;
    std::vector<Component*> comps;
    for (auto& c : components_)
        if (c->alive() && c->FindMethod(method)) comps.push_back(c.get());
    // Receivers were gathered first because a handler may add components, and alive() is checked
    // again because an earlier handler may destroy a later receiver.
    for (Component* c : comps) {
        if (!c->alive()) continue;
        if (c->CallMethod(method, args) == CallResult::Ok) ++received;
    }
    // This tests for exposed methods, not successful calls, so a receiver whose call fails logs
    // nothing here and is just not counted.
    if (comps.empty() && options == SendMessageOptions::RequireReceiver)
        Log::Error("SendMessage '{}' has no receiver on '{}'; expose it on one of its components", method, name_);
    return received;
}

GameObject* GameObject::Find(std::string_view name) {
    Context& ctx = Context::current();
    size_t slash = name.find('/');
    if (slash == std::string_view::npos) return ctx.FindObject(name);
    std::string_view rootName = name.substr(0, slash);
    // For "Squad/Leader/Gun", roots named "Squad" are tried in turn with the path "Leader/Gun". A
    // root without an active match does not end the search.
    for (GameObject* r : ctx.RootObjects())
        if (r->activeInHierarchy() && r->name() == rootName)
            if (Transform* t = r->transform()->Find(name.substr(slash + 1)))
                if (t->gameObject()->activeInHierarchy()) return t->gameObject();
    return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    auto all = Context::current().FindObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    return Context::current().FindObjectsWithTag(tag);
}

}  // namespace ft
