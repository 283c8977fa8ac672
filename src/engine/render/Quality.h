// Quality.h -- the graphics quality levels a player can choose between.
#pragma once

#include <string>
#include <vector>

namespace ft {

struct QualityLevel {
    std::string name;
    float renderScale = 1.0f;    // the 3D scene is drawn at this fraction of the window size
    int shadowMapSize = 1024;    // texels per side of the sun's shadow map; 0: no shadows
    float particleDetail = 1.0f; // fraction of particles emitted
    bool surfaceDetail = false;  // relief of procedural materials lit per pixel
    bool skyDetail = false;      // clouds and the sun's disc in the sky
    bool triplanar = false;      // world-mapped materials blend three projections by the normal
};

// "Low", "Medium", "High"; index 1 is the default.
const std::vector<QualityLevel>& QualityLevels();
inline constexpr int kDefaultQualityLevel = 1;

}  // namespace ft
