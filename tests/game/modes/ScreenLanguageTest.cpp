// Every screen and panel a player meets, walked in English and in Russian with real clients on the
// service: a Russian screen shows no English word and an English one no Russian letter. Names
// (players, rooms, maps, weapons, skins, cases), numbers and key names read the same in every
// language and are let through.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ModesFixture.h"
#include "engine/input/BotInput.h"
#include "engine/platform/Paths.h"
#include "engine/ui/Text.h"
#include "game/match/PlayerProperties.h"
#include "game/match/TextTable.h"
#include "game/match/PlayerSettings.h"
#include "game/ui/DeathPanel.h"
#include "game/ui/EndPanel.h"
#include "game/ui/SettingsMenu.h"
#include "game/vehicles/VehicleStats.h"

using namespace ft;
using namespace ft::test;

namespace {

// The words of `shown` that do not belong in `language`: in Russian, Latin words of two letters or
// more that are not among `names`; in English, any word holding a Cyrillic letter that is not
// among `names`. Markup tags are not shown and are skipped.
std::vector<std::string> ForeignWords(const std::string& shown, const std::string& language,
                                      const std::set<std::string>& names) {
    static const std::regex tag("<[^<>]*>");
    const std::string plain = std::regex_replace(shown, tag, " ");
    std::vector<std::string> foreign;
    auto cyrillic = [](unsigned char lead) { return lead == 0xD0 || lead == 0xD1; };
    size_t i = 0;
    while (i < plain.size()) {
        // A word: letters of either script, digits and the joiners names use ("AR-7", "Bot_2").
        auto inWord = [&](size_t at) {
            const unsigned char c = static_cast<unsigned char>(plain[at]);
            return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80;
        };
        if (!inWord(i)) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < plain.size() && inWord(end)) ++end;
        std::string word = plain.substr(i, end - i);
        i = end;
        while (!word.empty() && (word.back() == '.' || word.back() == '-')) word.pop_back();
        int latin = 0;
        bool russian = false;
        for (size_t k = 0; k < word.size(); ++k) {
            latin += std::isalpha(static_cast<unsigned char>(word[k])) != 0;
            russian = russian || cyrillic(static_cast<unsigned char>(word[k]));
        }
        if (names.count(word)) continue;
        if (language == "ru" ? latin >= 2 : russian) foreign.push_back(word);
    }
    return foreign;
}

// Each word of `name` (split as ForeignWords splits) into `into`.
void AddNameWords(const std::string& name, std::set<std::string>& into) {
    std::string word;
    for (char ch : name + " ") {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80) {
            word += ch;
            continue;
        }
        while (!word.empty() && (word.back() == '.' || word.back() == '-')) word.pop_back();
        if (!word.empty()) into.insert(word);
        word.clear();
    }
}

// What every language shows as it is: the names in the content, the key names, the units the
// whole world writes in Latin letters and each language's own name in the language menu.
std::set<std::string> SharedNames() {
    std::set<std::string> names = {"FPS", "HP", "FIRETEAM", "Shift", "Ctrl", "Alt", "Esc", "Tab", "Enter", "PDW",
                                   "SMG", "LMG", "RL", "II"};  // "II": the pause bars
    for (const std::string& code : InterfaceLanguages()) AddNameWords(LanguageName(code), names);
    auto read = [](const char* file) {
        std::ifstream in(Paths::Asset(file));
        std::stringstream s;
        s << in.rdbuf();
        return nlohmann::json::parse(s.str(), nullptr, false);
    };
    const nlohmann::json weapons = read("weapons.json"), economy = read("economy.json"), maps = read("maps.json");
    for (const auto& w : weapons["weapons"]) AddNameWords(w["name"].get<std::string>(), names);
    for (const char* list : {"skins", "cases"})
        for (const auto& e : economy[list]) AddNameWords(e["name"].get<std::string>(), names);
    for (const auto& m : maps) AddNameWords(m["name"].get<std::string>(), names);
    for (int k = 1; k < kKeyCodeCount; ++k) AddNameWords(std::string(KeyCodeName(KeyCode(k))), names);
    names.erase("None");
    return names;
}

std::string TrFormatIn(const std::string& language, const char* key, const std::string& arg) {
    return FormatText(Texts().Get(language, key), {arg});
}

