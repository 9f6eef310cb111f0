// Film strips of the knobs, the trim screw and the power lamp. The light always falls from the top
// left; only what is fixed to a control's shaft turns with it.
#include <cmath>
#include <numbers>

#include "tools/artwork/Artwork.h"

namespace tarnivo::art {

// Steps are spread evenly from -sweep to +sweep, both ends included. For example, 4 steps with a
// 135° sweep give -135, -45, 45 and 135; 61 frames with a 150° sweep are 5° apart, and frame 30
// points straight up.
double StepAngle(int step, int steps, double sweep) {
  // With one step or none there is no arc to spread over, so the pointer stands straight up; this
  // also keeps the divisor steps - 1 from being zero.
  if (steps < 2) return 0.0;
  return -sweep + 2.0 * sweep * step / (steps - 1);
}

namespace {

// Converts this file's degree angles to the radians that sin, cos and cairo_rotate take.
constexpr double kDegree = std::numbers::pi / 180.0;

void SetColour(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void AddStop(cairo_pattern_t* p, double offset, const Rgba& c) {
  cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, c.a);
}

// Channels are given as 0–255 and scaled to cairo's 0–1 range; alpha is already 0–1.
Rgba Grey(int v, double a = 1.0) { return {v / 255.0, v / 255.0, v / 255.0, a}; }
Rgba Rgb(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

// A strip of frames stacked top to bottom; each frame is drawn with its own origin and clip.
template <class DrawFrame>
cairo_surface_t* Strip(double size, int frames, DrawFrame draw) {
  // The frame side in whole pixels, truncated: size 60 gives 120 px, so 61 frames make a 120 ×
  // 7320 strip.
  const int px = int(size * kPixelsPerUnit);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px, px * frames);
  cairo_t* cr = cairo_create(surface);
  for (int i = 0; i < frames; ++i) {
    // Save and restore around each frame, so the translate, clip and scale of one frame never add
    // to the next.
    cairo_save(cr);
    // The offset is applied before the scale, so it is in pixels and every frame starts on a whole
    // pixel row; the callback then draws in logical units from its frame's top-left corner.
    cairo_translate(cr, 0, double(px) * i);
    cairo_rectangle(cr, 0, 0, px, px);
    cairo_clip(cr);
    cairo_scale(cr, kPixelsPerUnit, kPixelsPerUnit);
    draw(cr, i);
    cairo_restore(cr);
  }
  // Only the context is released; the surface goes to the caller, who destroys it.
  cairo_destroy(cr);
  return surface;
}

// A soft shadow under a round part, falling down and to the right.
void DropShadow(cairo_t* cr, double cx, double cy, double r, double spread, double alpha) {
  // The gradient runs from 0.8 r to r + spread around a centre moved 0.6 right and 1.4 down,
  // fading from the given alpha to nothing. The filled disc ends where the fade reaches zero.
  cairo_pattern_t* p = cairo_pattern_create_radial(cx + 0.6, cy + 1.4, r * 0.8, cx + 0.6, cy + 1.4, r + spread);
  AddStop(p, 0, Grey(0, alpha));
  AddStop(p, 1, Grey(0, 0));
  cairo_set_source(cr, p);
  cairo_arc(cr, cx + 0.6, cy + 1.4, r + spread, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

struct KnobInks {
  Rgba skirtTop, skirtBottom, capLight, capDark, groove;
};

// Red knobs get the red palette; any other colour falls through to the black greys.
KnobInks InksFor(KnobColour colour) {
  if (colour == KnobColour::kRed)
    return {Rgb(150, 28, 26), Rgb(62, 8, 8), Rgb(214, 58, 48), Rgb(112, 14, 12), Rgb(40, 4, 4, 0.8)};
  return {Grey(66), Grey(10), Grey(78), Grey(12), Grey(0, 0.85)};
}

void DrawKnob(cairo_t* cr, const KnobInks& ink, double size, double angleDegrees) {
  // For size 60: c is 30, the skirt radius is 25.5 (4.5 left for the shadow) and the cap radius is
  // about 18.9.
  const double c = size / 2;
  const double skirt = size / 2 - 4.5;
  const double cap = skirt * 0.74;
  const double a = angleDegrees * kDegree;
  // The unit vector of the pointer in screen space, where y grows downward: 0° gives (0, -1),
  // which is up, and 90° gives (1, 0), which is right, so positive angles turn clockwise.
  const double ux = std::sin(a), uy = -std::cos(a);

  // The shadow goes first so that the skirt covers its inner part.
  DropShadow(cr, c, c, skirt, 4.0, 0.6);

  // Skirt: lit from above, with grip flutes that turn with the knob.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, c - skirt, 0, c + skirt);
  AddStop(p, 0, ink.skirtTop);
  AddStop(p, 1, ink.skirtBottom);
  cairo_set_source(cr, p);
  cairo_arc(cr, c, c, skirt, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  cairo_pattern_destroy(p);

  // Flutes sit at a + (i + 0.5) × 12°, half a pitch off the pointer, so the pointer always lies
  // between two flutes. Because they are offset by a, they turn with the knob.
  constexpr int kFlutes = 30;
  cairo_set_line_width(cr, 0.9);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < kFlutes; ++i) {
    const double f = a + 2 * std::numbers::pi * (i + 0.5) / kFlutes;
    const double fx = std::sin(f), fy = -std::cos(f);
    SetColour(cr, ink.groove);
    cairo_move_to(cr, c + fx * (cap + 1.6), c + fy * (cap + 1.6));
    cairo_line_to(cr, c + fx * (skirt - 0.6), c + fy * (skirt - 0.6));
    cairo_stroke(cr);
  }
  // A dark rim just inside the skirt's edge separates the knob from its shadow.
  cairo_set_line_width(cr, 0.7);
  SetColour(cr, Grey(0, 0.9));
  cairo_arc(cr, c, c, skirt - 0.35, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);
  // The machined top edge of the skirt catches the light above.
  p = cairo_pattern_create_linear(0, c - skirt, 0, c + skirt);
  // The ring fades out at 0.45 of the skirt's height, so only its upper arc shows. The gradient is
  // not rotated, so the highlight stays still while the knob turns.
  AddStop(p, 0, Grey(255, 0.32));
  AddStop(p, 0.45, Grey(255, 0.0));
  cairo_set_source(cr, p);
  cairo_set_line_width(cr, 0.6);
  cairo_arc(cr, c, c, skirt - 1.1, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);
  cairo_pattern_destroy(p);

  // Cap: a shallow dome, its bevel bright on top and dark below.
  DropShadow(cr, c, c, cap, 1.5, 0.55);
  // The bright centre of the gradient sits up and to the left of the cap's middle, to match the
  // top-left light.
  p = cairo_pattern_create_radial(c - cap * 0.35, c - cap * 0.45, cap * 0.1, c, c, cap * 1.05);
  AddStop(p, 0, ink.capLight);
  AddStop(p, 1, ink.capDark);
  cairo_set_source(cr, p);
  cairo_arc(cr, c, c, cap, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  p = cairo_pattern_create_linear(0, c - cap, 0, c + cap);
  AddStop(p, 0, Grey(255, 0.35));
  AddStop(p, 0.5, Grey(255, 0.04));
  AddStop(p, 1, Grey(0, 0.6));
  cairo_set_source(cr, p);
  cairo_set_line_width(cr, 0.8);
  cairo_arc(cr, c, c, cap - 0.4, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);
  cairo_pattern_destroy(p);

  // Pointer: a white line from near the centre across the skirt's edge.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 2.4);
  // A wider, darker copy of the pointer, moved 0.3 right and 0.5 down, is stroked first as its
  // shadow.
  SetColour(cr, Grey(0, 0.35));
  cairo_move_to(cr, c + ux * cap * 0.3 + 0.3, c + uy * cap * 0.3 + 0.5);
  cairo_line_to(cr, c + ux * (skirt - 1.8) + 0.3, c + uy * (skirt - 1.8) + 0.5);
  cairo_stroke(cr);
  // The white pointer runs from 0.3 of the cap radius to 1.8 inside the skirt's edge, crossing the
  // flutes.
  cairo_set_line_width(cr, 2.0);
  SetColour(cr, Rgb(246, 244, 236));
  cairo_move_to(cr, c + ux * cap * 0.3, c + uy * cap * 0.3);
  cairo_line_to(cr, c + ux * (skirt - 1.8), c + uy * (skirt - 1.8));
  cairo_stroke(cr);
}

}  // namespace

// Frame i shows StepAngle(i, frames, sweep), so the frame count and sweep must match the
// parameter's steps and the panel's ticks.
cairo_surface_t* DrawKnobStrip(KnobColour colour, double size, int frames, double sweep) {
  const KnobInks ink = InksFor(colour);
  return Strip(size, frames, [&](cairo_t* cr, int i) { DrawKnob(cr, ink, size, StepAngle(i, frames, sweep)); });
}

cairo_surface_t* DrawScrewStrip(double size, int frames) {
  return Strip(size, frames, [&](cairo_t* cr, int i) {
    const double c = size / 2;
    // For size 24 the head radius is 10.4, which leaves 1.6 for the shadow; the slot's half-length
    // below is then 9.1.
    const double r = size / 2 - 1.6;
    const double a = StepAngle(i, frames, kSweep) * kDegree;
    DropShadow(cr, c, c, r, 1.5, 0.6);
    // A countersunk head of bright steel.
    cairo_pattern_t* p = cairo_pattern_create_radial(c - r * 0.4, c - r * 0.45, r * 0.05, c, c, r * 1.1);
    AddStop(p, 0, Grey(236));
    AddStop(p, 0.6, Grey(168));
    AddStop(p, 1, Grey(98));
    cairo_set_source(cr, p);
    cairo_arc(cr, c, c, r, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_set_line_width(cr, 0.6);
    SetColour(cr, Grey(40, 0.9));
    cairo_arc(cr, c, c, r - 0.3, 0, 2 * std::numbers::pi);
    cairo_stroke(cr);

    // The slot across the head, with the red line that shows where it points.
    cairo_save(cr);
    cairo_translate(cr, c, c);
    // cairo_rotate with a positive angle turns clockwise on screen, as y grows downward. The slot
    // drawn along local y therefore points up at 0° and follows the same clockwise convention as
    // the knobs.
    cairo_rotate(cr, a);
    const double half = r - 1.3;
    cairo_rectangle(cr, -1.35, -half, 2.7, 2 * half);
    SetColour(cr, Grey(22));
    cairo_fill(cr);
    // A faint light strip along one wall of the slot; it lies inside the rotated frame, so it
    // turns with the slot.
    cairo_rectangle(cr, 0.75, -half, 0.6, 2 * half);
    SetColour(cr, Grey(255, 0.25));
    cairo_fill(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 1.0);
    SetColour(cr, Rgb(222, 36, 30));
    // The red line is inset 0.8 from each end of the slot, so it stays inside the dark cut.
    cairo_move_to(cr, 0, -half + 0.8);
    cairo_line_to(cr, 0, half - 0.8);
    cairo_stroke(cr);
    cairo_restore(cr);
  });
}

cairo_surface_t* DrawLampStrip(double size) {
  // Frame 0 is the dark lamp and frame 1 the lit one. For size 50 the bezel radius is 21 and the
  // lens radius 16.8.
  return Strip(size, 2, [&](cairo_t* cr, int frame) {
    const bool lit = frame == 1;
    const double c = size / 2;
    const double bezel = size / 2 - 4.0;
    const double lens = bezel - 4.2;
    if (lit) {
      // The glow is painted over the whole frame before the bezel, which covers its middle. It
      // fades from the lens edge to zero at the frame's edge, and the frame clip keeps it out of
      // the dark frame.
      cairo_pattern_t* glow = cairo_pattern_create_radial(c, c, lens, c, c, size / 2);
      AddStop(glow, 0, Rgb(255, 40, 20, 0.55));
      AddStop(glow, 1, Rgb(255, 40, 20, 0));
      cairo_set_source(cr, glow);
      cairo_paint(cr);
      cairo_pattern_destroy(glow);
    }
    DropShadow(cr, c, c, bezel, 3.0, 0.6);
    // Chrome bezel.
    cairo_pattern_t* p = cairo_pattern_create_linear(c - bezel, c - bezel, c + bezel, c + bezel);
    AddStop(p, 0, Grey(240));
    AddStop(p, 0.45, Grey(150));
    AddStop(p, 0.55, Grey(120));
    AddStop(p, 1, Grey(60));
    cairo_set_source(cr, p);
    cairo_arc(cr, c, c, bezel, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // The reversed diagonal, dark at the top left, makes this inner ring read as a recess round
    // the lens.
    p = cairo_pattern_create_linear(c - bezel, c - bezel, c + bezel, c + bezel);
    AddStop(p, 0, Grey(50));
    AddStop(p, 1, Grey(225));
    cairo_set_source(cr, p);
    cairo_arc(cr, c, c, lens + 1.6, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // A near-black gap between the recess and the lens.
    SetColour(cr, Grey(8));
    cairo_arc(cr, c, c, lens + 0.7, 0, 2 * std::numbers::pi);
    cairo_fill(cr);

    // Domed red lens, dark or glowing.
    p = cairo_pattern_create_radial(c - lens * 0.2, c - lens * 0.25, lens * 0.05, c, c, lens);
    if (lit) {
      AddStop(p, 0, Rgb(255, 196, 170));
      AddStop(p, 0.35, Rgb(255, 62, 38));
      AddStop(p, 1, Rgb(168, 14, 8));
    } else {
      AddStop(p, 0, Rgb(112, 26, 22));
      AddStop(p, 0.5, Rgb(70, 10, 8));
      AddStop(p, 1, Rgb(30, 4, 4));
    }
    cairo_set_source(cr, p);
    cairo_arc(cr, c, c, lens, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Reflection of the room light on the dome.
    cairo_save(cr);
    cairo_translate(cr, c - lens * 0.32, c - lens * 0.42);
    // The vertical squash turns the round highlight into a flat ellipse up and to the left. The
    // save and restore keep the squash from reaching later drawing.
    cairo_scale(cr, 1.0, 0.62);
    p = cairo_pattern_create_radial(0, 0, 0, 0, 0, lens * 0.48);
    // The reflection is stronger on the lit lens.
    AddStop(p, 0, Grey(255, lit ? 0.55 : 0.32));
    AddStop(p, 1, Grey(255, 0));
    cairo_set_source(cr, p);
    cairo_arc(cr, 0, 0, lens * 0.48, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
  });
}

}  // namespace tarnivo::art
