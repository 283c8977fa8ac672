// Shop purchases, drop thresholds, the roulette run from start to grant, and the inventory screen.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

#include "EconomyFixture.h"
#include "engine/core/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/economy/ItemVisualize.h"
#include "game/economy/OpenCase.h"
#include "game/economy/Rarity.h"
#include "game/economy/SaveDataInventory.h"
#include "game/economy/Shop.h"
#include "game/economy/VisualizeMoney.h"
#include "game/economy/VizualizeInventory.h"

using namespace ft;
using ft::test::EconomyTest;

namespace {

// An item: image, button and ItemVisualize on the root, name and price texts as children.
void BuildItem(GameObject& root) {
    // BuildItem and BuildCell are the two templates these tests instantiate: the shop and the
    // inventory screen list plain items, and the case strip is filled with cells.
    root.AddComponent<RectTransform>();
    root.AddComponent<Image>();
    root.AddComponent<Button>();
    auto* v = root.AddComponent<ItemVisualize>();
    // The sprite is looked up on the root, so the Image has to be added before this line.
    v->sprite = root.GetComponent<Image>();
    v->nameItem = GameObject::Create("Name", root.transform())->AddComponent<Text>();
    v->priceText = GameObject::Create("Price", root.transform())->AddComponent<Text>();
}

// A cell is an item plus a collider, which gives the physics ray something to hit. The box is 120
// wide, narrower than the distance between cells, so there are gaps in which the cursor touches no
// cell.
void BuildCell(GameObject& root) {
    BuildItem(root);
    root.AddComponent<BoxCollider>(Vector3(120, 160, 1));
}

// SetUp calls this before each test, but the static flag outlives a test, so the two names are
// registered once per process.
void RegisterTestTemplates() {
    static bool done = false;
    if (done) return;
    done = true;
    TemplateRegistry::Register("EconomyTestItem", BuildItem);
    TemplateRegistry::Register("EconomyTestCell", BuildCell);
}

// Ids come in the inventory's own order. Comparing the result with a one-element vector therefore
// also checks that nothing else is owned.
std::vector<int> OwnedIdsOf(const Inventory& inv) {
    std::vector<int> out;
    for (auto& [id, s] : inv.skinsInInventory) out.push_back(id);
    return out;
}

// Looks at direct children and skips objects that are no longer alive, so a list can be read right
// after a rebuild, without stepping a frame first. Call it again after anything that rebuilds the
// list, as the old pointers may belong to removed items.
std::vector<ItemVisualize*> LivingItems(Transform* parent) {
    std::vector<ItemVisualize*> out;
    for (Transform* c : parent->children())
        if (c->gameObject()->alive())
            if (auto* v = c->gameObject()->GetComponent<ItemVisualize>()) out.push_back(v);
    return out;
}

// Fixture for the shop, case and inventory tests. inv points to an inventory in the current
// context, so a test that replaces ctx must also make inv again.
class CaseOpeningTest : public EconomyTest {
protected:
    void SetUp() override {
        EconomyTest::SetUp();
        RegisterTestTemplates();
        inv = MakeLoadedInventory();
    }

