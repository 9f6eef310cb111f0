// The lane layouts of the sample chain's band stages, and the switch that tests and benchmarks use to
// run each in turn. Every layout gives the same bits.
//
// Two lanes: a stage's left and right records side by side, two stages a sub-block apart. Four lanes:
// two stages' records side by side and every band in one loop over the block's frames, which wants
// the 32 vector registers of AVX-512 to be fast, but runs (slowly) on any x86-64 processor.
#pragma once

#include <cstdint>

enum class ChainLayout : int32_t {
  kByWidth,  // four lanes where the lane width (dsp/LaneWidth.h) is eight, else two
  kTwoLanes,
  kFourLanes,
};

// The compiled variants of the chain: a lane layout, and the instruction set it is built for.
enum class ChainVariant : int32_t {
  kTwoLanesSse2,     // every x86-64 processor
  kTwoLanesAvx2,     // lane width 4 or more
  kFourLanesSse2,    // every x86-64 processor
  kFourLanesAvx512,  // lane width 8
};

// [any thread, between blocks] The layout blocks take from now on; kByWidth is the default.
void UseChainLayout(ChainLayout layout);
ChainLayout ChainLayoutInUse();

// The variant a block runs with this layout at this lane width.
ChainVariant ChainVariantFor(ChainLayout layout, int width);
