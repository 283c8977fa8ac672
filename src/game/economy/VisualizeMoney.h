// VisualizeMoney.h -- a text that shows the inventory's money and follows it every frame.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Text.h"

namespace ft {

class VisualizeMoney : public Component {
public:
    // "1500 $"; a negative amount keeps its minus sign.
    static std::string Dollar(int money);

    void Start() override;
    void Update() override;

private:
    void Show(int money);
    Ref<Text> textMoney;  // the text of this object, taken at Start
    int oldMoney = 0;
};

}  // namespace ft
