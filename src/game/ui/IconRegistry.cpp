// IconRegistry.cpp -- process-wide table of named interface pictures.
#include "game/ui/IconRegistry.h"

#include <map>

namespace ft {
namespace {

std::map<std::string, Sprite, std::less<>>& Icons() {
    static std::map<std::string, Sprite, std::less<>> icons;
    return icons;
}

}  // namespace

void RegisterIcon(const std::string& name, const Sprite& sprite) { Icons()[name] = sprite; }

Sprite FindIcon(const std::string& name) {
    auto it = Icons().find(name);
    return it == Icons().end() ? Sprite{} : it->second;
}

}  // namespace ft
