// This machine's drawing and window layer: Cairo image surfaces for every picture, FreeType for the
// text, and a thin Xlib child window that shows the picture and reports the pointer.
#pragma once

#include "platform/framework/IDrawingLayer.h"

namespace drawing {
// The process's one layer; usable without a display (windows then fail to open).
Layer& X11Layer();
}  // namespace drawing
