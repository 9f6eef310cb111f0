// What a plug-in hands the framework when it is constructed.
#pragma once

#include <cstdint>

// Filled by the plug-in's constructor and passed to its base; the framework copies what it needs and
// keeps no pointer into it.
struct PluginConfig {
  int32_t paramCount = 0;
  int32_t presetCount = 0;
  const char* channelIoText = "";
  const char* nameText = "";
  const char* productText = "";
  const char* makerName = "";
  int32_t versionCode = 0;
  int32_t pluginCode = 0;
  int32_t makerCode = 0;
  int32_t initialLatency = 0;
  uint8_t receivesMidi = 0;
  uint8_t sendsMidi = 0;
  uint8_t spareFlagA = 0;
  uint8_t stateAsChunk = 0;
  int32_t pluginKind = 0;  // 0 an effect, 1 an instrument
  uint8_t hasEditor = 0;
  int32_t editorWidth = 0;
  int32_t editorHeight = 0;
  int32_t editorMinWidth = 0;
  int32_t editorMaxWidth = 0;
  int32_t editorMinHeight = 0;
  int32_t editorMaxHeight = 0;
  uint8_t spareFlagB = 0;
  const char* spareText = "";
};

// Per-instance information from the binding. The host binding has nothing to say here; the record
// exists so that a plug-in's constructor has one shape on every binding.
struct InstanceInfo {};

// Where a parameter change came from, as OnParamChange passes it on.
enum ParamSource : int32_t {
  kParamSourceReset = 0,
  kParamSourceHost = 1,
  kParamSourcePreset = 2,
  kParamSourceUI = 3,
};