TEST(ForeignWordsCheck, FindsTheOtherLanguageOnlyOutsideNamesAndMarkup) {
    const std::set<std::string> names = {"Anna", "Vanguard", "AR"};
    struct Case {
        const char* language;
        const char* shown;
        std::vector<std::string> foreign;
    } cases[] = {
        {"ru", "Anna присоединилась", {}},
        {"ru", "<color=green>Anna</color> joined the game!", {"joined", "the", "game"}},
        {"ru", "Anna [Vanguard AR] Bob", {"Bob"}},
        {"ru", "Время вышло", {}},
        {"ru", "Нажмите F, чтобы сесть", {}},  // a one-letter key name
        {"ru", "10:00  3 / 12  55 FPS", {"FPS"}},
        {"ru", "Gun Game", {"Gun", "Game"}},
        {"en", "Time limit reached", {}},
        {"en", "Winner: Anna", {}},
        {"en", "Победитель: Anna", {"Победитель"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ForeignWords(c.shown, c.language, names), c.foreign) << c.shown;
}

// The loadout shows a weapon's description from the table: every weapon has one in every language,
// and the English one says what the catalogue says, so an edit to one is not lost on the other.
TEST(WeaponTexts, EveryWeaponIsDescribedInEveryLanguageAsTheCatalogueDescribesIt) {
    std::ifstream in(Paths::Asset("weapons.json"));
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json weapons = nlohmann::json::parse(text.str(), nullptr, false);
    ASSERT_TRUE(weapons.contains("weapons"));
    for (const auto& w : weapons["weapons"]) {
        const std::string key = "weapon.desc." + w["key"].get<std::string>();
        for (const std::string& language : InterfaceLanguages()) EXPECT_TRUE(Texts().Has(language, key)) << language << " " << key;
        EXPECT_EQ(Texts().Get("en", key), w["desc"].get<std::string>()) << key;
    }
}

class ScreenLanguage : public ModesFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ModesFixture::SetUp();
        language_ = GetParam();
        names_ = SharedNames();
    }

    // A client started in `language` (the stored choice), its menu in the lobby, named `nick`.
    Context& Client(const std::string& name, const std::string& nick, const std::string& language = "") {
        Context& c = h.AddClient(name);
        c.AddSubsystem<Input>();
        c.AddSubsystem<PhysicsWorld>();
        keys_[&c] = &c.Get<Input>().UseSource<BotInput>();
        EXPECT_TRUE(In(c, [&] { return SetLanguage(language.empty() ? language_ : language); }));
        c.LoadScene("MainMenu");
        h.Step();
        EXPECT_TRUE(h.RunUntil([&] { return Net(c).inLobby(); })) << name << " never reached the lobby";
        In(c, [&] { Menu(c)->UseNickName(nick); return 0; });
        AddNameWords(nick, names_);
        h.Step(2);
        return c;
    }
    BotInput& Keys(Context& c) { return *keys_.at(&c); }

    // Every text `c` shows now, each foreign word a failure under `screen`.
    void Look(Context& c, const std::string& screen) {
        h.Step(2);
        In(c, [&] {
            for (Text* t : c.FindObjectsOfType<Text>()) {
                if (!t->gameObject()->activeInHierarchy() || t->text.empty()) continue;
                const std::vector<std::string> words = ForeignWords(t->text, language_, names_);
                if (words.empty()) continue;
                std::string path = t->gameObject()->name();
                for (GameObject* p = t->gameObject()->parentObject(); p; p = p->parentObject()) path = p->name() + "/" + path;
                if (!reported_.insert(path + "\n" + t->text).second) continue;  // once, where it first showed
                std::string list;
                for (const std::string& w : words) list += (list.empty() ? "" : ", ") + w;
                ADD_FAILURE() << language_ << ", " << screen << ": " << path << " shows \"" << t->text << "\" (" << list
                              << ")";
            }
            return 0;
        });
    }
    void LookWith(Context& c, GameObject* panel, const std::string& screen) {
        ASSERT_NE(panel, nullptr) << screen;
        const bool was = panel->activeSelf();
        panel->SetActive(true);
        Look(c, screen);
        panel->SetActive(was);
    }
    GameObject* Find(Context& c, const char* name) {
        return In(c, [&]() -> GameObject* {
            if (GameObject* g = c.FindObject(name)) return g;
            for (GameObject* r : c.RootObjects())
                if (Transform* t = r->transform()->Find(name)) return t->gameObject();
            return nullptr;
        });
    }
    InGameUI& Hud(Context& c) { return *c.Instance<InGameUI>(); }
    void HoldScoreboard(Context& c, bool held) {
        if (held) Keys(c).Press("Tab");
        else Keys(c).Release("Tab");
        h.Step(3);
    }

    std::string language_;
    std::set<std::string> names_;
    std::map<Context*, BotInput*> keys_;
    std::set<std::string> reported_;
};

