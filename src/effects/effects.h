#pragma once
// Colour effects: the shared arithmetic, the point effects and the shake blend.
#include "effects/bright.h"
#include "effects/channels.h"
#include "effects/mono.h"
#include "effects/sepia.h"
#include "effects/shake.h"
