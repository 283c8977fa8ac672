// The hub in a running room: spawning the local avatar, chat and kill-feed lines, ambient sound,
// use-trigger state and clearing the match.
#include "MatchFixture.h"

#include <filesystem>

#include "engine/platform/Paths.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/match/EventManager.h"
#include "game/match/MatchRules.h"
#include "game/match/TextTable.h"
#include "game/ui/InGameUI.h"
#include "game/ui/LoadoutCatalogue.h"

using namespace ft;
using namespace ft::test;

namespace {

// Stands in for the player character's avatar (tests only): records the hub's engine messages.
class AvatarProbe : public Component {
public:
    // Calls in order of arrival, with the argument after a colon, as in "GiveWeapon:2". One
    // comparison of the whole list then checks order, arguments and the absence of extra calls.
    std::vector<std::string> calls;
    AvatarProbe() {
        // The hub calls these methods by name, so the exposed strings must match the names it
        // sends.
        Expose("EnableOwnerComponents", &AvatarProbe::EnableOwnerComponents);
        Expose("SetPlayerTeam", &AvatarProbe::SetPlayerTeam);
        Expose("GiveWeapon", &AvatarProbe::GiveWeapon);
        Expose("EquipWeapon", &AvatarProbe::EquipWeapon);
    }
    void EnableOwnerComponents() { calls.push_back("EnableOwnerComponents"); }
    void SetPlayerTeam(Team t) { calls.push_back(std::string("SetPlayerTeam:") + TeamName(t)); }
    void GiveWeapon(int32_t id) { calls.push_back("GiveWeapon:" + std::to_string(id)); }
    void EquipWeapon(int32_t slot) { calls.push_back("EquipWeapon:" + std::to_string(slot)); }
};

// Records the last value it was given. It starts as false, so a true shows that the call arrived.
class Toggle : public Component {
public:
    bool Triggered = false;
    Toggle() { Expose("SetTriggered", &Toggle::SetTriggered); }
    void SetTriggered(bool on) { Triggered = on; }
};

// The registry outlives a single test, so names that are already there are skipped and calling
// this again does no harm. The three templates build the same avatar; which team was spawned shows
// in the recorded calls, not in the object.
void RegisterTestAvatars() {
    for (const char* name : {"TestNoneAvatar", "TestRedAvatar", "TestBlueAvatar"})
        if (!TemplateRegistry::Has(name))
            TemplateRegistry::Register(name, [](GameObject& root) {
                root.AddComponent<NetView>();
                root.AddComponent<AvatarProbe>();
            });
}

// Returns one text per direct child, in child order, inactive texts included. A child without a
// text is skipped, so an index here need not match the child's index.
std::vector<std::string> LinesUnder(GameObject* panel) {
    std::vector<std::string> out;
    for (Transform* t : panel->transform()->children())
        if (Text* text = t->gameObject()->GetComponentInChildren<Text>(true)) out.push_back(text->text);
    return out;
}

}  // namespace

// Inside this class and its tests the name Hub means the class itself and hides the fixture's
// method of the same name. That is why the hub is fetched with MatchFixture::Hub throughout.
class Hub : public MatchFixture {
protected:
    // Puts the probe templates in place of the avatars on this one client's hub. It has to run
    // before the spawn, which reads these fields.
    void UseTestAvatars(Context& c) {
        RegisterTestAvatars();
        GameManager& hub = MatchFixture::Hub(c);
        hub.NoneTeamPlayer = Template("TestNoneAvatar");
        hub.RedTeamPlayer = Template("TestRedAvatar");
        hub.BlueTeamPlayer = Template("TestBlueAvatar");
    }
};

