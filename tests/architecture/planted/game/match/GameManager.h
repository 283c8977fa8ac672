#pragma once
#include <string>
#include "game/ui/InGameUI.h"
