// The plug-in's compiled-in identity and editor geometry.
#pragma once

#include <cstdint>

#include "platform/framework/PluginPlatform.h"

constexpr const char* kPluginName = "TARNIVO";
constexpr const char* kProductName = "TARNIVO";
constexpr const char* kMakerName = "Morvenhale";
constexpr const char* kChannelIoText = "1-1 2-2";
constexpr int32_t kVersionCode = 0x20000;  // 2.0.0: major in bits 16 to 31, minor 8 to 15, patch 0 to 7
constexpr AAX_CTypeID kPluginCode = AAX_FourCC("TRV1");
constexpr AAX_CTypeID kMakerCode = AAX_FourCC("Mrvh");

constexpr int32_t kEditorWidth = 1004;
constexpr int32_t kEditorHeight = 285;

// The latency reported while powered, without and with oversampling: the mapping's fixed values, not
// measured from the filters. Oversampling adds the half-band filters' delay, 64 calls each of the up
// and the down filter at twice the rate: 64 samples.
constexpr int32_t kLatencySamples = 32;
constexpr int32_t kOversampledLatencySamples = kLatencySamples + 64;
