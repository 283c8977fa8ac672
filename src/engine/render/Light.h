// Light.h -- the sun (a directional light shining along its transform's forward) and the
// scene-wide lighting and fog settings.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/RenderRegistry.h"

namespace ft {

enum class LightType : uint8_t { Directional };

class Light : public Component {
public:
    Light() = default;
    ~Light() override;

    LightType type = LightType::Directional;
    Color color{1.0f, 0.92f, 0.8f, 1.0f};  // a warm sun against the sky's cooler shade
    float intensity = 1.0f;
    bool shadows = true;  // casts shadows when the quality level has them

    // The first active directional light of the context; null when none.
    static Light* Sun(const Context& ctx);

    void OnEnable() override;
    void OnDisable() override;
private:
    friend class RenderRegistry<Light>;
    RenderRegistry<Light>::Slot renderSlot_;
};

enum class FogMode : uint8_t { Linear, Exponential, ExponentialSquared };

struct RenderSettings {
    // Ambient light from a hemisphere: the sky's on faces turned up, the ground's bounce on faces
    // turned down, blended between.
    Color ambientLight{0.32f, 0.37f, 0.46f, 1.0f};
    Color groundAmbient{0.25f, 0.22f, 0.18f, 1.0f};
    float occlusionPower = 1.4f;  // baked occlusion raised to this: corners read darker
    // Tone mapping and the grade (every lit surface and the sky): exposure before the filmic
    // curve, then saturation, a lift of the shadows and a gain per channel.
    bool toneMapping = true;  // off: colours reach the screen as lit (no curve, no grade)
    float exposure = 0.85f;
    float saturation = 1.0f;
    Color lift{0.0f, 0.0f, 0.0f, 1.0f};
    Color gain{1.0f, 1.0f, 1.0f, 1.0f};
    // Skybox cameras draw a sky that fades from the horizon colour (the fog colour while fog is
    // on, so distant ground melts into it) to this colour overhead.
    Color skyColor{0.42f, 0.60f, 0.86f, 1.0f};
    Color skyHorizonColor{0.74f, 0.82f, 0.90f, 1.0f};
    bool fog = false;
    FogMode fogMode = FogMode::ExponentialSquared;
    Color fogColor{0.60f, 0.66f, 0.72f, 1.0f};
    float fogDensity = 0.01f;        // exponential modes, per metre
    float fogStartDistance = 0.0f;   // linear mode, metres from the camera
    float fogEndDistance = 300.0f;
    float shadowDistance = 40.0f;    // metres in front of the camera that receive sun shadows
    float cloudCover = 0.0f;         // 0 clear .. 1 overcast, where the quality level draws clouds
    bool sunDisc = true;             // the sun drawn in the sky where the quality level does
};

}  // namespace ft
