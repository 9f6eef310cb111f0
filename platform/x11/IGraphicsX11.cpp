/*
 * Builds the framework graphics object over the process-wide X11 drawing layer, passing every
 * other argument through unchanged.
 */
#include "platform/x11/IGraphicsX11.h"

#include "platform/x11/X11Layer.h"

IGraphicsX11::IGraphicsX11(IGEditorDelegate& delegate, int32_t width, int32_t height, int32_t fps, float scale)
    : IGraphics(delegate, width, height, fps, scale, drawing::X11Layer()) {}
