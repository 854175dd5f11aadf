#pragma once
// The working picture: its view, its passes, its undo copy.
#include "picture/passes.h"
#include "picture/undo.h"
#include "picture/picturebox.h"
