// This machine's graphics object: the graphics object drawn by Cairo, in an Xlib child window or
// offscreen. It takes the arguments the Windows one takes.
#pragma once

#include "platform/framework/IGraphics.h"

class IGraphicsX11 final : public IGraphics {
 public:
  // [editor thread]
  IGraphicsX11(IGEditorDelegate& delegate, int32_t width, int32_t height, int32_t fps, float scale);
};