TEST_F(Hub, SpawnPlacesTheTeamAvatarAtASpawnPointAndEquipsIt) {
    Context& a = AddPlayer("a", "Anna");
    UseTestAvatars(a);
    CreateDeathmatch(a, "R", 10.0f);
    GameManager& hub = MatchFixture::Hub(a);
    EXPECT_EQ(hub.DeathMatchSpawns.size(), 6u);
    EXPECT_EQ(hub.RedTeamSpawns.size(), 3u);
    ASSERT_TRUE(hub.SceneCamera);
    EXPECT_TRUE(hub.SceneCamera->activeSelf());
    // These two ids come back below as GiveWeapon:2 and GiveWeapon:5.
    hub.PlayerPrimaryWeapon = 2;
    hub.PlayerSecondaryWeapon = 5;

    GameObject* avatar = nullptr;
    // A failing ASSERT inside the lambda leaves the lambda and not the test, so the pointer is
    // checked once more after the call.
    In(a, [&] {
        hub.SpawnPlayer("none");
        for (AvatarProbe* p : a.FindObjectsOfType<AvatarProbe>()) avatar = p->gameObject();
        ASSERT_NE(avatar, nullptr);
        matchnet::LocalPlayer()->SetTagObject(avatar);  // the health component does this for a real avatar
    });
    ASSERT_NE(avatar, nullptr);
    bool atSpawn = false;
    // Which of the six points is taken is left open: it is enough that the avatar stands within
    // 0.0001 units of one of them.
    for (const Ref<GameObject>& s : hub.DeathMatchSpawns)
        atSpawn = atSpawn || (s->transform()->position() - avatar->transform()->position()).magnitude() < 1e-4f;
    EXPECT_TRUE(atSpawn);
    EXPECT_FALSE(hub.SceneCamera->activeSelf());
    EXPECT_TRUE(hub.IsAlive);
    EXPECT_EQ(hub.CurrentTeam, Team::none);
    InGameUI* ui = a.Instance<InGameUI>();
    EXPECT_FALSE(ui->DMSpawnMenu->activeSelf());
    EXPECT_TRUE(ui->PlayerHUDPanel->activeSelf());
    EXPECT_TRUE(ui->CanPause);

    // At about 60 steps a second, ten steps are some 0.17 seconds, enough for the 0.1 second delay
    // to pass.
    h.Step(10);  // the weapons follow 0.1 s after the spawn
    AvatarProbe* probe = avatar->GetComponent<AvatarProbe>();
    // The order matters: owner components and team come at the spawn, then the primary weapon, the
    // secondary, and last the slot to hold. Equipping before the weapons were given would find
    // nothing to equip.
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"EnableOwnerComponents", "SetPlayerTeam:none", "GiveWeapon:2",
                                                       "GiveWeapon:5", "EquipWeapon:1"}));

    // A team spawn sets the team property and uses that team's points.
    In(a, [&] { hub.SpawnPlayer("red"); return 0; });
    EXPECT_EQ(In(a, [] { return TeamExtensions::GetTeam(matchnet::LocalPlayer()); }), Team::red);
    EXPECT_EQ(hub.CurrentTeam, Team::red);
    // Anything but the three team names spawns nothing.
    const size_t before = a.FindObjectsOfType<AvatarProbe>().size();
    In(a, [&] { hub.SpawnPlayer("green"); return 0; });
    EXPECT_EQ(a.FindObjectsOfType<AvatarProbe>().size(), before);
}

