// SdlInput.h -- bridges SDL's events and cursor to the input layer; only the window code includes it.
//
// The window (Renderer::PumpEvents) translates each SDL event it drains: TranslateSdlEvent for
// the input layer, TranslateSdlWindowEvent for focus and background. The window owner calls
// ApplySdlCursorState(input) once per frame (pointer lock, visibility, text input).
#pragma once

#include <optional>

#include "engine/input/WindowEvent.h"

union SDL_Event;

namespace ft {

struct InputEvent;
class Input;

// Window size in pixels (touch coordinates arrive normalised). False for events input ignores,
// including the mouse events SDL synthesises from touches (the touches themselves count).
bool TranslateSdlEvent(const SDL_Event& event, int windowWidth, int windowHeight, InputEvent& out);
// The window or application event an SDL event means, if any (focus, background, foreground).
std::optional<WindowEvent> TranslateSdlWindowEvent(const SDL_Event& event);
// Applies the cursor lock, visibility and text-input wish of `input` to SDL (only on change).
void ApplySdlCursorState(const Input& input);

}  // namespace ft
