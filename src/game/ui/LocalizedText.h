// LocalizedText.h -- keeps a label in the player's language: shows Tr(key), again after every
// language change.
#pragma once

#include <string>

#include "engine/core/Component.h"

namespace ft {

class Text;

class LocalizedText : public Component {
public:
    std::string key;  // the text table key

    void OnEnable() override { Refresh(); }
    void Update() override;
    void Refresh();

private:
    int serial_ = -1;
};

// Makes `text` show `key` from now on; returns it.
Text* Localize(Text* text, const std::string& key);

}  // namespace ft
