// Bots in a room made from the menu: they fill the chosen places, keep one free for a person, and
// leave one at a time as people join.
#include <gtest/gtest.h>

#include <vector>

#include "game/bots/RoomBots.h"

namespace ft::test {
namespace {

TEST(RoomBots, TargetKeepsAPlaceFreeForAPerson) {
    struct Case {
        int chosen, maxPlayers, people, want;
    } cases[] = {
        {0, 20, 1, 0},  {5, 20, 1, 5},  {5, 6, 1, 4},   {5, 6, 2, 3},  {5, 6, 5, 0},
        {5, 6, 6, 0},   {5, 6, 9, 0},   {-3, 20, 1, 0}, {19, 20, 1, 18}, {3, 2, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoomBotTarget(c.chosen, c.maxPlayers, c.people), c.want)
            << c.chosen << " chosen, " << c.maxPlayers << " places, " << c.people << " people";
}

// A room of 6 with 5 bots chosen: people come one by one; the room never holds more than 6, a
// place stays free for the next person, the bots go one at a time, and come back when people leave.
TEST(RoomBots, FillAndLeaveOneByOneAsPeopleJoinAndLeave) {
    std::vector<int> added, removed;
    RoomBotCrew crew({[&](int index, BotSkill skill) {
                          EXPECT_EQ(skill, BotSkill::Hard);
                          added.push_back(index);
                          return true;
                      },
                      [&](int index) { removed.push_back(index); }});
    double now = 0;
    int people = 1;
    auto run = [&](double seconds) {
        for (double end = now + seconds; now < end; now += 1.0 / 60.0) {
            const int before = crew.count();
            crew.Update(now, 5, BotSkill::Hard, 6, people, true);
            EXPECT_LE(std::abs(crew.count() - before), 1) << "more than one bot came or went in a frame";
            EXPECT_LE(crew.count() + people, 6) << "above the room's limit at " << now << " s";
        }
    };
    // A person joins only into a free place, as the service lets him.
    auto join = [&] {
        ASSERT_LT(crew.count() + people, 6) << "no place was free for him";
        ++people;
    };
    run(0.2);
    EXPECT_EQ(crew.count(), 1) << "they come one at a time";
    run(3);
    EXPECT_EQ(crew.count(), 4) << "all but the place kept free";
    join();
    run(1.0 / 60.0);
    EXPECT_EQ(crew.count(), 3) << "one bot makes room at once";
    EXPECT_EQ(removed, std::vector<int>{3}) << "the newest bot leaves first";
    for (int more = 0; more < 3; ++more) {
        join();
        run(0.1);
    }
    EXPECT_EQ(people, 5);
    EXPECT_EQ(crew.count(), 0) << "the last bot made room for the fifth person";
    run(2);
    EXPECT_EQ(crew.count(), 0) << "a full room of people gets no bot";
    people = 2;
    run(3);
    EXPECT_EQ(crew.count(), 3) << "back when people leave";
    // The creator leaves his room: every bot goes at once.
    crew.Update(now, 5, BotSkill::Hard, 6, people, false);
    EXPECT_EQ(crew.count(), 0);
    EXPECT_EQ(added.size(), removed.size());
}

TEST(RoomBots, ABotThatCannotStartIsTriedAgainLater) {
    int tries = 0;
    RoomBotCrew crew({[&](int, BotSkill) { return ++tries > 2; }, [](int) {}});
    for (double now = 0; now < 3; now += 1.0 / 60.0) crew.Update(now, 1, BotSkill::Normal, 20, 1, true);
    EXPECT_EQ(crew.count(), 1);
    EXPECT_EQ(tries, 3);
}

}  // namespace
}  // namespace ft::test
