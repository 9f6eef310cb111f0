// tarnivo-host editor [--set NAME=VALUE]... [--scale S] [--snapshot OUT.png]
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "host/Commands.h"
#include "host/EditorView.h"
#include "host/Format.h"
#include "host/Instance.h"
#include "host/ParamSetting.h"
#include "host/StateFile.h"
#include "platform/aax/AAX_IEffectGUI.h"

namespace tarnivo::host {

namespace {

const char* const kEditorHelp =
    "usage: tarnivo-host editor [--set NAME=VALUE]... [--scale S] [--snapshot OUT.png]\n"
    "\n"
    "Creates one instance (48000 Hz, stereo), applies the settings the way a host does, and opens\n"
    "its editor.\n"
    "\n"
    "With --snapshot no display is needed: the editor opens offscreen, takes the scale, and its\n"
    "pixels are written to OUT.png at their pixel size.\n"
    "\n"
    "Without it the editor opens in a window titled \"TARNIVO\" on the display in DISPLAY. Every edit\n"
    "the user makes is printed on standard output, one line each, with the parameter's name and the\n"
    "value as 'params' shows it (a value text where the parameter has them):\n"
    "  begin Low Gain\n"
    "  value Low Gain 4.5 dB\n"
    "  end Low Gain\n"
    "  value Low Frequency 60Hz\n"
    "The window follows the editor's size, its size hints holding a window manager to it; the host's\n"
    "idle call is made every 20 ms. Closing the window, Ctrl-C or SIGTERM close the editor (a gesture\n"
    "still open is ended, the pointer put back) and end the tool.\n"
    "When standard output goes away (| head), the lines stop and the session goes on; when the\n"
    "display is lost, a gesture still open is ended, the state is saved and the tool ends with 1.\n"
    "\n"
    "options:\n"
    "  --set NAME=VALUE  as for render; repeatable, applied in order\n"
    "  --scale S         the editor's draw scale, 0.5 to 2 (default: as the editor opens, 1)\n"
    "  --screen-scale F  the screen scale the host gives, over the display's (Xft.dpi / 96, held\n"
    "                    to 0.25 to 8 as F is)\n"
    "  --snapshot OUT    write the editor's picture as a PNG file instead of opening a window\n"
    "  --state FILE      restore a state (saved by --save-state) before the editor opens, its size\n"
    "                    included; the --set values are applied after it\n"
    "  --save-state FILE save the state, the editor's size included, once the editor has closed;\n"
    "                    a FILE that could not be written is refused before the editor opens\n"
    "  --overwrite       replace the --save-state FILE or the --snapshot OUT when it exists\n"
    "  --module PATH     the module to load (default: the TARNIVO.aaxplugin built beside this tool)\n"
    "\n"
    "Exit codes: 0 done, 1 failure, 2 bad usage or input, also when there is no display and no\n"
    "--snapshot, or the display has fewer than 24 bits per pixel.\n";

struct EditorArguments {
  std::vector<std::string> settings;
  std::string scale;
  std::string screenScale;
  std::string snapshot;
  std::string module;
  std::string state;
  std::string saveState;
  bool overwrite = false;
};

constexpr int32_t kIdleMs = 20;

// Releases the bridge (its editor closed first) before the instance goes.
struct BridgeHolder {
  AAX_IACFEffectGUI* bridge = nullptr;
  ~BridgeHolder() {
    if (!bridge) return;
    bridge->DetachEditorWindow();
    bridge->Uninitialize();
    bridge->Release();
  }
};

// Whether a file can be made in the directory of path, tried with an unnamed file that vanishes on
// close (or, where the file system has none, a named one removed at once).
bool CheckStateWritable(const std::string& path, std::string* error) {
  const std::string dir = DirectoryOf(path);
  int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string probe = dir + "/.tarnivo-probe.XXXXXX";
    fd = mkstemp(probe.data());
    if (fd >= 0) unlink(probe.c_str());
  }
  if (fd < 0) {
    *error = "--save-state: cannot write in '" + dir + "': " + std::strerror(errno);
    return false;
  }
  close(fd);
  return true;
}

// The state to restore is read and the place for the saved one checked before the editor opens, so
// that a session's edits are never lost to a path that could not take them.
int CheckSessionFiles(const EditorArguments& given, const std::string& modulePath, StateRecord* state) {
  std::string why;
  int code = given.state.empty() ? kExitDone : ReadStateOption(given.state, state, nullptr, &why);
  if (code == kExitDone && !given.saveState.empty() &&
      (!CheckStateOutput(given.saveState, given.overwrite, &why) || !CheckStateWritable(given.saveState, &why)))
    code = kExitUsage;
  if (code == kExitDone && !given.saveState.empty() && SameFile(given.saveState, modulePath)) {
    why = "--save-state: " + Quoted(given.saveState) + " is the module as well";
    code = kExitUsage;
  }
  if (code != kExitDone) {
    std::cerr << "tarnivo-host: editor: " << why << "\n";
    return code;
  }
  if (given.snapshot.empty()) return kExitDone;
  // Like every output: refused where it would replace unasked, complete or not there at all.
  if (!CheckOutputPath(given.snapshot, given.overwrite, &why)) {
    std::cerr << "tarnivo-host: editor: --snapshot: " << Quoted(given.snapshot) << ": " << why << "\n";
    return kExitUsage;
  }
  const struct {
    const std::string& path;
    const char* what;
  } others[] = {
      {given.saveState, "the --save-state FILE"}, {given.state, "the --state FILE"}, {modulePath, "the module"}};
  for (const auto& other : others) {
    if (other.path.empty() || !SameFile(given.snapshot, other.path)) continue;
    std::cerr << "tarnivo-host: editor: --snapshot: " << Quoted(given.snapshot) << " is " << other.what << " as well\n";
    return kExitUsage;
  }
  return kExitDone;
}

struct Session {
  HostServices services;
  std::unique_ptr<Module> module;
  std::unique_ptr<Instance> instance;
  std::vector<HostParameter> parameters;
};

// Loads the module, creates the instance, restores the state and applies the --set values.
int LoadSession(const EditorArguments& given, const std::string& modulePath, const StateRecord& state,
                Session& session) {
  session.instance =
      LoadInstance("editor", modulePath, InstanceConfig{}, true, session.services, &session.module, std::cerr);
  if (!session.instance) return kExitFailure;
  std::string error;
  Instance& instance = *session.instance;
  if (!given.state.empty()) {
    std::vector<std::string> warnings;
    const int code = RestoreState(instance, given.state, state, &warnings, &error);
    for (const std::string& w : warnings) std::cerr << "tarnivo-host: editor: warning: " << w << "\n";
    if (code != kExitDone) {
      std::cerr << "tarnivo-host: editor: " << error << "\n";
      return code;
    }
  }
  std::vector<HostParameter>& parameters = session.parameters;
  if (instance.ListParameters(&parameters) != AAX_SUCCESS) {
    std::cerr << "tarnivo-host: editor: the host parameters could not be read\n";
    return kExitFailure;
  }
  std::vector<ParamSetting> settings;
  if (!ResolveParamSettings(parameters, given.settings, &settings, &error)) return UsageError("editor", error);
  if (!ApplyParamSettings(instance, settings, &error)) {
    std::cerr << "tarnivo-host: editor: " << error << "\n";
    return kExitFailure;
  }
  return kExitDone;
}

// The module's editor bridge, initialised with the instance.
int OpenBridge(Session& session, float screenScale, BridgeHolder& holder) {
  IACFClassFactory* factory = nullptr;
  if (session.module->GetClassFactory(0, AAX_eProcID_EffectGUI, &factory) != ACF_OK || !factory) {
    std::cerr << "tarnivo-host: editor: the module gave no editor\n";
    return kExitFailure;
  }
  void* object = nullptr;
  const ACFRESULT created = factory->CreateInstance(nullptr, IID_IAAXEffectGUIV1, &object);
  factory->Release();
  if (created != ACF_OK || !object) {
    std::cerr << "tarnivo-host: editor: creating the editor failed with code " << created << "\n";
    return kExitFailure;
  }
  holder.bridge = static_cast<AAX_IACFEffectGUI*>(object);  // the factory's reference, released by the holder
  AAX_IACFEffectGUI& bridge = *holder.bridge;
  if (bridge.Initialize(&session.instance->Effect()) != AAX_SUCCESS) {
    std::cerr << "tarnivo-host: editor: the editor refused the instance\n";
    return kExitFailure;
  }
  if (screenScale > 0.0f) bridge.SetScreenScale(screenScale);
  return kExitDone;
}

// Once the editor has closed, so that its last size is in the state.
int SaveSessionState(const EditorArguments& given, const Instance& instance) {
  std::string error;
  if (given.saveState.empty() || SaveState(instance, given.saveState, given.overwrite, &error)) return kExitDone;
  std::cerr << "tarnivo-host: editor: " << error << "\n";
  return kExitFailure;
}

// Written like every other output: complete, or not there at all.
int WriteSnapshot(AAX_IACFEffectGUI& bridge, const EditorArguments& given, float scale) {
  std::string why;
  std::unique_ptr<OutputFile> png = OutputFile::Create(given.snapshot, &why);
  if (!png) {
    std::cerr << "tarnivo-host: editor: --snapshot: " << why << "\n";
    return kExitUsage;
  }
  OffscreenView view;
  bridge.SetViewContainer(&view);
  AAX_Result r = bridge.AttachEditorWindow(nullptr);
  if (r == AAX_SUCCESS && scale > 0.0f) r = bridge.SetEditorScale(scale);
  if (r == AAX_SUCCESS) r = bridge.WriteEditorSnapshot(png->OpenName().c_str());
  bridge.DetachEditorWindow();
  bridge.SetViewContainer(nullptr);
  if (r != AAX_SUCCESS) {
    std::cerr << "tarnivo-host: editor: writing " << Quoted(given.snapshot) << " failed with code " << ResultText(r)
              << ": the picture could not be drawn or written in full\n";
    return kExitFailure;
  }
  // Whatever the drawing layer did with a failed write, a PNG ends with its IEND chunk.
  static const unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  if (!png->EndsWith(kEnd, sizeof kEnd)) {
    std::cerr << "tarnivo-host: editor: writing " << Quoted(given.snapshot) << " failed: the picture was cut short\n";
    return kExitFailure;
  }
  if (!png->Place(given.overwrite, &why)) {
    std::cerr << "tarnivo-host: editor: " << Quoted(given.snapshot) << ": " << why << "\n";
    return kExitFailure;
  }
  return kExitDone;
}

// The reader has gone: what is still buffered and any later line go nowhere, so that neither a
// retry nor the tool's final check of standard output fails the session that goes on.
void StopPrinting() {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  std::cout.clear();
}

// What a line says of a parameter: its name, and its value texts where it has them (as 'params' and
// 'state' show them), each at its normalized value.
struct PrintedParameter {
  std::string name;
  std::vector<std::pair<double, std::string>> texts;
};

// One line for each edit; once standard output is gone (the reader left), none, and the session
// goes on. The gestures begun and not yet ended are kept in open.
EditListener PrintEdits(Session& session, std::shared_ptr<std::vector<std::string>> open) {
  auto printed = std::make_shared<std::map<std::string, PrintedParameter>>();
  Instance& instance = *session.instance;
  for (const HostParameter& p : session.parameters) {
    PrintedParameter& entry = (*printed)[p.id];
    entry.name = p.info.name;
    for (int32_t k = 0; k < p.info.numValueTexts; ++k) {
      double normalized = 0.0;
      if (instance.Effect().GetParameterNormalizedFromReal(p.id.c_str(), p.info.valueTexts[k].value, &normalized) ==
          AAX_SUCCESS)
        entry.texts.emplace_back(normalized, p.info.valueTexts[k].text);
    }
  }
  // Already gone when the editor opens (closed standard output): the session goes on all the same.
  auto stopped = std::make_shared<bool>(!std::cout);
  if (*stopped) std::cout.clear();
  return [printed, stopped, open, &instance](EditKind kind, const std::string& id, double normalized) {
    if (kind == EditKind::kBegin) open->push_back(id);
    if (kind == EditKind::kEnd) std::erase(*open, id);
    if (*stopped) return;
    const auto found = printed->find(id);
    const std::string& name = found != printed->end() ? found->second.name : id;
    if (kind == EditKind::kBegin) {
      std::cout << "begin " << name << std::endl;
    } else if (kind == EditKind::kEnd) {
      std::cout << "end " << name << std::endl;
    } else {
      std::string text;
      if (found != printed->end())
        for (const auto& [at, valueText] : found->second.texts)
          if (std::abs(at - normalized) < 1e-9) text = valueText;
      if (text.empty()) instance.ValueText(id, normalized, &text);
      std::cout << "value " << name << " " << text << std::endl;
    }
    if (!std::cout) {
      StopPrinting();
      *stopped = true;
    }
  };
}

// Until the window is closed or a signal comes: the window's events, the editor's, and the idle
// call every kIdleMs, waiting on both connections in between.
void RunEventLoop(EditorView& view, AAX_IACFEffectGUI& bridge, Instance& instance,
                  const volatile std::sig_atomic_t* interrupted) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point nextIdle = Clock::now();
  bool gone = false;
  while (!*interrupted && !gone) {
    if (!view.Pump()) break;
    bridge.ProcessEditorEvents(&gone);
    if (Clock::now() >= nextIdle) {
      instance.Idle();
      nextIdle += std::chrono::milliseconds(kIdleMs);
      if (nextIdle < Clock::now()) nextIdle = Clock::now() + std::chrono::milliseconds(kIdleMs);
    }
    int32_t fd = -1, frameMs = -1;
    bridge.GetEditorWakeup(&fd, &frameMs);
    const auto untilIdle = std::chrono::duration_cast<std::chrono::milliseconds>(nextIdle - Clock::now()).count() + 1;
    int timeout = static_cast<int>(untilIdle < 0 ? 0 : untilIdle);
    if (frameMs >= 0 && frameMs < timeout) timeout = frameMs;
    pollfd fds[2] = {{view.FileDescriptor(), POLLIN, 0}, {fd, POLLIN, 0}};
    poll(fds, fd >= 0 ? 2 : 1, timeout);
  }
}