TEST_P(ScreenLanguage, TheMenusShowOnlyThePlayersLanguage) {
    Context& a = Client("a", "Anna");
    Context& b = Client("b", "Boris");
    names_.insert({"Arena", "Nowhere"});
    Look(a, "main menu");
    // A room of each mode in the list.
    CreateAndStart(b, "Arena", kGunGame, 10.0f);
    ASSERT_TRUE(h.RunUntil([&] { return !Menu(a)->serverListEntries().empty(); }, 300)) << "the room list stays empty";
    Look(a, "room list");
    In(a, [&] {
        Menu(a)->GameTypeSettingsPanel->SetActive(true);
        return 0;
    });
    GameObject* create = Find(a, "CreateServerPanel");
    for (int mode = 0; mode < 4; ++mode) {
        In(a, [&] {
            Menu(a)->NextGameType();
            // Down to no limit, where the menu says so in words.
            for (int i = 0; i < 8; ++i) Menu(a)->PrevioustTimeLimit();
            for (int i = 0; i < 8; ++i) Menu(a)->PrevioustScoreLimit();
            return 0;
        });
        LookWith(a, create, "create room, mode " + std::to_string(mode));
    }
    for (const char* panel : {"SettingsPanel", "EconomyShopPanel", "EconomyInventoryPanel", "CaseRevealPanel"})
        LookWith(a, Find(a, panel), panel);
    // The menu's errors: a name taken, a room that is not there, no room for a random join.
    In(a, [&] {
        Menu(a)->GameNameInputField->SetTextWithoutNotify("Arena");
        Menu(a)->CreateServer();
        return 0;
    });
    ASSERT_TRUE(h.RunUntil([&] { return Net(a).inLobby() && Hub(a).ErrorMessagePanel->activeSelf(); }));
    Look(a, "room name taken");
    In(a, [&] {
        Hub(a).ErrorMessagePanel->SetActive(false);
        matchnet::RoomListEntry missing;
        missing.name = "Nowhere";
        Menu(a)->JoinServer(missing);
        return 0;
    });
    ASSERT_TRUE(h.RunUntil([&] { return Net(a).inLobby() && Hub(a).ErrorMessagePanel->activeSelf(); }));
    Look(a, "no such room");
    In(b, [&] { matchnet::LeaveRoom(); return 0; });
    h.Step(30);
    In(a, [&] {
        Hub(a).ErrorMessagePanel->SetActive(false);
        Menu(a)->JoinRandomServer();
        return 0;
    });
    ASSERT_TRUE(h.RunUntil([&] { return Net(a).inLobby() && Menu(a) && Hub(a).ErrorMessagePanel->activeSelf(); }));
    Look(a, "no random room");
    // A player who started in the other language and switches in the settings.
    Context& c = Client("c", "Cleo", language_ == "ru" ? "en" : "ru");
    GameObject* settings = Find(c, "SettingsPanel");
    ASSERT_NE(settings, nullptr);
    In(c, [&] {
        Menu(c)->GameNameInputField->SetTextWithoutNotify("Arena");
        for (int i = 0; i < 8; ++i) Menu(c)->PrevioustTimeLimit();  // "no limit", in words
        Menu(c)->GameTypeSettingsPanel->SetActive(true);
        settings->SetActive(true);
        settings->GetComponent<SettingsMenu>()->NextLanguage(1);
        settings->SetActive(false);
        return 0;
    });
    ASSERT_EQ(In(c, [] { return CurrentLanguage(); }), language_);
    Look(c, "main menu after switching the language");
    LookWith(c, Find(c, "CreateServerPanel"), "create room after switching the language");
    LookWith(c, Find(c, "SettingsPanel"), "settings after switching the language");
    // The workshop, with each of its weapons.
    In(a, [&] { Menu(a)->LoadIconWorkShop(); return 0; });
    ASSERT_TRUE(h.RunUntil([&] { return a.activeSceneName() == "Icon_Workshop" && !a.isLoadingScene(); }));
    Look(a, "workshop");
    for (const char* key : {"Alpha2", "Alpha3", "Alpha1"}) {
        Keys(a).Tap(key);
        Look(a, std::string("workshop after ") + key);
    }
}

