// This machine's answer to the framework's question for a graphics object.
#include "platform/framework/PlatformGraphics.h"

#include "platform/x11/IGraphicsX11.h"

IGraphics* MakePlatformGraphics(IGEditorDelegate& delegate, int32_t width, int32_t height, int32_t fps, float scale) {
  return new IGraphicsX11(delegate, width, height, fps, scale);
}