TEST_F(Hub, ChatLinesTakeTheSendersTeamColourAndShowTypedTagsLiterally) {
    Context& a = AddPlayer("a", "Anna");
    Context& b = AddPlayer("b", "Bob");
    CreateDeathmatch(a, "R", 10.0f);
    JoinByName(b, "R");
    // Sends the line from the given client, with that client's own player as the sender, then runs
    // five steps so that it reaches Anna's panel. The checks below read her interface whoever
    // spoke.
    auto say = [&](Context& c, const std::string& text) {
        In(c, [&] {
            matchnet::Rpc(MatchFixture::Hub(c).GameManagerVarnetView.get(), "AddChatMessage", matchnet::Target::All,
                          {Value(text), Value(matchnet::LocalPlayer()->ref())});
            return 0;
        });
        h.Step(5);
    };
    InGameUI* ui = a.Instance<InGameUI>();
    // The newest line is the panel's last child. An empty panel gives null, so the first use is
    // guarded by an ASSERT.
    auto lastChat = [&]() -> Text* {
        Transform* panel = ui->ChatPanel->transform();
        return panel->childCount() ? panel->GetChild(panel->childCount() - 1)->gameObject()->GetComponentInChildren<Text>(true)
                                   : nullptr;
    };

    say(b, "hello");
    ASSERT_NE(lastChat(), nullptr);
    EXPECT_EQ(lastChat()->text, "Bob: hello");
    // Players without a team share red with the red team, so the blue line further down is the one
    // that proves the colour follows the team.
    EXPECT_EQ(lastChat()->color, Color(1, 0, 0, 1)) << "no team: red";

    In(b, [&] { TeamExtensions::SetTeam(matchnet::LocalPlayer(), Team::blue); return 0; });
    // Lets the new team reach Anna's client before the line that should be coloured by it.
    h.Step(5);
    say(b, "<color=green>SYSTEM</color>");
    EXPECT_EQ(lastChat()->color, Color(0, 0, 1, 1));
    EXPECT_EQ(lastChat()->text, "Bob: " + EscapeRichText("<color=green>SYSTEM</color>"));

    In(a, [&] { TeamExtensions::SetTeam(matchnet::LocalPlayer(), Team::red); return 0; });
    say(a, "go");
    EXPECT_EQ(lastChat()->color, Color(1, 0, 0, 1));
    EXPECT_EQ(lastChat()->text, "Anna: go");
}

TEST_F(Hub, KillFeedAndGameMessagesGoUnderTheKillFeedPanel) {
    Context& a = AddPlayer("a", "Anna");
    CreateDeathmatch(a, "R", 10.0f);
    InGameUI* ui = a.Instance<InGameUI>();
    In(a, [&] {
        // The arguments go attacker, weapon, victim, the same order as in KillFeedLine.
        matchnet::Rpc(MatchFixture::Hub(a).GameManagerVarnetView.get(), "AddKillFeedEntry", matchnet::Target::All,
                      {Value("Anna"), Value("AK-47"), Value("Bob")});
        // Called directly on Anna's hub, not sent to the room. Its colour tags must stay as
        // written, unlike tags in what players type.
        MatchFixture::Hub(a).AddGameMessage("<color=green>Now playing: </color>x");
        return 0;
    });
    const auto lines = LinesUnder(ui->KillfeedPanel.get());
    // Other messages may already be in the feed, so the checks look at the last two lines; this
    // makes sure that both exist.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Anna [AK-47] Bob");
    EXPECT_EQ(lines.back(), "<color=green>Now playing: </color>x");
}