    // The case panel as the menu builds it: the strip 34 cells right of the cursor, far from any
    // scene geometry, hidden until an opening starts.
    OpenCase* MakePanel(bool withPhysics = true) {
        if (withPhysics) ctx->AddSubsystem<PhysicsWorld>();
        GameObject* panel = ctx->CreateObject("CasePanel");
        // The panel stays inactive while its fields are filled in, so that OpenCase first becomes
        // active with all its references set.
        panel->SetActive(false);
        panel->AddComponent<Image>();
        GameObject* area = GameObject::Create("Area", panel->transform());
        area->transform()->SetLocalPosition({0, 10000, 0});
        GameObject* strip = GameObject::Create("Strip", area->transform());
        strip->transform()->SetLocalPosition(
            {OpenCase::kDefaultStartCell * OpenCase::kDefaultCellSpacing, 0, 0});
        GameObject* mark = GameObject::Create("Cursor", area->transform());
        auto* oc = panel->AddComponent<OpenCase>();
        oc->rulteka = strip->transform();
        oc->cursor = mark->transform();
        oc->countCells = OpenCase::kDefaultCells;
        oc->templateCell = Template("EconomyTestCell");
        oc->speedOnDistance = OpenCase::DefaultSpeedCurve();
        // The negative of the strip's starting offset. Cell n sits at firstCellX + n * cellSpacing
        // inside the strip, so cell 0 is at the cursor at the start, and cell 34 is there once the
        // strip's local x reaches 0.
        oc->firstCellX = -OpenCase::kDefaultStartCell * OpenCase::kDefaultCellSpacing;
        oc->cellSpacing = OpenCase::kDefaultCellSpacing;
        panel->SetActive(true);
        oc->SetActiveMenu(false);
        return oc;
    }
    Transform* Strip(OpenCase* oc) { return oc->rulteka.get(); }
    // Runs until the strip stops; returns the seconds it moved.
    float RunUntilStopped(OpenCase* oc) {
        // The cap of 2000 frames is 40 s of game time: a strip that never stops ends the loop
        // instead of hanging the test. The wait for the grant comes after this and has to be
        // stepped by the caller.
        int frames = 0;
        while (oc->isOpening && frames < 2000) {
            ctx->Step(0.02f);
            ++frames;
        }
        return frames * 0.02f;
    }

    Inventory* inv = nullptr;
};

}  // namespace

// A draw r goes to the first entry whose threshold is at least r. For 50/80/100, r = 0..50 gives
// 51 draws, 51..80 gives 30 and 81..99 gives 19. With 30/60, entry 0 gets its own 31 draws plus
// the 39 from 61..99 that no threshold covers, so 70.
TEST(DropTable, CumulativeThresholdsOverAllDraws) {
    struct Row {
        const char* label;
        std::vector<ChanceCaseItem> drops;
        std::vector<int> counts;  // per entry over r = 0..99
    };
    const Row rows[] = {
        {"50/80/100", {{1, 50}, {2, 80}, {3, 100}}, {51, 30, 19}},
        {"one entry of 100", {{7, 100}}, {100}},
        {"largest below 99: the rest goes to entry 0", {{1, 30}, {2, 60}}, {70, 30}},
        {"equal thresholds go to the earlier entry", {{1, 50}, {2, 50}, {3, 100}}, {51, 0, 49}},
        {"fractional threshold", {{1, 49.5f}, {2, 100}}, {50, 50}},
    };
    for (const Row& row : rows) {
        std::vector<int> counts(row.drops.size(), 0);
        for (int r = 0; r < 100; ++r) ++counts[size_t(OpenCase::PickDrop(row.drops, r))];
        EXPECT_EQ(counts, row.counts) << row.label;
    }
    // An empty table has no entry to fall back on, so the result is -1, which must not be used as
    // an index.
    EXPECT_EQ(OpenCase::PickDrop({}, 10), -1);
}

TEST(DropTable, RarityFollowsTheShareOfDraws) {
    // 50/80/100 gives 51, 30 and 19 draws in 100; a table below 99 hands the rest to entry 0.
    const std::vector<ChanceCaseItem> drops = {{1, 50}, {2, 80}, {3, 100}};
    EXPECT_EQ(DropOdds(drops, 0), 51);
    EXPECT_EQ(DropOdds(drops, 1), 30);
    EXPECT_EQ(DropOdds(drops, 2), 19);
    // Draws 0..40 are entry 0's own 41, and 91..99 are the 9 left over above the last threshold.
    EXPECT_EQ(DropOdds({{1, 40}, {2, 90}}, 0), 41 + 9);
    // The rows sit on both edges of the bands: 30 and up is Common, 20..29 Uncommon, 12..19 Rare,
    // 8..11 Epic, and 7 or less Legendary.
    struct Row {
        int odds;
        Rarity rarity;
    } rows[] = {{100, Rarity::Common}, {30, Rarity::Common},  {29, Rarity::Uncommon}, {20, Rarity::Uncommon},
                {19, Rarity::Rare},    {12, Rarity::Rare},    {11, Rarity::Epic},     {8, Rarity::Epic},
                {7, Rarity::Legendary}, {0, Rarity::Legendary}};
    for (const Row& r : rows) EXPECT_EQ(RarityOfOdds(r.odds), r.rarity) << r.odds;
    Case c;
    // Skin 6 takes draws 71..93, which is 23 and so Uncommon. Skin 7 takes 94..99, which is 6 and
    // so Legendary.
    c.skins = {{5, 70}, {6, 93}, {7, 100}};
    EXPECT_EQ(SkinRarity(c, 7), Rarity::Legendary);
    EXPECT_EQ(SkinRarity(c, 6), Rarity::Uncommon);
    EXPECT_EQ(SkinRarity(c, 99), Rarity::Common) << "not in the case";
}

