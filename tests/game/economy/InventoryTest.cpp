// Inventory operations, the save file's text, the load order and damaged files, and when saving happens.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "EconomyFixture.h"
#include "engine/core/Log.h"

using namespace ft;
using ft::test::EconomyTest;

namespace {

// Checks an Inventory against a real save file in the fixture's temporary folder. A test writes
// the file if it needs one, creates the inventory over the small catalogue, and steps the context
// once so that the file is read; it then compares id lists, money or the exact saved text. The
// small helpers turn the inventory's containers into plain id vectors for that. A restart is
// played by replacing ctx while the folder stays, so the new inventory finds what the old one
// left. Anything written to the save path must be there before the first frame of the context that
// is to read it.
std::vector<int> CaseIds(const Inventory& inv) {
    std::vector<int> out;
    for (auto& c : inv.casesInInventory) out.push_back(c->id);
    return out;
}
// Lists the owned skins in the order in which they were added, not by number: a file with [12,5]
// gives 12, 5. Callers compare that order.
std::vector<int> OwnedIds(const Inventory& inv) {
    std::vector<int> out;
    for (auto& [id, s] : inv.skinsInInventory) {
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not
        // compile in a function returning a vector.
        EXPECT_EQ(s.id, id);
        out.push_back(id);
    }
    return out;
}
// The files kept aside as "Invent.corrupt-<time>[-n]", oldest name first.
std::vector<std::string> KeptCorrupt() {
    std::vector<std::string> out;
    const std::string prefix = std::string(Inventory::kSaveFileName) + ".corrupt-";
    std::error_code ec;
    // With the error code, a missing data folder yields no entries instead of an exception.
    for (auto& e : std::filesystem::directory_iterator(Paths::DataDir(), ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
    // Directory iteration has no defined order, so the paths are sorted to make kept[0]
    // predictable.
    std::sort(out.begin(), out.end());
    return out;
}

// There is one choice per weapon, so the ids alone describe the map: skin 7 stands for weapon 2.
std::vector<int> ChosenIds(const Inventory& inv) {
    std::vector<int> out;
    for (auto& [weapon, id] : inv.allowedSkins) out.push_back(id);
    return out;
}

}  // namespace

// Pins the file format byte for byte: key order, no spaces, and case 2 listed twice because cases
// are counted as separate items. Changing the format breaks this test even if loading still works.
TEST_F(EconomyTest, SavesTheDocumentedExampleExactly) {
    Inventory* inv = MakeLoadedInventory();
    inv->AddCase(0);
    inv->AddCase(2);
    inv->AddCase(2);
    inv->AddSkin(5);
    inv->AddSkin(12);
    inv->ApplySkin(5);
    inv->AddMoney(340);
    ASSERT_TRUE(inv->SaveNow());
    EXPECT_EQ(ReadSave(), R"({"cases":[0,2,2],"skins":[5,12],"allowedSkins":[5],"money":340})");
}

// An empty list is written as [] and not left out, so all four keys are present even for a new
// player.
TEST_F(EconomyTest, EmptyInventorySavesEmptyArrays) {
    Inventory* inv = MakeLoadedInventory();
    ASSERT_TRUE(inv->SaveNow());
    EXPECT_EQ(ReadSave(), R"({"cases":[],"skins":[],"allowedSkins":[],"money":0})");
}

// One row of the load table: the file's text and what the inventory must hold after reading it.
// Rows are filled by position, so a new field belongs at the end with a default, as copyKept has.
struct LoadCase {
    const char* label;
    const char* file;  // nullptr: no file
    std::vector<int> cases, skins, chosen;
    int money;
    bool setAside;  // the file is unreadable as an object and must be kept as Invent.corrupt-<time>
    bool copyKept = false;  // values were dropped: a copy is kept, the original stays until the next save
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LoadCase. A failing row is then shown by its label instead of a dump of bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.label;
}

// Each row runs as its own test with its own name, and the fixture derives the folder from that
// name, so a file kept aside by one row is not counted in another.
class LoadTable : public EconomyTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTable, AppliesInLoadOrder) {
    const LoadCase& c = GetParam();
    if (c.file) WriteSave(c.file);
    // The capture must exist before the load, or the error counted below would already have
    // passed.
    LogCapture cap;
    Inventory* inv = MakeLoadedInventory();
    EXPECT_EQ(CaseIds(*inv), c.cases);
    EXPECT_EQ(OwnedIds(*inv), c.skins);
    EXPECT_EQ(ChosenIds(*inv), c.chosen);
    EXPECT_EQ(inv->money(), c.money);
    auto kept = KeptCorrupt();
    // The conditional binds more loosely than ||, so this reads as (setAside or copyKept) ? 1 : 0.
    EXPECT_EQ(kept.size(), c.setAside || c.copyKept ? 1u : 0u);
    if (c.setAside) {
        EXPECT_FALSE(Files::Exists(Inventory::SavePath())) << "the damaged file is moved, not copied";
        EXPECT_EQ(cap.Count(LogLevel::Error, "corrupt"), 1);
    }
    if (c.copyKept) {
        EXPECT_EQ(ReadSave(), c.file) << "nothing is rewritten before the copy is kept";
        EXPECT_EQ(cap.Count(LogLevel::Error, "corrupt"), 1);
    }
    if (c.setAside || c.copyKept) {
        // The next save writes a fresh file and leaves the damaged one for inspection.
        inv->AddMoney(5);
        ASSERT_TRUE(inv->SaveNow());
        // The expected text is built from the row itself with the 5 added above, which shows that
        // the values that survived the load are saved again. The outer parentheses keep the macro
        // from splitting its arguments at the commas inside the braces.
        EXPECT_EQ(ReadSave(), (SaveDataInventory{c.cases, c.skins, c.chosen, c.money + 5, {}}.ToJson()));
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(*Files::ReadText(kept[0]), c.file);
    }
}

// Three outcomes are told apart. Text that is no JSON object is moved aside and everything starts
// at zero. Values of a wrong type or range are dropped one by one and a copy is kept: skins
// [1,"x",2.5,3] load as 1 and 3, and money 99999999999 does not fit an int and becomes 0. Unknown
// ids, duplicate skins, null arrays and choices of skins not owned are passed over without a copy.
INSTANTIATE_TEST_SUITE_P(
    SaveFiles, LoadTable,
    ::testing::Values(
        LoadCase{"missing file", nullptr, {}, {}, {}, 0, false},
        LoadCase{"example",
                 R"({"cases":[0,2,2],"skins":[5,12],"allowedSkins":[5],"money":340})",
                 {0, 2, 2},
                 {5, 12},
                 {5},
                 340,
                 false},
        LoadCase{"keys in any order",
                 R"({"money":7,"allowedSkins":[12],"skins":[12,5],"cases":[1]})",
                 {1},
                 {12, 5},
                 {12},
                 7,
                 false},
        LoadCase{"duplicate skins", R"({"skins":[5,5]})", {}, {5}, {}, 0, false},
        LoadCase{"duplicate cases kept", R"({"cases":[2,2,2],"money":1})", {2, 2, 2}, {}, {}, 1, false},
        LoadCase{"missing money", R"({"cases":[1],"skins":[3]})", {1}, {3}, {}, 0, false},
        LoadCase{"unknown and wrong-case keys",
                 R"({"Money":99,"extra":{"a":[1]},"money":3,"SKINS":[4]})",
                 {},
                 {},
                 {},
                 3,
                 false},
        LoadCase{"ids outside the catalogues skipped",
                 R"({"cases":[0,99,-1,2],"skins":[5,400,-3],"allowedSkins":[400,5],"money":10})",
                 {0, 2},
                 {5},
                 {5},
                 10,
                 false},
        LoadCase{"choice of a skin not owned skipped",
                 R"({"skins":[5],"allowedSkins":[12,5]})",
                 {},
                 {5},
                 {5},
                 0,
                 false},
        LoadCase{"second choice for a weapon replaces the first",
                 R"({"skins":[2,7],"allowedSkins":[2,7]})",
                 {},
                 {2, 7},
                 {7},
                 0,
                 false},
        LoadCase{"wrong element types dropped",
                 R"({"cases":"0","skins":[1,"x",2.5,3],"money":"5"})",
                 {},
                 {1, 3},
                 {},
                 0,
                 false,
                 true},
        LoadCase{"money out of int range", R"({"money":99999999999})", {}, {}, {}, 0, false, true},
        LoadCase{"money below zero", R"({"money":-2147483648,"cases":[1]})", {1}, {}, {}, 0, false, true},
        LoadCase{"money of minus one", R"({"money":-1})", {}, {}, {}, 0, false, true},
        LoadCase{"money as a huge float", R"({"money":1e300,"cases":[1]})", {1}, {}, {}, 0, false, true},
        LoadCase{"null arrays", R"({"cases":null,"skins":null,"money":2})", {}, {}, {}, 2, false},
        LoadCase{"truncated file", R"({"cases":[0,2,2],"skins":[5,1)", {}, {}, {}, 0, true},
        LoadCase{"not JSON", "this is not json", {}, {}, {}, 0, true},
        LoadCase{"empty file", "", {}, {}, {}, 0, true},
        LoadCase{"JSON but not an object", "[0,2,2]", {}, {}, {}, 0, true}));

// The read has to wait for a frame because the catalogue is filled after AddComponent returns; ids
// read earlier would have nothing to be matched against.
TEST_F(EconomyTest, LoadsOnTheFirstFrameNotAtCreation) {
    WriteSave(R"({"money":50})");
    Inventory* inv = MakeInventory();
    EXPECT_EQ(inv->money(), 0);
    EXPECT_FALSE(inv->loaded());
    ctx->Step(0.02f);
    EXPECT_EQ(inv->money(), 50);
    ctx->Step(0.02f);
    EXPECT_EQ(inv->money(), 50) << "the file is read once";
}

// The frame counts matter. After the first save, 40 frames of 0.02 s make 0.8 s, still inside the
// one-second limit; 11 more make 1.02 s, and the 40 coins go out in one write.
TEST_F(EconomyTest, SavesSoonAfterEveryChangeAtMostOnceASecondAndOnPauseAndQuit) {
    Inventory* inv = MakeLoadedInventory();
    ctx->RunFrames(5, 0.02f);
    EXPECT_FALSE(Files::Exists(Inventory::SavePath())) << "nothing changed, nothing written";
    inv->AddMoney(300);
    inv->BuyCase(0);
    ctx->Step(0.02f);
    // 300 earned less the price of 100 for case 0 leaves 200.
    EXPECT_EQ(ReadSave(), R"({"cases":[0],"skins":[],"allowedSkins":[],"money":200})") << "saved on the next frame";
    // Earnings of every hit within the next second go out together, once.
    for (int i = 0; i < 40; ++i) {
        inv->AddMoney(1);
        ctx->Step(0.02f);
    }
    EXPECT_EQ(ReadSave(), R"({"cases":[0],"skins":[],"allowedSkins":[],"money":200})") << "not before a second has passed";
    ctx->RunFrames(11, 0.02f);
    EXPECT_EQ(ReadSave(), R"({"cases":[0],"skins":[],"allowedSkins":[],"money":240})");
    inv->AddSkin(3);
    inv->OnApplicationPause(false);
    EXPECT_EQ(ReadSave(), R"({"cases":[0],"skins":[],"allowedSkins":[],"money":240})") << "resuming does not save";
    inv->OnApplicationPause(true);
    // No frame has run since the skin was added, so pausing writes by itself and does not wait for
    // the one-second limit.
    EXPECT_EQ(ReadSave(), R"({"cases":[0],"skins":[3],"allowedSkins":[],"money":240})");
    inv->AddMoney(1);
    // Sent by name, so renaming the method would break the quit save without a compile error.
    inv->gameObject()->SendMessage("OnApplicationQuit");
    EXPECT_EQ(ReadSave(), R"({"cases":[0],"skins":[3],"allowedSkins":[],"money":241})");
}

// The object counts as one level and the brackets add 100000, hence 100001 in the message. The
// accepted file below has 1 + 63 = 64.
TEST_F(EconomyTest, DeeplyNestedFileIsRefusedBeforeParsingAndKept) {
    std::string deep = R"({"money":5,"cases":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    WriteSave(deep);
    LogCapture cap;
    Inventory* inv = MakeLoadedInventory();
    // The money stands before the deep part, yet it is not taken: the file is refused as a whole.
    EXPECT_EQ(inv->money(), 0);
    EXPECT_EQ(cap.Count(LogLevel::Error, "nested 100001 levels deep"), 1);
    auto kept = KeptCorrupt();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(Files::ReadText(kept[0])->size(), deep.size());
    // 64 levels still load.
    std::string ok = R"({"money":5,"extra":)" + std::string(63, '[') + std::string(63, ']') + "}";
    WriteSave(ok);
    // The good file written above outlives the old context, because a context torn down without a
    // quit request does not save.
    ctx = std::make_unique<Context>("economy-test-2");
    ctx->MakeCurrent();
    EXPECT_EQ(MakeLoadedInventory()->money(), 5);
}

// Both files may be set aside within the same moment, so the time in the name alone cannot keep
// them apart; the optional number after it does.
TEST_F(EconomyTest, ASecondCorruptFileDoesNotReplaceTheFirst) {
    WriteSave("first broken file");
    MakeLoadedInventory();
    ctx = std::make_unique<Context>("economy-test-2");
    ctx->MakeCurrent();
    WriteSave("second broken file");
    LogCapture cap;
    MakeLoadedInventory();
    auto kept = KeptCorrupt();
    ASSERT_EQ(kept.size(), 2u);
    std::vector<std::string> texts{*Files::ReadText(kept[0]), *Files::ReadText(kept[1])};
    // The order of the names need not be the order of writing, so the texts are compared sorted.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"first broken file", "second broken file"}));
}

// Before its first frame the inventory is still empty. Saving then would replace 777 money and the
// items with nothing.
TEST_F(EconomyTest, QuitBeforeTheFirstFrameKeepsTheOldFile) {
    const char* good = R"({"cases":[1],"skins":[4],"allowedSkins":[4],"money":777})";
    WriteSave(good);
    Inventory* inv = MakeInventory();
    LogCapture cap;
    inv->OnApplicationQuit();
    EXPECT_EQ(ReadSave(), good);
}

// No frame runs after the money is added, so the write can come from the teardown alone. The quit
// request is what permits it.
TEST_F(EconomyTest, ClosingTheContextAfterAQuitRequestSaves) {
    Inventory* inv = MakeLoadedInventory();
    inv->AddMoney(42);
    ctx->RequestQuit();
    ctx.reset();  // a window close or a signal ends the loop this way
    EXPECT_EQ(ReadSave(), R"({"cases":[],"skins":[],"allowedSkins":[],"money":42})");
}

// The counterpart of the test above: without the request, the unsaved 42 is dropped and no file
// appears.
TEST_F(EconomyTest, ContextTornDownWithoutQuitDoesNotWrite) {
    Inventory* inv = MakeLoadedInventory();
    inv->AddMoney(42);
    ctx.reset();
    EXPECT_FALSE(Files::Exists(Inventory::SavePath()));
}

// The later inventory gives way as soon as it is created, while the first stays the instance. The
// checks on second come before the next Step, while its object is marked dead but still there to
// be asked.
TEST_F(EconomyTest, SecondInventoryDestroysItselfAndNeverSaves) {
    WriteSave(R"({"money":10})");
    Inventory* first = MakeLoadedInventory();
    first->AddMoney(5);
    Inventory* second = MakeInventory();
    EXPECT_EQ(Inventory::instance(), first);
    EXPECT_FALSE(second->gameObject()->alive());
    EXPECT_FALSE(second->SaveNow());
    ctx->Step(0.02f);
    EXPECT_EQ(first->money(), 15);
    EXPECT_TRUE(first->gameObject()->isPersistent());
}

// Money equal to the price is enough. Index 7 lies outside the three catalogue cases and adds
// nothing.
TEST_F(EconomyTest, BuyingAtExactlyThePriceLeavesZero) {
    Inventory* inv = MakeLoadedInventory();
    inv->AddMoney(100);
    inv->BuyCase(0);
    EXPECT_EQ(inv->money(), 0);
    EXPECT_EQ(CaseIds(*inv), std::vector<int>{0});
    inv->BuyCase(0);
    EXPECT_EQ(inv->money(), 0) << "too little money: nothing happens";
    EXPECT_EQ(CaseIds(*inv), std::vector<int>{0});
    inv->BuyCase(2);
    EXPECT_EQ(CaseIds(*inv), (std::vector<int>{0, 2})) << "a free case is always bought";
    LogCapture cap;
    inv->BuyCase(7);
    EXPECT_EQ(CaseIds(*inv).size(), 2u);
}

// Catalogue case 1 costs 250, but the owned copy reports 0, so a price must be looked up in the
// catalogue and not in the inventory.
TEST_F(EconomyTest, CaseClonesCarryIdButNotPrice) {
    Inventory* inv = MakeLoadedInventory();
    inv->AddCase(1);
    const Case& c = *inv->casesInInventory[0];
    EXPECT_EQ(c.id, 1);
    EXPECT_EQ(c.price, 0);
    EXPECT_EQ(c.name, "case1");
    EXPECT_EQ(c.skins.size(), 3u);
}

// RemoveCase takes a slot, not a case id. The slots hold 2, 0, 1; removing slot 1 drops case 0 and
// leaves 2, 1, where removal by id would leave 2, 0. Slots outside the list are ignored.
TEST_F(EconomyTest, RemovingMiddleSlotKeepsOrderOfTheRest) {
    Inventory* inv = MakeLoadedInventory();
    inv->AddCase(2);
    inv->AddCase(0);
    inv->AddCase(1);
    inv->RemoveCase(1);
    LogCapture cap;
    inv->RemoveCase(5);
    inv->RemoveCase(-1);
    EXPECT_EQ(inv->ToSaveData().cases, (std::vector<int>{2, 1}));
}

TEST_F(EconomyTest, ChoosingSkins) {
    Inventory* inv = MakeLoadedInventory();
    // Starts as true so that the check below proves GetSkin writes false.
    bool have = true;
    // With no choice made, the result is catalogue entry 0, which belongs to weapon 0 and not to
    // the weapon asked for. Callers must look at the flag before using the skin.
    EXPECT_EQ(&inv->GetSkin(2, have), &inv->skins[0]);
    EXPECT_FALSE(have);

    inv->ApplySkin(7);  // not owned
    EXPECT_TRUE(inv->allowedSkins.empty());

    inv->AddSkin(2);
    inv->AddSkin(7);
    inv->AddSkin(7);
    // Adding skin 7 twice leaves one entry, unlike cases, which pile up.
    EXPECT_EQ(OwnedIds(*inv), (std::vector<int>{2, 7}));
    inv->ApplySkin(2);
    EXPECT_EQ(inv->GetSkin(2, have).id, 2);
    EXPECT_TRUE(have);
    inv->ApplySkin(7);  // same weapon (2)
    EXPECT_EQ(&inv->GetSkin(2, have), &inv->skins[7]) << "the choice is the catalogue entry itself";
    EXPECT_TRUE(have);
    EXPECT_EQ(inv->ToSaveData().allowedSkins, std::vector<int>{7});
}

// A newer build's cases, skins and fields survive a session of this one: unknown ids are not
// offered here, but every save writes them back as they were, and what the player did here counts.
TEST_F(EconomyTest, ANewerBuildsItemsAndFieldsSurviveARewrite) {
    WriteSave(R"({"cases":[0,90,90],"skins":[5,400],"allowedSkins":[400,5],"money":10,)"
              R"("stickers":[{"id":3,"on":"ak"}],"season":7})");
    LogCapture cap;
    Inventory* inv = MakeLoadedInventory();
    EXPECT_EQ(CaseIds(*inv), std::vector<int>{0});
    EXPECT_EQ(OwnedIds(*inv), std::vector<int>{5});
    // One warning covers the whole load, although ids are unknown in three lists.
    EXPECT_EQ(cap.Count(LogLevel::Warning, "kept for the build that knows them"), 1);
    EXPECT_TRUE(KeptCorrupt().empty()) << "a newer file is not a damaged one";
    inv->AddCase(2);
    inv->AddMoney(5);
    ASSERT_TRUE(inv->SaveNow());
    // The new case 2 goes after the known case 0 and before the unknown 90s; the unknown fields
    // follow the four known keys.
    EXPECT_EQ(ReadSave(), R"({"cases":[0,2,90,90],"skins":[5,400],"allowedSkins":[400,5],"money":15,)"
                          R"("stickers":[{"id":3,"on":"ak"}],"season":7})");
    // A second rewrite by this build changes nothing more.
    ctx = std::make_unique<Context>("again");
    ctx->MakeCurrent();
    inv = MakeLoadedInventory();
    ASSERT_TRUE(inv->SaveNow());
    // Unknown items must not be added again on each round trip, so the text has to be identical.
    EXPECT_EQ(ReadSave(), R"({"cases":[0,2,90,90],"skins":[5,400],"allowedSkins":[400,5],"money":15,)"
                          R"("stickers":[{"id":3,"on":"ak"}],"season":7})");
}

// From -15 the first large sum still fits, at 2147483632. The second would pass the int limit,
// where signed overflow is undefined, and stops at 2147483647.
TEST_F(EconomyTest, MoneySaturatesInsteadOfWrapping) {
    Inventory* inv = MakeLoadedInventory();
    inv->AddMoney(-15);
    EXPECT_EQ(inv->money(), -15) << "no check of sign";
    inv->AddMoney(2147483647);
    inv->AddMoney(2147483647);
    EXPECT_EQ(inv->money(), 2147483647);
}

// The inner block ends the life of the old pointer's name before its context is destroyed. 1000
// less 250 for case 1 gives 750, and skins 12 and 3 come back in the order they were added.
TEST_F(EconomyTest, ReloadRestoresWhatWasSaved) {
    {
        Inventory* inv = MakeLoadedInventory();
        inv->AddMoney(1000);
        inv->BuyCase(1);
        inv->AddSkin(12);
        inv->AddSkin(3);
        inv->ApplySkin(12);
        inv->OnApplicationQuit();
    }
    ctx = std::make_unique<Context>("restart");
    ctx->MakeCurrent();
    Inventory* inv = MakeLoadedInventory();
    EXPECT_EQ(inv->money(), 750);
    EXPECT_EQ(CaseIds(*inv), std::vector<int>{1});
    EXPECT_EQ(OwnedIds(*inv), (std::vector<int>{12, 3}));
    bool have = false;
    EXPECT_EQ(inv->GetSkin(2, have).id, 12);
    EXPECT_TRUE(have);
}

// The menu scene builds an inventory on each load, as a real menu would, so the second visit
// creates a rival to the persistent one. The file says 20 and the match adds 7: a total of 27
// shows that the first object and its money were kept.
TEST_F(EconomyTest, SurvivesSceneLoadsAndAReloadedMenuKeepsTheFirst) {
    SceneRegistry::Register("EconomyTestMenu", [](Context& c) {
        GameObject* go = c.CreateObject("Inventory");
        ft::test::FillCatalogue(*go->AddComponent<Inventory>());
    });
    SceneRegistry::Register("EconomyTestMap", [](Context& c) { (void)c.CreateObject("Floor"); });
    WriteSave(R"({"money":20})");
    ctx->LoadScene("EconomyTestMenu");
    ctx->RunFrames(2, 0.02f);
    Inventory* first = Inventory::instance();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->money(), 20);
    ctx->LoadScene("EconomyTestMap");
    ctx->RunFrames(2, 0.02f);
    ASSERT_EQ(Inventory::instance(), first) << "alive in a map, where matches earn money";
    first->AddMoney(7);
    ctx->LoadScene("EconomyTestMenu");
    ctx->RunFrames(2, 0.02f);
    EXPECT_EQ(Inventory::instance(), first);
    // Two frames have run since the reload, so the surplus copy must be gone and not merely
    // marked.
    EXPECT_EQ(ctx->FindObjectsOfType<Inventory>().size(), 1u);
    EXPECT_EQ(first->money(), 27) << "the copy did not read the file over the money earned";
}