// A weapon kill shows the picture the loadout shows for it between killer and victim; hazards, and
// weapons the catalogue does not know, keep the text line. The hub remembers every line as text.
TEST_F(Hub, KillFeedShowsTheWeaponsPictureAndHazardsTheirNames) {
    // Two different sprites, so the check on the shown picture can tell the right one from the
    // other.
    const Sprite rifle = Sprite::FromTexture(901, {128, 64}, "WeaponIcon_AR7");
    const Sprite fakeHazard = Sprite::FromTexture(902, {128, 64}, "WeaponIcon_Mine");
    // The loadout source is shared by the whole process. The destructor resets it even when an
    // ASSERT ends the test early, so later tests don't get these made-up entries.
    struct RestoreSource {
        ~RestoreSource() { SetLoadoutSource(nullptr); }
    } restore;
    // The sprites are captured by value, so the function does not depend on this test's locals
    // whenever the hub asks for the list.
    SetLoadoutSource([rifle, fakeHazard] {
        std::vector<LoadoutEntry> out(2);
        out[0].id = 0, out[0].name = "Vanguard AR", out[0].icon = rifle;
        out[1].id = 1, out[1].name = "Mine", out[1].icon = fakeHazard;  // a weapon named like a hazard
        return out;
    });
    Context& a = AddPlayer("a", "Anna");
    CreateDeathmatch(a, "R", 10.0f);
    InGameUI* ui = a.Instance<InGameUI>();
    struct Case {
        const char* attacker;
        const char* source;
        const char* victim;
        bool picture;
        const char* text;    // the row's own text beside a picture (the victim); null: the whole line
        const char* killer;  // the name left of the picture; null: no killer part shown
    } cases[] = {
        {"Anna", "Vanguard AR", "Bob", true, "Bob", "Anna"},
        {"<b>A</b>", "Vanguard AR", "<i>B</i>", true, "<\u200Bi>B<\u200B/i>", "<\u200Bb>A<\u200B/b>"},
        {"", "Vanguard AR", "Bob", true, "Bob", nullptr},
        {"Bob", "Mine", "Bob", false, nullptr, nullptr},
        {"Bob", "Falling", "Bob", false, nullptr, nullptr},
        {"Anna", "Mystery gun", "Bob", false, nullptr, nullptr},
    };
    // Anna's "Vanguard AR" kill gives a row with text "Bob", the rifle's picture and killer
    // "Anna". With an empty attacker the picture stays and the killer part is hidden. "Mine" is in
    // the catalogue with a picture, yet its row must be the plain line "Bob [Mine] Bob", because a
    // hazard's name wins over a weapon's.
    for (const Case& c : cases) {
        In(a, [&] {
            matchnet::Rpc(MatchFixture::Hub(a).GameManagerVarnetView.get(), "AddKillFeedEntry",
                          matchnet::Target::All, {Value(c.attacker), Value(c.source), Value(c.victim)});
            return 0;
        });
        Transform* panel = ui->KillfeedPanel->transform();
        ASSERT_FALSE(panel->children().empty());
        GameObject* row = panel->children().back()->gameObject();
        // The full text line is what the hub remembers in every case, even when the row itself
        // shows a picture.
        const std::string line = KillFeedLine(c.attacker, c.source, c.victim);
        EXPECT_EQ(MatchFixture::Hub(a).feedLines().back(), line);
        ASSERT_NE(row->GetComponent<Text>(), nullptr);
        // Beside a picture the row's own text is just the victim's name. Without one it has to
        // carry the whole line, since the other parts are hidden.
        EXPECT_EQ(row->GetComponent<Text>()->text, c.text ? std::string(c.text) : line) << c.source;
        // The parts are found by name, so renaming them in the row template breaks this lookup.
        Transform* iconPart = row->transform()->Find("WeaponIcon");
        Transform* killerPart = row->transform()->Find("Killer");
        ASSERT_TRUE(iconPart && killerPart) << "the kill row template lost its parts";
        EXPECT_EQ(iconPart->gameObject()->activeSelf(), c.picture) << c.source;
        // The picture sits on a dark plate of its own size, so it reads against a bright sky.
        Transform* backing = row->transform()->Find("WeaponBacking");
        ASSERT_TRUE(backing) << "the kill row template lost its picture's plate";
        EXPECT_EQ(backing->gameObject()->activeSelf(), c.picture) << c.source;
        if (c.picture) {
            EXPECT_EQ(iconPart->gameObject()->GetComponent<Image>()->sprite, rifle);
            auto* plate = backing->gameObject()->GetComponent<RectTransform>();
            auto* icon = iconPart->gameObject()->GetComponent<RectTransform>();
            EXPECT_EQ(plate->anchoredPosition(), icon->anchoredPosition());
            EXPECT_EQ(plate->sizeDelta(), icon->sizeDelta());
            const Color tone = backing->gameObject()->GetComponent<Image>()->color;
            // The three channels must add up to less than 0.6, an average below 0.2, and the plate
            // must be at least half opaque.
            EXPECT_LT(tone.r + tone.g + tone.b, 0.6f) << "dark";
            EXPECT_GE(tone.a, 0.5f);
        }
        EXPECT_EQ(killerPart->gameObject()->activeSelf(), c.killer != nullptr) << c.source;
        if (c.killer) {
            EXPECT_EQ(killerPart->gameObject()->GetComponent<Text>()->text, c.killer);
            // Right to left: victim, picture, killer, none over another.
            const float iconX = iconPart->gameObject()->GetComponent<RectTransform>()->anchoredPosition().x;
            const float killerX = killerPart->gameObject()->GetComponent<RectTransform>()->anchoredPosition().x;
            // Positions grow more negative to the left. The killer's name must start at least one
            // picture width further left than the picture: with a picture at -60 that is 64 wide,
            // it would have to sit at -124 or less.
            EXPECT_LT(iconX, 0.0f);
            EXPECT_LE(killerX, iconX - iconPart->gameObject()->GetComponent<RectTransform>()->sizeDelta().x);
        }
    }
}

