// DestroyAbleObjectManager.cpp -- room-object props of the map.
#include "game/weapons/DestroyAbleObjectManager.h"

#include "engine/core/Log.h"
#include "engine/core/SingleInstance.h"
#include "game/weapons/WeaponNet.h"

namespace ft {

// Keeps the map's list of prop templates and creates room objects from it by index. Awake and
// Start both register the component as the current instance, which instance() then looks up. Init
// places the first prop through SpawnObject, and both can be called by name.
DestroyAbleObjectManager::DestroyAbleObjectManager() {
    Expose("Init", &DestroyAbleObjectManager::Init);
    Expose("SpawnObject", &DestroyAbleObjectManager::SpawnObject);
}

DestroyAbleObjectManager* DestroyAbleObjectManager::instance() { return CurrentInstance<DestroyAbleObjectManager>(); }

void DestroyAbleObjectManager::Awake() { context().SetInstance(this); }
void DestroyAbleObjectManager::Start() { context().SetInstance(this); }

void DestroyAbleObjectManager::Init() { SpawnObject(0, Vector3{-7, 1, 0}, Quaternion::identity()); }

void DestroyAbleObjectManager::SpawnObject(int32_t index, Vector3 position, Quaternion rotation) {
    // The negative test comes first, before the cast to size_t. With an empty list even index 0 is
    // logged and nothing is created.
    if (index < 0 || size_t(index) >= AvailableProps.size()) {
        Log::Error("Props: no prop template with index {}", index);
        return;
    }
    GameObject* prop = weaponnet::InstantiateRoomObject(AvailableProps[size_t(index)].name, position, rotation);
    CurrentDestroyAbleObjects.push_back(Ref<GameObject>(prop));
}

}  // namespace ft
