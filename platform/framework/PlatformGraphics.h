// The graphics object of the platform the module is built for. The framework only declares how one
// is made; the platform's window layer defines it (platform/x11 on this machine), and the module
// links that layer, so the framework and what links it alone know nothing of windows.
#pragma once

#include <cstdint>

#include "platform/framework/IGraphics.h"

// [editor thread] A new graphics object of this platform; the caller owns it. Throws what its
// allocation throws.
IGraphics* MakePlatformGraphics(IGEditorDelegate& delegate, int32_t width, int32_t height, int32_t fps, float scale);
