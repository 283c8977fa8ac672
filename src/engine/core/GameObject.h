// GameObject.h -- a scene object: name, tag, layer, activity, a Transform and components.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace ft {

enum class SendMessageOptions { RequireReceiver, DontRequireReceiver };

class GameObject final : public Object {
public:
    // Creates an object in the current context's scene (under `parent` if given).
    [[nodiscard]] static GameObject* Create(std::string name, Transform* parent = nullptr);
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }
    void SetLayerRecursively(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Cascades to children: components of objects that become active get OnEnable (and Awake
    // the first time), those that become inactive get OnDisable and lose their routines.
    void SetActive(bool active);

    Transform* transform() const { return transform_; }
    Context& context() const { return *context_; }
    bool isPersistent() const { return persistent_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent takes a Component type");
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c), ComponentHooksOf<T>());
        return raw;
    }

    // The first living component of type T on this object; null when none.
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (c->alive())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (c->alive())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // Depth first, this object first. Inactive objects are skipped unless `includeInactive`.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        Walk(includeInactive, [&](const GameObject& g) {
            found = g.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        Walk(includeInactive, [&](const GameObject& g) {
            for (T* t : g.GetComponents<T>()) out.push_back(t);
            return true;
        });
        return out;
    }
    // This object, then its ancestors.
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* g = this; g; g = g->parentObject())
            if (T* t = g->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    GameObject* parentObject() const;

    // Calls the named method on every component of this object that exposes it.
    template <class... A>
    void SendMessage(std::string_view method, A&&... args) {
        Value values[] = {Value(), ValueTraits<ValueParam<A>>::To(args)...};
        SendMessageValues(method, std::span<const Value>(values + 1, sizeof...(A)),
                          SendMessageOptions::RequireReceiver);
    }
    template <class... A>
    void SendMessageOptional(std::string_view method, A&&... args) {
        Value values[] = {Value(), ValueTraits<ValueParam<A>>::To(args)...};
        SendMessageValues(method, std::span<const Value>(values + 1, sizeof...(A)),
                          SendMessageOptions::DontRequireReceiver);
    }
    // Returns how many components received it. Without a receiver and RequireReceiver, logs an
    // error naming the object and the method.
    int SendMessageValues(std::string_view method, std::span<const Value> args, SendMessageOptions options);

    // Scene queries over the current context ------------------------------------------------------
    // First active object with that name (a '/' path looks below a root of that name).
    static GameObject* Find(std::string_view name);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

private:
    friend class Context;
    friend class Component;
    friend class Transform;
    GameObject(Context& ctx, std::string name);
    void Attach(std::unique_ptr<Component> c, uint8_t hooks);
    template <class F>
    void Walk(bool includeInactive, F&& f) const {
        if (!includeInactive && !activeInHierarchy_) return;
        WalkImpl(includeInactive, [&](const GameObject& g) { return f(g); });
    }
    bool WalkImpl(bool includeInactive, const std::function<bool(const GameObject&)>& f) const;
    void UpdateActiveInHierarchy(bool parentActive);

    Context* context_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool persistent_ = false;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    size_t storeIndex_ = 0;  // position in the context's object list
};

}  // namespace ft
