// tarnivo-host state FILE, and the state options of the commands that keep a session.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/Commands.h"
#include "host/Format.h"
#include "host/Instance.h"
#include "host/Paths.h"
#include "host/SoundFile.h"
#include "host/StateFile.h"

namespace tarnivo::host {

namespace {

const char* const kStateHelp =
    "usage: tarnivo-host state FILE [--module PATH]\n"
    "\n"
    "Shows a state file as render --save-state writes it: one chunk record as the plug-in filled it,\n"
    "a 56-byte header (data size at byte 0, chunk ID at byte 20) and the data. Shows the size and the\n"
    "ID, the editor's saved width, height and scale, every parameter by name with its value as the\n"
    "plug-in shows it, and whether the plug-in takes the state; then what is wrong with a damaged one:\n"
    "data that ends inside the values, values that are not numbers or lie outside their ranges.\n"
    "\n"
    "options:\n"
    "  --module PATH  the module that reads the names and texts (default: the TARNIVO.aaxplugin built\n"
    "                 beside this tool)\n"
    "\n"
    "Exit codes: 0 a whole state the plug-in takes, 1 failure, 2 a damaged, foreign or unreadable file.\n";

// The layout of the plug-in's state data: the editor's int32 width, int32 height and float32 scale,
// then one double per parameter in the plug-in's order. A host knows nothing of it; this command
// knows it only to show a state.
constexpr size_t kEditorBlockBytes = 12;
// Each parameter's value is a double, so parameter i (from 0) starts at byte 12 + 8 * i of the
// data: the third parameter, i = 2, takes bytes 28 to 35.
constexpr size_t kValueBytes = 8;

// %.10g keeps at most ten significant digits and drops trailing zeros, so 0.5 prints as "0.5" and
// 1e20 as "1e+20"; NaN and infinity print as the C library spells them.
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// memcpy instead of a pointer cast, because data + at need not be aligned for T; the bytes are
// taken in the host's own byte order, and the caller must make sure at + sizeof(T) lies within the
// data.
template <typename T>
T ReadAt(const uint8_t* data, size_t at) {
  T v;
  std::memcpy(&v, data + at, sizeof v);
  return v;
}

// The value the plug-in restores from a saved one: on a whole step where the parameter has steps,
// within its range.
double RestoredValue(const HostParameter& p, double value) {
  // std::round takes halves away from zero, and the clamp comes after it: a stepped parameter with
  // range 0 .. 2 saved as 2.7 becomes 3, then 2. std::clamp requires minValue not to exceed
  // maxValue.
  if (p.info.kind == AAX_eParameterKind_Discrete) value = std::round(value);
  return std::clamp(value, p.info.minValue, p.info.maxValue);
}

// The text the host shows for a value: its value text as params lists them, else the plug-in's text.
std::string ShownValue(const Instance& instance, const HostParameter& p, double value) {
  // The text is always that of the restored value, not the saved one, so an out-of-range value
  // shows what the plug-in will actually hold.
  const double restored = RestoredValue(p, value);
  if (const char* text = FindValueText(p.info, restored)) return text;
  double normalized = 0.0;
  std::string text;
  // Both the conversion to a normalized value and the plug-in's text for it must succeed; if
  // either fails, the plain number is shown.
  if (instance.Effect().GetParameterNormalizedFromReal(p.id.c_str(), restored, &normalized) != AAX_SUCCESS ||
      instance.ValueText(p.id, normalized, &text) != AAX_SUCCESS)
    text = Number(restored);
  return text;
}

// What the state command has learnt of a state so far.
struct StateFindings {
  // Problems decide the outcome: any of them makes ShowState exit with kExitUsage and RestoreState
  // turn them into warnings. Notes are only printed.
  std::vector<std::string> problems;
  std::vector<std::string> notes;
};

// The plug-in that reads the state: an instance, its parameters (the master bypass left out, as the
// state holds none for it) and the ID of its chunk.
struct StateReader {
  // Members are destroyed in reverse order, so the instance goes before the module it was loaded
  // from, and both before services.
  HostServices services;
  std::unique_ptr<Module> module;
  std::unique_ptr<Instance> instance;
  std::vector<HostParameter> parameters;
  // The ID of the plug-in's chunk at index 0; a record whose ID differs is not read as this
  // layout.
  AAX_CTypeID ownId = 0;
};

bool OpenStateReader(const std::string& modulePath, StateReader* reader) {
  reader->instance =
      LoadInstance("state", modulePath, InstanceConfig{}, true, reader->services, &reader->module, std::cerr);
  if (!reader->instance) return false;
  std::vector<HostParameter> all;
  // A module that cannot list its parameters or name a chunk at index 0 cannot read a state, so
  // the reader fails here.
  if (reader->instance->ListParameters(&all) != AAX_SUCCESS ||
      reader->instance->Effect().GetChunkIDFromIndex(0, &reader->ownId) != AAX_SUCCESS) {
    std::cerr << "tarnivo-host: state: " << Quoted(modulePath) << ": it names no parameters or no chunk\n";
    return false;
  }
  // With the master bypass left out, parameters[i] matches the i-th double in the data.
  for (const HostParameter& p : all)
    if (!p.isMasterBypass) reader->parameters.push_back(p);
  return true;
}

void ShowRecord(const std::string& path, const StateRecord& record, int64_t trailing, const StateReader& reader,
                StateFindings& found) {
  std::cout << "state file: " << Quoted(path) << "\n";
  std::cout << "  size: " << record.DataSize() << " bytes of data after the " << kChunkHeaderBytes << "-byte header\n";
  std::cout << "  chunk ID: " << FourCCText(record.ChunkId())
            << (record.ChunkId() == reader.ownId ? ", the plug-in's"
                                                 : ", not the plug-in's " + FourCCText(reader.ownId))
            << "\n";
  if (trailing > 0) found.notes.push_back(std::to_string(trailing) + " bytes after the record are not part of it");
  // Checked on its own: this covers extra bytes that were not read through to be counted, where
  // the line above covers a counted number.
  if (trailing == kTrailingNotCounted)
    found.notes.push_back(
        "more bytes follow the record (not read on: the file is a stream or a device); they are "
        "not part of it");
}

// The editor block and the values as the plug-in restores them, in the lines the state command
// shows; what is wrong goes to found. The render and the editor warn with the same words.
struct StateData {
  std::string editor;                                       // "800 x 400 at scale 1"
  std::vector<std::pair<std::string, std::string>> values;  // label and what it holds
};

StateData ReadStateData(const StateRecord& record, const Instance& instance,
                        const std::vector<HostParameter>& parameters, StateFindings& found) {
  StateData data;
  const size_t size = static_cast<size_t>(record.DataSize());
  // Below 12 bytes no value can fit either, since every value starts at byte 12 or later. The loop
  // below then lists each parameter as missing but adds no problem of its own, so this single
  // problem covers them all.
  if (size < kEditorBlockBytes) {
    data.editor = "cut short (not applied: the editor opens at its own size)";
    found.problems.push_back("the data ends inside the editor block: no parameter is restored");
  } else {
    const int32_t width = ReadAt<int32_t>(record.Data(), 0);
    const int32_t height = ReadAt<int32_t>(record.Data(), 4);
    const float scale = ReadAt<float>(record.Data(), 8);
    data.editor = std::to_string(width) + " x " + std::to_string(height) + " at scale " + Number(scale);
    // A zero width or height, or a scale that is zero, NaN or infinite, marks the block as not
    // applied; other values, negative sizes among them, are shown as they stand.
    if (width == 0 || height == 0 || !(scale != 0.0f) || !std::isfinite(scale))
      data.editor += " (not applied: the editor opens at its own size)";
  }
  for (size_t i = 0; i < parameters.size(); ++i) {
    const HostParameter& p = parameters[i];
    const size_t at = kEditorBlockBytes + kValueBytes * i;
    const std::string label = std::to_string(i + 1) + " \"" + p.info.name + "\"";
    // Only the first value that does not fit is reported. With 30 bytes of data, i = 2 starts at
    // 28: it ends "2 bytes into" parameter 3, and i = 3 at 36 lies past the size, so it is only
    // listed. With 28 bytes, i = 2 gives "ends before".
    if (at + kValueBytes > size) {
      data.values.emplace_back(label, "not in the chunk, keeps its value");
      if (at < size && size >= kEditorBlockBytes)
        found.problems.push_back("the data ends " + std::to_string(size - at) + " bytes into the value of parameter " +
                                 label + ": it and every later parameter keep their values");
      else if (at == size && size >= kEditorBlockBytes)
        found.problems.push_back("the data ends before the value of parameter " + label +
                                 ": it and every later parameter keep their values");
      continue;
    }
    const double v = ReadAt<double>(record.Data(), at);
    // NaN or an infinity is left out of the restore, so the parameter keeps its current value.
    if (!std::isfinite(v)) {
      data.values.emplace_back(label, Number(v) + ", not a number: keeps its value");
      found.problems.push_back("parameter " + label + " holds " + Number(v) + ", which is not restored");
      continue;
    }
    const bool stepped = p.info.kind == AAX_eParameterKind_Discrete;
    const std::string shown = ShownValue(instance, p, v);
    data.values.emplace_back(label, shown + " (" + Number(v) + ")");
    // Any change made by rounding or clamping counts as a problem. For example, a stepped 0 .. 2
    // parameter saved as 2.7 is reported and restored as the text for 2.
    if (RestoredValue(p, v) != v)
      found.problems.push_back("parameter " + label + " holds " + Number(v) + ", outside its range " +
                               Number(p.info.minValue) + " .. " + Number(p.info.maxValue) +
                               (stepped ? " of whole steps" : "") + ": restored as " + shown);
  }
  const size_t whole = kEditorBlockBytes + kValueBytes * parameters.size();
  // Extra bytes after the last value only earn a note; they never make the state count as damaged.
  if (size > whole)
    found.notes.push_back("the " + std::to_string(size - whole) + " bytes after the values are not read");
  return data;
}

void ShowData(const StateRecord& record, const StateReader& reader, StateFindings& found) {
  const StateData data = ReadStateData(record, *reader.instance, reader.parameters, found);
  std::cout << "  editor: " << data.editor << "\n";
  std::cout << "  parameters: " << data.values.size() << "\n";
  // Labels 1 to 9 get a leading space, so they line up with two-digit ones.
  for (size_t i = 0; i < data.values.size(); ++i)
    std::cout << "    " << (i + 1 < 10 ? " " : "") << data.values[i].first << ": " << data.values[i].second << "\n";
}

void ShowVerdict(const StateRecord& record, const StateReader& reader, StateFindings& found) {
  // This restore changes the reading instance. CompareChunk then checks whether the plug-in now
  // reports a state equal to the record.
  const AAX_Result restored = reader.instance->RestoreChunk(record);
  if (restored != AAX_SUCCESS) {
    std::cout << "  plug-in: refuses it with code " << ResultText(restored) << "\n";
    // A foreign chunk already has a problem from ShowState, so a refusal is counted only when the
    // ID is the plug-in's; this keeps the same fault from being listed twice.
    if (record.ChunkId() == reader.ownId)
      found.problems.push_back("the plug-in refuses it with code " + ResultText(restored));
    return;
  }
  bool equal = false;
  // The result of CompareChunk is not checked: if the call fails, equal stays false and is shown
  // as not equal. An unequal state is never counted as a problem.
  reader.instance->CompareChunk(record, &equal);
  std::cout << "  plug-in: restores it"
            << (equal ? ", and compares equal afterwards" : ", but it does not compare equal afterwards") << "\n";
}

int ShowState(const std::string& path, const std::string& modulePath) {
  std::string error;
  StateRecord record;
  int64_t trailing = 0;
  // The interrupt flag is checked only after everything has been shown, so an interrupted run
  // still prints its findings but exits with kExitFailure.
  const volatile std::sig_atomic_t* interrupted = CatchInterrupts();
  if (const int code = ReadStateOption(path, &record, &trailing, &error); code != kExitDone) {
    std::cerr << "tarnivo-host: state: " << error << "\n";
    return code;
  }
  StateReader reader;
  if (!OpenStateReader(modulePath, &reader)) return kExitFailure;

  StateFindings found;
  ShowRecord(path, record, trailing, reader, found);
  // With another ID the data's layout is unknown, so it is not decoded; the plug-in is still asked
  // for its verdict.
  if (record.ChunkId() != reader.ownId) {
    found.problems.push_back(
        "the chunk is another plug-in's or another kind: its data is not shown, and the plug-in "
        "refuses it");
  } else {
    ShowData(record, reader, found);
  }
  ShowVerdict(record, reader, found);
  for (const std::string& n : found.notes) std::cout << "  note: " << n << "\n";
  if (*interrupted) {
    std::cerr << "tarnivo-host: state: interrupted\n";
    return kExitFailure;
  }
  // kExitDone only when no problem was found; any problem gives kExitUsage, the exit code 2 the
  // help text names.
  if (found.problems.empty()) {
    std::cout << "problems: none\n";
    return kExitDone;
  }
  std::cout << "problems: " << found.problems.size() << "\n";
  for (const std::string& p : found.problems) std::cout << "  " << p << "\n";
  return kExitUsage;
}

}  // namespace

// Runs before the render, so a state that could not be saved is refused before any work: the path
// must be non-empty, pass CheckOutputPath under the overwrite rule, and lie in an existing
// directory.
bool CheckStateOutput(const std::string& path, bool overwrite, std::string* error) {
  if (path.empty()) {
    *error = "--save-state needs a FILE";
    return false;
  }
  std::string why;
  if (!CheckOutputPath(path, overwrite, &why)) {
    *error = "--save-state: " + Quoted(path) + ": " + why;
    return false;
  }
  // A parent path that exists but is not a directory gets its own message, apart from one that is
  // missing.
  if (!IsDirectory(DirectoryOf(path))) {
    *error =
        "--save-state: the directory of " + Quoted(path) +
        (PathExists(DirectoryOf(path)) ? ", " + Quoted(DirectoryOf(path)) + ", is not a directory" : " does not exist");
    return false;
  }
  // The state is made only after the work, so a folder closed to it is told first.
  if (access(DirectoryOf(path).c_str(), W_OK | X_OK) != 0) {
    *error = "--save-state: cannot create a file in " + Quoted(DirectoryOf(path)) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// An interruption counts whether ReadStateFile reports it or the flag was raised during the read;
// ReadStateFile's own message is kept in the first case. Any result other than kTaken (a damaged,
// foreign or unreadable file) maps to kExitUsage. Render passes nullptr for trailing.
int ReadStateOption(const std::string& path, StateRecord* record, int64_t* trailing, std::string* error) {
  const volatile std::sig_atomic_t* interrupted = CatchInterrupts();
  const StateFileRead read = ReadStateFile(path, record, trailing, error);
  if (read == StateFileRead::kInterrupted || *interrupted) {
    if (read != StateFileRead::kInterrupted) *error = "interrupted while reading " + Quoted(path);
    return kExitFailure;
  }
  return read == StateFileRead::kTaken ? kExitDone : kExitUsage;
}

int RestoreState(Instance& instance, const std::string& path, const StateRecord& record,
                 std::vector<std::string>* warnings, std::string* error) {
  // Once the plug-in takes the state, the result is always kExitDone. The data is re-read here
  // only to turn what ReadStateData finds into warnings.
  const AAX_Result r = instance.RestoreChunk(record);
  if (r == AAX_SUCCESS) {
    std::vector<HostParameter> all, parameters;
    AAX_CTypeID own = 0;
    // A chunk the plug-in accepts under an ID other than its own, or a plug-in that cannot list
    // its parameters, gets no warnings, since the layout cannot be read.
    if (instance.ListParameters(&all) != AAX_SUCCESS || instance.Effect().GetChunkIDFromIndex(0, &own) != AAX_SUCCESS ||
        own != record.ChunkId())
      return kExitDone;  // a layout this host does not know: nothing to tell
    for (const HostParameter& p : all)
      if (!p.isMasterBypass) parameters.push_back(p);
    StateFindings found;
    ReadStateData(record, instance, parameters, found);
    for (const std::string& problem : found.problems) warnings->push_back(Quoted(path) + ": " + problem);
    return kExitDone;
  }
  *error = "the plug-in refused the state in " + Quoted(path) + " with code " + ResultText(r);
  AAX_CTypeID own = 0;
  // Only a wrong chunk ID is blamed on the file (kExitUsage); any other refusal code exits with
  // kExitFailure, and the message set above stands.
  if (r != AAX_ERROR_INVALID_CHUNK_ID) return kExitFailure;
  if (instance.Effect().GetChunkIDFromIndex(0, &own) == AAX_SUCCESS)
    *error += ": its chunk ID " + FourCCText(record.ChunkId()) + " is not the plug-in's " + FourCCText(own);
  return kExitUsage;  // another plug-in's state: the file is wrong, not the tool
}

// The chunk is taken from the plug-in first; only a successful save reaches WriteStateFile, and a
// failure there is prefixed with the option's name.
bool SaveState(const Instance& instance, const std::string& path, bool overwrite, std::string* error) {
  StateRecord record;
  const AAX_Result r = instance.SaveChunk(&record);
  if (r != AAX_SUCCESS) {
    *error = "saving the state failed with code " + ResultText(r);
    return false;
  }
  if (!WriteStateFile(path, record, overwrite, error)) {
    *error = "--save-state: " + *error;
    return false;
  }
  return true;
}

void AddStateCommand(CLI::App& app, int& exitCode) {
  CLI::App* command =
      AddCommand(app, "state", "state FILE", "show a state file: its editor block and every value", kStateHelp);
  // Kept in shared_ptrs so that the storage the options are bound to lives as long as the callback
  // that holds copies of them.
  auto files = std::make_shared<std::vector<std::string>>();
  auto module = std::make_shared<std::string>();
  command->add_option("FILE", *files);
  command->add_option("--module", *module);
  command->callback([command, files, module, &exitCode] {
    const std::string name = command->get_name();
    if (!CheckNoExtras(*command, exitCode)) return;
    const std::vector<std::string> operands = Operands(*files);
    if (operands.size() != 1) {
      exitCode = UsageError(name, "expects one FILE, got " + ArgumentCount(operands.size()));
      return;
    }
    // The option count tells a given but empty --module apart from an absent one, which falls back
    // to DefaultModulePath.
    if (command->count("--module") > 0 && module->empty()) {
      exitCode = UsageError(name, "--module needs a PATH");
      return;
    }
    if (!module->empty() && !CheckNamedModule(name, *module, exitCode)) return;
    exitCode = ShowState(operands[0], module->empty() ? DefaultModulePath() : *module);
  });
}

void AddRenderStateOptions(CLI::App& app, RenderOptions& options) {
  CLI::App* render = app.get_subcommand("render");
  struct Paths {
    std::string state;
    std::string saveState;
    StateRecord record;
  };
  // Shared by the three render hooks: checkFirst fills record, and beforeStart restores that same
  // record, so checkFirst must have run first. The hooks capture options by reference, so options
  // must outlive them.
  auto paths = std::make_shared<Paths>();
  render->add_option("--state", paths->state);
  render->add_option("--save-state", paths->saveState);
  options.checkFirst = [render, paths, &options](std::string* error) {
    if (render->count("--state") > 0) {
      if (paths->state.empty()) {
        *error = "--state needs a FILE";
        return kExitUsage;
      }
      if (const int code = ReadStateOption(paths->state, &paths->record, nullptr, error); code != kExitDone)
        return code;
      // A render whose output is the --state file would overwrite the state while it is being
      // used, so the pair is refused.
      if (SameFile(options.output, paths->state)) {
        *error = Quoted(options.output) + " is the --state FILE as well";
        return kExitUsage;
      }
    }
    if (render->count("--save-state") > 0) {
      if (!CheckStateOutput(paths->saveState, options.overwrite, error)) return kExitUsage;
      // By identity: another spelling, a link, or a file yet to be made under either name.
      const struct {
        const std::string& path;
        const char* what;
      } others[] = {
          {options.output, "the sound output"}, {options.input, "the input"}, {options.modulePath, "the module"}};
      // The first match ends the check with kExitUsage.
      for (const auto& other : others) {
        if (!SameFile(paths->saveState, other.path)) continue;
        *error = "--save-state: " + Quoted(paths->saveState) + " is " + other.what + " as well";
        return kExitUsage;
      }
    }
    return kExitDone;
  };
  options.beforeStart = [render, paths](Instance& instance, std::string* error) {
    // Without --state the render starts from the plug-in's own defaults.
    if (render->count("--state") == 0) return kExitDone;
    std::vector<std::string> warnings;
    const int code = RestoreState(instance, paths->state, paths->record, &warnings, error);
    for (const std::string& w : warnings) std::cerr << "tarnivo-host: render: warning: " << w << "\n";
    return code;
  };
  options.afterRender = [render, paths, &options](Instance& instance, std::string* error) {
    // The || stops at a missing --save-state, so SaveState runs only when the option was given.
    return render->count("--save-state") == 0 || SaveState(instance, paths->saveState, options.overwrite, error);
  };
}

}  // namespace tarnivo::host
