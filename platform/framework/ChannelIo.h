// Channel I/O configurations as a plug-in states them in text: "1-1 2-2" is mono in to mono out and
// stereo in to stereo out. Each configuration is inputs "-" outputs, each side a list of buses
// separated by "." giving their channel counts ("1.1-1": a mono input, a mono side chain, a mono
// output). Configurations are separated by blanks.
#pragma once

#include <cstdint>
#include <vector>

enum ERoute : int32_t { kInput = 0, kOutput = 1 };

struct ChannelIoConfig {
  std::vector<int32_t> inputBuses;  // channel counts; a bus of 0 channels is not listed
  std::vector<int32_t> outputBuses;

  int32_t NBuses(ERoute direction) const;
  // 0 for a bus that the configuration does not have.
  int32_t NChansOnBus(ERoute direction, int32_t bus) const;
  int32_t TotalChannels(ERoute direction) const;
};

struct ChannelIoList {
  std::vector<ChannelIoConfig> configs;  // in text order
  int32_t maxInputBuses = 0;
  int32_t maxOutputBuses = 0;
};

// A configuration that does not read as inputs "-" outputs is left out. Throws std::bad_alloc.
ChannelIoList ParseChannelIoText(const char* text);
