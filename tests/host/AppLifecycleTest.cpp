// Background and foreground as a phone sends them: saved on the way out, silent and undrawn
// while away, everything back on return.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Preferences.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "game/economy/Inventory.h"
#include "host/AppLifecycle.h"

namespace ft {
namespace {

// Feeds AppLifecycle the window events by hand and checks their effect on a live context: what is
// on disk, how many audio frames were mixed and what the renderer captures. The fixture works in a
// throwaway root directory with a capture audio backend and a small offscreen renderer. The tests
// change the inventory, send events through Handle, then step the context and compare the audio
// counter with the value taken before. SetUp puts the path override in place before the context
// exists, and TearDown lifts it only after the context is gone.
class AppLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument, 0, leaves a driver already set in the environment alone.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // The process id keeps test processes running side by side out of each other's
        // directories.
        root = std::filesystem::temp_directory_path() / ("ft-lifecycle-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        Paths::SetRootOverride(root.string());
        ctx = std::make_unique<Context>("lifecycle");
        ctx->MakeCurrent();
        audio = &ctx->AddSubsystem<AudioSystem>(AudioSettings(AudioBackendKind::Capture));
        RendererOptions ro;
        ro.width = 160;
        ro.height = 120;
        ro.vsync = false;
        renderer = &ctx->AddSubsystem<Renderer>(ro);
        GameObject* cam = ctx->CreateObject("Camera");
        cam->transform()->SetPosition({0, 0, -5});
        cam->AddComponent<Camera>()->backgroundColor = Color::black();
        inventory = ctx->CreateObject("Inventory")->AddComponent<Inventory>();
        ctx->Step(0.02f);  // the save file is read
    }
    void TearDown() override {
        // The context goes first, while the override still points at the test's root, so whatever
        // it writes there on the way out is deleted with the directory.
        ctx.reset();
        Paths::SetRootOverride("");
        std::filesystem::remove_all(root);
    }
    // Blue is not looked at, so magenta would count as red too. That is enough here, as the
    // background is black and the tests draw nothing but one red box.
    int RedPixels() const {
        const Bitmap b = renderer->Capture();
        int n = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                if (b.At(x, y).r > 200 && b.At(x, y).g < 80) ++n;
        return n;
    }

    std::filesystem::path root;
    std::unique_ptr<Context> ctx;
    AudioSystem* audio = nullptr;
    Renderer* renderer = nullptr;
    Inventory* inventory = nullptr;
    AppLifecycle lifecycle;
};

TEST_F(AppLifecycleTest, TheBackgroundSavesSilencesAndStopsDrawingUntilTheGameReturns) {
    const int before = inventory->money();
    inventory->AddMoney(250);
    Preferences::Current().SetInt("lifecycleProbe", 7);
    // The platform may kill a backgrounded app without another word: both files are on disk now.
    lifecycle.Handle(*ctx, WindowEvent::WillEnterBackground);
    lifecycle.Handle(*ctx, WindowEvent::DidEnterBackground);
    EXPECT_TRUE(lifecycle.inBackground());
    // A missing file reads as empty text, so the search fails and the test reports it. The amount
    // is looked for as plain digits anywhere in the save.
    EXPECT_NE(Files::ReadText(Inventory::SavePath()).value_or("").find(std::to_string(before + 250)), std::string::npos);
    EXPECT_NE(Files::ReadText(Preferences::DefaultPath()).value_or("").find("lifecycleProbe"), std::string::npos);

    // Away: no sound is mixed and nothing is drawn, though the game goes on.
    const int64_t mixed = audio->framesMixed();
    GameObject* box = ctx->CreateObject("Box");
    auto red = Material::Create(Color::red());
    // The scene has no light, so a lit material could come out too dark for RedPixels to count.
    red->unlit = true;
    box->AddComponent<MeshRenderer>(Mesh::Box(), red);
    for (int i = 0; i < 30; ++i) ctx->Step(1.0f / 60);
    EXPECT_EQ(audio->framesMixed(), mixed);
    if (!renderer->isHeadless()) {
        EXPECT_EQ(RedPixels(), 0);
    }

    // Back: drawing and sound resume, without mixing the half second away all at once.
    lifecycle.Handle(*ctx, WindowEvent::WillEnterForeground);
    // The first of the two events does not end the absence; only DidEnterForeground does.
    EXPECT_TRUE(lifecycle.inBackground());
    lifecycle.Handle(*ctx, WindowEvent::DidEnterForeground);
    EXPECT_FALSE(lifecycle.inBackground());
    ctx->Step(1.0f / 60);
    EXPECT_GT(audio->framesMixed(), mixed);
    // One step owes a sixtieth of a second of sound. At 48000 Hz that is 800 frames against a
    // limit of 4800, while catching up the half second away would take 24000.
    EXPECT_LT(audio->framesMixed() - mixed, audio->sampleRate() / 10);
    if (!renderer->isHeadless()) {
        EXPECT_GT(RedPixels(), 0);
    }
}

TEST_F(AppLifecycleTest, ADesktopFocusLossSavesButKeepsPlaying) {
    inventory->AddMoney(40);
    const int money = inventory->money();
    lifecycle.Handle(*ctx, WindowEvent::FocusLost);
    EXPECT_NE(Files::ReadText(Inventory::SavePath()).value_or("").find(std::to_string(money)), std::string::npos);
    EXPECT_FALSE(lifecycle.inBackground());
    const int64_t mixed = audio->framesMixed();
    ctx->Step(1.0f / 60);
    EXPECT_GT(audio->framesMixed(), mixed);
    EXPECT_FALSE(renderer->suspended());
}

}  // namespace
}  // namespace ft
