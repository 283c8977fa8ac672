// RectMask2D.h -- clips the drawing and the pointer hits of an element's descendants to its rectangle.
#pragma once

#include "engine/core/Component.h"

namespace ft {

class RectMask2D final : public Component {};

}  // namespace ft
