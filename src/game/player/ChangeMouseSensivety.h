// ChangeMouseSensivety.h -- the look-sensitivity slider: applies and stores the player's choice.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace ft {

class Slider;
class Text;

class ChangeMouseSensivety : public Component {
public:
    ChangeMouseSensivety();

    static constexpr const char* kPreferenceKey = "sensevity";

    Ref<Slider> slider;  // over the setting's logarithm, -1 .. 1 (PlayerSettings::SensitivityAtSlider)
    Ref<Text> valueText;  // the setting as a number beside it

    void Start() override;
    // Sets the manager's Sensevity and stores the value.
    void ChangeSensivaty(float value);
    // The slider's current value; bound to its value-changed event.
    void ChangeSensivatyFromSlider();
};

}  // namespace ft
