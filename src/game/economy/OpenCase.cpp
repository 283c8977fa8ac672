// OpenCase.cpp -- cells, motion, the stop, and the grant by a ray at the cursor.
#include "game/economy/OpenCase.h"

#include <cmath>

#include "engine/core/SingleInstance.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/Image.h"
#include "game/economy/EconomySprites.h"
#include "game/economy/Inventory.h"
#include "game/economy/ItemVisualize.h"
#include "game/economy/Rarity.h"

namespace ft {

// Runs one case opening from the unopened case to the granted skin. StartOpen takes the case out
// of the inventory and fills a strip with randomly drawn cells; FixedUpdate slides the strip
// towards a cursor until the speed curve says stop; SelectCell then fixes the prize from the cell
// at the cursor, waits, and has Grant hand it over. The result is thus decided by where the strip
// halts, with no separate draw. Settle ends an opening early, by granting the prize or returning
// the case, and also runs on quit and destruction.
OpenCase::OpenCase() {
    Expose("StartOpen", &OpenCase::StartOpen);
    // The app may broadcast the quit by name; an opening must not be lost with it.
    Expose("OnApplicationQuit", &OpenCase::Settle);
}

OpenCase* OpenCase::instance() { return CurrentInstance<OpenCase>(); }

void OpenCase::Awake() {
    context().SetInstance(this);
    if (Transform* strip = rulteka.get()) defaultPosRuletka = strip->position();
}

AnimationCurve OpenCase::DefaultSpeedCurve() {
    return AnimationCurve(
        {Keyframe(0.0f, 0.0f, 0.0f, Mathf::Infinity), Keyframe(0.1f, 120.0f, 1900.0f, 1900.0f),
         Keyframe(0.3f, 500.0f, 2600.0f, 2600.0f), Keyframe(0.6f, 1400.0f, 2500.0f, 2500.0f),
         Keyframe(1.0f, 2200.0f, 1500.0f, 1500.0f), Keyframe(1.2f, 2400.0f, 1000.0f, 1000.0f)});
}

// Returns the index of the first entry whose threshold reaches r, or -1 for an empty table. With
// 50, 80, 100, r = 50 gives entry 0, r = 51 gives 1 and r = 81 gives 2. When no threshold reaches
// r, entry 0 is taken, so a table with entries yields a drop for every r.
int OpenCase::PickDrop(const std::vector<ChanceCaseItem>& drops, int r) {
    if (drops.empty()) return -1;
    for (size_t k = 0; k < drops.size(); ++k)
        if (drops[k].chance >= float(r)) return int(k);
    return 0;
}

void OpenCase::StartOpen(int idSlot) {
    Inventory* inv = Inventory::instance();
    if (!inv) {
        Log::Warning("OpenCase: no Inventory in this context; nothing to open");
        return;
    }
    if (idSlot < 0 || idSlot >= int(inv->casesInInventory.size())) {
        Log::Warning("OpenCase: no case in slot {} (the inventory holds {})", idSlot,
                     inv->casesInInventory.size());
        return;
    }
    if (isBusy()) Settle();  // the earlier opening keeps its prize
    nowCaseIDSloat = idSlot;
    // The id is read before RemoveCase, which erases the slot and shifts later ones down. Settle
    // uses caseId_ to give the case back if the opening is cut short.
    const int caseId = inv->casesInInventory[size_t(idSlot)]->id;
    caseId_ = caseId;
    inv->RemoveCase(idSlot);
    isOpening = true;
    if (Transform* strip = rulteka.get()) strip->SetPosition(defaultPosRuletka);
    CreateCells(caseId);
    SetActiveMenu(true);
    randForce = Random::RangeF(0.0f, 0.2f);
}

void OpenCase::CreateCells(int caseId) {
    Inventory* inv = Inventory::instance();
    Transform* strip = rulteka.get();
    if (!inv || !strip || caseId < 0 || caseId >= int(inv->cases.size())) return;
    const std::vector<ChanceCaseItem>& drops = inv->cases[size_t(caseId)].skins;
    for (int i = 0; float(i) < countCells; ++i) {
        const int r = Random::RangeI(0, 100);
        const int entry = PickDrop(drops, r);
        if (entry < 0) {
            Log::Warning("OpenCase: case {} has an empty drop table; the strip stays empty", caseId);
            return;
        }
        const int skinID = drops[size_t(entry)].skinID;
        if (skinID < 0 || skinID >= int(inv->skins.size())) continue;  // the catalogue loader logged it
        GameObject* cell = context().Instantiate(templateCell, {}, {}, strip);
        if (!cell) return;
        cell->transform()->SetLocalPosition({firstCellX + float(i) * cellSpacing, 0, 0});
        if (auto* v = cell->GetComponentInChildren<ItemVisualize>(true)) {
            const Skin& skin = inv->skins[size_t(skinID)];
            v->SetName(skin.name);
            v->SetSprite(SpriteOf(skin.icon));
            v->id = skinID;
        }
        // The colour is worked out from the whole table, as a cumulative threshold alone does not
        // show a drop's own share.
        if (Transform* stripe = cell->transform()->Find("Rarity"))
            if (auto* img = stripe->gameObject()->GetComponent<Image>())
                img->color = RarityColor(RarityOfOdds(DropOdds(drops, size_t(entry))));
    }
}

void OpenCase::FixedUpdate() {
    if (!isOpening) return;
    Transform* strip = rulteka.get();
    Transform* mark = cursor.get();
    if (!strip || !mark) return;
    const float d = strip->position().x - mark->position().x;
    // The distance at the first step becomes the measure, so d / maxDistance starts at 1 and
    // shrinks. Half way, with randForce 0.1, the default curve is read at 0.6, which gives 1400.
    if (maxDistance == 0) maxDistance = d;
    if (maxDistance == 0 || speedOnDistance.empty()) {
        // A strip that starts on the cursor (or has no curve) would divide by zero: it stops.
        Log::Warning("OpenCase: the strip starts at the cursor or has no speed curve; stopping at once");
        StartRoutine(SelectCell());
        return;
    }
    const float speed = speedOnDistance.Evaluate(randForce + d / maxDistance);
    strip->Translate(Vector3(-speed * Time::fixedDeltaTime, 0, 0));
    if (speed <= speedOnDistance.firstKey().value) StartRoutine(SelectCell());
}

Routine OpenCase::SelectCell() {
    isOpening = false;
    selecting_ = true;
    // The strip is still from here on; taken now, the prize survives the cells being torn down
    // with the screen before the grant.
    prize_ = WinningCell();
    co_await Seconds(2.0);
    // Settle may have granted during the wait and cleared selecting_; without this test the grant
    // would run a second time.
    if (selecting_) Grant();
}

void OpenCase::Grant() {
    CaseReveal reveal;
    reveal.caseId = caseId_;
    reveal.skinID = prize_ >= 0 ? prize_ : WinningCell();
    prize_ = -1;
    if (Inventory* inv = Inventory::instance(); inv && reveal.skinID >= 0) {
        // Asked before AddSkin, after which the skin would count as owned either way.
        reveal.alreadyOwned = inv->skinsInInventory.Contains(reveal.skinID);
        inv->AddSkin(reveal.skinID);
    }
    ClearStrip();
    lastReveal_ = reveal;
    if (onReveal) onReveal(reveal);
}

void OpenCase::ClearStrip() {
    if (Transform* strip = rulteka.get())
        for (Transform* cell : std::vector<Transform*>(strip->children()))
            context().Destroy(cell->gameObject());
    SetActiveMenu(false);
    isOpening = false;
    selecting_ = false;
}

void OpenCase::Settle() {
    if (!isBusy()) return;
    Inventory* inv = Inventory::instance();
    if (selecting_) {
        Grant();
    } else {
        // The strip was still moving and no prize was fixed, so the case returns to the inventory
        // as a new last slot.
        if (inv && caseId_ >= 0) inv->AddCase(caseId_);
        ClearStrip();
        lastReveal_ = CaseReveal{caseId_, -1, false, true};
        if (onReveal) onReveal(lastReveal_);
    }
    if (inv && !inv->SaveNow()) Log::Warning("OpenCase: the inventory could not be saved after the opening");
}

void OpenCase::OnDestroy() { Settle(); }

// When the cursor sits in a gap between cells, the cell nearest to it in x wins; on equal
// distances the earlier one stays. -1 means that no cell was found.
int OpenCase::WinningCell() const {
    const int under = CellUnderCursor();
    if (under >= 0) return under;
    Transform* mark = cursor.get();
    Transform* strip = rulteka.get();
    if (!mark || !strip) return -1;
    int best = -1;
    float bestDistance = 0;
    for (Transform* cell : strip->children()) {
        auto* v = cell->gameObject()->GetComponent<ItemVisualize>();
        if (!v || !cell->gameObject()->alive()) continue;
        const float d = std::fabs(cell->position().x - mark->position().x);
        if (best < 0 || d < bestDistance) {
            best = v->id;
            bestDistance = d;
        }
    }
    return best;
}

int OpenCase::CellUnderCursor() const {
    Transform* mark = cursor.get();
    Transform* strip = rulteka.get();
    if (!mark || !strip) return -1;
    const Vector3 origin = mark->position() + Vector3(0, 0, -1);
    if (context().TryGet<PhysicsWorld>()) {
        // The strip has been moved through its transform, so physics must take over the new
        // positions before the ray is cast.
        Physics::SyncTransforms();
        RaycastHit hit;
        if (!Physics::Raycast(origin, Vector3(0, 0, 1), hit)) return -1;
        GameObject* hitObject = hit.transform ? hit.transform->gameObject() : nullptr;
        auto* v = hitObject ? hitObject->GetComponent<ItemVisualize>() : nullptr;
        return v ? v->id : -1;
    }
    // No physics in this context: the same test by hand against the cells' boxes.
    static bool warned = false;
    if (!warned)
        Log::Info("OpenCase: no PhysicsWorld in this context; the winning cell is found by box test");
    warned = true;
    for (Transform* cell : strip->children()) {
        auto* box = cell->gameObject()->GetComponent<BoxCollider>();
        auto* v = cell->gameObject()->GetComponent<ItemVisualize>();
        if (!box || !v || !cell->gameObject()->alive()) continue;
        const Vector3 c = cell->TransformPoint(box->center());
        const Vector3 s = cell->lossyScale();
        // The ray runs along z, so only x and y matter. A box 100 wide at scale 0.5 reaches 25 to
        // each side of its centre.
        const Vector3 half(box->size().x * s.x * 0.5f, box->size().y * s.y * 0.5f, 0);
        if (std::fabs(origin.x - c.x) <= half.x && std::fabs(origin.y - c.y) <= half.y) return v->id;
    }
    return -1;
}

// The object carrying this component is not deactivated itself; only its children and its own
// Image are switched.
void OpenCase::SetActiveMenu(bool active) {
    Transform* panel = transform();
    if (panel->childCount() == 0) return;
    for (Transform* child : panel->children()) child->gameObject()->SetActive(active);
    if (auto* image = gameObject()->GetComponent<Image>()) image->SetEnabled(active);
}

}  // namespace ft
