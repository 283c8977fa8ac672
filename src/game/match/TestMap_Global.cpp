// TestMap_Global.cpp -- the map's ambient music.
#include "game/match/TestMap_Global.h"

#include "game/match/GameManager.h"

namespace ft {

void TestMap_Global::Start() {
    if (GameManager* hub = GameManager::instance()) hub->AmbientPlay(1, true, 0.15f);
}

}  // namespace ft