int RunWindow(const EditorArguments& given, Session& session, AAX_IACFEffectGUI& bridge, float scale) {
  Instance& instance = *session.instance;
  // A reader that goes away (| head) must not end the session: the write fails instead.
  std::signal(SIGPIPE, SIG_IGN);
  int32_t width = 0, height = 0;
  bridge.GetViewSize(&width, &height);
  HostController& controller = instance.Controller();
  std::string error;
  std::unique_ptr<EditorView> view = EditorView::Open(controller, width, height, &error);
  if (!view) {
    std::cerr << "tarnivo-host: editor: " << error << "\n";
    return kExitUsage;
  }
  // Xlib ends the process once the display is lost: a gesture still open is ended first, as on a close.
  auto open = std::make_shared<std::vector<std::string>>();
  EditListener print = PrintEdits(session, open);
  EditorView::OnDisplayLost([&given, &instance, print, open] {
    for (const std::string& id : std::vector<std::string>(*open)) print(EditKind::kEnd, id, 0.0);
    SaveSessionState(given, instance);
    std::cerr << "tarnivo-host: editor: the connection to the display was lost\n";
  });
  controller.SetEditListener(print);
  bridge.SetViewContainer(view.get());
  const volatile std::sig_atomic_t* interrupted = CatchInterrupts();
  if (bridge.AttachEditorWindow(reinterpret_cast<void*>(view->WindowId())) != AAX_SUCCESS) {
    bridge.SetViewContainer(nullptr);
    controller.SetEditListener(nullptr);
    // Closed by the user while the editor was still opening in it: a close like any other.
    if (view->Gone()) return kExitDone;
    const int depth = view->Depth();
    if (depth != 24 && depth != 32) {
      // The drawing layer puts 32-bit pixels straight into the window.
      std::cerr << "tarnivo-host: editor: the editor could not open its window: it needs a display of 24 or 32 bits "
                   "per pixel, and this one's screen has "
                << depth << "\n";
      return kExitUsage;
    }
    std::cerr << "tarnivo-host: editor: the editor could not open its window\n";
    return kExitFailure;
  }
  if (scale > 0.0f) bridge.SetEditorScale(scale);
  RunEventLoop(*view, bridge, instance, interrupted);
  bridge.DetachEditorWindow();
  bridge.SetViewContainer(nullptr);
  controller.SetEditListener(nullptr);
  return kExitDone;
}

