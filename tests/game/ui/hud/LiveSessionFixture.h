// LiveSessionFixture.h -- one real client on the embedded service, started from a command line as
// the game starts, stepped frame by frame with input from a script.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/fireteam/CommandLine.h"
#include "engine/core/Context.h"
#include "engine/input/BotInput.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "host/GameSession.h"

namespace ft::test {

class LiveSessionFixture : public ::testing::Test {
protected:
    LiveSessionFixture(const char* name, int seed, int width, int height) : ctx(name, seed) {
        dir = std::filesystem::temp_directory_path() / (std::string("ft-") + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        Paths::SetRootOverride(dir.string());
        ctx.MakeCurrent();
        input = &ctx.AddSubsystem<Input>();
        bot = &input->UseSource<BotInput>();
        ctx.AddSubsystem<UiSystem>().SetScreenSize(width, height);
    }
    ~LiveSessionFixture() override {
        if (session) session->Finish();
        Paths::SetRootOverride("");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Creates ROOM as NICK: a five-minute match of `mode` on `map`.
    bool Start(const std::string& nick, const std::string& room, const std::string& mode = "Бой насмерть",
               const std::string& map = "Harbor") {
        std::string error;
        const std::vector<std::string> args = {"--headless", "--name", nick, "--create", room, "--mode",
                                               mode, "--map", map, "--time-limit", "5"};
        const CommandLine line = ParseCommandLine(args);
        if (line.outcome != CommandLine::Outcome::Run) {
            ADD_FAILURE() << line.message;
            return false;
        }
        session = std::make_unique<GameSession>(line.options.game);
        if (!session->Start(ctx, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return true;
    }
    virtual void BeforeFrame() {}
    void Frame() {
        BeforeFrame();
        ctx.Step(1.0f / 60.0f);
        session->AfterFrame();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Frames (with short real pauses for the loopback service) until `done`; false after 120 s,
    // a bound that only stops a hang: nothing here is judged by how long it took.
    bool Until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    static Vector2 Centre(const GameObject* g) {
        Rect r = g->GetComponent<RectTransform>()->screenRect();
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    void ClickOn(GameObject* g) {
        bot->SetMousePosition(Centre(g));
        bot->Press("Mouse0");
        Frame();
        bot->Release("Mouse0");
        Frame();
    }
    static bool Shown(const Ref<GameObject>& g) { return g && g->activeInHierarchy(); }

    std::filesystem::path dir;
    // Declared before `session`, so it is destroyed after it.
    Context ctx;
    Input* input = nullptr;
    BotInput* bot = nullptr;
    std::unique_ptr<GameSession> session;
};

}  // namespace ft::test