TEST(VisualizeMoneyText, DollarFormat) {
    EXPECT_EQ(VisualizeMoney::Dollar(1500), "1500 $");
    EXPECT_EQ(VisualizeMoney::Dollar(0), "0 $");
    EXPECT_EQ(VisualizeMoney::Dollar(-20), "-20 $");
}

TEST_F(CaseOpeningTest, ShopListsEveryCaseAndBuysAtExactlyThePrice) {
    GameObject* shopObject = ctx->CreateObject("Shop");
    // Inactive until the template is set, because the shop needs it when it builds its list.
    shopObject->SetActive(false);
    auto* shop = shopObject->AddComponent<Shop>();
    shop->templateCaseShop = Template("EconomyTestItem");
    shopObject->SetActive(true);
    ctx->Step(0.02f);
    auto items = LivingItems(shopObject->transform());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->nameItem->text, "case0");
    EXPECT_EQ(items[0]->priceText->text, "100 $");
    EXPECT_EQ(items[2]->priceText->text, "0 $");

    // The balance now equals the price of case 0, so the first click checks that an exact amount
    // is enough and leaves 0. The second click then finds 0 against a price of 100.
    inv->AddMoney(100);
    items[0]->gameObject()->GetComponent<Button>()->Click();
    EXPECT_EQ(inv->money(), 0);
    ASSERT_EQ(inv->casesInInventory.size(), 1u);
    items[0]->gameObject()->GetComponent<Button>()->Click();
    EXPECT_EQ(inv->casesInInventory.size(), 1u) << "too little money: nothing";
    items[2]->gameObject()->GetComponent<Button>()->Click();
    EXPECT_EQ(inv->casesInInventory.size(), 2u) << "a free case always sells";
}

// The label is read after a step each time, since it picks up the new balance during a frame. A
// negative balance is shown as it is: 1500 - 1600 gives -100.
TEST_F(CaseOpeningTest, MoneyLabelFollowsTheInventory) {
    inv->AddMoney(1500);
    GameObject* label = ctx->CreateObject("Money");
    label->AddComponent<Text>();
    label->AddComponent<VisualizeMoney>();
    ctx->Step(0.02f);
    EXPECT_EQ(label->GetComponent<Text>()->text, "1500 $");
    inv->AddMoney(-1600);
    ctx->Step(0.02f);
    EXPECT_EQ(label->GetComponent<Text>()->text, "-100 $");
}

