// What the module tells the host before any instance exists: the effect, its names and category, one
// setup record per channel configuration, the two factory procedures, identifier, maker and version.
#pragma once

#include <cstdint>

#include "platform/aax/AAX_Collection.h"
#include "platform/framework/ChannelIo.h"
#include "platform/framework/SetupInfo.h"

// The texts and code tables a description is made from; the tables hold one entry per configuration
// of the channel text.
struct EffectDescriptionConstants {
  const char* pluginName;
  const char* channelIoText;
  const AAX_CTypeID* plugInIds;
  const AAX_CTypeID* audioSuiteIds;
  int32_t numIds;
};

// This plug-in's constants.
const EffectDescriptionConstants& TarnivoDescription();

// [main thread] Registers the effect described by constants. Returns the failures of the steps
// combined by bitwise OR, or the result of adding the effect; AAX_ERROR_NULL_OBJECT when the
// collection has no descriptor. A failed check is reported to the host and never stops the
// description. Throws std::bad_alloc.
AAX_Result DescribeEffectFrom(AAX_ICollection* collection, const EffectDescriptionConstants& constants);

// Fills one record that holds the defaults for configuration configIdx.
void FillSetupInfo(int32_t configIdx, const ChannelIoConfig& config, AAX_CTypeID plugInId, AAX_CTypeID audioSuiteId,
                   SetupInfo& setupInfo);

// The stem format of a bus by its channel count; AAX_eStemFormat_None for counts without one.
AAX_EStemFormat StemFormatForBus(int32_t configIdx, ERoute direction, int32_t busIdx, const ChannelIoConfig& config);