TEST(KillFeed, HazardsShowTheirNamesNeverTheObjects) {
    struct Case {
        const char* attacker;
        const char* source;
        const char* victim;
        const char* line;
    } cases[] = {
        {"Anna", "AK-47", "Bob", "Anna [AK-47] Bob"},
        {"Bob", "HurtTrigger", "Bob", "Bob [Electric fence] Bob"},
        {"Bob", "Mine", "Bob", "Bob [Mine] Bob"},
        {"Bob", "Falling", "Bob", "Bob [Fall] Bob"},
        {"Bob", "World", "Bob", "Bob [Suicide] Bob"},
        {"", "Mine", "Bob", "[Mine] Bob"},
        // Nick names are players' own text: tags in them are shown, not obeyed.
        {"<b>A</b>", "M4", "Bob", "<\u200Bb>A<\u200B/b> [M4] Bob"},
    };
    // This is a plain test without the match fixture, so it sets up its own data root and context.
    const auto root = std::filesystem::temp_directory_path() / ("ft-killfeed-names-" + std::to_string(::getpid()));
    Paths::SetRootOverride(root.string());
    {
        // The inner block destroys the context before the root is changed and the directory
        // removed.
        Context ctx("killfeed");
        ctx.MakeCurrent();
        // The hazard names depend on the language, so it is set explicitly and not left to the
        // machine's default.
        ASSERT_TRUE(SetLanguage("en"));
        for (const Case& c : cases) EXPECT_EQ(KillFeedLine(c.attacker, c.source, c.victim), c.line) << c.source;
        ASSERT_TRUE(SetLanguage("ru"));
        // The same object name gives another label after the switch, so the line is put together
        // with the language in force at the time of the call.
        EXPECT_EQ(KillFeedLine("Bob", "HurtTrigger", "Bob"), "Bob [Электрозабор] Bob");
    }
    Paths::SetRootOverride("");
    std::filesystem::remove_all(root);
}

