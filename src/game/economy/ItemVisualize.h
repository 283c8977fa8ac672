// ItemVisualize.h -- the parts of one list item or roulette cell that the screens fill in.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace ft {

class ItemVisualize : public Component {
public:
    Ref<Text> nameItem;
    Ref<Text> priceText;
    Ref<Image> sprite;
    int id = 0;  // on a roulette cell, the skin id it shows

    void SetName(const std::string& s) {
        if (Text* t = nameItem.get()) t->SetText(s);
    }
    void SetPrice(const std::string& s) {
        if (Text* t = priceText.get()) t->SetText(s);
    }
    void SetSprite(const Sprite& s) {
        if (Image* i = sprite.get()) i->sprite = s;
    }
};

}  // namespace ft
