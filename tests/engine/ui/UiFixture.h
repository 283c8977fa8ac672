// UiFixture.h -- a context with Input (driven by a bot) and UiSystem on an 800 x 600 screen.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/Context.h"
#include "engine/input/BotInput.h"
#include "engine/input/Input.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiSystem.h"

namespace ft::test {

class UiFixture : public ::testing::Test {
protected:
    UiFixture() : ctx("ui-test") {
        ctx.MakeCurrent();
        input = &ctx.AddSubsystem<Input>();
        bot = &input->UseSource<BotInput>();
        ui = &ctx.AddSubsystem<UiSystem>();
        ui->SetScreenSize(800, 600);
        // Reference = screen: one canvas unit is one pixel.
        canvas = ui::CreateCanvas("Canvas", {800, 600});
    }
    Transform* root() { return canvas->transform(); }
    void Frame() { ctx.Step(1.0f / 60.0f); }
    // Mouse press and release at a point (pixels, origin bottom-left), each in its own frame.
    void MouseDown(Vector2 p) {
        bot->SetMousePosition(p);
        bot->Press("Mouse0");
        Frame();
    }
    void MouseUp(Vector2 p) {
        bot->SetMousePosition(p);
        bot->Release("Mouse0");
        Frame();
    }
    void Click(Vector2 p) {
        MouseDown(p);
        MouseUp(p);
    }
    // An element at a rectangle given by its lower-left corner and size (canvas = pixels).
    static void Place(Component* c, float x, float y, float w, float h) {
        RectTransform* rt = ui::RectOf(c);
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition({x, y});
        rt->SetSizeDelta({w, h});
    }

    Context ctx;
    Input* input = nullptr;
    BotInput* bot = nullptr;
    UiSystem* ui = nullptr;
    Canvas* canvas = nullptr;
};

}  // namespace ft::test
