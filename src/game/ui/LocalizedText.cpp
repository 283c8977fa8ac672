// LocalizedText.cpp -- fetching a label's text when the language changes.
#include "game/ui/LocalizedText.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "game/match/TextTable.h"

namespace ft {

void LocalizedText::Update() {
    if (serial_ != LanguageSerial()) Refresh();
}

void LocalizedText::Refresh() {
    // Recorded even when there is no Text, so Update does not retry every frame.
    serial_ = LanguageSerial();
    if (Text* t = gameObject()->GetComponent<Text>()) t->SetText(Tr(key));
}

Text* Localize(Text* text, const std::string& key) {
    if (!text) return text;
    auto* l = text->gameObject()->GetComponent<LocalizedText>();
    if (!l) l = text->gameObject()->AddComponent<LocalizedText>();
    l->key = key;
    // Needed at once: when the component already existed its serial is current, so Update would
    // not notice the new key.
    l->Refresh();
    return text;
}

}  // namespace ft
