// Test.h -- the test mode: deathmatch in which the map's world objects come alive. At every start
// the master creates the map's destructible props and, on the first match of a stay on a map that
// allows vehicles, one vehicle per vehicle spawn point. After a death the spawn menu shows again.
#pragma once

#include "game/modes/DM.h"

namespace ft {

class Test : public DM {
public:
    void OnPlayerRespawn() override;
    void OnPlayerSpawn() override;

protected:
    void StartGameLogic() override;

private:
    void SpawnWorldObjects();
};

}  // namespace ft