// Follows one opening through its phases. StartOpen takes the case, fills the strip and shows the
// panel; isOpening holds while the strip moves; isBusy holds on through the wait until the skin is
// granted and the panel is cleared.
TEST_F(CaseOpeningTest, OpeningRunsTheStripStopsAndGrantsTheCellUnderTheCursor) {
    OpenCase* oc = MakePanel();
    inv->AddCase(1);
    inv->AddCase(0);
    // The argument is a slot in the list of owned cases, not a case id. The slots hold cases 1 and
    // 0, so slot 1 opens case 0 and case 1 remains.
    oc->StartOpen(1);
    EXPECT_EQ(inv->ToSaveData().cases, std::vector<int>{1}) << "the case is gone at once";
    EXPECT_TRUE(oc->isOpening);
    EXPECT_TRUE(oc->rulteka->gameObject()->activeInHierarchy()) << "panel shown";
    EXPECT_GE(oc->randForceValue(), 0.0f);
    EXPECT_LE(oc->randForceValue(), 0.2f);
    auto cells = LivingItems(Strip(oc));
    ASSERT_EQ(cells.size(), size_t(OpenCase::kDefaultCells));
    for (auto* c : cells) EXPECT_TRUE(c->id == 1 || c->id == 2 || c->id == 3);
    EXPECT_EQ(cells[5]->nameItem->text, "skin" + std::to_string(cells[5]->id));

    const float startX = Strip(oc)->position().x;
    ctx->RunFrames(10, 0.02f);
    EXPECT_LT(Strip(oc)->position().x, startX) << "moves left";
    // The distance is fixed from where the strip started, so it still matches startX after ten
    // frames of movement.
    EXPECT_FLOAT_EQ(oc->maxDistanceValue(), startX - oc->cursor->position().x);

    // The ten frames above are not counted. The upper bound of 12 s lies well under the helper's
    // 40 s cap, so a strip that never stops fails here.
    float seconds = RunUntilStopped(oc);
    EXPECT_FALSE(oc->isOpening);
    EXPECT_GT(seconds, 2.0f);
    EXPECT_LT(seconds, 12.0f);
    const float stoppedAt = Strip(oc)->position().x;
    // Has to be read before the grant, which destroys the cells.
    const int winner = oc->WinningCell();
    ASSERT_GE(winner, 0);
    EXPECT_TRUE(inv->skinsInInventory.empty());

    ctx->RunFrames(50, 0.02f);  // 1 s: still waiting, strip still
    EXPECT_FLOAT_EQ(Strip(oc)->position().x, stoppedAt);
    EXPECT_TRUE(inv->skinsInInventory.empty());
    EXPECT_TRUE(oc->isBusy());
    // 50 + 52 frames make 2.04 s since the stop. The grant therefore falls between 1 s, where
    // nothing had been given yet, and 2.04 s.
    ctx->RunFrames(52, 0.02f);
    EXPECT_FALSE(oc->isBusy());
    EXPECT_EQ(OwnedIdsOf(*inv), std::vector<int>{winner});
    EXPECT_TRUE(LivingItems(Strip(oc)).empty()) << "cells destroyed";
    EXPECT_FALSE(oc->rulteka->gameObject()->activeInHierarchy()) << "panel hidden";
    EXPECT_FALSE(oc->gameObject()->GetComponent<Image>()->enabled());
}

// Repeats the opening with 16 seeds and checks three things against each other: the cell that won
// at the stop, the skin named in the reveal, and the skin that ends up in the inventory.
TEST_F(CaseOpeningTest, EverySeededOpeningGrantsASkinAndTheRevealNamesIt) {
    OpenCase* oc = MakePanel();
    std::vector<CaseReveal> reveals;
    oc->onReveal = [&](const CaseReveal& r) { reveals.push_back(r); };
    std::set<int> stops;
    for (uint64_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE(seed);
        // Seeded before StartOpen, so that the random values drawn for the opening follow from
        // this seed.
        ctx->random().Seed(seed);
        // A skin that is already owned is not added again, and the check below expects exactly
        // one, so each round starts with no skins.
        inv->skinsInInventory.Clear();
        inv->AddCase(1);
        oc->StartOpen(0);
        RunUntilStopped(oc);
        // Rounded to whole units, so that tiny float differences do not count as different stops.
        stops.insert(int(std::lround(Strip(oc)->position().x)));
        const int expected = oc->WinningCell();
        ctx->RunFrames(102, 0.02f);
        ASSERT_FALSE(oc->isBusy());
        // Seeds start at 1, so the seed is also the number of openings so far: one reveal for
        // each, none missing or doubled.
        ASSERT_EQ(reveals.size(), size_t(seed));
        const CaseReveal& r = reveals.back();
        EXPECT_EQ(r.caseId, 1);
        EXPECT_FALSE(r.caseReturned);
        EXPECT_EQ(r.skinID, expected);
        EXPECT_TRUE(r.skinID == 1 || r.skinID == 2 || r.skinID == 3) << "never empty, even in a gap";
        EXPECT_EQ(OwnedIdsOf(*inv), std::vector<int>{r.skinID}) << "the reveal shows what was granted";
    }
    EXPECT_GE(stops.size(), 8u) << "the random offset moves the stop";
}

