// The host's view container for the plug-in's editor: a top-level X11 window titled "TARNIVO" that
// follows the editor's size (its size hints hold a window manager to it too), and the path on which
// the editor's edits reach the host controller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/HostController.h"
#include "platform/aax/AAX_IEffectGUI.h"

namespace tarnivo::host {

class EditorView final : public AAX_IViewContainer {
 public:
  // [main thread] Null with a message when no display can be opened.
  static std::unique_ptr<EditorView> Open(HostController& controller, int32_t width, int32_t height,
                                          std::string* error);
  ~EditorView();
  // [main thread] When the connection to the X server breaks (the server went away), last runs
  // and the process ends with exit code 1: Xlib cannot go on after that. For every connection of the
  // process, the editor's own included.
  static void OnDisplayLost(std::function<void()> last);
  EditorView(const EditorView&) = delete;
  EditorView& operator=(const EditorView&) = delete;

  // The X11 window ID the editor is attached to.
  uintptr_t WindowId() const { return mWindow; }
  int FileDescriptor() const;
  // Bits per pixel of the window (the display's default depth); the editor draws into 24 or 32.
  int Depth() const;
  // [main thread] Handles the window's events; false once the user has closed it.
  bool Pump();
  // [main thread] Whether the window is gone, asked of the server rather than of the news read so far.
  bool Gone();

  AAX_Result SetViewSize(int32_t width, int32_t height) override;
  AAX_Result HandleParameterMouseDown(const char* parameterId, uint32_t modifiers, bool* taken) override;
  AAX_Result BeginParameterEdit(const char* parameterId) override;
  AAX_Result EndParameterEdit(const char* parameterId) override;

 private:
  EditorView(HostController& controller, void* display, unsigned long window, unsigned long deleteAtom);

  HostController& mController;
  void* mDisplay;  // Display*, kept out of this header
  unsigned long mWindow;
  unsigned long mDeleteAtom;
  bool mClosed = false;
};

// A container without a window, for an editor opened offscreen: it hears the size and takes no press.
class OffscreenView final : public AAX_IViewContainer {
 public:
  AAX_Result SetViewSize(int32_t width, int32_t height) override {
    this->width = width;
    this->height = height;
    return AAX_SUCCESS;
  }
  AAX_Result HandleParameterMouseDown(const char*, uint32_t, bool* taken) override {
    if (taken) *taken = false;
    return AAX_SUCCESS;
  }
  AAX_Result BeginParameterEdit(const char*) override { return AAX_SUCCESS; }
  AAX_Result EndParameterEdit(const char*) override { return AAX_SUCCESS; }
  int32_t width = 0;
  int32_t height = 0;
};

}  // namespace tarnivo::host
