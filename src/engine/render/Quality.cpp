// Quality.cpp -- the table of quality levels.
#include "engine/render/Quality.h"

namespace ft {

const std::vector<QualityLevel>& QualityLevels() {
    static const std::vector<QualityLevel> levels = {
        {"Low", 0.6f, 0, 0.35f},
        {"Medium", 1.0f, 1024, 0.7f},
        {"High", 1.0f, 2048, 1.0f},
    };
    return levels;
}

}  // namespace ft