TEST_F(CaseOpeningTest, CursorBetweenCellsGrantsTheNearestCell) {
    for (bool physics : {true, false}) {
        SCOPED_TRACE(physics ? "physics ray" : "box test without physics");
        if (!physics) {
            // Assigning the new context destroys the old one along with the inventory inv pointed
            // to, so inv is made again before the panel is built.
            ctx = std::make_unique<Context>("no-physics");
            ctx->MakeCurrent();
            inv = MakeLoadedInventory();
        }
        OpenCase* oc = MakePanel(physics);
        // With a single entry all cells hold skin 4, so the expected winner is the same whichever
        // neighbour is nearest.
        inv->cases[1].skins = {{4, 100}};
        inv->AddCase(1);
        oc->StartOpen(0);
        // Park the strip by hand: cell 34 centred on the cursor, then in the gap after it.
        Transform* strip = Strip(oc);
        // No frame is stepped from here on, so the strip stays where it is put.
        strip->SetLocalPosition({0, 0, 0});
        EXPECT_EQ(oc->CellUnderCursor(), 4);
        // The cursor is now 65 right of the centre of cell 34, whose box ends at 60. The next box
        // has not begun yet, so neither is hit.
        strip->SetLocalPosition({-65, 0, 0});
        EXPECT_EQ(oc->CellUnderCursor(), -1);
        EXPECT_EQ(oc->WinningCell(), 4) << "a gap is won by the nearest cell";
        // Fifty cells further on, where cell 84 would be. The nearest cell still has to win,
        // however far away it is.
        strip->SetLocalPosition({-130 * 50, 0, 0});
        EXPECT_EQ(oc->CellUnderCursor(), -1) << "past the last cell";
        EXPECT_EQ(oc->WinningCell(), 4);
        oc->Settle();
    }
}

// Quitting settles an opening at once, and the outcome depends on the phase. Once the strip has
// stopped the prize is granted; while it still moves the case is given back. Either way the save
// must already hold the result.
TEST_F(CaseOpeningTest, QuittingDuringAnOpeningKeepsThePrizeOrTheCaseAndSaves) {
    struct Moment {
        const char* name;
        bool stopped;  // the strip had stopped (waiting for the grant) when the app quit
    } moments[] = {{"while the strip moves", false}, {"while the prize waits", true}};
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        OpenCase* oc = MakePanel();
        // Clears what the previous round left behind. The one-entry table makes the prize certain,
        // so skin 6 can be expected by id.
        inv->skinsInInventory.Clear();
        inv->casesInInventory.clear();
        inv->cases[0].skins = {{6, 100}};
        inv->AddCase(0);
        oc->StartOpen(0);
        if (m.stopped) RunUntilStopped(oc);
        else ctx->RunFrames(20, 0.02f);
        ASSERT_TRUE(oc->isBusy());
        // The quit reaches the inventory (by name, as the app broadcasts it) before the panel.
        inv->gameObject()->SendMessageOptional("OnApplicationQuit");
        // Checked without stepping a frame: the message itself must settle the opening, as no
        // further frames can be counted on after a quit.
        EXPECT_FALSE(oc->isBusy());
        const SaveDataInventory saved = SaveDataInventory::FromJson(ReadSave()).value();
        if (m.stopped) {
            EXPECT_EQ(OwnedIdsOf(*inv), std::vector<int>{6});
            EXPECT_EQ(saved.skins, std::vector<int>{6});
            EXPECT_TRUE(saved.cases.empty());
        } else {
            EXPECT_TRUE(inv->skinsInInventory.empty());
            EXPECT_EQ(saved.cases, std::vector<int>{0}) << "the case comes back";
            EXPECT_TRUE(oc->lastReveal().caseReturned);
        }
        // The old panel has to be gone before the next round makes its own.
        ctx->Destroy(oc->gameObject());
        ctx->Step(0.02f);
    }
    // Leaving the screen (a scene change destroys the panel) settles it the same way.
    OpenCase* oc = MakePanel();
    inv->skinsInInventory.Clear();
    inv->cases[0].skins = {{7, 100}};
    inv->AddCase(0);
    // A newly added case goes to the end, so the last slot is the right one even if other cases
    // are still owned.
    oc->StartOpen(int(inv->casesInInventory.size()) - 1);
    RunUntilStopped(oc);
    ctx->Destroy(oc->gameObject());
    ctx->Step(0.02f);
    EXPECT_TRUE(inv->skinsInInventory.Contains(7));
    EXPECT_NE(ReadSave().find("7"), std::string::npos);
}

