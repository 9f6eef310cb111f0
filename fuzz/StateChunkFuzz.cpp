// Arbitrary chunk records handed to a new instance the way a host restores a session. Whatever the
// record holds, afterwards every parameter is finite and within its range, every derived field is
// finite, a refused record has changed nothing, and the state saves as 172 bytes that restore and
// save again to the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "plugin/Config.h"
#include "plugin/TARNIVO.h"

namespace {

constexpr size_t kHeader = offsetof(AAX_SPlugInChunk, fData);

[[noreturn]] void Fail(const char* what, int32_t index = -1) {
  std::fprintf(stderr, "state fuzz: %s (%d)\n", what, static_cast<int>(index));
  std::abort();
}

std::vector<uint8_t> Save(TARNIVO& plugin) {
  uint32_t size = 0;
  if (plugin.GetChunkSize(kPluginCode, &size) != AAX_SUCCESS) Fail("the size was refused");
  // Exactly as large as the record needs, so that the address sanitizer sees a write past it.
  std::vector<uint8_t> record(kHeader + size);
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  chunk->fChunkID = kPluginCode;
  if (plugin.GetChunk(kPluginCode, chunk) != AAX_SUCCESS) Fail("saving was refused");
  if (chunk->fSize != static_cast<int32_t>(size)) Fail("the saved size differs from the measured one");
  return record;
}

void CheckFields(const TARNIVO& p) {
  for (int32_t i = 0; i < kNumParams; ++i) {
    const IParam& param = *p.GetParam(i);
    const double v = param.Value();
    if (!std::isfinite(v) || v < param.minValue || v > param.maxValue) Fail("a value outside its range", i);
  }
  const double fields[] = {p.trimGain.Load(),  p.lowGainDb.Load(),  p.lowPot.Load(),     p.midAGainDb.Load(),
                           p.midAPot.Load(),   p.midBGainDb.Load(), p.midBPot.Load(),    p.highGainDb.Load(),
                           p.highPot.Load(),   p.lowBlend.Load(),   p.midABlend.Load(),  p.midBBlend.Load(),
                           p.highBlend.Load(), p.highpassHz.Load(), p.lowpassKhz.Load(), p.inputAmount.Load(),
                           p.driveA.Load(),    p.driveN.Load(),     p.outputGain.Load()};
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
    if (!std::isfinite(fields[i])) Fail("a derived field that is not finite", static_cast<int32_t>(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is a record as a host stores it: the header (zero where the input is shorter), then
  // the data. A host hands over no more data than the record holds, so a larger size field is cut
  // to what is there; a negative one is passed on as it is.
  const size_t held = size > kHeader ? size - kHeader : 0;
  std::vector<uint8_t> record(kHeader + held, 0);
  std::memcpy(record.data(), data, size < record.size() ? size : record.size());
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  if (chunk->fSize > 0 && static_cast<size_t>(chunk->fSize) > held) chunk->fSize = static_cast<int32_t>(held);

  auto plugin = std::make_unique<TARNIVO>(InstanceInfo{});
  const std::vector<uint8_t> fresh = Save(*plugin);
  const AAX_Result restored = plugin->SetChunk(chunk->fChunkID, chunk);
  bool equal = false;
  if (plugin->CompareActiveChunk(chunk, &equal) != AAX_SUCCESS) Fail("comparing was refused");
  CheckFields(*plugin);

  const std::vector<uint8_t> first = Save(*plugin);
  if (first.size() != kHeader + 172) Fail("a saved state that is not 172 bytes");
  if (restored != AAX_SUCCESS && first != fresh) Fail("a refused record changed the state");
  if (plugin->SetChunk(kPluginCode, reinterpret_cast<const AAX_SPlugInChunk*>(first.data())) != AAX_SUCCESS)
    Fail("a saved state was refused");
  CheckFields(*plugin);
  if (Save(*plugin) != first) Fail("save, restore and save again gave other bytes");
  if (plugin->CompareActiveChunk(reinterpret_cast<const AAX_SPlugInChunk*>(first.data()), &equal) != AAX_SUCCESS ||
      !equal)
    Fail("a state just saved compares unequal");
  return 0;
}
