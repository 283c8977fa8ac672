// Inventory.cpp -- inventory operations, load order and the save file.
#include "game/economy/Inventory.h"

#include "game/match/EventManager.h"
#include "game/match/GameManager.h"

#include <algorithm>
#include <limits>

#include "engine/core/Context.h"
#include "engine/core/SingleInstance.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "game/economy/OpenCase.h"

namespace ft {

// Keeps the player's money, cases and skins and carries them between runs through one save file.
// Awake lets the first copy survive scene changes and marks a later one as a duplicate, which
// neither loads at Start nor saves. Start reads the file, and until then saving is refused. The
// operations change the lists and call Changed; Update turns that mark into a write at most once
// per interval, while pause and quit settle a running case opening and save at once.
Inventory::Inventory() {
    Expose("OnApplicationPause", &Inventory::OnApplicationPause);
    Expose("OnApplicationQuit", &Inventory::OnApplicationQuit);
    Expose("SaveNow", &Inventory::SaveNowByName);
}

Inventory* Inventory::instance() { return CurrentInstance<Inventory>(); }

void Inventory::Awake() {
    // A reloaded scene brought a second copy; the first one keeps the player's property.
    if (!ClaimFirstInstance(this)) {
        duplicate_ = true;
        return;
    }
    context().DontDestroyOnLoad(gameObject());
}

void Inventory::Start() {
    if (!duplicate_ && !loaded_) Load();
}

void Inventory::OnDestroy() {
    if (duplicate_) return;
    SettleOpening();
    if (context().quitRequested() && !savedOnQuit_) {
        Log::Debug("inventory: saving on exit");
        SaveNow();
    }
}

void Inventory::OnApplicationPause(bool pause) {
    if (pause && !duplicate_) {
        SettleOpening();
        SaveNow();
    }
}

void Inventory::Changed() {
    if (!applying_) dirty_ = true;
}

// Coalesced: a burst of earnings (every bullet that hits pays) writes the file once a second.
void Inventory::Update() {
    // The event bus lives on the hub, which may wake after this.
    if (!listening_ && !duplicate_ && EventManager::instance()) {
        EventManager::StartListening("OnPlayerKilled", EventListener::Of(this, &Inventory::PayKill));
        EventManager::StartListening("GameTypeEndGame", EventListener::Of(this, &Inventory::PayFinishedMatch));
        listening_ = true;
    }
    if (!dirty_ || duplicate_ || !loaded_) return;
    if (context().time().timeAsDouble() - lastSaveTime_ < kSaveIntervalSeconds) return;
    SaveNow();
}

void Inventory::OnApplicationQuit() {
    if (duplicate_) return;
    SettleOpening();
    SaveNow();
    savedOnQuit_ = true;
}

void Inventory::SettleOpening() {
    // A case opening in progress holds a paid-for case outside the inventory: settle it first.
    if (OpenCase* opening = OpenCase::instance(); opening && opening->isBusy()) opening->Settle();
}

void Inventory::SaveNowByName() {
    SaveNow();
}

bool Inventory::ValidSkin(int id, const char* what) const {
    if (id >= 0 && id < int(skins.size())) return true;
    Log::Warning("inventory: {} skin {} is not in the catalogue of {} skins; ignored", what, id,
                 skins.size());
    return false;
}

bool Inventory::ValidCase(int id, const char* what) const {
    if (id >= 0 && id < int(cases.size())) return true;
    Log::Warning("inventory: {} case {} is not in the catalogue of {} cases; ignored", what, id,
                 cases.size());
    return false;
}

void Inventory::AddMoney(int plus) {
    if (computer_) return;
    long long sum = (long long)money_ + plus;
    if (sum > std::numeric_limits<int>::max()) sum = std::numeric_limits<int>::max();
    if (sum < std::numeric_limits<int>::min()) sum = std::numeric_limits<int>::min();
    if (int(sum) != money_) Changed();
    money_ = int(sum);
}

void Inventory::PayKill() { AddMoney(kKillPayment); }

void Inventory::PayFinishedMatch() {
    // Only for a match the player took part in: one that ends while he waits in the spawn menu of
    // a room he just joined pays nothing.
    GameManager* hub = GameManager::instance();
    if (hub && hub->spawnedThisMatch()) AddMoney(kMatchPayment);
}

void Inventory::AddCase(int id) {
    if (!ValidCase(id, "add")) return;
    auto c = std::make_shared<Case>(cases[size_t(id)].CloneObject());
    // CloneObject leaves the id at 0, so it is set here; ToSaveData writes this id to the file.
    c->id = id;
    casesInInventory.push_back(std::move(c));
    Changed();
    RefreshScreen();
}

void Inventory::BuyCase(int id) {
    if (!ValidCase(id, "buy")) return;
    int price = cases[size_t(id)].price;
    if (money_ < price) return;
    // The id was checked above, so AddCase does not refuse it after the money is taken; its
    // Changed call covers the new amount as well.
    money_ -= price;
    AddCase(id);
}

void Inventory::RemoveCase(int idSlot) {
    if (idSlot < 0 || idSlot >= int(casesInInventory.size())) {
        Log::Warning("inventory: no case in slot {} of {}; nothing removed", idSlot, casesInInventory.size());
        return;
    }
    casesInInventory.erase(casesInInventory.begin() + idSlot);
    Changed();
    RefreshScreen();
}

void Inventory::AddSkin(int id) {
    if (!ValidSkin(id, "add")) return;
    if (skinsInInventory.Contains(id)) return;
    Skin s = skins[size_t(id)].CloneObject();
    s.id = id;
    skinsInInventory.Add(id, std::move(s));
    Changed();
    RefreshScreen();
}

void Inventory::ApplySkin(int skinID) {
    // A skin must be owned before it can be chosen, which is why ApplySaveData adds the skins
    // first.
    if (skinsInInventory.Contains(skinID) && ValidSkin(skinID, "choose")) {
        Skin& entry = skins[size_t(skinID)];
        // The weapon's earlier choice is taken out first, so one weapon id keeps a single chosen
        // skin.
        allowedSkins.Remove(entry.weapoID);
        entry.id = skinID;
        allowedSkins.Add(entry.weapoID, skinID);
        Changed();
    }
    RefreshScreen();
}

// Returns a reference into the catalogue, or to a static blank skin when the catalogue is empty,
// so the result holds only while `skins` is left unchanged. The stored choice is range-checked
// again because both containers are public.
const Skin& Inventory::GetSkin(int WeaponID, bool& haveSkin) const {
    static const Skin kNoSkin{};
    const int* chosen = allowedSkins.Find(WeaponID);
    haveSkin = chosen != nullptr && *chosen >= 0 && *chosen < int(skins.size());
    if (haveSkin) return skins[size_t(*chosen)];
    if (skins.empty()) return kNoSkin;
    return skins[0];
}

void Inventory::RefreshScreen() {
    InventoryView* view = context().Instance<InventoryView>();
    if (view && view->isActiveAndEnabled()) view->UpdateVisualize();
}

std::string Inventory::SavePath() {
    return Files::Join(Paths::DataDir(), kSaveFileName);
}

SaveDataInventory Inventory::ToSaveData() const {
    SaveDataInventory d;
    for (const auto& c : casesInInventory) d.cases.push_back(c->id);
    d.cases.insert(d.cases.end(), otherCases_.begin(), otherCases_.end());
    for (const auto& [id, skin] : skinsInInventory) d.skins.push_back(id);
    d.skins.insert(d.skins.end(), otherSkins_.begin(), otherSkins_.end());
    // Another build's choices first: a choice made here for the same weapon comes later and wins.
    d.allowedSkins = otherChosen_;
    for (const auto& [weapon, skinId] : allowedSkins) d.allowedSkins.push_back(skinId);
    d.money = money_;
    d.otherFields = otherFields_;
    return d;
}

void Inventory::ApplySaveData(const SaveDataInventory& data) {
    applying_ = true;
    // Past the catalogue: a newer build's. Below 0: no build's, refused by the operation with a warning.
    auto known = [](int id, size_t catalogue) { return id < int(catalogue); };
    auto keep = [](std::vector<int>& into, int id, bool once) {
        if (!once || std::find(into.begin(), into.end(), id) == into.end()) into.push_back(id);
    };
    size_t kept = 0;
    for (int id : data.cases) {
        if (known(id, cases.size())) {
            AddCase(id);
        } else {
            keep(otherCases_, id, false);  // duplicates are several cases
            ++kept;
        }
    }
    for (int id : data.skins) {
        if (known(id, skins.size())) {
            AddSkin(id);
        } else {
            keep(otherSkins_, id, true);
            ++kept;
        }
    }
    for (int id : data.allowedSkins) {
        if (known(id, skins.size())) ApplySkin(id);
        else keep(otherChosen_, id, true);
    }
    if (kept)
        Log::Warning("inventory: {} cases or skins of the save file are not in this build's catalogues; kept for the build that "
                     "knows them", kept);
    otherFields_ = data.otherFields;
    money_ = data.money;
    applying_ = false;
}

void Inventory::Load() {
    loaded_ = true;
    if (computer_) return;
    const std::string path = SavePath();
    if (!Files::Exists(path)) return;
    auto text = Files::ReadText(path);
    if (!text) {
        // Moved aside so that the next save cannot replace a file we never saw.
        std::string kept = Files::KeepAside(path, "unreadable", false);
        Log::Error("inventory: {} exists but cannot be read; kept as {} and starting empty", path, kept);
        return;
    }
    std::string error;
    bool damaged = false;
    auto data = SaveDataInventory::FromJson(*text, &error, &damaged);
    if (!data) {
        std::string kept = Files::KeepAside(path, "corrupt", false);
        Log::Error("inventory: {} is {}; kept as {} and the inventory starts empty", path, error, kept);
        return;
    }
    if (damaged) {
        // What could be read is used; the original stays, since the next save drops the rest.
        std::string kept = Files::KeepAside(path, "corrupt", true);
        Log::Error("inventory: {} holds values out of range or of the wrong type; a copy is kept as {}", path, kept);
    }
    ApplySaveData(*data);
}

bool Inventory::SaveNow() {
    if (duplicate_ || computer_) return false;
    if (!loaded_) {
        Log::Warning(
            "inventory: not saved, the save file was never read (the app closed before its first frame)");
        return false;
    }
    lastSaveTime_ = context().time().timeAsDouble();
    dirty_ = false;
    if (Files::WriteAtomic(SavePath(), ToSaveData().ToJson())) return true;
    dirty_ = true;  // tried again in a second
    return false;
}

}  // namespace ft
