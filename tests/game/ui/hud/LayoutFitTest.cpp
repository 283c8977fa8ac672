// Every screen of the menu and the match at 800x600, 1280x720 and 2560x1080, on phones at 2340x1080
// and 2400x1080 clear of a notch, and on a 2048x1536 tablet, in English and Russian:
// no text outgrows its box, no box sticks out of the panel it sits on or off the screen, and no
// label shows a bare text-table key.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "content/Content.h"
#include "engine/core/Context.h"
#include "engine/input/BotInput.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/match/GameManager.h"
#include "game/match/TextTable.h"
#include "game/ui/DeathPanel.h"
#include "game/ui/EndPanel.h"
#include "game/ui/InGameUI.h"
#include "engine/ui/Joystick.h"
#include "game/player/FixedButton.h"
#include "game/player/PlayerInputManager.h"
#include "game/player/InputMobile.h"
#include "game/match/PlayerSettings.h"
#include "engine/core/Time.h"

namespace ft {
namespace {

constexpr float kSlack = 1.5f;  // pixels of rounding

bool Inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
           inner.x + inner.width <= outer.x + outer.width + kSlack &&
           inner.y + inner.height <= outer.y + outer.height + kSlack;
}

std::string Describe(GameObject* g) {
    std::string path = g->name();
    for (GameObject* p = g->parentObject(); p; p = p->parentObject()) path = p->name() + "/" + path;
    return path;
}

// The faults of every shown, non-empty text under `root`, one line each.
// `visible` is the screen less what a notch or a system bar hides.
std::vector<std::string> LayoutFaults(GameObject* root, const Rect& visible) {
    std::vector<std::string> faults;
    static const std::regex key(R"(^[a-z]+\.[A-Za-z0-9.]+$)");
    const Rect& screenRect = visible;
    for (Text* t : root->GetComponentsInChildren<Text>(false)) {
        if (!t->gameObject()->activeInHierarchy() || t->text.empty()) continue;
        auto* rt = t->gameObject()->GetComponent<RectTransform>();
        if (!rt) continue;
        const std::string where = Describe(t->gameObject()) + " \"" + t->text + "\"";
        if (std::regex_match(t->text, key)) faults.push_back(where + ": a text key with no entry");
        const Rect box = rt->canvasRect();
        if (!t->wrap && t->preferredWidth() > box.width + 1) faults.push_back(where + ": wider than its box");
        if (t->wrap && t->preferredHeight(box.width) > box.height + 1) faults.push_back(where + ": taller than its box");
        // Rows of a clipped list may scroll out of view by design; the rest must sit on their panel.
        bool clipped = false;
        Image* backing = nullptr;
        for (GameObject* p = t->gameObject()->parentObject(); p; p = p->parentObject()) {
            clipped = clipped || p->GetComponent<RectMask2D>();
            if (auto* img = p->GetComponent<Image>(); img && img->color.a > 0.05f && !backing) backing = img;
        }
        const Rect r = rt->screenRect();
        if (!clipped && !Inside(r, screenRect)) faults.push_back(where + ": off the screen");
        if (!clipped && backing && !Inside(r, backing->gameObject()->GetComponent<RectTransform>()->screenRect()))
            faults.push_back(where + ": sticks out of " + backing->gameObject()->name());
    }
    return faults;
}

// Desktop 4:3, 16:9 and 21:9; phones at 19.5:9 and 20:9 with a notch on the left and a gesture
// bar below (landscape); a tablet at 4:3.
struct Screen {
    int width, height;
    float left = 0, top = 0, right = 0, bottom = 0;
};
const Screen kScreens[] = {
    {800, 600}, {1280, 720}, {2560, 1080}, {2340, 1080, 110, 0, 0, 40}, {2400, 1080, 130, 0, 0, 40}, {2048, 1536},
};

class LayoutFitTest : public ::testing::Test {
protected:
    LayoutFitTest() : ctx("layout-fit") {
        ctx.MakeCurrent();
        dir = std::filesystem::temp_directory_path() / ("ft-layoutfit-" + std::to_string(::getpid()));
        Paths::SetRootOverride(dir.string());
        RegisterAllContent();
        ctx.AddSubsystem<Input>().UseSource<BotInput>();
        ui = &ctx.AddSubsystem<UiSystem>();
    }
    ~LayoutFitTest() override {
        SetLanguage("en");
        Paths::SetRootOverride("");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Shows each of `panels` alone in turn at every size and language and collects the faults.
    // `fill` writes the panels' texts once the language is set.
    void CheckScreens(GameObject* root, const std::vector<GameObject*>& panels, const std::function<void()>& fill = {}) {
        for (const char* language : {"en", "ru"}) {
            ASSERT_TRUE(SetLanguage(language));
            if (fill) fill();
            for (const Screen& screen : kScreens) {
                ui->SetScreenSize(screen.width, screen.height);
                ui->SetSafeAreaInsets(screen.left, screen.top, screen.right, screen.bottom);
                for (GameObject* panel : panels) {
                    SCOPED_TRACE(std::string(language) + " " + std::to_string(screen.width) + "x" +
                                 std::to_string(screen.height) + (screen.left + screen.bottom > 0 ? " with a notch " : " ") +
                                 panel->name());
                    for (GameObject* other : panels) other->SetActive(other == panel);
                    ctx.Step(1.0f / 60.0f);
                    for (const std::string& f : LayoutFaults(root, ui->safeArea())) ADD_FAILURE() << f;
                }
            }
            ui->SetSafeAreaInsets(0, 0, 0, 0);
        }
        for (GameObject* p : panels) p->SetActive(false);
    }
    GameObject* Find(const char* name) {
        GameObject* g = ctx.FindObject(name);
        if (g) return g;
        for (GameObject* r : ctx.RootObjects())
            if (Transform* t = r->transform()->Find(name)) return t->gameObject();
        return nullptr;
    }

    Context ctx;
    std::filesystem::path dir;
    UiSystem* ui = nullptr;
};

TEST_F(LayoutFitTest, MenuScreensFitEverySizeInEveryLanguage) {
    ctx.LoadScene("MainMenu");
    ctx.Step(1.0f / 60.0f);
    std::vector<GameObject*> panels;
    for (const char* name : {"MainMenuPanel", "CreateServerPanel", "SettingsPanel", "EconomyShopPanel",
                             "EconomyInventoryPanel", "CaseRevealPanel"}) {
        GameObject* g = Find(name);
        ASSERT_NE(g, nullptr) << name;
        panels.push_back(g);
    }
    // The create panel with its mode settings open, as a player sees it after one click.
    if (GameObject* modeSettings = Find("GameTypeSettingsPanel")) modeSettings->SetActive(true);
    for (GameObject* canvas : {Find("MenuCanvas"), Find("CreateRoomCanvas")}) {
        ASSERT_NE(canvas, nullptr);
        CheckScreens(canvas, panels);
    }
}

TEST_F(LayoutFitTest, TheMenusLongestErrorsFitEverySizeInEveryLanguage) {
    ctx.LoadScene("MainMenu");
    ctx.Step(1.0f / 60.0f);
    GameManager* hub = GameManager::instance();
    ASSERT_NE(hub, nullptr);
    GameObject* canvas = hub->ErrorMessagePanel->transform()->root()->gameObject();
    const std::function<std::string()> errors[] = {
        [] { return TrFormat("error.createFailed", {Tr("neterror.DirectoryUnavailable")}); },
        [] { return TrFormat("error.joinFailed", {Tr("neterror.TooManyRooms")}); },
        [] { return TrFormat("error.modeUnknown", {"Capture the flag"}); },
        [] { return TrFormat("error.modeUnplayable", {Tr("mode.Team Deathmatch")}); },
        [] { return TrFormat("net.connectionLost", {Tr("net.lost")}); },
    };
    for (const auto& error : errors)
        CheckScreens(canvas, {hub->ErrorMessagePanel.get()}, [&] { hub->DisplayErrorMessage(error()); });
}

TEST_F(LayoutFitTest, WorkshopFitsEverySizeInEveryLanguage) {
    ctx.LoadScene("Icon_Workshop");
    ctx.Step(1.0f / 60.0f);
    GameObject* canvas = Find("WorkshopCanvas");
    ASSERT_NE(canvas, nullptr);
    CheckScreens(canvas, {canvas});
}

TEST_F(LayoutFitTest, MatchScreensFitEverySizeInEveryLanguage) {
    GameManager* hub = ctx.CreateObject("GameManager")->AddComponent<GameManager>();
    GameObject* root = ctx.Instantiate(Template("InGameUI"));
    ASSERT_NE(root, nullptr);
    InGameUI* hud = root->GetComponent<InGameUI>();
    ctx.Step(1.0f / 60.0f);
    // The longest lines the panels write: a death with every detail, a team match's end.
    hub->LastDeath = {"Longnickname_1234", "HurtTrigger", false, 37.4f, 100, 0, 1};
    hub->LastDeath.source = "Vanguard AR";
    MatchResult end;
    end.reason = "Time limit Reached!";
    for (int i = 0; i < 12; ++i)
        end.rows.push_back({"Player:" + std::to_string(1000 + i), 20 + i, 10, 20 + i, i % 2 ? Team::red : Team::blue, 0});
    hub->CompletedMatches.push_back(end);
    std::vector<GameObject*> panels = {hud->PlayerHUDPanel.get(), hud->DMSpawnMenu.get(), hud->TDMSpawnMenu.get(),
                                       hud->PauseMenuPanel.get(), hud->WeaponLoadoutPanel.get(),
                                       hud->DeathMatchScoreBoardPanel.get(), hud->TeamScoreBoardPanel.get(),
                                       hud->EndGamePanel.get(), hud->ServerInfoPanel.get(), hud->ChatTypePanel.get()};
    auto deaths = root->GetComponentsInChildren<DeathPanel>(true);
    ASSERT_EQ(deaths.size(), 1u);
    DeathPanel* death = deaths[0];
    // The death panel shows itself from the hub's state; fill it by hand and show it like the rest.
    death->SetEnabled(false);
    death->panel->SetActive(true);
    death->titleText->text = DeathPanel::Title(hub->LastDeath);
    death->detailText->text = DeathPanel::Detail(hub->LastDeath);
    death->countdownText->text = DeathPanel::Countdown(5, true);
    panels.push_back(death->panel.get());
    for (GameObject* p : panels) ASSERT_NE(p, nullptr);
    CheckScreens(root, panels);
}

// What shows at once in a match must not lie on top of each other: the death panel and the kill
// feed give way to a scoreboard held open, the frames counter sits whole on its plate, and in
// touch mode the controls keep off each other, the HUD's boxes, the feeds and the chat, with the
// stick's knob on its base.
TEST_F(LayoutFitTest, MatchPartsShownTogetherDoNotOverlap) {
    GameManager* hub = ctx.CreateObject("GameManager")->AddComponent<GameManager>();
    GameObject* root = ctx.Instantiate(Template("InGameUI"));
    ASSERT_NE(root, nullptr);
    InGameUI* hud = root->GetComponent<InGameUI>();
    ctx.Step(1.0f / 60.0f);
    auto rectOf = [](GameObject* g) { return g->GetComponent<RectTransform>()->screenRect(); };
    auto overlap = [](const Rect& a, const Rect& b) {
        return a.x + kSlack < b.x + b.width && b.x + kSlack < a.x + a.width && a.y + kSlack < b.y + b.height &&
               b.y + kSlack < a.y + a.height;
    };
    auto deaths = root->GetComponentsInChildren<DeathPanel>(true);
    ASSERT_EQ(deaths.size(), 1u);
    GameObject* deathPanel = deaths[0]->panel.get();
    hub->MatchActive = true;
    hub->IsAlive = false;
    hub->LastDeath = {"Longnickname_1234", "HurtTrigger", false, 37.4f, 100, 0, 1};
    hub->LastDeath.serial = 1;
    hub->LastDeath.matchSerial = hub->matchSerial();
    hub->LastDeath.time = Time::timeDouble();
    PlayerSettings::Current().showFps = true;
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        ui->SetScreenSize(screen.width, screen.height);
        ui->SetSafeAreaInsets(screen.left, screen.top, screen.right, screen.bottom);
        for (GameObject* board : {hud->DeathMatchScoreBoardPanel.get(), hud->TeamScoreBoardPanel.get()}) {
            SCOPED_TRACE(board->name());
            board->SetActive(true);
            ctx.Step(1.0f / 60.0f);
            ctx.Step(1.0f / 60.0f);
            const Rect b = rectOf(board);
            for (GameObject* other : {deathPanel, hud->KillfeedPanel.get()})
                EXPECT_FALSE(other->activeInHierarchy() && overlap(rectOf(other), b)) << other->name() << " under the board";
            board->SetActive(false);
        }
        ctx.Step(1.0f / 60.0f);
        EXPECT_TRUE(deathPanel->activeInHierarchy()) << "back once the board closes";
        EXPECT_TRUE(hud->KillfeedPanel->activeInHierarchy());

        // The counter: on the screen, on a plate that reads against the sky.
        GameObject* fps = Find("FpsText");
        ASSERT_NE(fps, nullptr);
        ASSERT_TRUE(fps->activeInHierarchy());
        Image* plate = fps->parentObject() ? fps->parentObject()->GetComponent<Image>() : nullptr;
        ASSERT_NE(plate, nullptr) << "the figure has a plate";
        EXPECT_GE(plate->color.a, 0.5f);
        EXPECT_TRUE(Inside(rectOf(fps), ui->safeArea()));
        EXPECT_TRUE(Inside(rectOf(fps), rectOf(plate->gameObject())));
        EXPECT_FALSE(overlap(rectOf(plate->gameObject()), rectOf(hud->KillfeedPanel.get())));
    }
    PlayerSettings::Current().showFps = false;