TEST_P(ScreenLanguage, EveryMatchScreenInEveryModeShowsOnlyThePlayersLanguage) {
    struct Case {
        int slot;
        const char* team;  // "none", or the team button pressed
    } cases[] = {{kDeathmatch, "none"}, {kTeamDeathmatch, "red"}, {kGunGame, "none"}, {kTestMode, "none"}};
    for (const Case& k : cases) {
        const std::string mode = "mode " + std::to_string(k.slot);
        SCOPED_TRACE(mode);
        const std::string n = std::to_string(k.slot);
        const std::string room = "Arena" + n;
        names_.insert(room);
        Context& a = Client("a" + n, "Anna");
        Context& b = Client("b" + n, "Bot1");
        for (Context* c : {&a, &b})
            if (k.slot == kGunGame) dynamic_cast<GG*>(Mode(*c, kGunGame))->GungameWeaponOrder = {3, 7};
        CreateAndStart(a, room, k.slot, 10.0f, 50);
        Look(a, mode + " spawn menu");
        Join(b, room, k.slot);
        In(b, [&] { BotExtensions::SetBot(Net(b).localPlayer()); return 0; });
        for (Context* c : {&a, &b}) Hub(*c).RespawnDelay = 0.2f;
        Look(a, mode + " someone joined");
        HoldScoreboard(a, true);
        Look(a, mode + " scoreboard before the first spawn");
        HoldScoreboard(a, false);
        In(a, [&] { Hud(a).OpenLoadoutMenu(k.slot == kTeamDeathmatch ? "TDM" : "DM"); return 0; });
        Look(a, mode + " loadout");
        In(a, [&] {
            Hud(a).WeaponLoadoutPanel->SetActive(false);
            Hud(a).OnLoadOutMenuExit();
            return 0;
        });
        Spawn(a, k.team);
        Spawn(b, k.team == std::string("red") ? "blue" : k.team);
        h.Step(3);
        Look(a, mode + " HUD");
        In(a, [] { PlayerInputManager::instance()->testMobileUI = true; return 0; });
        Look(a, mode + " HUD in touch mode");
        In(a, [] { PlayerInputManager::instance()->testMobileUI = false; return 0; });
        HoldScoreboard(a, true);
        Look(a, mode + " scoreboard");
        HoldScoreboard(a, false);
        In(a, [&] { Hud(a).PauseGame(); return 0; });
        Look(a, mode + " pause");
        In(a, [&] { Hud(a).ResumeGame(); return 0; });
        In(b, [&] { matchnet::Rpc(Hub(b).GameManagerVarnetView.get(), "AddChatMessage", matchnet::Target::All,
                                  {Value(std::string("привет")), Value(matchnet::RefOf(matchnet::LocalPlayer()))}); return 0; });
        names_.insert("привет");
        In(a, [&] { Hud(a).EnableChatInputfield(true); return 0; });
        Look(a, mode + " chat");
        In(a, [&] { Hud(a).EnableChatInputfield(false); return 0; });
        // A death, the kill feed and the death panel; in the gun game the second ends the match.
        Kill(a, &b);
        Look(a, mode + " death panel and kill feed");
        if (k.slot == kTestMode) {
            RespawnThroughTheMenu(a, [](InGameUI& u) { u.SpawnButton(); });
            ASSERT_TRUE(WaitOutSpawnProtection());
            // The radio on the test map: its hint, then the music lines of two plays in a row.
            In(a, [&] {
                if (GameObject* radio = a.FindObject("OutpostRadio"))
                    AvatarOf(a, a)->transform()->SetPosition(radio->transform()->position());
                return 0;
            });
            h.Step(3);
            EXPECT_NE(Hud(a).PlayerUseText->text, "") << "no radio hint to look at";
            Look(a, mode + " the radio's hint");
            In(a, [&] {
                Hub(a).SyncAmbientSoundNetwork(1);
                Hub(a).SyncAmbientSoundNetwork(1);
                return 0;
            });
            Look(a, mode + " music lines");
            // The vehicle prompt at a hull.
            In(a, [&] {
                auto vehicles = a.FindObjectsOfType<VehicleStats>();
                if (vehicles.empty()) return 0;
                AvatarOf(a, a)->transform()->SetPosition(vehicles[0]->transform()->TransformPoint({-2.1f, 1.0f, 0.5f}));
                return 0;
            });
            h.Step(3);
            EXPECT_EQ(Hud(a).PlayerUseText->text, TrFormatIn(language_, "vehicle.enter", "F"));
            Look(a, mode + " vehicle prompt");
            // A death by a vehicle's gun, as the feed and the death panel name it.
            In(a, [&] { Hub(a).AddKillFeedEntry("Bot1", "Main gun", "Anna"); return 0; });
            Look(a, mode + " kill feed, a vehicle's gun");
            // Use moved to another key: the prompt names it, in the player's words for it.
            In(a, [&] { return PlayerSettings::Current().keys.Bind(InputAction::Use, KeyCode::RightShift); });
            h.Step(3);
            EXPECT_NE(Hud(a).PlayerUseText->text.find(Texts().Get(language_, "key.RightShift")), std::string::npos)
                << Hud(a).PlayerUseText->text;
            Keys(a).Tap("RightShift");
            EXPECT_TRUE(h.RunUntil([&] { return Hub(a).InVehicle; }, 30)) << "the bound key seats him";
            Look(a, mode + " seated");
            In(a, [&] { PlayerSettings::Current().keys.ResetToDefaults(); return 0; });
        }
        if (k.slot == kGunGame) {
            RespawnThroughTheMenu(a, [](InGameUI& u) { u.SpawnButton(); });
            Kill(a, &b);
        } else {
            In(a, [&] { Hub(a).SendEndGame(k.slot == kTeamDeathmatch ? "Red team wins!" : "Time limit Reached!"); return 0; });
        }
        ASSERT_TRUE(h.RunUntil([&] { return Hub(a).matchEnded() && Hud(a).EndGamePanel->activeInHierarchy(); }))
            << "no end panel";
        Look(a, mode + " end panel");
        if (k.slot == kGunGame) {
            // The winner once, and the computer player marked as one in the standings.
            EXPECT_EQ(Hud(a).EndGameReasonText->text, "");
            EXPECT_EQ(EndPanel::WinnerLine(ComputeStandings(Hub(a).CompletedMatches.back(), 0, 0)),
                      TrFormatIn(language_, "end.winner", "Bot1"));
            bool marked = false;
            for (Text* t : Hud(a).EndGamePanel->GetComponentsInChildren<Text>(false))
                marked = marked || t->text == "Bot1" + In(a, [] { return BotMark(); });
            EXPECT_TRUE(marked) << "no row marks Bot1 as a computer player";
        }
        Look(b, mode + " end panel of the other");
        In(b, [&] { matchnet::LeaveRoom(); return 0; });
        h.Step(30);
        Look(a, mode + " someone left");
        In(a, [&] { matchnet::LeaveRoom(); return 0; });
        h.Step(30);
    }
}

