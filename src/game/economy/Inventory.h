// Inventory.h -- the player's local property: money, unopened cases, owned and chosen skins, and
// the skin and case catalogues; kept in the save file "Invent" in the persistent data folder.
//
// One per app run, reached through Inventory::instance(); it marks its object to survive scene
// loads and a second copy destroys itself. The file is read on the first frame (Start) and
// written only when the app pauses or quits:
//   - the app calls OnApplicationPause(true) when it goes to the background, and
//     OnApplicationQuit() (or SaveNow()) before it exits — on the window's close button, on
//     SIGINT/SIGTERM, and on a normal quit. Both are exposed by name, so the app may broadcast
//     SendMessageOptional("OnApplicationQuit") to every root object instead of naming this class.
//   - as a backstop, if the context is torn down after RequestQuit() without the quit call, the
//     inventory saves in OnDestroy.
// Nothing is written before the file has been read, so a quit during start-up never overwrites
// a good save with an empty inventory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "game/economy/Case.h"
#include "game/economy/OrderedIntMap.h"
#include "game/economy/SaveDataInventory.h"
#include "game/economy/Skin.h"

namespace ft {

// What the inventory screen offers the inventory: a rebuild of its list. The inventory asks the
// context's current view (Context::Instance<InventoryView>) whenever it changes, and only while
// that view is active and enabled.
class InventoryView : public Component {
public:
    virtual void UpdateVisualize() = 0;
};

class Inventory : public Component {
public:
    static constexpr const char* kSaveFileName = "Invent";

    Inventory();
    // The single inventory of the current context; null before one is created.
    static Inventory* instance();

    // Template data --------------------------------------------------------------------------------
    float moneyDemage = 1.0f;  // money factor setting; no operation applies it
    std::vector<Skin> skins;   // skin catalogue; entry 0 is what weapons without a choice report
    std::vector<Case> cases;   // case catalogue

    // Run-time state (read freely; change through the operations) ---------------------------------
    OrderedIntMap<int> allowedSkins;       // weapon id -> chosen skin id (an index into `skins`)
    OrderedIntMap<Skin> skinsInInventory;  // skin id -> owned clone
    std::vector<std::shared_ptr<Case>> casesInInventory;  // unopened clones; position is the slot

    int money() const { return money_; }

    // Operations ------------------------------------------------------------------------------------
    // Saturates at the int limits instead of wrapping.
    void AddMoney(int plus);
    // Besides the damage a player deals (the shots' own payment): a kill, and a match he played
    // in until its end, so that a new player who lands few hits still earns.
    static constexpr int kKillPayment = 25;
    static constexpr int kMatchPayment = 50;
    // Event handlers: "OnPlayerKilled" (raised on the killer's client) and "GameTypeEndGame".
    void PayKill();
    void PayFinishedMatch();
    // A computer player's inventory: it earns nothing and never reads or writes the save file
    // (which is the person's, in the same profile).
    void SetComputerPlayer(bool computer) { computer_ = computer; }
    bool computerPlayer() const { return computer_; }
    void AddCase(int id);
    // Buys when money >= price; with too little money nothing happens and nothing is reported.
    void BuyCase(int id);
    void RemoveCase(int idSlot);
    void AddSkin(int id);
    void ApplySkin(int skinID);
    // The chosen skin of the weapon (haveSkin true), else skins[0] (haveSkin false).
    const Skin& GetSkin(int WeaponID, bool& haveSkin) const;

    // Save file -------------------------------------------------------------------------------------
    static std::string SavePath();
    [[nodiscard]] SaveDataInventory ToSaveData() const;
    // Applies a record in the load order: cases, skins, chosen skins, then money (set, not added).
    // Ids outside the catalogues (a newer build's cases and skins) are not offered but kept, with
    // the fields this build does not read, and written back by every save.
    void ApplySaveData(const SaveDataInventory& data);
    // Reads the save file (done by Start). A file that is not a JSON object (or is nested deeper
    // than 64) is moved aside as "Invent.corrupt-<time>" with an error line and the inventory
    // stays empty; one with values out of range or of the wrong type is loaded without them and
    // a copy of it kept the same way.
    void Load();
    // Writes the save file atomically; false when it could not be written or nothing was loaded yet.
    bool SaveNow();
    bool loaded() const { return loaded_; }

    // Besides pause and quit, every change of money, cases or skins is saved, at most once a second.
    static constexpr double kSaveIntervalSeconds = 1.0;
    void OnApplicationPause(bool pause);
    void OnApplicationQuit();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void RefreshScreen();
    void SaveNowByName();
    void SettleOpening();
    bool ValidSkin(int id, const char* what) const;
    bool ValidCase(int id, const char* what) const;
    void Changed();

    int money_ = 0;
    // What the save file held that this build's catalogues do not: carried through every save.
    std::vector<int> otherCases_, otherSkins_, otherChosen_;
    std::string otherFields_;
    bool loaded_ = false;
    bool computer_ = false;
    bool listening_ = false;
    bool duplicate_ = false;
    bool savedOnQuit_ = false;
    bool dirty_ = false;
    bool applying_ = false;
    double lastSaveTime_ = -1e9;
};

}  // namespace ft
