// The Xlib half of the layer: the editor's child window.
#pragma once

#include "platform/framework/IDrawingLayer.h"

namespace drawing {
// Null when no display can be opened or the parent is no window.
std::unique_ptr<Window> OpenX11Window(uintptr_t parent, Canvas* canvas, WindowListener& listener, int32_t fps);
}  // namespace drawing
