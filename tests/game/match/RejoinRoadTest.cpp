// RejoinRoadTest.cpp -- a player whose game hangs longer than the service's timeout comes back
// into his match: same seat, same avatar, "Reconnecting…" on his HUD meanwhile.
#include "MatchFixture.h"

#include "engine/ui/Text.h"
#include "game/player/PlayerStats.h"
#include "game/ui/InGameUI.h"
#include "net/NetView.h"

using namespace ft;
using namespace ft::test;

namespace {

// Pauses one of two clients in a running deathmatch for longer than the service's timeout, then
// resumes it and checks that it gets its old place back. Anna's side is judged by her feed lines
// and her copy of Bob's avatar, Bob's side by his HUD text, scene, actor number and avatar
// pointer. The number and the pointer are taken before the pause, once both avatars are seen on
// both clients, because the later checks compare with them.
int CountLines(const GameManager& hub, const std::string& needle) {
    int n = 0;
    for (const std::string& l : hub.feedLines()) n += l.find(needle) != std::string::npos;
    return n;
}

class RejoinRoad : public MatchFixture {
protected:
    // Matches by the view's owning actor number, so the same player can be looked up on either
    // client. A dead avatar counts as none.
    PlayerStats* AvatarOf(Context& on, Context& owner) {
        int32_t actor = Net(owner).localPlayer()->actorNumber();
        for (PlayerStats* s : on.FindObjectsOfType<PlayerStats>())
            if (NetView* v = s->PlayerVarnetView.get(); v && v->ownerActor() == actor && s->isAlive) return s;
        return nullptr;
    }
};

TEST_F(RejoinRoad, AClientPausedForFifteenSecondsRejoinsItsMatch) {
    Context& a = AddPlayer("a", "Anna");
    Context& b = AddPlayer("b", "Bob");
    CreateDeathmatch(a, "R", 10.0f);
    JoinByName(b, "R");
    for (Context* c : {&a, &b}) In(*c, [&] { Hub(*c).SpawnPlayer("none"); return 0; });
    ASSERT_TRUE(h.RunUntil([&] { return AvatarOf(a, a) && AvatarOf(b, b) && AvatarOf(a, b) && AvatarOf(b, a); }));
    PlayerStats* bobOnHisOwn = AvatarOf(b, b);
    const int32_t bob = Net(b).localPlayer()->actorNumber();

    h.SetPaused(b, true);  // the process hangs: no frames, the link stays up
    // Converts simulated time to frames: with frames of 20 ms, 15000 ms would be 750 of them.
    h.Step(int(15000 / h.frameMs));
    EXPECT_EQ(h.service().stats().timedOut, 1u) << "longer than the service's 10 s timeout";
    EXPECT_EQ(CountLines(Hub(a), "<color=red>Bob</color> left the game!"), 0);
    EXPECT_NE(AvatarOf(a, b), nullptr) << "Bob's avatar stays for the others";

    h.SetPaused(b, false);
    InGameUI* hud = b.Instance<InGameUI>();
    ASSERT_NE(hud, nullptr);
    bool shown = false;
    ASSERT_TRUE(h.RunUntil([&] {
        // The text is gone again once the rejoin is complete, so it is noted while the wait runs;
        // looking only after the loop would find the empty string.
        shown = shown || (Net(b).reconnecting() && hud->PlayerUseText && hud->PlayerUseText->text == "Reconnecting\u2026");
        return h.service().stats().rejoined == 1 && !Net(b).reconnecting();
    }, 300));
    h.Step(5);
    EXPECT_TRUE(shown) << "the HUD said so while it lasted";
    EXPECT_EQ(hud->PlayerUseText->text, "");
    EXPECT_EQ(Net(b).localPlayer()->actorNumber(), bob);
    EXPECT_NE(b.activeSceneName(), "MainMenu");
    EXPECT_TRUE(MatchRunning(b));
    EXPECT_EQ(AvatarOf(b, b), bobOnHisOwn) << "his own avatar never went away";
    ASSERT_TRUE(h.RunUntil([&] { return AvatarOf(b, a) != nullptr; }, 60)) << "Anna's avatar is back on his screen";
    EXPECT_EQ(CountLines(Hub(a), "<color=red>Bob</color> left the game!"), 0);
    EXPECT_EQ(CountLines(Hub(a), "<color=green>Bob</color> joined the game!"), 1) << "joined once, at the start";
}

}  // namespace
