// GG.h -- the gun game: every player starts with the first weapon of a fixed order and gets the
// next one for each player he kills; a kill with the last weapon of the order wins the match.
//
// The step is this client's own (no other client knows it): it survives deaths and returns to 0
// at the end of a match. The loadout menu stays closed during the match.
#pragma once

#include <string>
#include <vector>

#include "game/modes/DM.h"

namespace ft {

class GG : public DM {
public:
    std::vector<int> GungameWeaponOrder;  // weapon ids (catalogue), at least one; from assets/gungame.json

    void OnPlayerSpawn() override;
    void GameTypeEndGame() override;
    void OnPlayerKilled() override;

    int weaponIndex() const { return WeaponIndex; }

protected:
    void Subscribe() override;
    void Unsubscribe() override;
    void StartGameLogic() override;
    Routine SetPlayerWeapon(int Primary, int Secondary, float Delay, bool JustSpawned);
    // The step reached, 1-based, in the HUD and as the player's score.
    void ShowStep();

private:
    int WeaponIndex = 0;  // the local player's step: index into GungameWeaponOrder
};

// Reads the order from the text of assets/gungame.json ({"weaponOrder": [ids...]}); every id must
// be below `weaponCount`. False with `error` saying what is wrong.
bool ParseGungameOrder(const std::string& json, size_t weaponCount, std::vector<int>& out, std::string& error);

}  // namespace ft