TEST_P(ScreenLanguage, WatchingReconnectingAndALostConnectionShowOnlyThePlayersLanguage) {
    Context& a = Client("a", "Anna");
    Context& b = Client("b", "Boris");
    Context& s = Client("s", "Sam");
    names_.insert("Watched");
    CreateAndStart(a, "Watched", kDeathmatch, 10.0f);
    Join(b, "Watched", kDeathmatch);
    Spawn(a, "none");
    Spawn(b, "none");
    ASSERT_TRUE(In(s, [&] { return Net(s).SpectateRoom("Watched"); }));
    ASSERT_TRUE(h.RunUntil([&] { return Net(s).isSpectating() && Hub(s).MatchActive && s.Instance<InGameUI>(); }, 600));
    h.Step(10);
    Look(s, "watching");
    Keys(s).Tap("V");
    Keys(s).Tap("V");
    Look(s, "watching with the free camera");
    // A client that hangs past the service's timeout and comes back.
    h.SetPaused(b, true);
    h.Step(int(15000 / h.frameMs));
    h.SetPaused(b, false);
    bool seen = false;
    ASSERT_TRUE(h.RunUntil([&] {
        if (Net(b).reconnecting() && !seen && Hud(b).PlayerUseText->text != "") {
            seen = true;
            Look(b, "reconnecting");
        }
        return !Net(b).reconnecting() && h.service().stats().rejoined == 1;
    }, 300));
    EXPECT_TRUE(seen) << "never caught the reconnecting line";
    // A connection that is gone for good.
    Net(a).rejoinWindowMs = 0;
    h.network().SetCut(h.peerOf(a), true);
    ASSERT_TRUE(h.RunUntil([&] { return a.activeSceneName() == "MainMenu" && Hub(a).ErrorMessagePanel->activeSelf(); }, 3000));
    Look(a, "connection lost");
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenLanguage, ::testing::Values("en", "ru"));

}  // namespace
