// The side of a plug-in that an editor talks to: the parameter objects, and the queue that carries
// parameter changes from other threads to the editor's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/framework/IParam.h"

class IEditorDelegate {
 public:
  // Creates nParams parameters in the framework's defaults. Throws std::bad_alloc.
  explicit IEditorDelegate(int32_t nParams);
  virtual ~IEditorDelegate();
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  int32_t NParams() const { return static_cast<int32_t>(mParams.size()); }
  // Null outside 0 .. NParams() - 1.
  IParam* GetParam(int32_t paramIdx);
  const IParam* GetParam(int32_t paramIdx) const;

  // [any thread] Marks a parameter for the editor's next idle tick. Takes no lock and allocates
  // nothing; a parameter marked twice before the tick is pushed once.
  void QueueParamForEditor(int32_t paramIdx);

  static constexpr int32_t kIdleIntervalMs = 20;

  // [editor thread] Every kIdleIntervalMs while the plug-in lives: pushes the queued parameters to
  // the editor, then runs the idle hook. The host binding's idle call drives it.
  void EditorIdleTick();

  // [editor thread] Sets every control bound to a parameter to its current normalised value.
  void PushAllParamsToEditor();
  // [editor thread] The same for one parameter. Nothing to do while no editor is open.
  virtual void PushParamToEditor(int32_t paramIdx);

 protected:
  // [editor thread] Runs at the end of every idle tick, after the queue has been drained.
  virtual void OnEditorIdle() {}

 private:
  std::vector<std::unique_ptr<IParam>> mParams;
  std::unique_ptr<std::atomic<bool>[]> mEditorQueue;
};