int RunEditor(const EditorArguments& given, const std::string& modulePath, float scale, float screenScale) {
  StateRecord state;
  if (const int checked = CheckSessionFiles(given, modulePath, &state); checked != kExitDone) return checked;
  Session session;
  if (const int loaded = LoadSession(given, modulePath, state, session); loaded != kExitDone) return loaded;
  BridgeHolder holder;
  if (const int opened = OpenBridge(session, screenScale, holder); opened != kExitDone) return opened;
  // The window's loss handler saves the state until the caller has saved it, the window's own end
  // included (a display lost as the window goes); then a loss while the editor is torn down must
  // not save it twice, nor reach the session once it is gone.
  struct SavedByTheCaller {
    ~SavedByTheCaller() {
      EditorView::OnDisplayLost([] { std::cerr << "tarnivo-host: editor: the connection to the display was lost\n"; });
    }
  } savedByTheCaller;
  const int ran = given.snapshot.empty() ? RunWindow(given, session, *holder.bridge, scale)
                                         : WriteSnapshot(*holder.bridge, given, scale);
  if (ran != kExitDone) return ran;
  return SaveSessionState(given, *session.instance);
}

bool TakeScale(const std::string& text, const char* option, const char* range, float low, float high, float* out,
               int& exitCode) {
  double v = 0.0;
  if (!ParseNumber(text, &v) || v < low || v > high) {
    exitCode = UsageError("editor", std::string(option) + " takes " + range + ", as a decimal number");
    return false;
  }
  *out = static_cast<float>(v);
  return true;
}

}  // namespace

