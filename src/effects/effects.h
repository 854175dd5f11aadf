#pragma once
// Colour effects: the shared arithmetic, the point transforms and the shake blend.
#include "effects/brightcolor.h"
#include "effects/channels.h"
#include "effects/greylevel.h"
#include "effects/monocolor.h"
#include "effects/pointeffects.h"
#include "effects/sepiacolor.h"
#include "effects/shakeblit.h"
