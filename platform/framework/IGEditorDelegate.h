// The editor delegate of a plug-in whose editor is drawn by the framework's graphics layer: the two
// callables the plug-in installs (make-graphics, layout), the open graphics object, the editor's size
// limits, the size the editor had when it was last closed, and the path from the editor to the host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/framework/IEditorDelegate.h"
#include "platform/framework/IGraphicsStructs.h"

class IByteChunk;
class IGraphics;

struct EditorSizeLimits {
  int32_t width = 0;  // the size the editor opens at, in logical units
  int32_t height = 0;
  int32_t minWidth = 0;
  int32_t maxWidth = 0;
  int32_t minHeight = 0;
  int32_t maxHeight = 0;
};

// What the editor tells the host while it is open; the host binding's editor bridge provides it.
class IEditorHost {
 public:
  // [editor thread] True when the host takes the press itself (for example to show its own menu).
  virtual bool OfferPressToHost(int32_t paramIdx, const IMouseMod& mod) = 0;
  virtual void BeginGesture(int32_t paramIdx) = 0;
  virtual void EndGesture(int32_t paramIdx) = 0;
  // The editor's new size in pixels.
  virtual void ResizeView(int32_t width, int32_t height) = 0;

 protected:
  ~IEditorHost() = default;
};

class IGEditorDelegate : public IEditorDelegate {
 public:
  using MakeGraphicsFunc = std::function<IGraphics*()>;
  using LayoutFunc = std::function<void(IGraphics*)>;

  IGEditorDelegate(int32_t nParams, const EditorSizeLimits& limits, bool hasEditor);
  // Deletes an open graphics object before the callables go.
  ~IGEditorDelegate() override;

  // [main thread] Installed by the plug-in's constructor and kept for its life.
  void SetMakeGraphicsFunc(MakeGraphicsFunc func) { mMakeGraphicsFunc = std::move(func); }
  void SetLayoutFunc(LayoutFunc func) { mLayoutFunc = std::move(func); }
  const MakeGraphicsFunc& GetMakeGraphicsFunc() const { return mMakeGraphicsFunc; }
  const LayoutFunc& GetLayoutFunc() const { return mLayoutFunc; }

  // [editor thread] The open graphics object, or null while the editor is closed.
  IGraphics* GetUI() const { return mGraphics.get(); }

  // [editor thread] Makes the graphics object through the make-graphics callable and keeps it.
  IGraphics* BuildGraphics();
  // [editor thread] Runs the layout callable on the graphics object.
  void RunLayout();
  // [editor thread] Opens the editor as a child of the native parent (an X11 window ID), or offscreen
  // for a parent of 0 or when no window can be had. Returns the window's ID, 0 offscreen or when no
  // graphics object could be made. An editor that is open already stays as it is.
  uintptr_t OpenEditor(uintptr_t parent);
  // [editor thread] Keeps the size as the saved one and deletes the graphics object.
  void CloseEditor();

  // [editor thread] Resizes the open editor: width and height held within the size limits, scale
  // within the graphics object's; nothing happens when that is the current size. Tells the host the
  // pixel size; the window follows. Does nothing while the editor is closed.
  void ApplyEditorSize(int32_t width, int32_t height, float scale, bool platformResize);
  // [editor thread] Asks the host for a view of the pixel size when it differs from the last asked.
  void ResizeEditorWindow(int32_t width, int32_t height);
  // The view size last asked of the host; false while none has been.
  bool ReportEditorSize(int32_t* width, int32_t* height) const;

  // [editor thread] The control-changed path of a value; the plug-in base gives the host binding's
  // body. Here the value is only stored.
  virtual void ApplyEditorParamValue(int32_t paramIdx, double normalized);
  // [editor thread] Sets the controls bound to the parameter to its value, without actions.
  void PushParamToEditor(int32_t paramIdx) override;

  // [editor thread] The host's side of a gesture; nothing without a host.
  bool OfferPressToHost(int32_t paramIdx, const IMouseMod& mod);
  void BeginInformHostOfParamChange(int32_t paramIdx);
  void EndInformHostOfParamChange(int32_t paramIdx);
  // [main thread] The host binding connects its host here; null disconnects.
  void SetEditorHost(IEditorHost* host) { mEditorHost = host; }
  // [editor thread] A screen scale the host gives, which wins over the display's; 0 forgets it.
  // Applied to an open editor at once.
  void SetHostScreenScale(float scale);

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

  // The editor block of a saved state: int32 width, int32 height, float32 scale.
  static constexpr int32_t kEditorStateBytes = 12;
  // [main thread] Appends the editor block: the open editor's size, else the saved one.
  void WriteEditorState(IByteChunk& chunk) const;
  // [main thread] Reads an editor block from startPos: an open editor is resized to it, a closed
  // one keeps it as its saved size; a block with a zero value resizes nothing. Returns
  // startPos + kEditorStateBytes, or -1 when the data ends inside the block.
  int32_t ReadEditorState(const IByteChunk& chunk, int32_t startPos);

 private:
  MakeGraphicsFunc mMakeGraphicsFunc;
  LayoutFunc mLayoutFunc;
  std::unique_ptr<IGraphics> mGraphics;  // after the callables, so that it goes first
  EditorSizeLimits mSizeLimits;
  bool mHasEditor;
  bool mClosing = false;
  bool mLaidOut = false;
  int32_t mSavedEditorWidth = 0;
  int32_t mSavedEditorHeight = 0;
  float mSavedEditorScale = 0.0f;
  IEditorHost* mEditorHost = nullptr;
  float mHostScreenScale = 0.0f;
  int32_t mViewWidth = 0;  // last asked of the host
  int32_t mViewHeight = 0;
};
