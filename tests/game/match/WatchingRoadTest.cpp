// WatchingRoadTest.cpp -- a peer watching a deathmatch: no spawn menu, a camera on a living
// player, the fire keys moving it on; and the choice of player and replay speed on their own.
#include <gtest/gtest.h>

#include "MatchFixture.h"
#include <algorithm>
#include <cmath>

#include "engine/input/BotInput.h"
#include "game/match/ReplayControls.h"
#include "game/match/TextTable.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/render/MeshRenderer.h"
#include "game/player/PlayerThirdPersonController.h"
#include "game/ui/InGameUI.h"
#include "game/ui/MainMenuUI.h"
#include "game/ui/WatcherView.h"

namespace ft::test {
namespace {

// Checks how a peer watches a match, first the small rules on their own and then the whole road
// with several clients. The rules are tables of cases for choosing the followed player, stepping
// the replay speed and seeking. The road tests let a third client take a watcher's seat, feed it
// scripted keys, and compare its camera and text with the players' own scenes. The last test pages
// through the room list and enters a room by its row's button. Keys, camera and network all need
// steps, so checks follow a Step or a RunUntil.
PlayerRef P(int a) { return PlayerRef{a}; }

TEST(WatcherChoice, FollowsTheLivingInTheRoomsOrder) {
    // The full order is passed beside the living, because a dead player's neighbours are found
    // from his place in it. With 2 dead and 1, 3 and 4 alive, step 0 gives 3 and step -1 gives 1.
    // Actor number 0 stands for nobody, both as input and as result.
    const std::vector<PlayerRef> order{P(1), P(2), P(3), P(4)};
    struct Case {
        std::vector<PlayerRef> living;
        int current, step, expected;
    } cases[] = {
        {{P(1), P(2), P(3)}, 0, 0, 1},   // nobody yet: the first
        {{P(1), P(2), P(3)}, 0, -1, 3},  // nobody yet, backwards: the last
        {{P(1), P(2), P(3)}, 2, 0, 2},   // kept while he lives
        {{P(1), P(2), P(3)}, 2, 1, 3},
        {{P(1), P(2), P(3)}, 3, 1, 1},   // wraps
        {{P(1), P(2), P(3)}, 1, -1, 3},
        {{P(1), P(3), P(4)}, 2, 0, 3},   // 2 died: the one after him
        {{P(1), P(3), P(4)}, 2, -1, 1},  // 2 died, backwards: the one before him
        {{P(1), P(3)}, 4, 0, 1},         // the last died: round to the first
        {{P(2)}, 2, 1, 2},               // one alive: stays
        {{}, 2, 1, 0},                   // nobody alive
        {{P(1), P(3)}, 9, 0, 1},         // he left the room
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseFollowed(order, c.living, P(c.current), c.step).actorNumber, c.expected)
            << "current " << c.current << " step " << c.step;
}

TEST(ReplaySpeed, StepsThroughTheOfferedSpeedsAndHoldsAtTheEnds) {
    struct Case {
        // The offered speeds run 0.5, 1, 2, 4. A step past either end holds there, and a step of
        // -2 from 4 passes 2 and gives 1. A speed that is not offered is accepted too: 3 with a
        // step up becomes 2.
        double speed;
        int step;
        double expected;
    } cases[] = {{1, 1, 2}, {2, 1, 4}, {4, 1, 4}, {1, -1, 0.5}, {0.5, -1, 0.5}, {3, 1, 2}, {4, -2, 1}};
    for (const Case& c : cases) EXPECT_EQ(StepReplaySpeed(c.speed, c.step), c.expected) << c.speed << " " << c.step;
    // An index outside the list is clamped to its nearest end, so -1 gives the slowest speed and 9
    // the fastest.
    EXPECT_EQ(ReplaySpeed(-1), 0.5);
    EXPECT_EQ(ReplaySpeed(9), 4.0);
    Context texts("texts");
    EXPECT_NE(ReplayStateLine(2, true), ReplayStateLine(2, false));
    EXPECT_NE(ReplayStateLine(0.5, false).find("0.5"), std::string::npos);
}

TEST(ReplaySeek, ForwardMovesTheClockBackWaitsForAFreshWatch) {
    struct Case {
        const char* name;
        double at, to;
        // A rewindTo of -1 means that no rewind is pending. Seeking from 30 back to 20 leaves the
        // clock at 30 and stores 20, while from 10 to 25 the clock itself moves. Targets are held
        // within the recording, so -5 becomes 0 and 99 becomes the length, 60.
        double seconds, rewindTo;  // the clock after the seek
    } cases[] = {
        {"forward", 10, 25, 25, -1},
        {"back", 30, 20, 30, 20},
        {"to where it is", 30, 30, 30, -1},
        {"before the start", 30, -5, 30, 0},
        {"past the end", 30, 99, 60, -1},
    };
    for (const Case& c : cases) {
        ReplayClock clock;
        clock.length = 60;
        clock.watching = true;
        clock.seconds = c.at;
        clock.Seek(c.to);
        EXPECT_DOUBLE_EQ(clock.seconds, c.seconds) << c.name;
        EXPECT_DOUBLE_EQ(clock.rewindTo, c.rewindTo) << c.name;
        // While a rewind is pending, position() already reports its target, so a display built on
        // it does not show the old time.
        EXPECT_DOUBLE_EQ(clock.position(), c.rewindTo >= 0 ? c.rewindTo : c.seconds) << c.name;
    }
    // A second seek while one back is pending replaces it, even forward of the old time.
    ReplayClock clock;
    clock.length = 60;
    clock.seconds = 30;
    clock.Seek(10);
    clock.Seek(40);
    EXPECT_DOUBLE_EQ(clock.rewindTo, 40);
    // The clock has not moved: once a rewind is pending, a later target is stored as well,
    // although 40 lies ahead of 30.
    EXPECT_DOUBLE_EQ(clock.seconds, 30);

    // Part seconds are dropped and not rounded: 65.7 shows as 1:05, where rounding would give
    // 1:06.
    EXPECT_EQ(ReplayTimeLine(65.7, 270), "1:05 / 4:30");
    EXPECT_EQ(ReplayTimeLine(0, 9), "0:00 / 0:09");
}

class WatchingRoad : public MatchFixture {
protected:
    // Finds where `owner` looks from as `on` sees him, using the avatar's camera or, without one,
    // a point 1.6 above its origin. If he has no living avatar there, the result is a point so far
    // off that a distance check against it fails.
    Vector3 EyeOf(Context& on, Context& owner) {
        return In(on, [&] {
            GameObject* avatar = nullptr;
            for (PlayerStats* p : on.FindObjectsOfType<PlayerStats>())
                if (NetView* v = p->PlayerVarnetView.get(); v && v->ownerActor() == Actor(owner) && p->isAlive)
                    avatar = p->gameObject();
            if (!avatar) return Vector3{1e6f, 1e6f, 1e6f};
            auto* move = avatar->GetComponent<PlayerMovementController>();
            Transform* head = move ? move->PlayerCamera.get() : nullptr;
            return head ? head->position() : avatar->transform()->position() + Vector3{0, 1.6f, 0};
        });
    }
    // Returns the living avatar that `owner` controls in the scene of `on`, or null if he has
    // none. The object belongs to that client, so callers use it inside In for the same one.
    GameObject* AvatarOf(Context& on, Context& owner) {
        for (PlayerStats* p : on.FindObjectsOfType<PlayerStats>())
            if (NetView* v = p->PlayerVarnetView.get(); v && v->ownerActor() == Actor(owner) && p->isAlive)
                return p->gameObject();
        return nullptr;
    }
    // Turns `owner`'s own look to `pitch` degrees down, as his mouse would.
    void Look(Context& owner, float pitch) {
        In(owner, [&] {
            GameObject* avatar = AvatarOf(owner, owner);
            auto* move = avatar ? avatar->GetComponent<PlayerMovementController>() : nullptr;
            // With no living avatar or no weapon holder nothing is turned.
            if (!move || !move->PlayerWeaponHolder) return 0;
            move->PlayerWeaponHolder->SetLocalRotation(Quaternion::Euler(pitch, 0, 0));
            // Init comes after the rotation, so that the mouse look starts from the new angle and
            // does not put the old one back on its next update.
            move->PlayerMouseLook.Init(avatar->transform(), move->PlayerWeaponHolder.get());
            return 0;
        });
    }
    // Gives the angle below the horizon in degrees. Looking 30 degrees down, the forward vector
    // has y = -0.5 and asin(0.5) gives 30. The clamp keeps a rounding error just beyond 1 from
    // turning the result into NaN.
    static float PitchOf(const Quaternion& q) {
        const Vector3 f = q * Vector3{0, 0, 1};
        return std::asin(std::clamp(-f.y, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    }
    Vector3 CameraOf(Context& c) { return In(c, [&] { return Hub(c).SceneCamera->transform()->position(); }); }
    // Needs the in-game interface to exist already, so callers test for it first.
    int Followed(Context& c) { return In(c, [&] { return c.Instance<InGameUI>()->spectator().followed().actorNumber; }); }
    int Actor(Context& c) { return Net(c).localPlayer()->actorNumber(); }
};

TEST_F(WatchingRoad, AWatcherGetsNoSpawnMenuFollowsAPlayerAndTheFireKeysMoveOn) {
    Context& a = AddPlayer("a", "Alice");
    Context& b = AddPlayer("b", "Bob");
    Context& s = AddPlayer("s", "Sam");
    // Replaces this client's input source with a scripted one; the reference is kept so that keys
    // can be tapped throughout the test.
    BotInput& keys = *In(s, [&] { return &s.Get<Input>().UseSource<BotInput>(); });
    CreateDeathmatch(a, "Watched", 5.0f);
    JoinByName(b, "Watched");
    // Both players spawn before the watcher arrives, so there are living avatars to follow.
    for (Context* c : {&a, &b}) In(*c, [&] { Hub(*c).SpawnPlayer("none"); return 0; });
    ASSERT_TRUE(In(s, [&] { return Net(s).SpectateRoom("Watched"); }));
    ASSERT_TRUE(h.RunUntil([&] {
        InGameUI* ui = s.Instance<InGameUI>();
        // The order matters: the interface is tested for null before Followed reads through it.
        return MatchRunning(s) && ui && Net(s).isSpectating() && Followed(s) != 0;
    }, 600)) << "the watcher never followed anybody: "
             << In(s, [&] { return s.Instance<InGameUI>() ? s.Instance<InGameUI>()->text(HudText::Watching) : std::string(); });

    InGameUI& ui = *s.Instance<InGameUI>();
    EXPECT_FALSE(ui.DMSpawnMenu->activeInHierarchy());
    EXPECT_FALSE(ui.PlayerHUDPanel->activeInHierarchy());
    EXPECT_FALSE(Hub(s).CanSpawn);
    EXPECT_EQ(In(a, [&] { return matchnet::Players().size(); }), 2u) << "the watcher is no player";

    // The first player in the room's order, seen through his eyes.
    EXPECT_EQ(Followed(s), Actor(a));
    // A couple of steps let the camera settle on the followed player before the positions are
    // compared.
    h.Step(2);
    EXPECT_LT((CameraOf(s) - EyeOf(s, a)).magnitude(), 0.05f);
    EXPECT_NE(ui.text(HudText::Watching).find("Alice"), std::string::npos) << ui.text(HudText::Watching);
    EXPECT_TRUE(ui.WatchingText->gameObject()->activeInHierarchy());
    EXPECT_EQ(ui.text(HudText::ReplayState), "") << "a live room is no replay";
    // Escape pauses a watcher too, but he has no loadout to change.
    keys.Tap("Escape");
    h.Step(2);
    ASSERT_TRUE(ui.PauseMenuPanel->activeInHierarchy());
    // The entry is found by its child name, so renaming "Loadout" in the pause menu would break
    // this check.
    EXPECT_FALSE(ui.PauseMenuPanel->transform()->Find("Loadout")->gameObject()->activeInHierarchy());
    keys.Tap("Escape");
    h.Step(2);
    EXPECT_FALSE(ui.PauseMenuPanel->activeInHierarchy());

    // His eyes look where he looks: his pitch, down and up, reaches the watcher's camera; and the
    // line names the weapon in his hands.
    for (float pitch : {30.0f, -20.0f, 0.0f}) {
        // The pitch is set on Alice's own client and has to cross the network, hence the wait and
        // the tolerance of 1.5 degrees. The last value, 0, also leaves her looking level for the
        // checks that follow.
        Look(a, pitch);
        ASSERT_TRUE(h.RunUntil([&] {
            const float seen = In(s, [&] { return PitchOf(Hub(s).SceneCamera->transform()->rotation()); });
            return std::fabs(seen - pitch) < 1.5f;
        }, 300)) << "pitch " << pitch << ": the watcher sees "
                 << In(s, [&] { return PitchOf(Hub(s).SceneCamera->transform()->rotation()); });
    }
    // The weapon's name is read on Alice's client and then looked for in the watcher's line, so
    // the two sides are compared and not one with itself.
    const std::string held = In(a, [&] {
        GameObject* avatar = AvatarOf(a, a);
        return avatar ? WeaponShown(avatar->GetComponent<PlayerStats>()) : std::string();
    });
    // An ASSERT, because an empty string is found in any text and the next check would pass
    // without a weapon.
    ASSERT_FALSE(held.empty()) << "Alice holds a weapon after her spawn";
    EXPECT_NE(ui.text(HudText::Watching).find(held), std::string::npos) << ui.text(HudText::Watching);

    keys.Tap("Mouse0");
    h.Step(2);
    EXPECT_EQ(Followed(s), Actor(b));
    EXPECT_LT((CameraOf(s) - EyeOf(s, b)).magnitude(), 0.05f);
    EXPECT_NE(ui.text(HudText::Watching).find("Bob"), std::string::npos) << ui.text(HudText::Watching);

    keys.Tap("Mouse0");  // wraps
    h.Step(2);
    EXPECT_EQ(Followed(s), Actor(a));
    // The second mouse button steps backwards. From the first player that wraps to the last, who
    // is Bob.
    keys.Tap("Mouse1");
    h.Step(2);
    EXPECT_EQ(Followed(s), Actor(b));

    // From his eyes his body would fill the view: hidden, and shown again for the chase view.
    auto bodyShown = [&](Context& owner) {
        // Reads the body's state in the watcher's scene, with the first renderer standing for the
        // rest. The avatar must be alive there, as the result of AvatarOf is used without a test.
        return In(s, [&] {
            auto* third = AvatarOf(s, owner)->GetComponent<PlayerThirdPersonController>();
            return !third->ThirdPersonRenderers.empty() && third->ThirdPersonRenderers[0]->enabled();
        });
    };
    EXPECT_FALSE(bodyShown(b));
    EXPECT_TRUE(bodyShown(a)) << "the one no longer followed is seen again";

    // The chase view: behind and above him, still following him.
    keys.Tap("V");
    h.Step(2);
    EXPECT_EQ(ui.spectator().camera(), WatcherCamera::Chase);
    EXPECT_TRUE(bodyShown(b));
    const float back = (CameraOf(s) - EyeOf(s, b)).magnitude();
    // The bounds say that the camera has left his eyes but is still close to him, without fixing
    // the exact chase distance.
    EXPECT_GT(back, 2.0f);
    EXPECT_LT(back, 6.0f);
    keys.Tap("V");
    h.Step(2);
    // The key cycles from his eyes to the chase view and then to the free camera.
    EXPECT_EQ(ui.spectator().camera(), WatcherCamera::Free);
    keys.Tap("Mouse0");  // a player chosen again leaves the free camera
    h.Step(2);
    EXPECT_EQ(ui.spectator().camera(), WatcherCamera::Eyes);
    // The click both changes the camera and moves the choice on, here from Bob round to Alice.
    EXPECT_EQ(Followed(s), Actor(a));
}

TEST_F(WatchingRoad, TheRoomListGoesAPageAtATimeAndItsSpectateButtonWatches) {
    Context& a = AddPlayer("a", "Alice");
    Context& s = AddPlayer("s", "Sam");
    CreateDeathmatch(a, "Arena", 5.0f);
    const uint32_t perPage = MainMenuUI::kRoomsPerPage;
    // With nine rows to a page this makes 11 rooms, and Alice's "Arena" brings the total to 12:
    // nine on the first page and three on the second. The count texts below are written for those
    // numbers.
    const int others = int(perPage) + 2;  // a second page of three rooms
    for (int i = 0; i < others; ++i) {
        // Each extra room gets a client of its own to create it and keep it open.
        Context& c = h.AddClient("room" + std::to_string(i));
        ASSERT_TRUE(h.ConnectToLobby(c, Net(s).gameVersion()));  // rooms are listed per game version
        ASSERT_TRUE(In(c, [&] { return Net(c).CreateRoom("Room " + std::to_string(i), RoomOptions{}); }));
    }
    const size_t total = size_t(others) + 1;
    // The pages are cut from the room list, so it has to be complete before the first one is
    // drawn.
    ASSERT_TRUE(h.RunUntil([&] { return Net(s).GetRoomList().size() == total; }, 1200)) << Net(s).GetRoomList().size();

    MainMenuUI& menu = *Menu(s);
    auto shown = [&] {
        std::vector<std::string> names;
        // Collects the room names from the rows now on display. A row without a ServerListItem is
        // passed over.
        for (auto& row : menu.serverListEntries())
            if (auto* item = row->GetComponent<ServerListItem>()) names.push_back(item->server().name);
        return names;
    };
    std::vector<std::string> seen;
    // Turning past the last page, or back from the first, must leave the page as it is, which is
    // why both turns appear twice.
    struct Step {
        int turn;  // 1 a page forward, -1 back, 0 as it is
        size_t rows;
        std::string count;
        bool back, next;
    } steps[] = {
        {0, perPage, "1–9 / 12", false, true},
        {1, 3, "10–12 / 12", true, false},
        {1, 3, "10–12 / 12", true, false},  // no page after the last
        {-1, perPage, "1–9 / 12", false, true},
        {-1, perPage, "1–9 / 12", false, true},
    };
    for (const Step& st : steps) {
        In(s, [&] {
            if (st.turn > 0) menu.NextRoomPage();
            else if (st.turn < 0) menu.PreviousRoomPage();
            else menu.DisplayServerList();
            return 0;
        });
        const auto names = shown();
        EXPECT_EQ(names.size(), st.rows) << st.count;
        EXPECT_EQ(menu.RoomCountText->text, st.count);
        // A page button is shown only when there is a page in its direction, so the two swap
        // between the first page and the last.
        EXPECT_EQ(menu.RoomPageBackButton->activeSelf(), st.back) << st.count;
        EXPECT_EQ(menu.RoomPageNextButton->activeSelf(), st.next) << st.count;
        seen.insert(seen.end(), names.begin(), names.end());
    }
    std::sort(seen.begin(), seen.end());
    // The five steps gather 9 + 3 + 3 + 9 + 9 = 33 names. With repeats removed, exactly 12 must
    // remain. unique drops neighbours only, so the sort has to come first.
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.size(), total) << "every room is on one page or the other";

    // A search starts again on its first page.
    In(s, [&] { menu.NextRoomPage(); menu.SearchRooms("Arena"); return 0; });
    // The start is reset within the call, before the filtered list has come back. Otherwise the
    // one match would be looked for on the second page.
    EXPECT_EQ(menu.roomPageStart(), 0u);
    ASSERT_TRUE(h.RunUntil([&] { return Net(s).GetRoomList().size() == 1; }));
    // The rows are drawn again from the filtered list, which arrived after the search call.
    In(s, [&] { menu.DisplayServerList(); return 0; });
    ASSERT_EQ(shown(), std::vector<std::string>{"Arena"});
    EXPECT_EQ(menu.RoomCountText->text, "1–1 / 1");

    // The row's Spectate button: a watcher's seat, not a player's.
    Transform* button = menu.serverListEntries()[0]->transform()->Find("SpectateButton");
    ASSERT_NE(button, nullptr);
    In(s, [&] { button->gameObject()->GetComponent<Button>()->Click(); return 0; });
    // Both parts are awaited: the seat as a watcher, and the in-game interface that appears with
    // the map.
    ASSERT_TRUE(h.RunUntil([&] { return Net(s).isSpectating() && s.Instance<InGameUI>() != nullptr; }, 600));
    EXPECT_EQ(In(a, [&] { return matchnet::Players().size(); }), 1u) << "the watcher is no player";
}

}  // namespace
}  // namespace ft::test
