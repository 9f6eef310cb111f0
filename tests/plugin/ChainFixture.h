// An initialised plug-in instance as a host holds it, with the means to feed it blocks of doubles and
// to change its parameters the way the host does.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/HostController.h"
#include "plugin/TARNIVO.h"
#include "tests/support/SameBits.h"

namespace tarnivo::test {

struct Instance {
  explicit Instance(double sampleRate = 48000.0, bool stereo = true)
      : controller(sampleRate, stereo ? AAX_eStemFormat_Stereo : AAX_eStemFormat_Mono,
                   stereo ? AAX_eStemFormat_Stereo : AAX_eStemFormat_Mono),
        plugin(std::make_unique<TARNIVO>(InstanceInfo{})) {
    plugin->Initialize(&controller);
  }
  ~Instance() { plugin.reset(); }

  // Through the host's path, in the parameter's own unit.
  void Set(int32_t index, double value) {
    const std::string id = std::to_string(index + 1);
    plugin->ApplyHostParamValue(id.c_str(), plugin->GetParam(index)->ToNormalized(value));
  }

  // One block on separate input and output buffers; returns the two output channels.
  void Render(const double* inL, const double* inR, double* outL, double* outR, int32_t n) {
    double* in[2] = {const_cast<double*>(inL), const_cast<double*>(inR)};
    double* out[2] = {outL, outR};
    plugin->RunPluginProcess(in, out, n);
  }

  tarnivo::host::HostController controller;
  std::unique_ptr<TARNIVO> plugin;
};

// Every piece of signal state, as doubles: the records, the offset, the smoothers and the bell Qs.
inline std::vector<double> SignalState(const TARNIVO& p) {
  std::vector<double> values;
  auto add = [&](const void* data, size_t size) {
    static_assert(sizeof(double) == 8);
    const size_t at = values.size();
    values.resize(at + size / sizeof(double));
    std::memcpy(values.data() + at, data, size);
  };
  add(p.halfBandFilters, sizeof p.halfBandFilters);
  add(p.halfBandDecimators, sizeof p.halfBandDecimators);
  add(&p.circuitFilters, sizeof p.circuitFilters);
  add(p.svFilters, sizeof p.svFilters);
  add(&p.chainDenormalOffset, sizeof p.chainDenormalOffset);
  add(p.smoothers, sizeof p.smoothers);
  add(&p.midAQ, sizeof p.midAQ);
  add(&p.midBQ, sizeof p.midBQ);
  return values;
}

}  // namespace tarnivo::test
