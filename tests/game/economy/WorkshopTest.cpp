// The workshop's model keys, the look-at family's clips, and skins on tagged weapon renderers.
#include <gtest/gtest.h>

#include <memory>

#include "EconomyFixture.h"
#include "engine/anim/Animation.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture.h"
#include "game/economy/ItemWorkShop.h"
#include "game/economy/Look.h"
#include "game/economy/SkinApply.h"

using namespace ft;
using ft::test::EconomyTest;

// Covers three things done to weapon models: ItemWorkShop turns key presses into which model is
// active, the LookBase family plays a clip through the Animation on its own object, and skin
// textures go onto renderers tagged SkinMesh. The first two are checked after a known number of
// frames, while skins are checked straight after the call. The last test ends with an Inventory,
// whose chosen skin for a weapon decides the texture.
TEST_F(EconomyTest, WorkshopKeysShowOneModelAndEscapeReturnsToTheMenu) {
    SceneRegistry::Register("MainMenu", [](Context& c) { (void)c.CreateObject("MenuMarker"); });
    Input& input = ctx->AddSubsystem<Input>();
    ScriptedInput& keys = input.UseSource<ScriptedInput>();
    // The number is the frame of the tap, counted from 0. Alpha1 and Alpha3 share frame 3 on
    // purpose, to settle which model wins when keys come together.
    keys.Tap("Alpha2", 1).Tap("Alpha1", 3).Tap("Alpha3", 3).Tap("Escape", 5);
    GameObject* models[3] = {ctx->CreateObject("M1"), ctx->CreateObject("M2"), ctx->CreateObject("M3")};
    auto* shop = ctx->CreateObject("Workshop")->AddComponent<ItemWorkShop>();
    shop->Weapon1 = models[0];
    shop->Weapon2 = models[1];
    shop->Weapon3 = models[2];
    auto shown = [&] {
        return std::array<bool, 3>{models[0]->activeSelf(), models[1]->activeSelf(), models[2]->activeSelf()};
    };
    ctx->Step(0.02f);  // frame 0
    EXPECT_EQ(shown(), (std::array<bool, 3>{true, true, true})) << "nothing changes without a key";
    ctx->Step(0.02f);  // frame 1: 2
    EXPECT_EQ(shown(), (std::array<bool, 3>{false, true, false}));
    ctx->RunFrames(2, 0.02f);  // frame 3: 1 and 3 together
    EXPECT_EQ(shown(), (std::array<bool, 3>{false, false, true})) << "the highest key wins";
    ctx->RunFrames(2, 0.02f);  // frame 5: Escape
    EXPECT_EQ(ctx->activeSceneName(), "MainMenu");
}

TEST_F(EconomyTest, LookFamilyPlaysItsClipFromTheStart) {
    // The lambdas capture nothing, so they convert to plain function pointers and each row can
    // create its own class.
    struct Row {
        std::unique_ptr<LookBase> (*make)();
        const char* clip;
    };
    const Row rows[] = {
        {[] { return std::unique_ptr<LookBase>(new Look); }, "lookat_10"},
        {[] { return std::unique_ptr<LookBase>(new LookAWP); }, "lookat_28"},
        {[] { return std::unique_ptr<LookBase>(new LookB); }, "lookat_0"},
        {[] { return std::unique_ptr<LookBase>(new LookButterfly); }, "lookat"},
        {[] { return std::unique_ptr<LookBase>(new LookDeagle); }, "lookat_3"},
        {[] { return std::unique_ptr<LookBase>(new LookFamas); }, "lookat_12"},
        {[] { return std::unique_ptr<LookBase>(new LookFS); }, "lookat_5"},
        {[] { return std::unique_ptr<LookBase>(new LookGlock); }, "lookat_6"},
        {[] { return std::unique_ptr<LookBase>(new LookM4); }, "lookat_14"},
        {[] { return std::unique_ptr<LookBase>(new LookScar); }, "lookat_30"},
        {[] { return std::unique_ptr<LookBase>(new LookSSG); }, "lookat_31"},
    };
    // The temporary object lives until the end of the full expression, so the returned name is
    // compared while its owner still exists.
    for (const Row& row : rows) EXPECT_STREQ(row.make()->clipName(), row.clip);

    GameObject* model = ctx->CreateObject("Rifle");
    auto* anim = model->AddComponent<Animation>();
    // With automatic play off, a playing clip can only be the result of LookAnim.
    anim->playAutomatically = false;
    anim->AddClip(MakeClip("lookat_14", 2.0f));
    // A second look clip that LookM4 must not pick.
    anim->AddClip(MakeClip("lookat_6", 2.0f));
    auto* look = model->AddComponent<LookM4>();
    ctx->Step(0.02f);
    look->LookAnim();
    EXPECT_TRUE(anim->IsPlaying("lookat_14"));
    EXPECT_FALSE(anim->IsPlaying("lookat_6"));
    // 50 frames of 0.02 s are 1.0 s, the middle of the 2 s clip, so the next call has to rewind a
    // clip that is still playing.
    ctx->RunFrames(50, 0.02f);
    EXPECT_NEAR(anim->GetState("lookat_14")->time(), 1.0, 0.05);
    look->LookAnim();
    EXPECT_NEAR(anim->GetState("lookat_14")->time(), 0.0, 1e-6) << "from the start again";
    // 110 frames are 2.2 s, longer than the clip, so it has ended and does not loop.
    ctx->RunFrames(110, 0.02f);
    EXPECT_FALSE(anim->IsPlaying("lookat_14"));

    LogCapture cap;
    // Without an Animation on the object the call only logs a warning.
    ctx->CreateObject("Bare")->AddComponent<LookSSG>()->LookAnim();
    EXPECT_EQ(cap.Count(LogLevel::Warning, "no Animation"), 1);
}

