// OpenCase.h -- case opening: a strip of cells drawn from the case's drop table slides left under a
// fixed cursor, slows along a speed curve and stops; two seconds later the cell under the cursor
// (found by a physics ray; in a gap, the nearest cell) grants its skin and the panel hides.
//
// Drop table: `chance` values are cumulative thresholds in percent. Each cell draws r in 0..99
// and takes the first entry whose chance >= r, else entry 0 (50/80/100 -> 51/30/19 in 100).
#pragma once

#include <functional>
#include <vector>

#include "engine/anim/AnimationCurve.h"
#include "engine/core/Context.h"
#include "game/economy/Case.h"

namespace ft {

// What an opening ended with, for the reveal.
struct CaseReveal {
    int caseId = -1;
    int skinID = -1;            // the skin granted; -1 when the case went back (see Settle)
    bool alreadyOwned = false;  // granted, but it was owned already: nothing changed
    bool caseReturned = false;  // left before the strip stopped: the case is back in the inventory
};

class OpenCase : public Component {
public:
    OpenCase();
    static OpenCase* instance();

    // Template data --------------------------------------------------------------------------------
    Ref<Transform> rulteka;          // the strip; cells are its children; it is moved
    Ref<Transform> cursor;           // the fixed marker
    float countCells = 0;            // cells per opening (made while the count made is below it)
    Template templateCell;           // an ItemVisualize and a collider the ray can hit
    AnimationCurve speedOnDistance;  // strip speed (units/s) by normalised remaining distance
    // Cell placement along the strip (local x of cell i = firstCellX + i * cellSpacing).
    float firstCellX = 0;
    float cellSpacing = 1;

    bool isOpening = false;  // true while the strip moves

    // Called once per opening when it settles (the screen shows the reveal); may be empty.
    std::function<void(const CaseReveal&)> onReveal;
    const CaseReveal& lastReveal() const { return lastReveal_; }

    // Takes the case out of slot `idSlot` at once and starts the strip. Not refused while a strip
    // runs; the inventory screen makes its case buttons non-interactable while `isBusy()`.
    void StartOpen(int idSlot);
    // Moving, or stopped and waiting for the grant.
    bool isBusy() const { return isOpening || selecting_; }
    // Shows or hides every child of the panel, and the panel's own image with them.
    void SetActiveMenu(bool active);

    // The menu's tuning: 0 below 0.1 (a step, so the strip really reaches the stopping value), then
    // rising from 120 to 2400 units/s at 1.2. With 40 cells 130 units apart and the strip starting
    // 34 cells right of the cursor, an opening takes about 6 s and stops on cells 30..38.
    static AnimationCurve DefaultSpeedCurve();
    static constexpr int kDefaultCells = 40;
    static constexpr float kDefaultCellSpacing = 130.0f;
    static constexpr int kDefaultStartCell = 34;

    // The drop-table entry for a draw r (first chance >= r, else 0); -1 for an empty table.
    static int PickDrop(const std::vector<ChanceCaseItem>& drops, int r);
    // The skin id of the cell under the cursor, or -1 between cells / on an empty strip.
    int CellUnderCursor() const;
    // The prize: the cell under the cursor, else the cell whose centre is nearest to it, so a stop
    // in a gap never swallows a paid-for case; -1 only on an empty strip.
    int WinningCell() const;
    // Ends an opening at once, as on quitting or leaving the screen: a stopped strip grants its
    // prize now; a moving one gives the case back. Then the inventory is saved. Idle: nothing.
    void Settle();

    float maxDistanceValue() const { return maxDistance; }
    float randForceValue() const { return randForce; }
    int caseSlot() const { return nowCaseIDSloat; }

    void Awake() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void CreateCells(int caseId);
    Routine SelectCell();
    void Grant();
    void ClearStrip();

    Vector3 defaultPosRuletka;  // strip position at creation; every opening starts there
    float maxDistance = 0;      // the strip's distance to the cursor on the first moving step, then fixed
    int nowCaseIDSloat = 0;
    float randForce = 0;  // drawn in [0, 0.2] per opening, added to the curve's input
    bool selecting_ = false;
    int caseId_ = -1;
    int prize_ = -1;  // the winning cell's skin, taken when the strip stops
    CaseReveal lastReveal_;
};

}  // namespace ft
