#pragma once
// Colour effects: the shared arithmetic, the point transforms and the shake blend.
#include "brightcolor.h"
#include "colorref.h"
#include "greylevel.h"
#include "monocolor.h"
#include "pointeffects.h"
#include "sepiacolor.h"
#include "shakeblit.h"
