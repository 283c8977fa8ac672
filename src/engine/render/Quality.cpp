// Quality.cpp -- the table of quality levels.
#include "engine/render/Quality.h"

namespace ft {

const std::vector<QualityLevel>& QualityLevels() {
    static const std::vector<QualityLevel> levels = {
        {"Low", 0.6f, 0, 0.35f, false, false, false},
        {"Medium", 1.0f, 1024, 0.7f, false, true, false},
        {"High", 1.0f, 2048, 1.0f, true, true, true},
    };
    return levels;
}

}  // namespace ft