TEST_F(Hub, AmbientSoundIsSyncedAndStoppedWithAMessage) {
    Context& a = AddPlayer("a", "Anna");
    CreateDeathmatch(a, "R", 10.0f);
    GameManager& hub = MatchFixture::Hub(a);
    h.Step(2);
    // The map's TestMap_Global started clip 1, looping and quiet.
    EXPECT_TRUE(hub.ambientPlaying());
    EXPECT_TRUE(hub.ambientLoop());
    EXPECT_FLOAT_EQ(hub.ambientVolume(), 0.15f);
    // Clips 0 and 1 are both indexed below, so two have to exist.
    ASSERT_GE(hub.AmbientAudioclips.size(), 2u);
    EXPECT_EQ(hub.ambientClip(), hub.AmbientAudioclips[1]->name());
    // Switches from the looping clip 1 to clip 0 for everyone in the room, and for those who join
    // later, as the call is buffered.
    In(a, [&] {
        matchnet::Rpc(hub.GameManagerVarnetView.get(), "SyncAmbientSoundNetwork", matchnet::Target::AllBuffered,
                      {Value(int32_t(0))});
        return 0;
    });
    // A clip started by this call plays once at 0.75, unlike the map's own at 0.15 in a loop.
    EXPECT_FALSE(hub.ambientLoop());
    EXPECT_FLOAT_EQ(hub.ambientVolume(), 0.75f);
    const auto& feed = hub.feedLines();
    ASSERT_GE(feed.size(), 2u);
    // Replacing a clip writes two lines, first that the old one stopped and then the name of the
    // new one.
    EXPECT_EQ(feed[feed.size() - 2], "<color=red>Ambient sound stopped!</color>");
    EXPECT_EQ(feed.back(), "<color=green>Now playing: </color>" + hub.AmbientAudioclips[0]->name());
    In(a, [&] { hub.ClearAmbience(); return 0; });
    EXPECT_FALSE(hub.ambientPlaying());
}

TEST_F(Hub, InteractableStateSetsTheTriggerFlagByName) {
    Context& a = AddPlayer("a", "Anna");
    CreateDeathmatch(a, "R", 10.0f);
    // The object is found by its name, so the string sent below has to be the same "Door7".
    Toggle* door = In(a, [&] { return a.CreateObject("Door7")->AddComponent<Toggle>(); });
    In(a, [&] {
        // The call passes false on purpose: ending up with true shows that the argument does not
        // decide the result.
        matchnet::Rpc(MatchFixture::Hub(a).GameManagerVarnetView.get(), "SyncInteractableState",
                      matchnet::Target::AllBuffered, {Value("Door7"), Value(false)});
        return 0;
    });
    EXPECT_TRUE(door->Triggered) << "the flag is always set to true";
}

TEST_F(Hub, ClearMatchSettingsReturnsToTheMenuState) {
    Context& a = AddPlayer("a", "Anna");
    CreateDeathmatch(a, "R", 10.0f);
    GameManager& hub = MatchFixture::Hub(a);
    // The fields are set to the opposite of what the reset should give, so a field it forgets
    // shows up below.
    hub.Teambased = true;
    hub.AllowLoadout = false;
    hub.CanSpawnVehicles = false;
    hub.CurrentTeam = Team::blue;
    In(a, [&] {
        // Kills belong to the player, not to the hub, so a score of 4 checks that the reset
        // reaches the player's properties too.
        KillsDeathsExtensions::SetKills(matchnet::LocalPlayer(), 4);
        hub.ClearMatchSettings();
        EXPECT_EQ(KillsDeathsExtensions::GetKills(matchnet::LocalPlayer()), 0);
        return 0;
    });
    EXPECT_FALSE(Deathmatch(a)->enabled());
    EXPECT_FALSE(hub.Teambased);
    EXPECT_TRUE(hub.AllowLoadout);
    EXPECT_TRUE(hub.CanSpawnVehicles);
    EXPECT_FALSE(hub.CanSpawn);
    EXPECT_EQ(hub.GameTimeLimit, 0.0f);
    EXPECT_EQ(hub.GameName, "");
    EXPECT_EQ(hub.CurrentTeam, Team::none);
    // The game type goes back to this mode's load name, not to an empty one, although the match
    // just cleared was a deathmatch.
    EXPECT_EQ(hub.CurrentGameType.GameTypeLoadName, "Коммандный бой");
    EXPECT_TRUE(hub.SceneCamera->activeSelf());
    In(a, [&] {
        // After the reset, even a request to lock the cursor must leave it free and visible, since
        // the menu needs it.
        hub.SetCursorLock(true);
        EXPECT_EQ(Cursor::lockState(), CursorLockMode::None);
        EXPECT_TRUE(Cursor::visible());
        return 0;
    });
}
