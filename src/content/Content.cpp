// Content.cpp -- the list of content registrars.
#include "content/Content.h"

#include <map>
#include <string>

namespace ft {

namespace {
std::map<std::string, std::function<void()>>& Registrars() {
    static std::map<std::string, std::function<void()>> m;
    return m;
}
bool g_registered = false;
}  // namespace

void AddContentRegistrar(const char* name, std::function<void()> fn) { Registrars()[name] = std::move(fn); }

void RegisterAllContent() {
    if (g_registered) return;
    g_registered = true;
    for (auto& [name, fn] : Registrars()) fn();
}

}  // namespace ft