void AddEditorCommand(CLI::App& app, int& exitCode) {
  CLI::App* command = AddCommand(app, "editor", "editor [--set NAME=VALUE]... [--scale S] [--snapshot OUT.png]",
                                 "open the editor in a window, or draw it into a PNG file", kEditorHelp);
  auto given = std::make_shared<EditorArguments>();
  command->add_option("--set", given->settings)->allow_extra_args(false);
  command->add_option("--scale", given->scale);
  command->add_option("--screen-scale", given->screenScale);
  command->add_option("--snapshot", given->snapshot);
  command->add_option("--module", given->module);
  command->add_option("--state", given->state);
  command->add_option("--save-state", given->saveState);
  command->add_flag("--overwrite", given->overwrite);
  command->callback([command, given, &exitCode] {
    if (!CheckNoExtras(*command, exitCode)) return;
    if ((command->count("--state") > 0 && given->state.empty()) ||
        (command->count("--save-state") > 0 && given->saveState.empty())) {
      exitCode = UsageError("editor", "--state and --save-state need a FILE");
      return;
    }
    float scale = 0.0f, screenScale = 0.0f;
    if (command->count("--scale") > 0 && !TakeScale(given->scale, "--scale", "0.5 to 2", 0.5f, 2.0f, &scale, exitCode))
      return;
    if (command->count("--screen-scale") > 0 &&
        !TakeScale(given->screenScale, "--screen-scale", "0.25 to 8", 0.25f, 8.0f, &screenScale, exitCode))
      return;
    if (command->count("--snapshot") > 0 && given->snapshot.empty()) {
      exitCode = UsageError("editor", "--snapshot needs a file name");
      return;
    }
    if (command->count("--module") > 0 && given->module.empty()) {
      exitCode = UsageError("editor", "--module needs a PATH");
      return;
    }
    if (!given->module.empty() && !CheckNamedModule("editor", given->module, exitCode)) return;
    exitCode = RunEditor(*given, given->module.empty() ? DefaultModulePath() : given->module, scale, screenScale);
  });
}

}  // namespace tarnivo::host
