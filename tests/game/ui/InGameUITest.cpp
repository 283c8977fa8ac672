// InGameUITest.cpp -- pause toggle, chat flow, spawn buttons, auto-assign, loadout, leaving, fades
// and pointer capture of the in-game interface.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Log.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "game/match/EventManager.h"
#include "game/match/MatchRules.h"
#include "game/ui/LoadoutCatalogue.h"
#include "UiTestFixture.h"

namespace ft {
namespace {

using test::InGameUIFixture;

// The newest interface takes over as the instance, the opposite of `PlayerInputManager`, where the
// first one stays.
TEST_F(InGameUIFixture, InstanceIsTheLatestInterface) {
    EXPECT_EQ(InGameUI::instance(), ui);
    InGameUI* later = ctx.CreateObject("Later")->AddComponent<InGameUI>();
    EXPECT_EQ(InGameUI::instance(), later);
}

// Each of the last three rows takes away one of the three conditions, so each is shown to block
// the menu by itself.
TEST_F(InGameUIFixture, PauseToggleNeedsMatchLifeAndPermission) {
    struct Row {
        const char* name;
        bool matchActive, alive, canPause;
        bool opens;
    } rows[] = {
        {"playing", true, true, true, true},
        {"between matches", false, true, true, false},
        {"dead", true, false, true, false},
        {"loadout open", true, true, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Closes the menu that the row before may have opened. Otherwise the same tap would close
        // it instead of opening it.
        ui->ResumeGame();
        hub->MatchActive = r.matchActive;
        hub->IsAlive = r.alive;
        ui->CanPause = r.canPause;
        TapPause();
        EXPECT_EQ(ui->Paused, r.opens);
        EXPECT_EQ(ui->PauseMenuPanel->activeSelf(), r.opens);
        EXPECT_EQ(ui->ServerInfoPanel->activeSelf(), r.opens);
        if (r.opens) {
            EXPECT_TRUE(manager->FreezePlayerControls);
        }
    }
}

TEST_F(InGameUIFixture, EscapeOpensAndClosesThePauseMenuWithAKeyboard) {
    Playing();
    bot->Tap("Escape");
    Frame();
    ASSERT_TRUE(ui->Paused);  // the on-screen pause button is a touch control: Escape stands in
    // A frame without the key separates the two taps, so the second counts as a new press.
    Frame();
    bot->Tap("Escape");  // in the pause menu the cleared state samples Escape
    Frame();
    EXPECT_FALSE(ui->Paused);
    EXPECT_FALSE(manager->FreezePlayerControls);
    EXPECT_FALSE(ui->PauseMenuPanel->activeSelf());
}

// A map opened by itself (no room, no match): a Back button instead of the chat, and Escape leads
// to the menu.
TEST_F(InGameUIFixture, AMapShownAloneHasAWayBackToTheMenu) {
    ui->BackToMenuButton = ctx.CreateObject("BackToMenuButton", canvas->transform());
    ui->BackToMenuButton->SetActive(false);
    ui->ChatButton = chat->gameObject();
    Frame();
    EXPECT_FALSE(ui->BackToMenuButton->activeSelf()) << "in a match the chat button stays";
    EXPECT_TRUE(ui->ChatButton->activeSelf());
    hub->MapShownAlone = true;
    // The two buttons are swapped by the interface's own update, so the flag shows its effect only
    // after a frame.
    Frame();
    EXPECT_TRUE(ui->BackToMenuButton->activeSelf());
    EXPECT_FALSE(ui->ChatButton->activeSelf());
    LogCapture quiet;  // no menu scene in this test
    bot->Tap("Escape");
    Frame();
    // `net` records the calls that would go to the network. Escape here leaves directly and opens
    // no pause menu, and leaving clears the flag that caused it.
    EXPECT_EQ(net->calls, std::vector<std::string>{"leave"});
    EXPECT_FALSE(hub->MapShownAlone);
}

// Pausing freezes the controls in both cases, and resuming sets the flag from `InVehicle`. A
// seated player needs it to stay true, because the input manager reads the seat keys only when the
// controls are frozen.
TEST_F(InGameUIFixture, ResumingWhileSeatedKeepsTheControlsFrozen) {
    Playing();
    for (bool seated : {false, true}) {
        SCOPED_TRACE(seated ? "seated" : "on foot");
        hub->InVehicle = seated;
        ui->PauseGame();
        ui->ResumeGame();
        EXPECT_EQ(manager->FreezePlayerControls, seated);
    }
}

// One full round of the chat: the button opens it and freezes the controls, and sending hands over
// the text, closes the panel, empties the field and gives the controls back.
TEST_F(InGameUIFixture, ChatOpensSendsAndCloses) {
    Playing();
    PressChat();
    ASSERT_TRUE(ui->WasTyping);
    EXPECT_TRUE(manager->FreezePlayerControls);
    EXPECT_TRUE(ui->ChatTypePanel->activeSelf());
    EXPECT_TRUE(ui->ChatInputfield->isFocused());

    ui->ChatInputfield->SetText("hello there");
    PressSend();
    EXPECT_EQ(net->calls, (std::vector<std::string>{"chat:hello there"}));
    EXPECT_FALSE(ui->WasTyping);
    EXPECT_FALSE(manager->FreezePlayerControls);
    EXPECT_FALSE(ui->ChatTypePanel->activeSelf());
    EXPECT_EQ(ui->ChatInputfield->text(), "");
    // `Click` flips with each press of the chat button, and only a press that sets it opens the
    // input. A sent message clears it, so the next press opens the chat again.
    EXPECT_FALSE(chat->Click);

    PressChat();  // after a send the next press opens again
    EXPECT_TRUE(ui->WasTyping);
}

// An empty send closes the input but leaves `Click` set, unlike a send with text. The next press
// therefore only clears it, and the one after that opens the chat.
TEST_F(InGameUIFixture, EmptySendAndSecondPressCloseWithoutSending) {
    Playing();
    PressChat();
    PressSend();
    EXPECT_FALSE(ui->WasTyping);
    PressChat();  // Click flips back: nothing opens
    EXPECT_FALSE(ui->WasTyping);
    PressChat();
    ASSERT_TRUE(ui->WasTyping);
    ui->ChatInputfield->SetText("typed but not sent");
    // Closing with the button drops the typed text: nothing has been sent by the end of the test.
    PressChat();  // a second press while typing
    EXPECT_FALSE(ui->WasTyping);
    EXPECT_TRUE(net->calls.empty());
}

// After the input closed some other way, Click is still set: one press to clear it, then one to open.
TEST_F(InGameUIFixture, ClickParityAfterClosingByPauseOrSpawnMenu) {
    for (const char* how : {"pause", "spawn menu", "empty send"}) {
        SCOPED_TRACE(how);
        Playing();
        // Each round ends with the chat opened by a press and closed by a direct call, which
        // leaves `Click` set. It is cleared here so the first press of the next round opens the
        // input.
        chat->Click = false;
        PressChat();
        ASSERT_TRUE(ui->WasTyping);
        if (std::string(how) == "pause") {
            ui->PauseGame();
            Frame();
            ui->ResumeGame();
        } else if (std::string(how) == "spawn menu") {
            ui->EnableChatInputfield(false);
        } else {
            PressSend();
        }
        EXPECT_FALSE(ui->WasTyping);
        // `Click` goes from true to false and nothing opens. The press after this one sets it
        // again and opens the input.
        PressChat();
        EXPECT_FALSE(ui->WasTyping);
        PressChat();
        EXPECT_TRUE(ui->WasTyping);
        ui->EnableChatInputfield(false);
    }
}

// The team with fewer players gets the newcomer: 3 against 2 gives blue. At equal numbers it is
// the team with the lower score, so 2 against 2 at 5 to 3 gives blue and at 3 to 5 red. When the
// scores are level too, it is red.
TEST(AutoAssign, SmallerOrEmptyTeamAndTheTieRule) {
    struct Row {
        size_t red, blue;
        int redScore, blueScore;
        const char* team;
    } rows[] = {
        {0, 0, 0, 0, "red"},  {0, 4, 0, 0, "red"},   {3, 0, 0, 0, "blue"}, {3, 2, 0, 0, "blue"},
        {2, 3, 0, 0, "red"},  {2, 2, 0, 0, "red"},   {2, 2, 5, 3, "blue"}, {2, 2, 3, 5, "red"},
        {1, 1, 7, 7, "red"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(AutoAssignTeam(r.red, r.blue, r.redScore, r.blueScore), r.team)
            << r.red << "/" << r.blue << " scores " << r.redScore << "/" << r.blueScore;
}

TEST_F(InGameUIFixture, JoinButtonsNeedCanSpawnAndShowTheTeamScores) {
    LogCapture log;
    hub->CanSpawn = false;
    // The test world has no spawn points, so an attempt to spawn gives itself away in the log. A
    // log without that message shows that both buttons stopped before spawning.
    ui->JoinRedTeam();
    ui->SpawnButton();
    EXPECT_FALSE(ui->TeamScoreTexts[0]->activeSelf());
    EXPECT_FALSE(log.Contains("No spawn points"));  // SpawnPlayer never ran

    hub->CanSpawn = true;
    ui->JoinBlueTeam();
    EXPECT_TRUE(log.Contains("team blue"));
    EXPECT_TRUE(ui->TeamScoreTexts[0]->activeSelf());
    EXPECT_TRUE(ui->TeamScoreTexts[1]->activeSelf());

    // Auto-assign spawns without asking CanSpawn (outside a room both teams are empty: red).
    hub->CanSpawn = false;
    // Drops the messages of the blue join, so the next check can only be met by what auto-assign
    // logs.
    log.Clear();
    ui->AutoAssign();
    EXPECT_TRUE(log.Contains("team red"));
}

// Adds a small weapon catalogue and the widgets that show the choice to the interface fixture.
class LoadoutTest : public InGameUIFixture {
protected:
    LoadoutTest() {
        // The ids 0, 4 and 9 leave gaps on purpose of the lookup: an id used as a position in the
        // list would find the wrong entry or none. The texture number is 100 plus the id, so a
        // preview can be traced back to its weapon, such as 109 for the knife.
        SetLoadoutSource([] {
            auto entry = [](int id, const char* name, LoadoutSlot slot) {
                LoadoutEntry e;
                e.id = id;
                e.name = name;
                e.description = std::string(name) + " description";
                e.icon = Sprite::FromTexture(uint32_t(100 + id), {64, 32}, name);
                e.slot = slot;
                return e;
            };
            return std::vector<LoadoutEntry>{entry(0, "Rifle", LoadoutSlot::Primary),
                                             entry(4, "Pistol", LoadoutSlot::Secondary),
                                             entry(9, "Knife", LoadoutSlot::Knife)};
        });
        auto image = [&](const char* n) { return Ref<Image>(ui::CreateImage(canvas->transform(), n, {10, 10})); };
        auto text = [&](const char* n) { return Ref<Text>(ui::CreateText(canvas->transform(), n, "")); };
        ui->WeaponPrimaryPreview = image("WeaponPrimaryPreview");
        ui->WeaponPrimaryName = text("WeaponPrimaryName");
        ui->WeaponSecondaryPreview = image("WeaponSecondaryPreview");
        ui->WeaponSecondaryName = text("WeaponSecondaryName");
        ui->PrimarySelectPreview = image("PrimarySelectPreview");
        ui->PrimarySelectNameText = text("PrimarySelectNameText");
        ui->PrimarySelectDescText = text("PrimarySelectDescText");
    }
    // The source is set through a free function and not on the fixture's context, so it is taken
    // back here before other tests run.
    ~LoadoutTest() override { SetLoadoutSource(nullptr); }
};

// The knife has no place of its own: choosing it overwrites the primary weapon, name and picture
// included, and leaves the secondary alone. The select preview writes to its own texts and does
// not touch the choice held by `hub`.
TEST_F(LoadoutTest, KnifeReplacesThePrimaryChoiceAndItsPreview) {
    ui->SelectPrimaryWeapon(0);
    ui->SelectSecondaryWeapon(4);
    EXPECT_EQ(ui->WeaponPrimaryName->text, "Rifle");
    EXPECT_EQ(hub->PlayerPrimaryWeapon, 0);
    ui->SelectKnifeWeapon(9);
    EXPECT_EQ(ui->WeaponPrimaryName->text, "Knife");
    EXPECT_EQ(ui->WeaponPrimaryPreview->sprite.textureId, 109u);
    EXPECT_EQ(hub->PlayerPrimaryWeapon, 9);
    EXPECT_EQ(ui->WeaponSecondaryName->text, "Pistol");
    EXPECT_EQ(hub->PlayerSecondaryWeapon, 4);

    ui->ShowPrimarySelectPreview(0);
    EXPECT_EQ(ui->PrimarySelectNameText->text, "Rifle");
    EXPECT_EQ(ui->PrimarySelectDescText->text, "Rifle description");
    EXPECT_EQ(hub->PlayerPrimaryWeapon, 9);  // looking is not choosing
}

// An id that is not in the catalogue keeps the earlier choice and its name, and the log names the
// id.
TEST_F(LoadoutTest, UnknownWeaponIdChangesNothing) {
    ui->SelectPrimaryWeapon(0);
    LogCapture log;
    ui->SelectPrimaryWeapon(57);
    EXPECT_EQ(hub->PlayerPrimaryWeapon, 0);
    EXPECT_EQ(ui->WeaponPrimaryName->text, "Rifle");
    EXPECT_TRUE(log.Contains("57"));
}

TEST_F(LoadoutTest, OpeningHidesTheMenuItCameFromUnlessLoadoutIsBlocked) {
    struct Row {
        const char* from;
        // A pointer to the member that should end up hidden, so the loop can compare it with each
        // of the three menus.
        Ref<GameObject> InGameUI::*hidden;
    } rows[] = {{"TDM", &InGameUI::TDMSpawnMenu}, {"DM", &InGameUI::DMSpawnMenu}, {"Pause", &InGameUI::PauseMenuPanel}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.from);
        // The three menus are shown first, so hiding the wrong one, or more than one, is noticed.
        for (auto m : {&InGameUI::TDMSpawnMenu, &InGameUI::DMSpawnMenu, &InGameUI::PauseMenuPanel})
            (ui->*m)->SetActive(true);
        ui->WeaponLoadoutPanel->SetActive(false);
        ui->OpenLoadoutMenu(r.from);
        EXPECT_TRUE(ui->WeaponLoadoutPanel->activeSelf());
        for (auto m : {&InGameUI::TDMSpawnMenu, &InGameUI::DMSpawnMenu, &InGameUI::PauseMenuPanel})
            EXPECT_EQ((ui->*m)->activeSelf(), m != r.hidden);
    }
    ui->WeaponLoadoutPanel->SetActive(false);
    // With the loadout blocked, both ways in must do nothing. `OnLoadoutMenu` would otherwise turn
    // `CanPause` off, and the player would be left unable to pause with no loadout open.
    hub->AllowLoadout = false;
    ui->CanPause = true;
    ui->OpenLoadoutMenu("DM");
    ui->OnLoadoutMenu();
    EXPECT_FALSE(ui->WeaponLoadoutPanel->activeSelf());
    EXPECT_TRUE(ui->CanPause);
}

// Counts "ShowSpawnMenu" events.
class SpawnMenuListener : public Component {
public:
    void Heard() { ++count; }
    int count = 0;
};

// Where the loadout leads back to depends on `IsAlive`: a dead player gets the "ShowSpawnMenu"
// event, a living one the pause menu. Leaving also gives back the permission to pause that opening
// took away.
TEST_F(LoadoutTest, LeavingTheLoadoutReopensTheSpawnMenuOrThePauseMenu) {
    ctx.CreateObject("EventManager")->AddComponent<EventManager>();
    SpawnMenuListener* listener = ctx.CreateObject("Listener")->AddComponent<SpawnMenuListener>();
    EventManager::StartListening("ShowSpawnMenu", EventListener::Of(listener, &SpawnMenuListener::Heard));

    hub->IsAlive = false;
    ui->OnLoadoutMenu();
    EXPECT_FALSE(ui->CanPause);
    ui->OnLoadOutMenuExit();
    EXPECT_TRUE(ui->CanPause);
    EXPECT_EQ(listener->count, 1);

    hub->IsAlive = true;
    ui->PauseGame();
    ui->OpenLoadoutMenu("Pause");
    EXPECT_FALSE(ui->PauseMenuPanel->activeSelf());
    ui->OnLoadOutMenuExit();
    EXPECT_TRUE(ui->PauseMenuPanel->activeSelf());
    // Still 1 from the first half: the way back to the pause menu sends no spawn event.
    EXPECT_EQ(listener->count, 1);
}

TEST_F(InGameUIFixture, SelectionButtonsFollowTheToggle) {
    Button* a = ui::CreateButton(canvas->transform(), "A", "A");
    Button* b = ui::CreateButton(canvas->transform(), "B", "B");
    ui->LoadoutSelectionButtons = {a, b};
    ui->SetLoadOutSelectionButton(false);
    EXPECT_FALSE(a->interactable());
    EXPECT_FALSE(b->interactable());
    ui->SetLoadOutSelectionButton(true);
    EXPECT_TRUE(a->interactable() && b->interactable());
}

// The calls are recorded in order, so the list shows the seat being released before the room is
// left. Leaving clears `InVehicle`, and after that the interface would no longer know there is a
// seat to give up.
TEST_F(InGameUIFixture, LeavingWhileSeatedReleasesTheSeatFirst) {
    hub->Ingame = true;
    hub->InVehicle = true;
    hub->CurrentVehicle = ctx.CreateObject("Tank");
    LogCapture quiet;  // no event bus and no menu scene in this test
    ui->LeaveGame();
    EXPECT_EQ(net->calls, (std::vector<std::string>{"seat:Tank", "leave"}));
    EXPECT_FALSE(hub->Ingame);
    EXPECT_FALSE(hub->InVehicle);  // the match settings were cleared

    net->calls.clear();
    // With no vehicle any more, leaving a second time makes the one call and no seat release.
    ui->LeaveGame();
    EXPECT_EQ(net->calls, (std::vector<std::string>{"leave"}));
}

// Alpha of an image sampled every 0.05 s while a flash runs.
std::vector<float> AlphaTrace(Context& ctx, Image* image, float seconds) {
    std::vector<float> out;
    // Rounded and not cut off, because 2.3 / 0.05 in floats can land just below 46 and would lose
    // a frame. Sample i is taken after the step, at (i + 1) * 0.05 s.
    for (int i = 0; i < int(std::lround(seconds / 0.05f)); ++i) {
        ctx.Step(0.05f);
        out.push_back(image->color.a);
    }
    return out;
}

TEST_F(InGameUIFixture, HitMarkerHoldsOneSecondThenFadesInTenthSteps) {
    Image* marker = ui::CreateImage(canvas->transform(), "Hitmarker", {30, 30}, {1, 0, 0, 0});
    ui->Hitmarker = marker;
    ui->DoHitMarker();
    EXPECT_FLOAT_EQ(marker->color.a, 1.0f);
    EXPECT_FLOAT_EQ(marker->color.r, 1.0f);  // colour kept
    std::vector<float> trace = AlphaTrace(ctx, marker, 2.3f);
    // Frames at 0.05 s: the hold ends at 1.0 s, then a step every 0.1 s (two frames).
    for (size_t i = 0; i + 1 < 20; ++i) EXPECT_FLOAT_EQ(trace[i], 1.0f) << "frame " << i;
    // Index 19 is the sample at 20 * 0.05 = 1.0 s, where the hold ends.
    std::vector<float> afterHold(trace.begin() + 19, trace.end());
    std::vector<float> expected;
    // Each level lasts two frames: 1.0 twice, 0.9 twice, and so on down to 0.0, which makes 22
    // values. The first pair is still full, because the first drop comes one interval after the
    // hold ends.
    for (int step = 0; step <= 10; ++step)
        for (int k = 0; k < 2; ++k) expected.push_back(std::max(0.0f, 1.0f - 0.1f * float(step)));
    ASSERT_GE(afterHold.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(afterHold[i], expected[i], 1e-4) << "step frame " << i;
    EXPECT_NEAR(trace.back(), 0.0f, 1e-6);
}

TEST_F(InGameUIFixture, LevelFadeInAndHitScreenUseTheirOwnTimings) {
    Image* cover = ui::CreateImage(canvas->transform(), "Cover", {10, 10}, {0, 0, 0, 1});
    Image* screen = ui::CreateImage(canvas->transform(), "Hitscreen", {10, 10}, {1, 1, 1, 0});
    ui->LevelFadeInImage = cover;
    ui->Hitscreen = screen;
    ui->LevelFadeIn();
    ui->DoHitscreen(7.0f);  // the argument does not change the timing
    // The cover holds 0.1 s, then loses 0.01 every 0.01 s; the hit screen holds a full second.
    for (int i = 0; i < 5; ++i) ctx.Step(0.01f);
    EXPECT_FLOAT_EQ(cover->color.a, 1.0f);
    // Now at 0.5 s: about 0.4 s of fading has taken about 0.4 off the cover, so its alpha is near
    // 0.6. The hit screen is still in its hold.
    for (int i = 0; i < 45; ++i) ctx.Step(0.01f);
    EXPECT_GT(cover->color.a, 0.5f);
    EXPECT_LT(cover->color.a, 0.7f);
    EXPECT_FLOAT_EQ(screen->color.a, 1.0f);
    // Two more seconds. The cover has about 60 steps left, which take 1.2 s even at one step per
    // frame of 0.02 s. The hit screen needs its second of hold and ten steps of 0.1 s, 2 s in all,
    // and 2.5 s have passed.
    for (int i = 0; i < 100; ++i) ctx.Step(0.02f);
    EXPECT_NEAR(cover->color.a, 0.0f, 1e-6);
    EXPECT_NEAR(screen->color.a, 0.0f, 1e-6);
}

// A new hit does not stop the fade already running, so two routines write the same alpha. The
// second sets it to 1 at once, and the first goes on lowering it during the second's hold.
TEST_F(InGameUIFixture, RapidHitsRestartFullAlphaWhileOlderFadesGoOn) {
    Image* marker = ui::CreateImage(canvas->transform(), "Hitmarker", {30, 30}, {1, 1, 1, 0});
    ui->Hitmarker = marker;
    ui->DoHitMarker();
    for (int i = 0; i < 24; ++i) ctx.Step(0.05f);  // 1.2 s: the first flash is fading
    ASSERT_LT(marker->color.a, 1.0f);
    ui->DoHitMarker();
    EXPECT_FLOAT_EQ(marker->color.a, 1.0f);
    // Two frames are 0.1 s, one step of the older fade.
    ctx.Step(0.05f);
    ctx.Step(0.05f);
    EXPECT_LT(marker->color.a, 1.0f);  // the older routine keeps lowering it
}

// `Captured` and `Free` each ask for both the lock and the visibility of the pointer. A pointer
// that is locked but visible, or hidden but not locked, is neither and fails either check.
class PointerCaptureTest : public InGameUIFixture {
protected:
    bool Captured() const { return input->cursorLockState() == CursorLockMode::Locked && !input->cursorVisible(); }
    bool Free() const { return input->cursorLockState() == CursorLockMode::None && input->cursorVisible(); }
};

// Each row opens one thing, expects the pointer to be free, closes it again and expects the
// pointer back one frame later. Being seated is the exception: it opens no menu, so the pointer
// stays captured.
TEST_F(PointerCaptureTest, CapturedWhilePlayingReleasedByEveryMenu) {
    Playing();
    Frame();
    EXPECT_TRUE(Captured());

    struct Row {
        const char* name;
        std::function<void()> open, close;
    } rows[] = {
        {"pause", [&] { ui->PauseGame(); }, [&] { ui->ResumeGame(); }},
        {"chat", [&] { ui->EnableChatInputfield(true); }, [&] { ui->EnableChatInputfield(false); }},
        {"spawn menu", [&] { ui->DMSpawnMenu->SetActive(true); }, [&] { ui->DMSpawnMenu->SetActive(false); }},
        {"team menu", [&] { ui->TDMSpawnMenu->SetActive(true); }, [&] { ui->TDMSpawnMenu->SetActive(false); }},
        {"loadout", [&] { ui->WeaponLoadoutPanel->SetActive(true); }, [&] { ui->WeaponLoadoutPanel->SetActive(false); }},
        {"match end", [&] { ui->EndGamePanel->SetActive(true); }, [&] { ui->EndGamePanel->SetActive(false); }},
        {"death", [&] { hub->IsAlive = false; }, [&] { hub->IsAlive = true; }},
        {"seated", [&] { hub->InVehicle = true; }, [&] { hub->InVehicle = false; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.open();
        // Pausing and opening the chat free the pointer within the call. In the other rows the
        // test only sets a panel or a flag, and the interface notices it in its next update.
        if (std::string(r.name) == "pause" || std::string(r.name) == "chat") {
            EXPECT_TRUE(Free()) << "at once";
        }
        Frame();
        if (std::string(r.name) == "seated") EXPECT_TRUE(Captured());
        else EXPECT_TRUE(Free());
        r.close();
        Frame();
        EXPECT_TRUE(Captured());
    }
}

TEST_F(PointerCaptureTest, SettingTouchModeAndAltKeepThePointerFree) {
    Playing();
    // This is a static setting and not part of the fixture's interface, so it has to be switched
    // on again below, or later tests would start with capture off.
    InGameUI::SetCaptureMouseWhilePlaying(false);
    Frame();
    EXPECT_TRUE(Free());
    InGameUI::SetCaptureMouseWhilePlaying(true);
    Frame();
    EXPECT_TRUE(Captured());
    bot->Press("LeftAlt");
    Frame();
    EXPECT_TRUE(Free());
    bot->Release("LeftAlt");
    Frame();
    EXPECT_TRUE(Captured());
    // Touch mode keeps the pointer free although the capture setting is on and nothing is open.
    manager->testMobileUI = true;
    Frame();
    EXPECT_TRUE(Free());
}

TEST_F(PointerCaptureTest, EscapeWhileCapturedOpensThePauseMenu) {
    Playing();
    Frame();
    ASSERT_TRUE(Captured());
    bot->Tap("Escape");
    Frame();
    EXPECT_TRUE(ui->Paused);
    EXPECT_TRUE(Free());
    ui->ResumeGame();
    Frame();
    EXPECT_TRUE(Captured());

    // Without permission to pause Escape still frees the pointer; a click in the game takes it back.
    ui->CanPause = false;
    bot->Tap("Escape");
    Frame();
    EXPECT_FALSE(ui->Paused);
    EXPECT_TRUE(Free());
    // The conditions for capturing still hold, so only the remembered Escape keeps the pointer
    // free. This second frame shows that it lasts longer than the frame of the press.
    Frame();
    EXPECT_TRUE(Free());
    // A click on a widget would belong to the interface. Only one that hits the game itself
    // captures the pointer again.
    bot->SetMousePosition({5, 5});  // off every widget
    bot->Tap("Mouse0");
    Frame();
    EXPECT_TRUE(Captured());
}

// The built match scene updates the interface before the input manager, so the toggle reads the
// flag sampled in the frame before; a press must still open the menu once and leave it open.
class InterfaceFirstFixture : public InGameUIFixture {
protected:
    // The argument asks the base fixture for the update order described above, interface before
    // input manager.
    InterfaceFirstFixture() : InGameUIFixture(true) {}
    bool Captured() const { return input->cursorLockState() == CursorLockMode::Locked && !input->cursorVisible(); }
};

TEST_F(InterfaceFirstFixture, EscapeWhileCapturedPausesAndTheMenuStaysOpenOnFootAndSeated) {
    for (bool seated : {false, true}) {
        SCOPED_TRACE(seated ? "seated" : "on foot");
        Playing();
        hub->InVehicle = seated;
        // Being seated goes together with frozen controls, and the manager samples the seated
        // state only when both are set.
        manager->FreezePlayerControls = seated;
        Frame();
        ASSERT_TRUE(Captured());
        bot->Tap("Escape");
        Frame();
        EXPECT_TRUE(ui->Paused);
        // The manager's `Pause` flag for the same key press reaches the interface a frame late.
        // These frames give it time to arrive, and it must not count as a second press.
        for (int i = 0; i < 5; ++i) Frame();
        EXPECT_TRUE(ui->Paused) << "the press that opened the menu closed it again";
        EXPECT_TRUE(ui->PauseMenuPanel->activeSelf());
        EXPECT_FALSE(Captured());

        bot->Tap("Escape");  // the menu is open and the pointer free: Escape closes it
        // With this update order the closing press needs more than one frame to reach the
        // interface, so the result is checked after five.
        for (int i = 0; i < 5; ++i) Frame();
        EXPECT_FALSE(ui->Paused);
        EXPECT_FALSE(ui->PauseMenuPanel->activeSelf());
        // Closing the menu gives each player the freeze flag they had before: off when on foot, on
        // when seated.
        EXPECT_EQ(manager->FreezePlayerControls, seated);
        EXPECT_TRUE(Captured());
    }
}

}  // namespace
}  // namespace ft

namespace ft::test {
namespace {

// What the layers below publish lands in its own widget at once, and stays readable.
TEST_F(InGameUIFixture, PublishedTextsAndPanelsReachTheirOwnWidgets) {
    // Pairs each text slot with the address of the interface field that should show it, so one
    // loop can create the widgets and another can check them.
    const std::pair<HudText, Ref<Text>*> texts[] = {
        {HudText::ServerName, &ui->ServerNameText},   {HudText::ServerMode, &ui->ServerGameTypeText},
        {HudText::CurrentMap, &ui->CurrentMapText},   {HudText::ModeName, &ui->GameTypeNameText},
        {HudText::Clock, &ui->IngameTimerText},       {HudText::Health, &ui->PlayerHealthText},
        {HudText::UsePrompt, &ui->PlayerUseText},     {HudText::WeaponName, &ui->WeaponNameText},
        {HudText::MagazineAmmo, &ui->WeaponCurrentMagazineAmmoText},
        {HudText::ReserveClips, &ui->WeaponReserveClipsText},
        {HudText::RedTeamScore, &ui->RedTeamScoreText},   {HudText::BlueTeamScore, &ui->BlueTeamScoreText},
        {HudText::EndReason, &ui->EndGameReasonText}, {HudText::Progress, &ui->ProgressText},
        {HudText::SpawnProtection, &ui->SpawnProtectionText},
        {HudText::Watching, &ui->WatchingText},       {HudText::ReplayState, &ui->ReplayStateText},
    };
    // A slot added to `HudText` without a row here fails at this line instead of going untested.
    ASSERT_EQ(std::size(texts), size_t(HudText::Count));
    for (auto& [which, field] : texts) *field = ui::CreateText(canvas->transform(), "T", "", 20);
    MatchHud* hud = MatchHud::instance();
    // The interface is itself the `MatchHud`, so code that publishes texts needs to know only that
    // base class.
    ASSERT_EQ(hud, static_cast<MatchHud*>(ui));
    // The texts are all published before any is read back. If two slots wrote to the same widget,
    // the later value would replace the earlier one and the check would fail.
    for (auto& [which, field] : texts) hud->SetText(which, "v" + std::to_string(int(which)));
    for (auto& [which, field] : texts) {
        EXPECT_EQ((*field)->text, "v" + std::to_string(int(which))) << int(which);
        EXPECT_EQ(hud->text(which), (*field)->text);
    }
    // The same pairing for the panels. The last row adds a label to `TeamScoreTexts` and keeps its
    // address, so that list must not grow again while the table is in use.
    const std::pair<HudPanel, Ref<GameObject>*> panels[] = {
        {HudPanel::PlayerHud, &ui->PlayerHUDPanel}, {HudPanel::Crosshair, &ui->Crosshair},
        {HudPanel::TimerScore, &ui->TimerScoreHolder}, {HudPanel::EndGame, &ui->EndGamePanel},
        {HudPanel::ServerInfo, &ui->ServerInfoPanel}, {HudPanel::SpawnMenu, &ui->DMSpawnMenu},
        {HudPanel::ScoreBoard, &ui->DeathMatchScoreBoardPanel},
        {HudPanel::TeamSpawnMenu, &ui->TDMSpawnMenu}, {HudPanel::TeamScoreBoard, &ui->TeamScoreBoardPanel},
        {HudPanel::Loadout, &ui->WeaponLoadoutPanel},
        {HudPanel::TeamScores, &ui->TeamScoreTexts.emplace_back()},  // one label stands for both
    };
    ASSERT_EQ(std::size(panels), size_t(HudPanel::Count));
    for (auto& [which, field] : panels) {
        // Panels the fixture has already made are used as they are, and only empty fields get an
        // object. They then start hidden, so whatever becomes visible later was shown by the call
        // under test.
        if (!field->get()) *field = ctx.CreateObject("P", canvas->transform());
        (*field)->SetActive(false);
    }
    // Shows one panel at a time and looks at the others too, so a slot wired to the wrong panel,
    // or to two of them, is caught and named in the message.
    for (auto& [which, field] : panels) {
        hud->Show(which, true);
        EXPECT_TRUE((*field)->activeSelf()) << int(which);
        EXPECT_TRUE(hud->shown(which));
        for (auto& [other, otherField] : panels)
            if (other != which) {
                EXPECT_FALSE((*otherField)->activeSelf()) << int(which) << " showed " << int(other);
            }
        hud->Show(which, false);
        EXPECT_FALSE((*field)->activeSelf());
    }
}

}  // namespace
}  // namespace ft::test
