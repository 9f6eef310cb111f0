// The host's window for the editor when it is closed from outside: the process ends cleanly whichever
// news it read first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/EditorView.h"
#include "tests/editor/XvfbServer.h"

#include <X11/Xlib.h>

namespace editor_test {
namespace {

// Ends the process: 0 when the view went without an error, 3 when it could not open.
[[noreturn]] void DestroyAViewWhoseWindowWentOutside(const std::string& display) {
  tarnivo::host::HostController controller{48000.0, AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo};
  std::string error;
  auto view = tarnivo::host::EditorView::Open(controller, 200, 100, &error);
  if (!view) std::exit(3);
  Display* other = XOpenDisplay(display.c_str());
  XDestroyWindow(other, static_cast<::Window>(view->WindowId()));
  XSync(other, False);
  XCloseDisplay(other);
  view.reset();  // its Pump never saw the news
  std::exit(0);
}

TEST(EditorView, AWindowDestroyedFromOutsideBeforeItsNewsIsReadGoesQuietly) {
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  EXPECT_EXIT(DestroyAViewWhoseWindowWentOutside(server.Name()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace editor_test
