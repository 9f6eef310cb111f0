// The editor delegate of a plug-in whose editor is drawn by the framework's graphics layer: the two
// callables the plug-in installs (make-graphics, layout), the editor's size limits and the size the
// editor had when it was last closed.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/framework/IEditorDelegate.h"

class IGraphics;

struct EditorSizeLimits {
  int32_t width = 0;  // the size the editor opens at, in logical units
  int32_t height = 0;
  int32_t minWidth = 0;
  int32_t maxWidth = 0;
  int32_t minHeight = 0;
  int32_t maxHeight = 0;
};

class IGEditorDelegate : public IEditorDelegate {
 public:
  using MakeGraphicsFunc = std::function<IGraphics*()>;
  using LayoutFunc = std::function<void(IGraphics*)>;

  IGEditorDelegate(int32_t nParams, const EditorSizeLimits& limits, bool hasEditor);
  ~IGEditorDelegate() override;

  // [main thread] Installed by the plug-in's constructor and kept for its life.
  void SetMakeGraphicsFunc(MakeGraphicsFunc func) { mMakeGraphicsFunc = std::move(func); }
  void SetLayoutFunc(LayoutFunc func) { mLayoutFunc = std::move(func); }
  const MakeGraphicsFunc& GetMakeGraphicsFunc() const { return mMakeGraphicsFunc; }
  const LayoutFunc& GetLayoutFunc() const { return mLayoutFunc; }

  // [editor thread] Opening and laying out the editor; they come with the graphics layer.
  IGraphics* BuildGraphics();
  void RunLayout();

  bool HasEditor() const { return mHasEditor; }
  const EditorSizeLimits& SizeLimits() const { return mSizeLimits; }

  // The editor's size when it was last closed, or as a restored state gave it; all zero until then.
  int32_t SavedEditorWidth() const { return mSavedEditorWidth; }
  int32_t SavedEditorHeight() const { return mSavedEditorHeight; }
  float SavedEditorScale() const { return mSavedEditorScale; }
  void SetSavedEditorSize(int32_t width, int32_t height, float scale) {
    mSavedEditorWidth = width;
    mSavedEditorHeight = height;
    mSavedEditorScale = scale;
  }

 private:
  MakeGraphicsFunc mMakeGraphicsFunc;
  LayoutFunc mLayoutFunc;
  EditorSizeLimits mSizeLimits;
  bool mHasEditor;
  int32_t mSavedEditorWidth = 0;
  int32_t mSavedEditorHeight = 0;
  float mSavedEditorScale = 0.0f;
};