TEST_F(CaseOpeningTest, OpeningACaseWhoseSkinIsOwnedRemovesTheCaseAndAddsNothing) {
    OpenCase* oc = MakePanel();
    inv->cases[0].skins = {{3, 100}};
    inv->AddSkin(3);
    inv->AddCase(0);
    oc->StartOpen(0);
    EXPECT_TRUE(inv->casesInInventory.empty());
    {
        // The capture covers just this one call. The refused call must also leave the running
        // opening alone, which the checks below show by letting it finish with skin 3.
        LogCapture cap;
        oc->StartOpen(0);  // nothing left in slot 0: logged and ignored
        EXPECT_EQ(cap.Count(LogLevel::Warning, "no case in slot"), 1);
    }
    RunUntilStopped(oc);
    const int winner = oc->WinningCell();
    ctx->RunFrames(105, 0.02f);
    EXPECT_FALSE(oc->isBusy());
    EXPECT_EQ(winner, 3);
    // The skin is listed once: the prize was already owned, so the case is used up and nothing is
    // added.
    EXPECT_EQ(OwnedIdsOf(*inv), std::vector<int>{3});
}

TEST_F(CaseOpeningTest, InventoryScreenListsCasesThenSkinsAndTintsTheChosenOne) {
    // The list's case buttons open through OpenCase::instance(), so a panel has to exist before
    // one is clicked.
    MakePanel();
    GameObject* screen = ctx->CreateObject("InventoryScreen");
    screen->SetActive(false);
    auto* view = screen->AddComponent<VizualizeInventory>();
    GameObject* list = GameObject::Create("List", screen->transform());
    view->parentForItems = list->transform();
    view->templateItem = Template("EconomyTestItem");
    view->selectColor = Color(0, 1, 0, 1);
    inv->AddCase(2);
    inv->AddCase(0);
    inv->AddSkin(2);
    inv->AddSkin(7);
    inv->AddSkin(4);
    inv->ApplySkin(7);
    screen->SetActive(true);  // enabling rebuilds

    auto tinted = [&](ItemVisualize* v) {
        return v->gameObject()->GetComponent<Image>()->color == Color(0, 1, 0, 1);
    };
    auto items = LivingItems(list->transform());
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0]->nameItem->text, "case2");
    EXPECT_EQ(items[1]->nameItem->text, "case0");
    EXPECT_EQ(items[2]->nameItem->text, "skin2");
    EXPECT_EQ(items[3]->nameItem->text, "skin7");
    EXPECT_EQ(items[4]->nameItem->text, "skin4");
    // Cases come first and then skins, both in the order they were added, so the applied skin 7 is
    // at index 3.
    std::array<bool, 5> expectTint{false, false, false, true, false};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(tinted(items[i]), expectTint[i]) << i;

    // A weapon has one applied skin, so choosing 2 takes the place of 7. The items are fetched
    // again because the click may have rebuilt the list.
    items[2]->gameObject()->GetComponent<Button>()->Click();  // skin 2: same weapon as 7
    items = LivingItems(list->transform());
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(tinted(items[2]));
    EXPECT_FALSE(tinted(items[3])) << "the tint moves at once";

    items[1]->gameObject()->GetComponent<Button>()->Click();  // open case 0 (slot 1)
    items = LivingItems(list->transform());
    ASSERT_EQ(items.size(), 4u) << "the opened case leaves the list at once";
    EXPECT_EQ(items[0]->nameItem->text, "case2");
    ASSERT_TRUE(OpenCase::instance()->isOpening);
    // The buttons are switched off during a frame, not by the click itself, so one step is needed
    // before the check.
    ctx->Step(0.02f);
    Button* remaining = items[0]->gameObject()->GetComponent<Button>();
    EXPECT_FALSE(remaining->interactable()) << "no second opening while the strip runs";
    // Clicking a disabled button must do nothing: case 2 is still owned afterwards.
    remaining->Click();
    EXPECT_EQ(inv->casesInInventory.size(), 1u);

    RunUntilStopped(OpenCase::instance());
    ctx->RunFrames(105, 0.02f);
    // The grant may have added a skin, but cases are listed first, so index 0 is still case 2, and
    // its button works again once the opening is over.
    items = LivingItems(list->transform());
    Button* again = items[0]->gameObject()->GetComponent<Button>();
    EXPECT_TRUE(again->interactable());
}
