// EconomyFixture.h -- a context with a temporary data folder and an inventory over a small catalogue.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Context.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "game/economy/Inventory.h"

namespace ft::test {

// Skins 0..12: skin i is for weapon i % 5, so 5 and 10 share weapon 0 and 2, 7 and 12 share weapon 2.
// Cases 0..2 cost 100, 250 and 0.
inline void FillCatalogue(Inventory& inv) {
    inv.skins.clear();
    inv.cases.clear();
    for (int i = 0; i < 13; ++i) {
        Skin s;
        s.name = "skin" + std::to_string(i);
        s.weapoID = i % 5;
        s.id = i;
        inv.skins.push_back(s);
    }
    const int prices[] = {100, 250, 0};
    for (int i = 0; i < 3; ++i) {
        Case c;
        c.name = "case" + std::to_string(i);
        c.price = prices[i];
        c.skins = {{1, 50}, {2, 80}, {3, 100}};
        inv.cases.push_back(c);
    }
}

class EconomyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        root = std::filesystem::temp_directory_path() / ("ft-economy-" + name);
        std::filesystem::remove_all(root);
        Paths::SetRootOverride(root.string());
        ctx = std::make_unique<Context>("economy-test");
        ctx->MakeCurrent();
    }
    void TearDown() override {
        ctx.reset();
        Paths::SetRootOverride("");
        std::filesystem::remove_all(root);
    }

    // A new inventory object; its save file is read on the next frame.
    Inventory* MakeInventory() {
        GameObject* go = ctx->CreateObject("Inventory");
        auto* inv = go->AddComponent<Inventory>();
        FillCatalogue(*inv);
        return inv;
    }
    Inventory* MakeLoadedInventory() {
        Inventory* inv = MakeInventory();
        ctx->Step(0.02f);
        return inv;
    }
    void WriteSave(const std::string& text) { ASSERT_TRUE(Files::WriteAtomic(Inventory::SavePath(), text)); }
    std::string ReadSave() { return Files::ReadText(Inventory::SavePath()).value_or("<missing>"); }

    std::filesystem::path root;
    std::unique_ptr<Context> ctx;
};

}  // namespace ft::test
