// DestroyAbleObjectManager.h -- creates a map's destructible props as room objects (master client).
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Context.h"

namespace ft {

class DestroyAbleObjectManager : public Component {
public:
    DestroyAbleObjectManager();
    static DestroyAbleObjectManager* instance();  // the manager of the loaded map

    std::vector<Template> AvailableProps;
    std::vector<Ref<GameObject>> CurrentDestroyAbleObjects;  // every prop created, destroyed ones included

    // The map's initial props: prop 0 at (-7, 1, 0).
    void Init();
    void SpawnObject(int32_t index, Vector3 position, Quaternion rotation);

    void Awake() override;
    void Start() override;
};

}  // namespace ft
