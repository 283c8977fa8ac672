// The gun game across clients: what is in hand after spawn, kills and deaths, the winner's end,
// the loadout menu during and after the match, and the weapon order file.
#include "ModesFixture.h"

using namespace ft;
using namespace ft::test;

namespace {

class GunGame : public ModesFixture {
protected:
    GG& Mode(Context& c) { return *dynamic_cast<GG*>(ModesFixture::Mode(c, kGunGame)); }
    InGameUI& Ui(Context& c) { return *c.Instance<InGameUI>(); }
    bool Holds(Context& c, int id) {
        return h.RunUntil([&] { return InHand(c) == id; }, 60);
    }
};

}  // namespace

TEST_F(GunGame, EachKillPutsTheNextWeaponInHandADeathKeepsItAndTheLastKillWins) {
    Context& a = Player("a", "Anna");
    Context& b = Player("b", "Bob");
    for (Context* c : {&a, &b}) Mode(*c).GungameWeaponOrder = {3, 7, 11};
    CreateAndStart(a, "R", kGunGame, 10.0f);
    Join(b, "R", kGunGame);
    for (Context* c : {&a, &b}) Hub(*c).RespawnDelay = 0.2f;
    EXPECT_FALSE(Hub(a).AllowLoadout);
    In(a, [&] { Ui(a).OpenLoadoutMenu("DM"); return 0; });
    EXPECT_FALSE(Ui(a).WeaponLoadoutPanel->activeSelf()) << "no loadout during a gun game";

    Spawn(a, "none");
    Spawn(b, "none");
    EXPECT_TRUE(Holds(a, 3)) << "at spawn: step 0, not the knife; in hand " << InHand(a);
    Kill(b, &a);
    EXPECT_TRUE(Holds(a, 7)) << "after the first kill; in hand " << InHand(a);
    RespawnThroughTheMenu(b, [](InGameUI& ui) { ui.SpawnButton(); });
    Kill(a, &a, true);  // his own grenade: no step
    RespawnThroughTheMenu(a, [](InGameUI& ui) { ui.SpawnButton(); });
    EXPECT_TRUE(Holds(a, 7)) << "a death keeps the step; in hand " << InHand(a);
    EXPECT_EQ(Mode(a).weaponIndex(), 1);
    Kill(b, &a);
    EXPECT_TRUE(Holds(a, 11)) << "after the second kill; in hand " << InHand(a);
    RespawnThroughTheMenu(b, [](InGameUI& ui) { ui.SpawnButton(); });
    Kill(a, &b);  // killed by Bob at step 2
    EXPECT_TRUE(h.RunUntil([&] { return Mode(b).weaponIndex() == 1; })) << "the killer's client steps him on";
    RespawnThroughTheMenu(a, [](InGameUI& ui) { ui.SpawnButton(); });
    EXPECT_TRUE(Holds(a, 11)) << "respawned at step 2; in hand " << InHand(a);
    EXPECT_FALSE(Hub(a).matchEnded());

    Kill(b, &a);  // with the last weapon of the order
    ASSERT_TRUE(Everywhere({&a, &b}, [&](Context& c) { return Hub(c).matchEnded(); }));
    for (Context* c : {&a, &b}) {
        EXPECT_EQ(Hub(*c).EndGameReason, "Anna won!");
        EXPECT_EQ(Ui(*c).EndGameReasonText->text, "Anna won!") << "on every client's end panel";
        EXPECT_TRUE(Hub(*c).AllowLoadout);
        EXPECT_EQ(Mode(*c).weaponIndex(), 0) << "the step returns to 0 at the end";
    }
    In(a, [&] { Ui(a).OpenLoadoutMenu("DM"); return 0; });
    EXPECT_TRUE(Ui(a).WeaponLoadoutPanel->activeSelf()) << "the loadout is back after the end";
}

TEST(GunGameOrder, TheOrderFileIsCheckedAgainstTheCatalogue) {
    struct Case {
        const char* json;
        bool ok;
    } cases[] = {
        {R"({"weaponOrder": [3, 0, 10]})", true},
        {R"({"weaponOrder": []})", false},
        {R"({"weaponOrder": [3, 12]})", false},
        {R"({"weaponOrder": [3, -1]})", false},
        {R"({"weaponOrder": ["AR7"]})", false},
        {R"({"order": [1]})", false},
        {R"([1, 2])", false},
        {R"({"weaponOrder": [1,)", false},
    };
    for (const Case& k : cases) {
        std::vector<int> order{99};
        std::string error;
        EXPECT_EQ(ParseGungameOrder(k.json, 12, order, error), k.ok) << k.json;
        if (k.ok) EXPECT_EQ(order, (std::vector<int>{3, 0, 10}));
        else EXPECT_EQ(order, (std::vector<int>{99})) << "a bad file changes nothing: " << k.json;
        EXPECT_EQ(error.empty(), k.ok) << k.json;
    }
}
