// Content.cpp -- the list of content registrars.
#include "content/Content.h"

#include "engine/core/Context.h"

#include <map>
#include <string>

namespace ft {

namespace {
// Keeps registrars by name in a function-local static, so registrar objects in other files can add
// to it before main, whatever order their constructors run in. RegisterAllContent runs them in
// name order, and ExtendScene lets a later one wrap a scene that an earlier one registered.
std::map<std::string, std::function<void()>>& Registrars() {
    static std::map<std::string, std::function<void()>> m;
    return m;
}
bool g_registered = false;
}  // namespace

void AddContentRegistrar(const char* name, std::function<void()> fn) { Registrars()[name] = std::move(fn); }

void RegisterAllContent() {
    if (g_registered) return;
    // Set before the loop, so a registrar that calls back in here returns at once.
    g_registered = true;
    for (auto& [name, fn] : Registrars()) fn();
}

bool ExtendScene(const std::string& name, std::function<void(Context&)> after) {
    const SceneBuilder* scene = SceneRegistry::Find(name);
    if (!scene) return false;
    // Copied so the wrapper owns its builder and does not depend on the registry entry whose name
    // it takes over.
    SceneBuilder original = *scene;
    SceneRegistry::Register(name, [original, after = std::move(after)](Context& ctx) {
        original(ctx);
        after(ctx);
    });
    return true;
}

}  // namespace ft
