// IconRegistry.h -- interface pictures by name (weapon icons), registered by content at start-up.
//
// The weapon catalogue names its icons; whoever makes the picture registers it here under that
// name, and the loadout menu looks it up. An unknown name gives an empty sprite (a dim box).
#pragma once

#include <string>

#include "engine/ui/Image.h"

namespace ft {

void RegisterIcon(const std::string& name, const Sprite& sprite);
// Empty sprite for a name nobody registered.
Sprite FindIcon(const std::string& name);

}  // namespace ft
