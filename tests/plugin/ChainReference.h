// A plain block routine written straight down, one record call after another, for the optimised one
// to be measured against: both must render the same bits and leave the same states.
#pragma once

#include <cstdint>

#include "dsp/Tanh.h"
#include "plugin/TARNIVO.h"

namespace tarnivo::test {

// Does what TARNIVO::RenderBlock does to the plug-in object. With powerOffFrom >= 0 the output stage
// finds the power off from that frame on (and so does the latency check), as if another thread had
// switched it off during the block. The input stage's curves use tanh, the chain's own unless told
// otherwise.
void ReferenceRenderBlock(TARNIVO& p, double** inputs, double** outputs, int32_t nFrames, int32_t powerOffFrom = -1,
                          double (*tanh)(double) = Tanh);

}  // namespace tarnivo::test
