// Drawing the editor offscreen: a full frame at scale 1 and 2, and the redraw after one knob step.
// The editor left alone in a window of a private X server, and with a knob's drag held still: its CPU
// time per minute, how often its thread wakes, and how often the server does.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "platform/framework/IControl.h"
#include "platform/framework/IGraphics.h"
#include "platform/os/OS.h"
#include "plugin/TARNIVO.h"
#include "tests/editor/XvfbServer.h"

namespace {

std::unique_ptr<TARNIVO> OpenAt(float scale) {
  static int self = 0;
  if (!GetStoredModuleHandle()) StoreModuleHandle(&self);
  auto plugin = std::make_unique<TARNIVO>(InstanceInfo{});
  plugin->OpenEditor(0);
  plugin->ApplyEditorSize(1004, 285, scale, true);
  plugin->GetUI()->DrawAll();  // scales and caches the frames once
  return plugin;
}

void FullFrame(benchmark::State& state) {
  auto plugin = OpenAt(static_cast<float>(state.range(0)));
  IGraphics& g = *plugin->GetUI();
  for (auto _ : state) {
    g.DrawAll();
    benchmark::DoNotOptimize(g.GetCanvas().Pixels());
  }
  plugin->CloseEditor();
}
BENCHMARK(FullFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void KnobStepRedraw(benchmark::State& state) {
  auto plugin = OpenAt(static_cast<float>(state.range(0)));
  IGraphics& g = *plugin->GetUI();
  IControl* knob = nullptr;
  for (int32_t i = 0; i < g.NControls(); ++i)
    if (g.GetControl(i)->GetParamIdx() == kParamLowGain) knob = g.GetControl(i);
  double v = 0.5;
  for (auto _ : state) {
    v = v > 0.9 ? 0.1 : v + 1.0 / 60.0;
    knob->SetValueFromUserInput(v);  // also shows the bubble, as a drag does
    benchmark::DoNotOptimize(g.DrawDirty());
  }
  plugin->CloseEditor();
}
BENCHMARK(KnobStepRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A process's voluntary context switches so far: each is one time it waited.
double VoluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stod(line.substr(24));
  return 0.0;
}

// A host's loop around an editor at rest: wait on the window's connection until the next idle call
// (every 20 ms), then handle what came and make the idle call. Nobody touches it, or the button is
// held on a knob after a drag, the pointer still.
void EditorWindowAtRest(benchmark::State& state, bool dragHeldStill) {
  static editor_test::XvfbServer server;
  std::string error;
  if (server.Name().empty() && !server.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Display* display = XOpenDisplay(server.Name().c_str());
  if (!display) {
    state.SkipWithError("no connection to Xvfb");
    return;
  }
  const ::Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1004, 285, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  auto plugin = OpenAt(1.0f);
  plugin->CloseEditor();
  plugin->OpenEditor(parent);
  drawing::Window* window = plugin->GetUI()->GetWindow();
  constexpr double kSeconds = 3.0;
  auto loop = [&](double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Clock::time_point nextIdle = Clock::now();
    while (Clock::now() < end) {
      window->Pump();
      if (Clock::now() >= nextIdle) {
        plugin->EditorIdleTick();
        nextIdle += std::chrono::milliseconds(20);
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextIdle - Clock::now()).count() + 1;
      int timeout = static_cast<int>(wait < 0 ? 0 : wait);
      const int32_t frame = window->MsUntilNextFrame();
      if (frame >= 0 && frame < timeout) timeout = frame;
      pollfd fd{window->FileDescriptor(), POLLIN, 0};
      poll(&fd, 1, timeout);
    }
  };
  loop(0.5);  // the first frames drawn and shown
  if (dragHeldStill) {
    XTestFakeMotionEvent(display, 0, 245, 71, CurrentTime);  // the Low gain knob
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeMotionEvent(display, 0, 245, 40, CurrentTime);
    XSync(display, False);
    loop(0.5);
  }
  double cpu = 0.0, wakeups = 0.0, serverWakeups = 0.0, elapsed = 0.0;
  for (auto _ : state) {
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    const double serverBefore = VoluntarySwitches(server.Pid());
    const auto start = std::chrono::steady_clock::now();
    loop(kSeconds);
    elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    serverWakeups += VoluntarySwitches(server.Pid()) - serverBefore;
    getrusage(RUSAGE_THREAD, &after);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    cpu += seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    wakeups += static_cast<double>(after.ru_nvcsw - before.ru_nvcsw + after.ru_nivcsw - before.ru_nivcsw);
  }
  state.counters["cpu_s_per_min"] = cpu / elapsed * 60.0;
  state.counters["wakeups_per_s"] = wakeups / elapsed;
  state.counters["server_wakeups_per_s"] = serverWakeups / elapsed;
  if (dragHeldStill) {
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    loop(0.1);
  }
  plugin->CloseEditor();
  XDestroyWindow(display, parent);
  XCloseDisplay(display);
}
BENCHMARK_CAPTURE(EditorWindowAtRest, idle, false)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(EditorWindowAtRest, drag_held_still, true)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
