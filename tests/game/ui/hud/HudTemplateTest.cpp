// HudTemplateTest.cpp -- the "InGameUI" template: every field wired, rows, layout at two screen
// sizes, and the chat and loadout flows driven through the real widgets.
#include <gtest/gtest.h>

#include <cmath>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/Content.h"
#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/input/BotInput.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/match/GameManager.h"
#include "game/player/FixedButton.h"
#include "game/player/FixedTouchField.h"
#include "game/player/InputMobile.h"
#include "game/player/PlayerInputManager.h"
#include "game/ui/DestroyElementAfterTime.h"
#include "game/ui/InGameUI.h"
#include "game/ui/LoadoutCatalogue.h"
#include "game/ui/MatchNetwork.h"
#include "game/ui/OpenChat.h"
#include "game/ui/ScoreBoardEntry.h"
#include "game/weapons/WeaponCatalogue.h"

namespace ft {
namespace {

// Builds the real "InGameUI" template in a fresh context for each test and checks its wiring,
// layout and behaviour. The fixture registers the content and creates the hub, then Build()
// instantiates the template, plugs in this recorder and steps one frame. ClickOn() sends bot mouse
// input to a widget's place on screen, so a click travels the same way as a player's. Whatever the
// interface should find at startup, such as preferences or a loadout source, has to be set before
// Build(). Of the network steps, the recorder keeps chat texts and ignores the other two.
class ChatRecorder : public InGameNetwork {
public:
    void SendChatMessage(const std::string& m) override { sent.push_back(m); }
    void ReleaseSeatForEverybody(GameObject*) override {}
    void LeaveMatchNetwork() override {}
    std::vector<std::string> sent;
};

// The constructor stops short of building the interface, which leaves each test room to prepare
// the hub, the preferences or the catalogue before it calls Build().
class HudTemplateTest : public ::testing::Test {
protected:
    HudTemplateTest() : ctx("hud-template") {
        ctx.MakeCurrent();
        dir = std::filesystem::temp_directory_path() /
              (std::string("ft-hudtpl-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
               std::to_string(::getpid()));
        Paths::SetRootOverride(dir.string());
        // Must come before Build(), which asks for its template by name.
        RegisterAllContent();
        input = &ctx.AddSubsystem<Input>();
        bot = &input->UseSource<BotInput>();
        uiSystem = &ctx.AddSubsystem<UiSystem>();
        uiSystem->SetScreenSize(1280, 720);
        hub = ctx.CreateObject("GameManager")->AddComponent<GameManager>();
    }
    ~HudTemplateTest() override {
        // The source is set through a free function and does not belong to the context. Without
        // this reset, one test's catalogue would still be in place for the next test in the same
        // process.
        SetLoadoutSource(nullptr);
        Paths::SetRootOverride("");
        std::error_code ec;
        // As the removal reports through ec, a folder that cannot be deleted does not throw out of
        // the destructor.
        std::filesystem::remove_all(dir, ec);
    }
    // Returns null when the template gives no object or its root has no InGameUI, which is why
    // tests wrap the call in ASSERT_NE. The recorder goes in before the first step, so startup
    // code already finds a network.
    InGameUI* Build() {
        GameObject* root = ctx.Instantiate(Template("InGameUI"));
        ui = root ? root->GetComponent<InGameUI>() : nullptr;
        if (ui) {
            recorder = std::make_shared<ChatRecorder>();
            ui->network = recorder;
        }
        // This first frame lets the new components start. Tests rely on it when they look up the
        // registered control set right after Build().
        ctx.Step(1.0f / 60.0f);
        return ui;
    }
    void Frame() { ctx.Step(1.0f / 60.0f); }
    // A mouse click at the centre of an interface object, press and release in their own frames.
    void ClickOn(GameObject* g) {
        // The rectangle is read once, before the press, so the release lands on the same point
        // even if the widget has moved or closed by then. With x 100 and width 200 the pointer
        // goes to x 200. The object needs a RectTransform.
        Rect r = g->GetComponent<RectTransform>()->screenRect();
        bot->SetMousePosition({r.x + r.width / 2, r.y + r.height / 2});
        bot->Press("Mouse0");
        Frame();
        bot->Release("Mouse0");
        Frame();
    }
    // Neither overload checks for null, so the widget must be wired and carry a RectTransform. The
    // second one lets a test pass a component such as the joystick directly.
    static Rect ScreenRect(const Ref<GameObject>& g) { return g->GetComponent<RectTransform>()->screenRect(); }
    static Rect ScreenRect(Component* c) { return c->gameObject()->GetComponent<RectTransform>()->screenRect(); }

    std::filesystem::path dir;
    Context ctx;
    Input* input = nullptr;
    BotInput* bot = nullptr;
    UiSystem* uiSystem = nullptr;
    GameManager* hub = nullptr;
    InGameUI* ui = nullptr;
    // Null until Build() succeeds; the interface holds a share of the same object.
    std::shared_ptr<ChatRecorder> recorder;
};

TEST_F(HudTemplateTest, EveryFieldIsARealWidget) {
    ASSERT_NE(Build(), nullptr);
    EXPECT_EQ(InGameUI::instance(), ui);
    // Each field is reduced to a flag beside its name. As the loop uses EXPECT and not ASSERT, one
    // run lists all the unwired fields instead of stopping at the first. A new widget field needs
    // its own entry here to be covered.
    std::vector<std::pair<const char*, bool>> set = {
        {"WeaponLoadoutPanel", bool(ui->WeaponLoadoutPanel)}, {"WeaponPrimaryPreview", bool(ui->WeaponPrimaryPreview)},
        {"WeaponPrimaryName", bool(ui->WeaponPrimaryName)}, {"WeaponSecondaryPreview", bool(ui->WeaponSecondaryPreview)},
        {"WeaponSecondaryName", bool(ui->WeaponSecondaryName)}, {"PrimarySelectPreview", bool(ui->PrimarySelectPreview)},
        {"PrimarySelectNameText", bool(ui->PrimarySelectNameText)}, {"PrimarySelectDescText", bool(ui->PrimarySelectDescText)},
        {"SecondarySelectPreview", bool(ui->SecondarySelectPreview)},
        {"SecondarySelectNameText", bool(ui->SecondarySelectNameText)},
        {"SecondarySelectDescText", bool(ui->SecondarySelectDescText)}, {"TDMSpawnMenu", bool(ui->TDMSpawnMenu)},
        {"RedTeamScoreText", bool(ui->RedTeamScoreText)}, {"BlueTeamScoreText", bool(ui->BlueTeamScoreText)},
        {"TeamScoreBoardPanel", bool(ui->TeamScoreBoardPanel)}, {"BlueTeamScoreBoardPanel", bool(ui->BlueTeamScoreBoardPanel)},
        {"RedTeamScoreBoardPanel", bool(ui->RedTeamScoreBoardPanel)}, {"DMSpawnMenu", bool(ui->DMSpawnMenu)},
        {"DeathMatchScoreBoardPanel", bool(ui->DeathMatchScoreBoardPanel)}, {"GameTypeNameText", bool(ui->GameTypeNameText)},
        {"DeatMatchScoreBoardEntryAnchor", bool(ui->DeatMatchScoreBoardEntryAnchor)},
        {"PlayerHUDPanel", bool(ui->PlayerHUDPanel)}, {"Crosshair", bool(ui->Crosshair)},
        {"WeaponNameText", bool(ui->WeaponNameText)},
        {"WeaponCurrentMagazineAmmoText", bool(ui->WeaponCurrentMagazineAmmoText)},
        {"WeaponReserveClipsText", bool(ui->WeaponReserveClipsText)}, {"PlayerHealthText", bool(ui->PlayerHealthText)},
        {"PlayerUseText", bool(ui->PlayerUseText)}, {"TimerScoreHolder", bool(ui->TimerScoreHolder)},
        {"EndGamePanel", bool(ui->EndGamePanel)}, {"EndGameReasonText", bool(ui->EndGameReasonText)},
        {"IngameTimerText", bool(ui->IngameTimerText)}, {"ServerInfoPanel", bool(ui->ServerInfoPanel)},
        {"ServerNameText", bool(ui->ServerNameText)}, {"ServerGameTypeText", bool(ui->ServerGameTypeText)},
        {"CurrentMapText", bool(ui->CurrentMapText)}, {"PauseMenuPanel", bool(ui->PauseMenuPanel)},
        {"KillfeedPanel", bool(ui->KillfeedPanel)}, {"ChatPanel", bool(ui->ChatPanel)},
        {"ChatTypePanel", bool(ui->ChatTypePanel)}, {"ChatInputfield", bool(ui->ChatInputfield)},
        {"Hitmarker", bool(ui->Hitmarker)}, {"Hitscreen", bool(ui->Hitscreen)},
        {"LevelFadeInImage", bool(ui->LevelFadeInImage)}};
    for (auto& [name, ok] : set) EXPECT_TRUE(ok) << name;
    ASSERT_EQ(ui->TeamScoreTexts.size(), 2u);
    // Rows and lines are made on demand, so there is no object to test yet. What can be checked is
    // that the registry knows each name.
    for (const Template* t : {&ui->BlueTeamScoreBoardEntry, &ui->RedTeamScoreBoardEntry, &ui->DeathMatchScoreBoardEntry,
                              &ui->KillFeedEntryTemplate, &ui->ChatEntryTemplate})
        EXPECT_TRUE(TemplateRegistry::Has(t->name)) << t->name;

    // One input manager with the control set registered; the chat button with its send button.
    PlayerInputManager* manager = PlayerInputManager::instance();
    ASSERT_NE(manager, nullptr);
    // Filled in by the control set itself when it starts, during the frame that Build() steps.
    InputMobile* m = manager->inputMobile.get();
    ASSERT_NE(m, nullptr);
    for (auto b : {m->fire, m->aim, m->reload, m->pause, m->jump, m->down, m->changeWeapon}) EXPECT_TRUE(b);
    EXPECT_TRUE(m->joystick && m->rotate);
    ASSERT_NE(OpenChat::instance(), nullptr);
    EXPECT_TRUE(OpenChat::instance()->sendButton);

    // Menus and HUD start hidden; the cover starts clear (the fade makes it opaque first) and
    // never takes clicks.
    for (auto p : {ui->DMSpawnMenu, ui->TDMSpawnMenu, ui->PauseMenuPanel, ui->PlayerHUDPanel, ui->EndGamePanel,
                   ui->WeaponLoadoutPanel, ui->ChatTypePanel})
        EXPECT_FALSE(p->activeSelf()) << p->name();
    EXPECT_FLOAT_EQ(ui->LevelFadeInImage->color.a, 0.0f);
    EXPECT_FALSE(ui->LevelFadeInImage->raycastTarget);
    ui->LevelFadeIn();
    // No frame runs between the call and this check, so LevelFadeIn() has to make the cover opaque
    // at once. Waiting for the next update would let the level show through for a frame.
    EXPECT_FLOAT_EQ(ui->LevelFadeInImage->color.a, 1.0f);
}

TEST_F(HudTemplateTest, RowsAreTaggedAndLinesRemoveThemselves) {
    ASSERT_NE(Build(), nullptr);
    for (const Template& t : {ui->DeathMatchScoreBoardEntry, ui->RedTeamScoreBoardEntry, ui->BlueTeamScoreBoardEntry}) {
        // All three row kinds go under the deathmatch anchor, since the test looks only at the row
        // itself and not at the board it belongs to.
        GameObject* row = ctx.Instantiate(t, {}, {}, ui->DeatMatchScoreBoardEntryAnchor.get());
        ASSERT_NE(row, nullptr) << t.name;
        // The tag has to be on the root of the row, whereas the ScoreBoardEntry is searched for in
        // the children too and may sit deeper.
        EXPECT_TRUE(row->CompareTag("ScoreBoardEntry")) << t.name;
        ScoreBoardEntry* e = row->GetComponentInChildren<ScoreBoardEntry>(true);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->PlayerNameText && e->PlayerScoreText && e->PlayerKillsText && e->PlayerDeathsText);
    }
    for (const Template& t : {ui->KillFeedEntryTemplate, ui->ChatEntryTemplate}) {
        GameObject* line = ctx.Instantiate(t, {}, {}, ui->KillfeedPanel->transform());
        ASSERT_NE(line, nullptr);
        EXPECT_NE(line->GetComponentInChildren<Text>(), nullptr);
        auto* timer = line->GetComponent<DestroyElementAfterTime>();
        ASSERT_NE(timer, nullptr) << t.name;
        // The handle turns false once its object is destroyed. The raw pointer line would be left
        // dangling and must not be used after the loop.
        Ref<GameObject> ref(line);
        // Copied out first, because the timer is destroyed together with its line.
        const float seconds = timer->UIElementDestroyTimer;
        // Steps in tenths of a second to half a second past the deadline, so rounding in the
        // summed steps does not matter. A timer of 5 seconds gets about 5.5 seconds of frames.
        for (float s = 0; s < seconds + 0.5f; s += 0.1f) ctx.Step(0.1f);
        EXPECT_FALSE(ref) << t.name;
    }
}

// Parts that are on screen together must not cover each other, and everything stays on screen.
TEST_F(HudTemplateTest, LayoutFitsAtBothScreenSizes) {
    ASSERT_NE(Build(), nullptr);
    // Touch mode is switched on so that the joystick and the buttons are measured as they stand in
    // play.
    PlayerInputManager::instance()->testMobileUI = true;
    InputMobile* m = PlayerInputManager::instance()->inputMobile.get();
    // The comparisons are strict, so rectangles that only share an edge do not count as
    // overlapping: one spanning 0 to 100 and one starting at 100 are fine.
    auto overlaps = [](const Rect& a, const Rect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    // The boxes are found by child name, so renaming "HealthBox" or "WeaponBox" in the template
    // means changing this test as well.
    auto rectOfChild = [](const Ref<GameObject>& parent, const char* name) {
        return parent->transform()->Find(name)->gameObject()->GetComponent<RectTransform>()->screenRect();
    };
    // The two sizes differ in shape as well as in scale, 16:9 against 4:3, so a widget placed to
    // suit only the wide screen shows up on the narrow one.
    for (Vector2 screen : {Vector2{1280, 720}, Vector2{800, 600}}) {
        SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
        uiSystem->SetScreenSize(int(screen.x), int(screen.y));
        // The rectangles are read only after a frame has run at the new size.
        Frame();
        const Rect health = rectOfChild(ui->PlayerHUDPanel, "HealthBox");
        const Rect weapon = rectOfChild(ui->PlayerHUDPanel, "WeaponBox");
        struct Part {
            const char* name;
            Rect r;
        };
        // The menus in this list are measured without being opened, so their rectangles have to be
        // right while they are inactive too.
        std::vector<Part> parts = {
            {"pause menu", ScreenRect(ui->PauseMenuPanel)}, {"dm spawn", ScreenRect(ui->DMSpawnMenu)},
            {"tdm spawn", ScreenRect(ui->TDMSpawnMenu)},     {"loadout", ScreenRect(ui->WeaponLoadoutPanel)},
            {"scoreboard", ScreenRect(ui->DeathMatchScoreBoardPanel)}, {"team board", ScreenRect(ui->TeamScoreBoardPanel)},
            {"server info", ScreenRect(ui->ServerInfoPanel)}, {"timer", ScreenRect(ui->TimerScoreHolder)},
            {"chat input", ScreenRect(ui->ChatTypePanel)},   {"health", health}, {"weapon", weapon},
            {"joystick", ScreenRect(m->joystick.get())},      {"fire", ScreenRect(m->fire.get())}};
        for (const Part& p : parts) {
            EXPECT_GE(p.r.x, 0) << p.name;
            EXPECT_GE(p.r.y, 0) << p.name;
            // Half a pixel of slack is allowed at the far edges: on the 800 wide screen a right
            // edge at 800.4 passes and one at 800.6 fails. The near edges get none.
            EXPECT_LE(p.r.x + p.r.width, screen.x + 0.5f) << p.name;
            EXPECT_LE(p.r.y + p.r.height, screen.y + 0.5f) << p.name;
        }
        const Rect info = ScreenRect(ui->ServerInfoPanel), timer = ScreenRect(ui->TimerScoreHolder);
        // The menus are not compared with one another, only with the two parts that can stand
        // beside them.
        for (auto menu : {ui->PauseMenuPanel, ui->DMSpawnMenu, ui->TDMSpawnMenu}) {
            EXPECT_FALSE(overlaps(ScreenRect(menu), info)) << menu->name();
            EXPECT_FALSE(overlaps(ScreenRect(menu), timer)) << menu->name();
        }
        EXPECT_FALSE(overlaps(ScreenRect(ui->ChatTypePanel), timer));
        // The scoreboards show over the playing HUD: between the timer and the boxes at the bottom.
        for (auto board : {ui->DeathMatchScoreBoardPanel, ui->TeamScoreBoardPanel}) {
            EXPECT_FALSE(overlaps(ScreenRect(board), timer)) << board->name();
            EXPECT_FALSE(overlaps(ScreenRect(board), health)) << board->name();
            EXPECT_FALSE(overlaps(ScreenRect(board), weapon)) << board->name();
        }
        EXPECT_FALSE(overlaps(ScreenRect(ui->ChatPanel), ScreenRect(m->joystick.get())));
        EXPECT_FALSE(overlaps(health, ScreenRect(m->joystick.get())));
        std::vector<Ref<FixedButton>> buttons = {m->fire, m->aim, m->reload, m->jump, m->down, m->changeWeapon};
        // Starting j at i + 1 visits each pair once, 15 pairs for the six buttons, and keeps a
        // button from being compared with itself, which would count as an overlap.
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_FALSE(overlaps(ScreenRect(buttons[i].get()), weapon)) << buttons[i]->name();
            for (size_t j = i + 1; j < buttons.size(); ++j)
                EXPECT_FALSE(overlaps(ScreenRect(buttons[i].get()), ScreenRect(buttons[j].get())))
                    << buttons[i]->name() << " / " << buttons[j]->name();
        }
    }
}

TEST_F(HudTemplateTest, ChatThroughTheButtons) {
    ASSERT_NE(Build(), nullptr);
    // The HUD starts hidden and no match runs here to show it, so the test switches it on before
    // clicking.
    ui->PlayerHUDPanel->SetActive(true);
    GameObject* chatButton = OpenChat::instance()->gameObject();
    ClickOn(chatButton);
    // ASSERT is used because the typing below would mean nothing if the box had not opened.
    ASSERT_TRUE(ui->WasTyping);
    ASSERT_TRUE(ui->ChatTypePanel->activeSelf());
    EXPECT_TRUE(ui->ChatInputfield->isFocused());
    bot->Type("gg all");
    // The bot's typing is picked up during a frame, so the field's text is checked only after one.
    Frame();
    EXPECT_EQ(ui->ChatInputfield->text(), "gg all");
    ClickOn(OpenChat::instance()->sendButton->gameObject());
    // Comparing the whole list also catches a message that was sent twice or an extra empty one.
    EXPECT_EQ(recorder->sent, (std::vector<std::string>{"gg all"}));
    EXPECT_FALSE(ui->WasTyping);
    EXPECT_FALSE(ui->ChatTypePanel->activeSelf());
}

TEST_F(HudTemplateTest, TouchPartsShowOnlyInTouchMode) {
    ASSERT_NE(Build(), nullptr);
    PlayerInputManager* manager = PlayerInputManager::instance();
    InputMobile* m = manager->inputMobile.get();
    // The last false matters: it shows that the parts are hidden again after touch mode, not just
    // that they start hidden.
    for (bool touch : {false, true, false}) {
        SCOPED_TRACE(touch ? "touch" : "keyboard and mouse");
        manager->testMobileUI = touch;
        Frame();
        // activeInHierarchy also takes the parents into account, so the test holds whether a part
        // is switched itself or through a parent.
        EXPECT_EQ(m->joystick->gameObject()->activeInHierarchy(), touch);
        EXPECT_EQ(m->fire->gameObject()->activeInHierarchy(), touch);
        EXPECT_EQ(m->rotate->gameObject()->activeInHierarchy(), touch);
        EXPECT_EQ(m->pause->gameObject()->activeInHierarchy(), touch);
        EXPECT_EQ(m->reload->gameObject()->activeInHierarchy(), touch);
    }
}

TEST_F(HudTemplateTest, StoredSensitivityAppliesBeforeThePauseMenuOpens) {
    // Stored before Build(), because the test is about what startup reads.
    Preferences::Current().SetFloat("sensevity", 2.5f);
    Preferences::Current().SetInt("sensevityUnits", 2);
    ASSERT_NE(Build(), nullptr);
    // Only the frame inside Build() has run and the menu is still closed, so the value cannot have
    // come from opening it.
    EXPECT_FLOAT_EQ(PlayerInputManager::instance()->Sensevity, 2.5f);
    Slider* slider = ui->PauseMenuPanel->transform()->Find("SensitivitySlider")->gameObject()->GetComponent<Slider>();
    ASSERT_NE(slider, nullptr);
    // The slider works on a base 10 logarithm: a sensitivity of 2.5 sits at about 0.398, and
    // moving the slider by 1 multiplies the sensitivity by ten. Code that sets the slider must
    // convert first.
    EXPECT_NEAR(slider->value(), std::log10(2.5f), 1e-5f);
    Text* shown = ui->PauseMenuPanel->transform()->Find("SensitivityValue")->gameObject()->GetComponent<Text>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text, "2.50") << "the setting is shown as a number";
    ui->PauseGame();
    Frame();
    // log10(3) is about 0.477. Both checks below run without another frame, so the slider has to
    // pass its change on within SetValue().
    slider->SetValue(std::log10(3.0f));
    // The value has been through a logarithm and back, so it is compared with a tolerance.
    EXPECT_NEAR(PlayerInputManager::instance()->Sensevity, 3.0f, 1e-4f);
    EXPECT_EQ(shown->text, "3.00");
}

TEST_F(HudTemplateTest, PauseMenuSettingsWork) {
    ASSERT_NE(Build(), nullptr);
    PlayerInputManager* manager = PlayerInputManager::instance();
    // Touch mode has to be on for the layout part further down, which watches the fire button
    // move.
    manager->testMobileUI = true;
    ui->PauseGame();
    Frame();
    Transform* pause = ui->PauseMenuPanel->transform();

    // The clicks below toggle the setting, so their expected results hold only if it starts on;
    // otherwise the test stops here.
    ASSERT_TRUE(InGameUI::CaptureMouseWhilePlaying());  // on by default on a desktop
    GameObject* capture = pause->Find("CaptureMouse")->gameObject();
    ClickOn(capture);
    EXPECT_FALSE(InGameUI::CaptureMouseWhilePlaying());
    // Only the word "Off" is looked for, which leaves the rest of the label free to change.
    EXPECT_NE(capture->GetComponentInChildren<Text>(true)->text.find("Off"), std::string::npos);
    ClickOn(capture);
    EXPECT_TRUE(InGameUI::CaptureMouseWhilePlaying());

    InputMobile* m = manager->inputMobile.get();
    // The position is copied, so it keeps the old place after the click moves the button.
    const Vector2 before = m->fire->gameObject()->GetComponent<RectTransform>()->screenPosition();
    ClickOn(pause->Find("TouchLayout")->gameObject());
    const Vector2 after = m->fire->gameObject()->GetComponent<RectTransform>()->screenPosition();
    // The threshold asks for a real change of layout; a shift of a few units would not pass.
    EXPECT_GT(Vector2::Distance(before, after), 50.0f);

    // Comes last because it closes the menu that the earlier clicks need.
    ClickOn(pause->Find("Resume")->gameObject());
    EXPECT_FALSE(ui->Paused);
}

TEST_F(HudTemplateTest, CatalogueArrivingLateFillsTheListsWhenTheMenuOpens) {
    ASSERT_NE(Build(), nullptr);
    // With no source set, the interface has to start with empty lists rather than fail.
    EXPECT_TRUE(ui->LoadoutSelectionButtons.empty());
    // The entry's slot and permission keep their defaults, and the checks below expect such an
    // entry in the primary list.
    SetLoadoutSource([] {
        LoadoutEntry e;
        e.id = 0;
        e.name = "Rifle";
        return std::vector<LoadoutEntry>{e};
    });
    ui->OpenLoadoutMenu("DM");
    // The second call must find the list already filled: were it to add the entry again, the two
    // counts below would be 2.
    ui->OpenLoadoutMenu("DM");  // once only
    EXPECT_EQ(ui->LoadoutSelectionButtons.size(), 1u);
    EXPECT_EQ(ui->PrimaryListAnchor->childCount(), 1);
}

TEST_F(HudTemplateTest, LoadoutListsComeFromTheCatalogue) {
    // Set before Build(), so the lists are filled at startup without opening the menu.
    SetLoadoutSource([] {
        std::vector<LoadoutEntry> out;
        const char* names[] = {"Rifle", "Shotgun", "Pistol", "Knife"};
        LoadoutSlot slots[] = {LoadoutSlot::Primary, LoadoutSlot::Primary, LoadoutSlot::Secondary, LoadoutSlot::Knife};
        for (int i = 0; i < 4; ++i) {
            LoadoutEntry e;
            e.id = i;
            e.name = names[i];
            e.slot = slots[i];
            out.push_back(e);
        }
        // Entry 1 is the shotgun. Dropping it leaves three buttons with the ids 0, 2 and 3, so an
        // id no longer equals a button's position.
        out[1].allowed = false;
        return out;
    });
    ASSERT_NE(Build(), nullptr);
    ASSERT_EQ(ui->LoadoutSelectionButtons.size(), 3u);  // the shotgun is not allowed here
    // The knife shares the primary list with the rifle, which makes two here and leaves the pistol
    // alone in the other.
    EXPECT_EQ(ui->PrimaryListAnchor->childCount(), 2);
    EXPECT_EQ(ui->SecondaryListAnchor->childCount(), 1);
    // Shown directly, since the buttons can only be clicked while the panel is open.
    ui->WeaponLoadoutPanel->SetActive(true);
    Frame();
    for (auto& b : ui->LoadoutSelectionButtons) {
        // The label tells which weapon a button stands for, so the test does not depend on the
        // order of the buttons.
        const std::string label = b->gameObject()->GetComponentInChildren<Text>()->text;
        ClickOn(b->gameObject());
        if (label == "Knife") {
            // The hub stores the entry's id, 3 for the knife, and the knife takes the primary
            // slot. The rifle and the knife overwrite each other there, so each is checked right
            // after its own click.
            EXPECT_EQ(hub->PlayerPrimaryWeapon, 3);
            EXPECT_EQ(ui->WeaponPrimaryName->text, "Knife");
        } else if (label == "Pistol") {
            EXPECT_EQ(hub->PlayerSecondaryWeapon, 2);
            EXPECT_EQ(ui->SecondarySelectNameText->text, "Pistol");
        } else {
            // Only the rifle can reach this branch, as the shotgun has no button.
            EXPECT_EQ(hub->PlayerPrimaryWeapon, 0);
            EXPECT_EQ(ui->PrimarySelectNameText->text, "Rifle");
        }
    }
}

// The loadout as a player meets it after a death: the current choice shown before any pointing,
// Escape backing out to the spawn menu, and no loadout offered where the mode hands out the guns.
TEST_F(HudTemplateTest, LoadoutShowsTheChoiceClosesWithEscapeAndHidesWhereNotAllowed) {
    const WeaponCatalogue* catalogue = SharedWeaponCatalogue();
    ASSERT_NE(catalogue, nullptr);
    // Fills the hub's weapon list, from which the expected names are read further down.
    ApplyWeaponCatalogue(*catalogue, *hub);
    ASSERT_NE(Build(), nullptr);
    hub->MatchActive = true;
    hub->IsAlive = false;
    // The two choices are indices into AllGameWeapons. They are set before the panel opens, so the
    // names it shows must come from the hub and not from a click.
    hub->PlayerPrimaryWeapon = 0;
    hub->PlayerSecondaryWeapon = 4;
    ui->DMSpawnMenu->SetActive(true);
    Frame();
    GameObject* open = ui->DMSpawnMenu->transform()->Find("Loadout")->gameObject();
    ClickOn(open);
    ASSERT_TRUE(ui->WeaponLoadoutPanel->activeSelf());
    // Names are taken from the hub instead of being written out, so renaming a weapon in the
    // catalogue does not break the test.
    const std::string primary = hub->AllGameWeapons[0]->WeaponName, secondary = hub->AllGameWeapons[4]->WeaponName;
    EXPECT_EQ(ui->PrimarySelectNameText->text, primary);
    EXPECT_EQ(ui->SecondarySelectNameText->text, secondary);
    EXPECT_FALSE(ui->PrimarySelectDescText->text.empty());
    EXPECT_EQ(ui->WeaponPrimaryName->text, primary);
    EXPECT_EQ(ui->WeaponSecondaryName->text, secondary);

    bot->Tap("Escape");
    // A few frames leave room for the key to be read and for the panel to react.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(ui->WeaponLoadoutPanel->activeSelf()) << "Escape backs out of the loadout";
    // Leaving the loadout must also give back the right to pause, or the next Escape could not
    // open the pause menu.
    EXPECT_TRUE(ui->CanPause);

    // The pause menu's way in returns to the pause menu.
    hub->IsAlive = true;
    // With the spawn menu closed and the pause menu open, the way back can only be told by which
    // menu is active afterwards.
    ui->DMSpawnMenu->SetActive(false);
    ui->PauseGame();
    ClickOn(ui->PauseMenuPanel->transform()->Find("Loadout")->gameObject());
    ASSERT_TRUE(ui->WeaponLoadoutPanel->activeSelf());
    bot->Tap("Escape");
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(ui->WeaponLoadoutPanel->activeSelf());
    EXPECT_TRUE(ui->PauseMenuPanel->activeSelf());
    ui->ResumeGame();

    // Off first and then on, so the test also sees the button come back when the mode allows the
    // loadout again.
    for (bool allowed : {false, true}) {
        hub->AllowLoadout = allowed;
        Frame();
        // The menus themselves are closed at this point, so activeInHierarchy would be false in
        // both rounds. activeSelf reads the button's own switch, which has to follow AllowLoadout
        // even inside a hidden menu.
        for (const Ref<GameObject>& menu : {ui->DMSpawnMenu, ui->TDMSpawnMenu, ui->PauseMenuPanel})
            EXPECT_EQ(menu->transform()->Find("Loadout")->gameObject()->activeSelf(), allowed) << menu->name();
    }
}

// The launcher's round hurts by its blast: its card names that figure, not the hit's zero.
TEST_F(HudTemplateTest, LoadoutCardsNameWhatEachWeaponDoes) {
    // The interface is not built here: the cards are plain text made from the loadout entries.
    const WeaponCatalogue* catalogue = SharedWeaponCatalogue();
    ASSERT_NE(catalogue, nullptr);
    ApplyWeaponCatalogue(*catalogue, *hub);
    bool sawLauncher = false;
    for (const LoadoutEntry& e : AllLoadoutEntries()) {
        // The id is used as an index into the catalogue, so an entry's id has to match its
        // position there.
        const WeaponTuning& t = catalogue->entries[size_t(e.id)].tuning;
        const std::string card = LoadoutDescription(e);
        SCOPED_TRACE(e.name + ":\n" + card);
        // Finds a zero that ends a line inside the card; the next check covers the last line,
        // which may have no line break after it. A figure like 0.5 passes, because a dot follows
        // its zero.
        EXPECT_EQ(card.find(": 0\n"), std::string::npos);
        EXPECT_FALSE(card.size() >= 3 && card.compare(card.size() - 3, 3, ": 0") == 0);
        if (t.FirstMode == "launcher") {
            sawLauncher = true;
            // This figure is written out, so changing the launcher's blast damage in the catalogue
            // means changing it here too.
            EXPECT_NE(card.find("Blast damage: 150"), std::string::npos);
        } else {
            // The search is case-sensitive, so a "Blast damage" line with its small d does not
            // satisfy it.
            EXPECT_NE(card.find("Damage: " + std::to_string(t.Damage)), std::string::npos);
        }
    }
    // Without this check, a catalogue with no launcher would skip the blast branch and the test
    // would still pass.
    EXPECT_TRUE(sawLauncher) << "the catalogue has a launcher";
}

}  // namespace
}  // namespace ft