TEST_F(EconomyTest, SkinGoesOnTaggedRenderersOnlyAndComesOff) {
    auto red = Texture::Solid(Color::red());
    auto shared = Material::Create(Color(0.5f, 0.5f, 0.5f), red);
    GameObject* model = ctx->CreateObject("Pistol");
    GameObject* slide = GameObject::Create("Slide", model->transform());
    slide->SetTag("SkinMesh");
    auto* slideR = slide->AddComponent<MeshRenderer>(Mesh::Box(), shared);
    // Grip hangs below Slide rather than directly below the model, so the search has to go deeper
    // than the first level of children.
    GameObject* grip = GameObject::Create("Grip", slide->transform());
    grip->SetTag("SkinMesh");
    grip->SetActive(false);
    auto* gripR = grip->AddComponent<MeshRenderer>(Mesh::Box(), shared);
    GameObject* barrel = GameObject::Create("Barrel", model->transform());
    auto* barrelR = barrel->AddComponent<MeshRenderer>(Mesh::Box(), shared);
    GameObject* other = ctx->CreateObject("OtherPistol");
    // Tagged and using the same material, but outside the model's hierarchy: it would change if
    // the skin were written into the shared material.
    auto* otherR = other->AddComponent<MeshRenderer>(Mesh::Box(), shared);
    other->SetTag("SkinMesh");

    auto skin = Texture::Solid(Color::green());
    EXPECT_EQ(ApplySkinTexture(*model, skin), 2) << "inactive parts too, so a later show is dressed";
    EXPECT_EQ(slideR->drawnMaterial()->mainTexture, skin);
    // The material's 0.5 grey is replaced by white, so it does not tint the skin's own colours.
    EXPECT_EQ(slideR->drawnMaterial()->color, Color::white());
    EXPECT_EQ(gripR->drawnMaterial()->mainTexture, skin);
    EXPECT_EQ(barrelR->drawnMaterial(), shared.get()) << "untagged parts keep their look";
    EXPECT_EQ(otherR->drawnMaterial(), shared.get()) << "another weapon sharing the material is untouched";
    EXPECT_EQ(shared->mainTexture, red) << "the shared material is not edited";
    EXPECT_EQ(shared->color, Color(0.5f, 0.5f, 0.5f));

    // A null texture takes the skin off and brings back both the original texture and the grey
    // colour.
    ApplySkinTexture(*model, nullptr);
    EXPECT_EQ(slideR->drawnMaterial()->mainTexture, shared->mainTexture);
    EXPECT_EQ(slideR->drawnMaterial()->color, Color(0.5f, 0.5f, 0.5f));

    // Through the inventory: the chosen skin of the weapon, else the original.
    Inventory* inv = MakeLoadedInventory();
    // The small catalogue sets no textures, so skin 7 gets one here; it belongs to weapon 2, the
    // number passed below.
    inv->skins[7].skinTexture = skin;
    // Nothing is chosen for weapon 2 yet, so the original look stays even though the catalogue
    // entry has a texture.
    ApplyChosenSkin(*model, 2);
    EXPECT_EQ(slideR->drawnMaterial()->mainTexture, shared->mainTexture);
    inv->AddSkin(7);
    inv->ApplySkin(7);
    ApplyChosenSkin(*model, 2);
    EXPECT_EQ(slideR->drawnMaterial()->mainTexture, skin);
}