    // Touch mode, playing: every control apart from the others and from what the HUD shows.
    if (auto* m = PlayerInputManager::instance()) m->testMobileUI = true;
    hub->IsAlive = true;
    hud->PlayerHUDPanel->SetActive(true);
    InputMobile* controls = root->GetComponentInChildren<InputMobile>(true);
    ASSERT_NE(controls, nullptr);
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(std::string("touch ") + std::to_string(screen.width) + "x" + std::to_string(screen.height));
        ui->SetScreenSize(screen.width, screen.height);
        ui->SetSafeAreaInsets(screen.left, screen.top, screen.right, screen.bottom);
        ctx.Step(1.0f / 60.0f);
        std::vector<GameObject*> buttons;
        for (auto b : {controls->fire, controls->aim, controls->reload, controls->jump, controls->down,
                       controls->changeWeapon, controls->use, controls->pause})
            buttons.push_back(b->gameObject());
        buttons.push_back(controls->joystick->gameObject());
        std::vector<GameObject*> shown = {Find("HealthBox"), Find("WeaponBox"), hud->KillfeedPanel.get(),
                                          hud->ChatPanel.get(), hud->TimerScoreHolder.get()};
        for (size_t i = 0; i < buttons.size(); ++i) {
            ASSERT_TRUE(buttons[i]->activeInHierarchy()) << buttons[i]->name();
            EXPECT_TRUE(Inside(rectOf(buttons[i]), ui->safeArea())) << buttons[i]->name() << " off the screen";
            for (size_t j = i + 1; j < buttons.size(); ++j)
                EXPECT_FALSE(overlap(rectOf(buttons[i]), rectOf(buttons[j]))) << buttons[i]->name() << " on " << buttons[j]->name();
            for (GameObject* part : shown)
                if (part) {
                    EXPECT_FALSE(overlap(rectOf(buttons[i]), rectOf(part))) << buttons[i]->name() << " on " << part->name();
                }
        }
    }
    if (auto* m = PlayerInputManager::instance()) m->testMobileUI = false;
}

}  // namespace
}  // namespace ft
