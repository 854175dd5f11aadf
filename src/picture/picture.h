#pragma once
// The working picture: its view, its passes, its undo copy.
#include "passes.h"
#include "picturebox.h"
#include "undo.h"
