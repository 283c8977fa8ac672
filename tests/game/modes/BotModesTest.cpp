// Bots in team deathmatch and the gun game: they pick teams, never kill a team-mate, score for
// their team, and play the gun game through to the knife.
#include "ModesFixture.h"

#include "game/bots/BotBrain.h"

using namespace ft;
using namespace ft::test;

namespace {

// Lets bots play whole matches against each other and judges them by the results the hub keeps,
// since no kill is scripted. The clients and their bots are made before there is a room; the first
// then creates the match and the others join it by name. The long waits are only upper bounds, as
// the tests go on as soon as the match ends.
class BotModes : public ModesFixture {
protected:
    std::vector<Context*> Bots(int n) {
        std::vector<Context*> out;
        for (int i = 0; i < n; ++i) {
            Context& c = Player("bot" + std::to_string(i), "Bot " + std::to_string(i + 1));
            AttachBot(c);
            out.push_back(&c);
        }
        return out;
    }
};

}  // namespace

TEST_F(BotModes, TeamBotsSplitIntoTeamsAndEveryKillIsAnOpponentsPoint) {
    std::vector<Context*> bots = Bots(4);
    CreateAndStart(*bots[0], "Bots", kTeamDeathmatch, 10.0f, 3);
    for (size_t i = 1; i < bots.size(); ++i) Join(*bots[i], "Bots", kTeamDeathmatch);
    Context& a = *bots[0];
    ASSERT_TRUE(h.RunUntil([&] { return Hub(a).matchEnded(); }, 60 * 240)) << "no team reached 3 in 240 s";
    const MatchResult& m = Hub(a).CompletedMatches.at(0);
    int red = 0, blue = 0, kills = 0;
    for (const MatchResultRow& r : m.rows) {
        red += r.team == Team::red;
        blue += r.team == Team::blue;
        kills += r.kills;
    }
    EXPECT_EQ(red, 2) << "automatic assignment balances the teams";
    EXPECT_EQ(blue, 2);
    EXPECT_TRUE(m.reason == "Red team wins!" || m.reason == "Blue team wins!") << m.reason;
    EXPECT_EQ(m.reason == "Red team wins!" ? m.redScore : m.blueScore, 3);
    // With a final score of 3 to 1 the rows must hold 4 kills. A team-mate killed and counted as a
    // kill without a point would make the two sides differ.
    EXPECT_EQ(m.redScore + m.blueScore, kills) << "every kill was of an opponent and every point counted";
}

TEST_F(BotModes, GunGameBotsPlayWhatTheyAreGivenUpToTheKnife) {
    std::vector<Context*> bots = Bots(3);
    // Each client has its own mode component, so the order is set on all of them, before the match
    // starts. Two steps keep the match short.
    for (Context* c : bots) dynamic_cast<GG*>(Mode(*c, kGunGame))->GungameWeaponOrder = {4, 10};
    CreateAndStart(*bots[0], "Bots", kGunGame, 10.0f);
    for (size_t i = 1; i < bots.size(); ++i) Join(*bots[i], "Bots", kGunGame);
    bool knifeInHand = false;
    ASSERT_TRUE(h.RunUntil([&] {
        // Kept with |= because the knife may be in hand only briefly before the match ends.
        for (Context* c : bots) knifeInHand |= In(*c, [&] { return InHand(*c); }) == 10;
        return Hub(*bots[0]).matchEnded();
    }, 60 * 300)) << "nobody won the gun game in 300 s";
    EXPECT_TRUE(knifeInHand) << "the last step's knife was never held";
    const std::string reason = Hub(*bots[0]).EndGameReason;
    // Any bot may win, so only the ending is compared. The size check keeps the subtraction from
    // wrapping on a short text.
    EXPECT_EQ(reason.size() > 5 ? reason.substr(reason.size() - 5) : reason, " won!");
    for (Context* c : bots) {
        ASSERT_TRUE(h.RunUntil([&] { return Hub(*c).matchEnded(); })) << c->name();
        EXPECT_EQ(Hub(*c).EndGameReason, reason) << "every client names the same winner";
    }
}
