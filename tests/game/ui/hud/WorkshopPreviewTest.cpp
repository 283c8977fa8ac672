// The workshop's catalogue preview: every weapon of the catalogue, in any owned skin, on the real
// scene's buttons.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "content/Content.h"
#include "content/weapons/WeaponShapes.h"
#include "engine/core/Context.h"
#include "engine/platform/Paths.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/economy/Inventory.h"
#include "game/economy/ItemWorkShop.h"
#include "game/weapons/WeaponCatalogue.h"

namespace ft {
namespace {

TEST(WorkshopPreview, EveryCatalogueWeaponInAnyOwnedSkin) {
    // The process id in the name keeps two test runs on one machine out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("ft-workshop-preview-" + std::to_string(::getpid()));
    Paths::SetRootOverride(dir.string());
    {
        // The context lives in this inner block so that it is gone before the root override is
        // cleared and the directory deleted; whatever it still does while closing happens under
        // the temporary root.
        Context ctx("workshop");
        ctx.MakeCurrent();
        RegisterAllContent();
        ctx.AddSubsystem<UiSystem>();
        ctx.LoadScene("Icon_Workshop");
        ctx.Step(1.0f / 60.0f);
        Inventory* inv = Inventory::instance();
        ASSERT_NE(inv, nullptr);
        const WeaponCatalogue* weapons = SharedWeaponCatalogue();
        ASSERT_TRUE(weapons && weapons->entries.size() > 3) << "more weapons than the three fixed models";
        // A skin made for weapon 0, to be worn by another weapon.
        inv->AddSkin(1);
        ASSERT_EQ(inv->skins[1].weapoID, 0);
        // Tries each root object in turn and takes the first one that has such a child; the
        // context's own search is only the fallback when no root has it.
        auto find = [&](const char* name) {
            for (GameObject* r : ctx.RootObjects())
                if (Transform* t = r->transform()->Find(name)) return t->gameObject();
            return ctx.FindObject(name);
        };
        // click and label use what find returns without a null check, so a widget missing from
        // these five is reported here by its name.
        for (const char* name : {"PreviewWeaponNext", "PreviewSkinNext", "PreviewSkinPrev", "PreviewWeaponValue",
                                 "PreviewSkinValue"})
            ASSERT_NE(find(name), nullptr) << name;
        // Invokes the button's event directly, so no pointer, layout or hit test takes part; only
        // what the scene has wired to the button is tried.
        auto click = [&](const char* name) { find(name)->GetComponent<Button>()->onClick.Invoke(); };
        // The labels name what is on show from the start, and follow the fixed models' buttons.
        auto label = [&](const char* name) { return find(name)->GetComponent<Text>()->text; };
        ctx.Step(1.0f / 60.0f);
        EXPECT_EQ(label("PreviewWeaponValue"), weapons->entries[0].weapon.WeaponName);
        EXPECT_EQ(label("PreviewSkinValue"), "Default finish");
        // The three fixed buttons stand for catalogue positions 0, 4 and 10, which are not
        // neighbours. Choose1 comes last on purpose: it brings the selection back to entry 0,
        // where the counting of the Next clicks below starts.
        for (auto [button, id] : {std::pair{"Choose2", 4}, std::pair{"Choose3", 10}, std::pair{"Choose1", 0}}) {
            click(button);
            ctx.Step(1.0f / 60.0f);
            EXPECT_EQ(label("PreviewWeaponValue"), weapons->entries[size_t(id)].weapon.WeaponName) << button;
        }
        // From entry 0 the clicks go 1, 2, 3. No frame runs between them, so each click has to
        // count by itself and not once per frame.
        for (int i = 0; i < 3; ++i) click("PreviewWeaponNext");
        // One step on from the default finish is skin 1, the one made for weapon 0, while weapon 3
        // is on show.
        click("PreviewSkinNext");
        ctx.Step(1.0f / 60.0f);
        EXPECT_EQ(find("PreviewWeaponValue")->GetComponent<Text>()->text, weapons->entries[3].weapon.WeaponName);
        EXPECT_EQ(find("PreviewSkinValue")->GetComponent<Text>()->text, inv->skins[1].name);
        GameObject* stand = ctx.FindObject("CataloguePreview");
        ASSERT_NE(stand, nullptr);
        int skinned = 0;
        // Each renderer adds 1 only if it is tagged, has a material and that material's main
        // texture is the skin's. The material test must stay before the texture test, which
        // dereferences it.
        for (MeshRenderer* r : stand->GetComponentsInChildren<MeshRenderer>(false))
            skinned += r->CompareTag("SkinMesh") && r->sharedMaterial() &&
                       r->sharedMaterial()->mainTexture == inv->skins[1].skinTexture;
        EXPECT_GT(skinned, 0) << "the preview wears the chosen skin";
        auto shops = ctx.FindObjectsOfType<ItemWorkShop>();
        ASSERT_EQ(shops.size(), 1u);
        for (const Ref<GameObject>& fixed : {shops[0]->Weapon1, shops[0]->Weapon2, shops[0]->Weapon3})
            EXPECT_FALSE(fixed->activeSelf()) << fixed->name() << ": the preview hides the fixed models";
        // Back past the last skin: the weapon's own finish.
        click("PreviewSkinPrev");
        ctx.Step(1.0f / 60.0f);
        EXPECT_EQ(find("PreviewSkinValue")->GetComponent<Text>()->text, "Default finish");
    }
    Paths::SetRootOverride("");
    std::filesystem::remove_all(dir);
}

// The three models the keys show are the game's own (the weapon in hand and in the match), not a
// stand-in of their own: every mesh of the kind's model is there, its skinnable parts still tagged
// for a skin, and each lies side-on, longer across the picture than it is deep.
TEST(WorkshopPreview, TheFixedModelsAreTheGamesOwnWeapons) {
    const auto dir = std::filesystem::temp_directory_path() / ("ft-workshop-models-" + std::to_string(::getpid()));
    Paths::SetRootOverride(dir.string());
    {
        Context ctx("workshop");
        ctx.MakeCurrent();
        RegisterAllContent();
        ctx.AddSubsystem<UiSystem>();
        ctx.LoadScene("Icon_Workshop");
        ctx.Step(1.0f / 60.0f);
        auto shops = ctx.FindObjectsOfType<ItemWorkShop>();
        ASSERT_EQ(shops.size(), 1u);
        const std::pair<GameObject*, const char*> fixed[] = {
            {shops[0]->Weapon1.get(), "rifle"}, {shops[0]->Weapon2.get(), "pistol"}, {shops[0]->Weapon3.get(), "knife"}};
        for (const auto& [model, kind] : fixed) {
            SCOPED_TRACE(kind);
            ASSERT_NE(model, nullptr);
            const weaponcontent::ShapedWeapon& shape = weaponcontent::ShapeOf(kind);
            std::vector<const Mesh*> drawn;
            int skinnable = 0;
            Bounds box{};
            bool first = true;
            // Passing true takes in inactive children as well, so the check does not depend on
            // which of the three models is on show.
            for (MeshRenderer* r : model->GetComponentsInChildren<MeshRenderer>(true)) {
                drawn.push_back(r->mesh.get());
                skinnable += r->CompareTag("SkinMesh");
                // Only the centre of each mesh is taken, moved into world space, so the box spans
                // the centres of the parts and not their full outline. That is enough to tell
                // which way the model lies.
                const Vector3 c = r->transform()->localToWorldMatrix().MultiplyPoint(r->mesh->bounds().center);
                // The first centre starts the box at zero size. Growing a default box instead
                // would pull the world's origin into it and distort both lengths.
                if (first) box = {c, {}}, first = false;
                else box.Encapsulate(c);
            }
            // Compares mesh pointers: the model must use the very Mesh objects of the shape, and a
            // copy with equal geometry would fail.
            for (const auto& piece : shape.body)
                EXPECT_NE(std::find(drawn.begin(), drawn.end(), piece.mesh.get()), drawn.end()) << piece.mesh->name << " missing";
            EXPECT_EQ(skinnable, int(shape.skinned.size())) << "a skin has nothing to go on";
            // With x across the picture and z into it, centres spread over 0.6 across pass only
            // while their depth stays under 0.3.
            EXPECT_GT(box.size().x, 2 * box.size().z) << "not side-on to the camera";
        }
    }
    Paths::SetRootOverride("");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ft
