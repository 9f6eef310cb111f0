/*
 * Creates the parameter objects and, beside them, one atomic flag per parameter that serves as a
 * queue from any thread to the editor thread. QueueParamForEditor raises a flag with release
 * ordering; EditorIdleTick clears each flag with an acquire exchange and pushes that parameter, so
 * several marks before one tick give one push, and then runs the idle hook.
 */
#include "platform/framework/IEditorDelegate.h"

IEditorDelegate::IEditorDelegate(int32_t nParams) {
  // A zero or negative count gives no parameters and no flags.
  const size_t n = nParams > 0 ? static_cast<size_t>(nParams) : 0;
  mParams.reserve(n);
  for (size_t i = 0; i < n; ++i) mParams.push_back(std::make_unique<IParam>());
  mEditorQueue = std::make_unique<std::atomic<bool>[]>(n);
  for (size_t i = 0; i < n; ++i) mEditorQueue[i].store(false, std::memory_order_relaxed);
}

IEditorDelegate::~IEditorDelegate() = default;

IParam* IEditorDelegate::GetParam(int32_t paramIdx) {
  // The cast turns a negative index into a huge unsigned one, so one comparison rejects both ends:
  // -1 becomes 4294967295.
  if (static_cast<uint32_t>(paramIdx) >= mParams.size()) return nullptr;
  return mParams[static_cast<size_t>(paramIdx)].get();
}

const IParam* IEditorDelegate::GetParam(int32_t paramIdx) const {
  if (static_cast<uint32_t>(paramIdx) >= mParams.size()) return nullptr;
  return mParams[static_cast<size_t>(paramIdx)].get();
}

void IEditorDelegate::QueueParamForEditor(int32_t paramIdx) {
  if (static_cast<uint32_t>(paramIdx) >= mParams.size()) return;
  mEditorQueue[static_cast<size_t>(paramIdx)].store(true, std::memory_order_release);
}

void IEditorDelegate::EditorIdleTick() {
  for (int32_t i = 0; i < NParams(); ++i)
    if (mEditorQueue[static_cast<size_t>(i)].exchange(false, std::memory_order_acquire)) PushParamToEditor(i);
  OnEditorIdle();
}

void IEditorDelegate::PushAllParamsToEditor() {
  for (int32_t i = 0; i < NParams(); ++i) PushParamToEditor(i);
}

// The base has no editor, so it pushes nothing.
void IEditorDelegate::PushParamToEditor(int32_t) {}
