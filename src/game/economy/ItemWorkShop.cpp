// ItemWorkShop.cpp -- model choice and leaving the workshop.
#include "game/economy/ItemWorkShop.h"

#include "engine/core/Context.h"
#include "engine/input/Input.h"

namespace ft {

void ItemWorkShop::Show(int index) {
    GameObject* models[3] = {Weapon1.get(), Weapon2.get(), Weapon3.get()};
    for (int i = 0; i < 3; ++i)
        if (models[i]) models[i]->SetActive(i + 1 == index);
}

void ItemWorkShop::Update() {
    // In this order, so of several keys in one frame the highest wins.
    if (Input::GetKeyDown("Alpha1")) Show(1);
    if (Input::GetKeyDown("Alpha2")) Show(2);
    if (Input::GetKeyDown("Alpha3")) Show(3);
    if (Input::GetKeyDown("Escape")) context().LoadScene("MainMenu");
}

}  // namespace ft
