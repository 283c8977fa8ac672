// ScoreBoardEntry.h -- one scoreboard row (on the row templates, tagged "ScoreBoardEntry").
#pragma once

#include "engine/core/Component.h"

namespace ft {

class Text;

class ScoreBoardEntry : public Component {
public:
    Ref<Text> PlayerNameText;
    Ref<Text> PlayerScoreText;
    Ref<Text> PlayerKillsText;
    Ref<Text> PlayerDeathsText;
    Ref<Text> PlayerPingText;  // never written
};

}  // namespace ft
