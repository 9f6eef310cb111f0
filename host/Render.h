// Rendering a sound file through one instance of a module, the way a host plays a session: the
// saved values set before the instance starts, blocks of a fixed size, the latency the plug-in
// reports compensated, and the host's idle call every 20 ms of audio.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/ExitCodes.h"
#include "host/SoundFile.h"

namespace tarnivo::host {

class Instance;

constexpr int32_t kMinRenderRate = 44100;
constexpr int32_t kMaxRenderRate = 192000;
constexpr int32_t kDefaultRenderBlock = 512;
constexpr int32_t kMaxRenderBlock = 65536;

struct RenderOptions {
  std::string input;
  std::string output;
  std::string modulePath;
  std::vector<std::string> settings;  // "NAME=VALUE", applied in order
  int32_t blockSize = kDefaultRenderBlock;
  bool raw = false;        // the output stream as it comes, not shifted back by the latency
  bool overwrite = false;  // replace an existing output
  bool summary = true;     // the closing summary on out
  bool progress = false;   // a progress line on err, rewritten in place
  SampleFormat format = SampleFormat::kFloat;
  bool formatGiven = false;  // --format was given (Vorbis outputs take none)

  // Steps other commands add to a render. checkFirst runs with the render's own checks, before the
  // module is loaded; beforeStart on the instance once it exists, before the --set values and
  // before it starts. Each returns an exit code, with a message when it is not kExitDone.
  // afterRender runs once the output is in place, with the instance still alive; false with a
  // message fails the render (exit 1).
  std::function<int(std::string* error)> checkFirst;
  std::function<int(Instance&, std::string* error)> beforeStart;
  std::function<bool(Instance&, std::string* error)> afterRender;
};

// The refusal of a block size outside 1 to kMaxRenderBlock.
std::string BlockSizeRule();

// [main thread] Renders options.input into options.output and returns an exit code; messages go
// to err. Everything about the input, the output's name and the
// settings is checked before any audio is processed. The output appears only when it is complete:
// it is written without a name (or under a hidden one) and linked into its place. A non-zero
// *interrupted stops the render between blocks as a failure. Input samples that are not finite
// become silence, and the summary says how many did.
int RunRender(const RenderOptions& options, std::ostream& out, std::ostream& err,
              const volatile std::sig_atomic_t* interrupted);

}  // namespace tarnivo::host
