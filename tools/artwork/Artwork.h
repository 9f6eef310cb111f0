// The editor's artwork: the front panel and the film strips of its controls, drawn at twice the
// logical size. Positions are in logical units (half a pixel of the pictures).
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "tools/artwork/Typeface.h"

namespace tarnivo::art {

constexpr double kPixelsPerUnit = 2.0;

// Where a control's film strip lands on the panel: its top-left corner and its frame size.
struct Place {
  double x, y, size;
  double CentreX() const { return x + size / 2; }
  double CentreY() const { return y + size / 2; }
};

// Pointer angles in degrees clockwise from straight up. Continuous knobs and the screw sweep from
// about seven to about five o'clock; the stepped knobs use narrower arcs so that their marks clear
// the neighbouring scales.
constexpr double kSweep = 150.0;
double StepAngle(int step, int steps, double sweep);

struct SteppedKnob {
  Place place;
  std::vector<std::string> marks;  // the parameter's value texts, in value order
  double sweep;
};

// The captions that the two caption switches cover, and how they are inked.
struct Captions {
  Rgba maker;
  Rgba product;
};
extern const Rgba kLightInk;
extern const Rgba kRedInk;
struct CaptionBox {
  double left, top, right, bottom;
};
constexpr CaptionBox kMakerCaption{83, 213, 216, 228};
constexpr CaptionBox kProductCaption{119, 231, 178, 246};

struct Picture {
  std::string name;  // file name, as embedded ("BG@2X.PNG")
  cairo_surface_t* surface;
};

// Each returns a new ARGB image surface that the caller destroys.
cairo_surface_t* DrawPanel(const Typeface& type, const Captions& captions);
cairo_surface_t* DrawCaptionSwitch(const Typeface& type, const CaptionBox& box, bool maker);
enum class KnobColour { kBlack, kRed };
cairo_surface_t* DrawKnobStrip(KnobColour colour, double size, int frames, double sweep);
cairo_surface_t* DrawScrewStrip(double size, int frames);
cairo_surface_t* DrawLampStrip(double size);

// The panel's print laid out before it is drawn, in logical units, so that the generator's test can
// hold every text clear of the ticks and of the other texts.
struct PrintedText {
  std::string text;
  double x, y;  // the middle of the text and of its capital height
  double size, tracking;
  double left, top, right, bottom;
  double columnLeft, columnRight;  // the band's column, which the text stays inside
};
struct TickLine {
  double x0, y0, x1, y1;
  double width;
};
struct PanelPrint {
  std::vector<TickLine> ticks;
  std::vector<PrintedText> marks;    // the scale marks beside their ticks
  std::vector<PrintedText> legends;  // the controls' names
};
// The least room between a text and a tick or another text.
constexpr double kPrintGap = 2.0;
PanelPrint LayOutPanelPrint(const Typeface& type);

// All ten pictures, in the order of the editor's image table.
std::vector<Picture> DrawAll(const Typeface& type);

}  // namespace tarnivo::art
