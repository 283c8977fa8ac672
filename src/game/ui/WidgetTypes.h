// WidgetTypes.h -- the interface widget types the in-game interface holds handles to.
#pragma once

namespace ft {
// Widget components of the engine's interface layer (engine/ui).
class Text;
class Image;
class Button;
class InputField;
class Slider;
}  // namespace ft
