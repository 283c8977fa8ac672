// EngineTestScene.h -- the scene the client shows while no menu scene is registered: a lit
// floor, boxes, a figure with a name tag, smoke, and an interface with text in two scripts, a
// button and a slider.
#pragma once

namespace ft {

inline constexpr const char* kEngineTestScene = "EngineTest";

// Registers the scene under kEngineTestScene.
void RegisterEngineTestScene();

}  // namespace ft
