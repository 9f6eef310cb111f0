// The front panel: brushed dark aluminium with printed legends and scales, the rack ears with their
// mounting slots, and the caption block that the two caption switches cover.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "tools/artwork/Artwork.h"

namespace tarnivo::art {

// These two inks are defined here and declared in the header; the caption switches pick between
// them.
const Rgba kLightInk{0.91, 0.89, 0.83, 1.0};
const Rgba kRedInk{0.90, 0.17, 0.13, 1.0};

namespace {

// In logical units; at 2 pixels per unit the panel is 2010 × 571 pixels.
constexpr double kPanelWidth = 1005.0;
constexpr double kPanelHeight = 285.5;
constexpr double kDegree = std::numbers::pi / 180.0;

// Control places, from the editor's control table.
constexpr Place kInput{423, 199, 60}, kOutput{518, 199, 60}, kLowpass{677, 199, 60}, kHighpass{264, 199, 60};
// Each Place is the top-left corner and frame size, so kLowGain's centre is (245, 71).
constexpr Place kLowGain{215, 41, 60}, kLowBlend{156, 113, 60};
constexpr Place kMidAGain{423, 41, 60}, kMidABlend{365, 113, 60};
constexpr Place kMidBGain{631, 41, 60}, kMidBBlend{573, 113, 60};
constexpr Place kHighGain{840, 41, 60}, kHighBlend{783, 113, 60};
constexpr Place kTrim{490, 190, 24}, kLamp{478, 119, 50};

// Frame size, value texts and sweep; each knob gets one tick and one mark per text. For example,
// four marks over 135° sit at -135, -45, 45 and 135 degrees. Mid B reuses Mid A's texts.
const SteppedKnob kLowFrequency{{100, 43, 58}, {"35Hz", "60Hz", "110Hz", "220Hz"}, 135.0};
const SteppedKnob kMidAFrequency{{307, 41, 60}, {".36kHz", ".7kHz", "1.6kHz", "3.6kHz", "4.8kHz", "7.2kHz"}, 125.0};
const SteppedKnob kMidBFrequency{{516, 41, 60}, kMidAFrequency.marks, 125.0};
const SteppedKnob kHighFrequency{{723, 41, 60}, {"5kHz", "7kHz", "10kHz", "12.5kHz", "15kHz"}, 120.0};

// The four bands' columns: left and right edges.
struct Band {
  const char* title;
  double left, right;
};
// The columns meet edge to edge, each right edge being the next band's left edge; marks and
// legends are held inside their column.
constexpr Band kBands[] = {{"LOW", 83, 291}, {"MID A", 291, 499}, {"MID B", 499, 707}, {"HIGH", 707, 916}};

// As large as the room between the controls allows: the generator's test holds the gaps.
constexpr double kLegendSize = 8.0;
constexpr double kLegendTracking = 0.55;
constexpr double kMarkSize = 8.0;
constexpr double kSubtitleSize = 6.6;

void SetColour(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Screen-printed lettering: a faint dark edge below and to the right makes it read as ink on metal.
void Print(cairo_t* cr, const Typeface& type, const std::string& text, double x, double y, double size,
           const TextPlacement& placement, const Rgba& ink) {
  cairo_save(cr);
  // The offset is applied while the path is built, so the path keeps it after cairo_restore. The
  // restore removes the offset but leaves the path, which this code then fills as a dark shadow.
  cairo_translate(cr, 0.3, 0.4);
  type.AddPath(cr, text, x, y, size, placement);
  cairo_restore(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_fill(cr);
  // The same text is built again without the offset and filled with the ink, on top of its shadow.
  type.AddPath(cr, text, x, y, size, placement);
  SetColour(cr, ink);
  cairo_fill(cr);
}

// Fills the surface with brushed aluminium: long horizontal streaks from a fixed-seed generator, so
// that every build paints the same grain.
void BrushedMetal(cairo_surface_t* surface) {
  // Flush before writing pixels directly, and mark the surface dirty afterwards so cairo knows the
  // data changed.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  uint32_t state = 0x2545F491u;
  // A 32-bit xorshift step. Its top 24 bits, divided by 2^24, fall in [0, 1), and doubling and
  // subtracting 1 maps them to [-1, 1).
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (state >> 8) * (1.0 / 16777216.0) * 2.0 - 1.0;  // -1 to 1
  };
  std::vector<double> row(static_cast<size_t>(w)), streak(static_cast<size_t>(w));
  double rowTone = 0.0;
  for (int y = 0; y < h; ++y) {
    // Each row's tone is 70% of the last row's and 30% new noise, so neighbouring rows drift
    // together instead of flickering.
    rowTone = 0.7 * rowTone + 0.3 * next();
    for (auto& v : row) v = next();
    // A running mean along the row stretches the noise into streaks.
    constexpr int kReach = 24;
    double sum = 0.0;
    // The first window covers samples -24 to 24 (49 in all), with indices wrapped round the row.
    for (int x = -kReach; x <= kReach; ++x) sum += row[size_t((x + w) % w)];
    for (int x = 0; x < w; ++x) {
      streak[size_t(x)] = sum / (2 * kReach + 1);
      // The window slides one sample: the sample at x + 25 comes in and the one at x - 24 goes
      // out. The wrap makes the streaks continue across the row's ends.
      sum += row[size_t((x + kReach + 1) % w)] - row[size_t((x - kReach + w) % w)];
    }
    auto* pixels = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < w; ++x) {
      const double fine = row[size_t(x)];
      // Base grey 50 plus row tone, streak and fine grain. With all three at zero, v is 50 and the
      // pixel becomes R 50, G 52 (51.5 rounded), B 54, a slightly cool grey.
      const double v = 50.0 + 3.2 * rowTone + 16.0 * streak[size_t(x)] + 1.6 * fine;
      auto channel = [](double c) { return uint32_t(std::lround(std::fmin(255.0, std::fmax(0.0, c)))); };
      // ARGB32 is a native-endian 32-bit word with alpha in the top byte. Every pixel here is
      // opaque, so premultiplication changes nothing.
      pixels[x] = 0xFF000000u | channel(v) << 16 | channel(v + 1.5) << 8 | channel(v + 4.0);
    }
  }
  cairo_surface_mark_dirty(surface);
}

void PanelLight(cairo_t* cr) {
  // Light from above: the top of the panel a little brighter, the bottom a little darker.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, kPanelHeight);
  // Faint white at the top, clear at the middle, darker at the bottom.
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.07);
  cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.0);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0.22);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  // Bevelled edges all round.
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
  // Lines at 0.5 with width 1 cover the first logical unit exactly.
  cairo_move_to(cr, 0, 0.5);
  cairo_line_to(cr, kPanelWidth, 0.5);
  cairo_move_to(cr, 0.5, 0);
  cairo_line_to(cr, 0.5, kPanelHeight);
  cairo_stroke(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_move_to(cr, 0, kPanelHeight - 0.5);
  cairo_line_to(cr, kPanelWidth, kPanelHeight - 0.5);
  cairo_move_to(cr, 1003.5, 0);
  cairo_line_to(cr, 1003.5, kPanelHeight);
  cairo_stroke(cr);
}

// An engraved line: a dark cut with a lit lower lip.
void Groove(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_set_line_width(cr, 0.8);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
  cairo_move_to(cr, x0 + 0.7, y0 + 0.7);
  cairo_line_to(cr, x1 + 0.7, y1 + 0.7);
  cairo_stroke(cr);
}

// A rack ear's oblong mounting slot, cut through the panel.
void MountingSlot(cairo_t* cr, double cx, double cy) {
  // The slot is 23 long and 9 wide. Its ends are half circles of radius 4.5, centred 7 to either
  // side of cx.
  constexpr double kLength = 23.0, kWidth = 9.0;
  auto slot = [&](double dx, double dy) {
    const double r = kWidth / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx - kLength / 2 + r + dx, cy + dy, r, std::numbers::pi / 2, 3 * std::numbers::pi / 2);
    cairo_arc(cr, cx + kLength / 2 - r + dx, cy + dy, r, -std::numbers::pi / 2, std::numbers::pi / 2);
    cairo_close_path(cr);
  };
  // A light copy offset down and to the right is filled first; the dark slot drawn on top leaves
  // only its lower-right lip lit.
  slot(0.6, 0.8);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
  cairo_fill(cr);
  slot(0, 0);
  // Darkest at the top edge, as the upper wall of the cut shades the slot.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, cy - kWidth / 2, 0, cy + kWidth / 2);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.02, 0.02, 0.02);
  cairo_pattern_add_color_stop_rgb(p, 0.6, 0.07, 0.07, 0.08);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.13, 0.13, 0.14);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

struct Tick {
  double angle;
  bool major;
};
struct Mark {
  double angle;
  std::string text;
};
struct Column {
  double left, right;
};
// The bottom row has no band columns; the rack ears bound it.
constexpr Column kBottomRow{61, 943};

// Tick lengths beyond the inner radius.
constexpr double kMajorTick = 3.4;
constexpr double kMinorTick = 2.0;

PrintedText TextAt(const Typeface& type, const std::string& text, double x, double y, double size, double tracking,
                   const Column& column) {
  // The box is centred on (x, y): the width comes from the typeface with tracking, and the height
  // is the cap height. The column is stored so the test can check the text against it.
  const double w = type.Width(text, size, tracking), h = type.CapHeight(size);
  return {text, x, y, size, tracking, x - w / 2, y - h / 2, x + w / 2, y + h / 2, column.left, column.right};
}

// Ticks just outside the knob's frame and a mark beyond the end of each labelled one: the mark's box
// kPrintGap from the tick's end, measured along the tick. A mark that would leave its band's column
// turns along the rim towards the vertical until it stays inside.
void Scale(PanelPrint& print, const Typeface& type, const Place& place, const std::vector<Tick>& ticks,
           const std::vector<Mark>& marks, const Column& column) {
  const double cx = place.CentreX(), cy = place.CentreY();
  // For a 60-unit knob, ticks start at 31.2 from the centre; majors end at 34.6 and minors at
  // 33.2.
  const double inner = place.size / 2 + 1.2;
  for (const Tick& t : ticks) {
    const double a = t.angle * kDegree;
    const double ux = std::sin(a), uy = -std::cos(a);
    const double outer = inner + (t.major ? kMajorTick : kMinorTick);
    print.ticks.push_back({cx + ux * inner, cy + uy * inner, cx + ux * outer, cy + uy * outer, t.major ? 0.9 : 0.6});
  }
  // For size 60 the reach is 36.6. Every mark is measured from where a major tick would end,
  // whatever its own tick is.
  const double reach = inner + kMajorTick + kPrintGap;
  for (const Mark& m : marks) {
    const double w = type.Width(m.text, kMarkSize), h = type.CapHeight(kMarkSize);
    double angle = m.angle;
    PrintedText placed;
    // The mark turns at most 90 degrees, 1° per try. If no try fits, the last position is kept.
    for (int turn = 0; turn <= 90; ++turn) {
      const double a = angle * kDegree;
      const double ux = std::sin(a), uy = -std::cos(a);
      // The box's nearest point along the direction lies half its extent in that direction short of its centre.
      const double d = reach + w / 2 * std::fabs(ux) + h / 2 * std::fabs(uy);
      placed = TextAt(type, m.text, cx + ux * d, cy + uy * d, kMarkSize, 0.0, column);
      if (placed.left >= column.left + kPrintGap && placed.right <= column.right - kPrintGap) break;
      // Marks in the upper half turn towards 0° (straight up), the others towards ±180° (straight
      // down) on their own side. For example, -150 becomes -151 and 150 becomes 151, while 60
      // becomes 59.
      const double vertical = std::fabs(angle) < 90.0 ? 0.0 : (angle > 0 ? 180.0 : -180.0);
      angle += angle < vertical ? 1.0 : -1.0;
    }
    print.marks.push_back(placed);
  }
}

// Maps min to max onto -150 to +150 degrees: Angle(6, -18, 18) is 50.
double Angle(double value, double min, double max) { return -kSweep + 2 * kSweep * (value - min) / (max - min); }

std::string Number(double v, bool sign) {
  char text[16];
  // %g drops trailing zeros, so 650.0 prints as "650". With sign set, only positive values get a
  // plus; 0 prints as "0".
  std::snprintf(text, sizeof text, sign && v > 0 ? "+%g" : "%g", v);
  return text;
}

void GainScale(PanelPrint& print, const Typeface& type, const Place& place, const Column& column) {
  std::vector<Tick> ticks;
  // 13 ticks, 25° apart; majors fall at -18, -12, -6, 0, 6, 12 and 18 dB.
  for (int db = -18; db <= 18; db += 3) ticks.push_back({Angle(db, -18, 18), db % 6 == 0});
  Scale(print, type, place, ticks, {{-kSweep, "-18"}, {0, "0"}, {kSweep, "+18"}}, column);
}

void BlendScale(PanelPrint& print, const Typeface& type, const Place& place, const Column& column) {
  std::vector<Tick> ticks;
  // 11 ticks; the majors are at 0, 5 and 10.
  for (int i = 0; i <= 10; ++i) ticks.push_back({Angle(i, 0, 10), i % 5 == 0});
  Scale(print, type, place, ticks, {{-kSweep, "N"}, {kSweep, "A"}}, column);
}

void SteppedScale(PanelPrint& print, const Typeface& type, const SteppedKnob& knob, const Column& column) {
  std::vector<Tick> ticks;
  std::vector<Mark> marks;
  // The number of steps comes from the number of value texts, so the ticks line up with a knob
  // strip drawn with that many frames and the same sweep.
  const int steps = int(knob.marks.size());
  for (int i = 0; i < steps; ++i) {
    ticks.push_back({StepAngle(i, steps, knob.sweep), true});
    marks.push_back({StepAngle(i, steps, knob.sweep), knob.marks[size_t(i)]});
  }
  Scale(print, type, knob.place, ticks, marks, column);
}

void BottomScales(PanelPrint& print, const Typeface& type) {
  std::vector<Tick> ticks;
  std::vector<Mark> marks;
  // The high-pass knob runs on a square-law curve: position = sqrt((f - 20) / 630).
  auto highpass = [](double hz) { return -kSweep + 2 * kSweep * std::sqrt((hz - 20.0) / 630.0); };
  for (double hz : {20.0, 30.0, 50.0, 100.0, 150.0, 200.0, 300.0, 400.0, 500.0, 650.0}) {
    // Labelled frequencies get a major tick and a mark; the others get a minor tick.
    const bool labelled = hz == 20 || hz == 50 || hz == 100 || hz == 200 || hz == 400 || hz == 650;
    ticks.push_back({highpass(hz), labelled});
    if (labelled) marks.push_back({highpass(hz), Number(hz, false)});
  }
  Scale(print, type, kHighpass, ticks, marks, kBottomRow);

  ticks.clear();
  marks.clear();
  for (int khz = 8; khz <= 20; ++khz) {
    // Labels fall at 8, 11, 14, 17 and 20 kHz, on ticks 25° apart.
    const bool labelled = (khz - 8) % 3 == 0;
    ticks.push_back({Angle(khz, 8, 20), labelled});
    if (labelled) marks.push_back({Angle(khz, 8, 20), Number(khz, false)});
  }
  Scale(print, type, kLowpass, ticks, marks, kBottomRow);

  ticks.clear();
  for (int i = 0; i <= 10; ++i) ticks.push_back({Angle(i, 0, 10), i % 5 == 0});
  Scale(print, type, kInput, ticks, {{-kSweep, "0"}, {0, "50"}, {kSweep, "100"}}, kBottomRow);

  ticks.clear();
  // 13 ticks every 4 dB; the majors are at -24, -12, 0, 12 and 24.
  for (int db = -24; db <= 24; db += 4) ticks.push_back({Angle(db, -24, 24), db % 12 == 0});
  Scale(print, type, kOutput, ticks, {{-kSweep, "-24"}, {0, "0"}, {kSweep, "+24"}}, kBottomRow);

  // The trim screw: three small ticks, its ends and its centre.
  const double cx = kTrim.CentreX(), cy = kTrim.CentreY();
  // For the trim screw (centre 502, 202; half-size 12) the ticks run 13 to 15.2 from the centre.
  // They get no marks and do not go through Scale.
  for (double angle : {-kSweep, 0.0, kSweep}) {
    const double a = angle * kDegree;
    print.ticks.push_back(
        {cx + std::sin(a) * 13.0, cy - std::cos(a) * 13.0, cx + std::sin(a) * 15.2, cy - std::cos(a) * 15.2, 0.8});
  }
}

void Legend(PanelPrint& print, const Typeface& type, const std::string& text, double x, double y,
            const Column& column) {
  print.legends.push_back(TextAt(type, text, x, y, kLegendSize, kLegendTracking, column));
}

// A printed tick: a faint shadow below and to the right, then the ink.
void DrawTick(cairo_t* cr, const TickLine& t) {
  // The shadow offset matches Print's (0.3, 0.4), so ticks and text share one light direction.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, t.width);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_move_to(cr, t.x0 + 0.3, t.y0 + 0.4);
  cairo_line_to(cr, t.x1 + 0.3, t.y1 + 0.4);
  cairo_stroke(cr);
  SetColour(cr, kLightInk);
  cairo_move_to(cr, t.x0, t.y0);
  cairo_line_to(cr, t.x1, t.y1);
  cairo_stroke(cr);
}

void BandHeaders(cairo_t* cr, const Typeface& type) {
  // Each title is centred in its band at y 16. Rules run from 10 inside the band's edges to 7
  // short of the title's ends.
  constexpr double kY = 16.0, kSize = 8.4, kTracking = 1.6;
  for (const Band& band : kBands) {
    const double centre = (band.left + band.right) / 2;
    const double half = type.Width(band.title, kSize, kTracking) / 2;
    Print(cr, type, band.title, centre, kY, kSize, {0.5, true, kTracking}, kLightInk);
    cairo_set_line_width(cr, 0.7);
    cairo_set_source_rgba(cr, kLightInk.r, kLightInk.g, kLightInk.b, 0.55);
    cairo_move_to(cr, band.left + 10, kY);
    cairo_line_to(cr, centre - half - 7, kY);
    cairo_move_to(cr, centre + half + 7, kY);
    cairo_line_to(cr, band.right - 10, kY);
    cairo_stroke(cr);
  }
}

// The caption block: the maker's name and the product's name, each where its switch sits, and the
// subtitle below them.
void CaptionBlock(cairo_t* cr, const Typeface& type, const Captions& captions) {
  // An engraved frame round the block.
  constexpr double kLeft = 73.5, kTop = 204.5, kRight = 225.5, kBottom = 266.5, kRadius = 4.0;
  // Traces the rounded frame moved d down and to the right, with corner arcs going clockwise from
  // the top left.
  auto frame = [&](double d) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, kLeft + kRadius + d, kTop + kRadius + d, kRadius, std::numbers::pi, 1.5 * std::numbers::pi);
    cairo_arc(cr, kRight - kRadius + d, kTop + kRadius + d, kRadius, 1.5 * std::numbers::pi, 2 * std::numbers::pi);
    cairo_arc(cr, kRight - kRadius + d, kBottom - kRadius + d, kRadius, 0, 0.5 * std::numbers::pi);
    cairo_arc(cr, kLeft + kRadius + d, kBottom - kRadius + d, kRadius, 0.5 * std::numbers::pi, std::numbers::pi);
    cairo_close_path(cr);
  };
  // A faint dark fill, then a light stroke moved 0.7, then the dark stroke in place, which gives
  // the same engraved look as Groove.
  frame(0);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.1);
  cairo_fill(cr);
  cairo_set_line_width(cr, 0.8);
  frame(0.7);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
  cairo_stroke(cr);
  frame(0);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
  cairo_stroke(cr);
  // Each caption is centred on its CaptionBox: the maker's at (149.5, 220.5) and the product's at
  // (148.5, 238.5). This way the switch strips cut out exactly the text they recolour.
  const double makerX = (kMakerCaption.left + kMakerCaption.right) / 2;
  const double makerY = (kMakerCaption.top + kMakerCaption.bottom) / 2;
  Print(cr, type, "Morvenhale", makerX, makerY, 12.0, {0.5, true, 1.1}, captions.maker);
  const double productX = (kProductCaption.left + kProductCaption.right) / 2;
  const double productY = (kProductCaption.top + kProductCaption.bottom) / 2;
  Print(cr, type, "TARNIVO", productX, productY, 9.6, {0.5, true, 1.0}, captions.product);
  // The subtitle shares the maker caption's centre line.
  Print(cr, type, "DUAL-CIRCUIT EQUALIZER", makerX, 256.5, kSubtitleSize, {0.5, true, 0.9}, kLightInk);
}

}  // namespace

// The ticks, marks and legends are appended in this order, and DrawPanel draws them in the same
// order.
PanelPrint LayOutPanelPrint(const Typeface& type) {
  PanelPrint print;
  // Band index 0 to 3 selects a column from kBands.
  auto column = [](int band) { return Column{kBands[band].left, kBands[band].right}; };
  SteppedScale(print, type, kLowFrequency, column(0));
  SteppedScale(print, type, kMidAFrequency, column(1));
  SteppedScale(print, type, kMidBFrequency, column(2));
  SteppedScale(print, type, kHighFrequency, column(3));
  // These arrays and frequencies are parallel, indexed by band.
  const Place gains[] = {kLowGain, kMidAGain, kMidBGain, kHighGain};
  const Place blends[] = {kLowBlend, kMidABlend, kMidBBlend, kHighBlend};
  const SteppedKnob* frequencies[] = {&kLowFrequency, &kMidAFrequency, &kMidBFrequency, &kHighFrequency};
  for (int band = 0; band < 4; ++band) GainScale(print, type, gains[band], column(band));
  for (int band = 0; band < 4; ++band) BlendScale(print, type, blends[band], column(band));
  for (int band = 0; band < 4; ++band) {
    Legend(print, type, "FREQ", frequencies[band]->place.CentreX(), 116.5, column(band));
    Legend(print, type, "GAIN dB", gains[band].CentreX(), 116.5, column(band));
    Legend(print, type, "BLEND", blends[band].CentreX(), 183.5, column(band));
  }
  BottomScales(print, type);
  Legend(print, type, "HIGH-PASS Hz", kHighpass.CentreX(), 274.5, kBottomRow);
  Legend(print, type, "INPUT %", kInput.CentreX(), 274.5, kBottomRow);
  Legend(print, type, "OUTPUT dB", kOutput.CentreX(), 274.5, kBottomRow);
  Legend(print, type, "LOW-PASS kHz", kLowpass.CentreX(), 274.5, kBottomRow);
  Legend(print, type, "TRIM", kTrim.CentreX(), 222, kBottomRow);
  Legend(print, type, "POWER", kLamp.CentreX(), 177.5, kBottomRow);
  return print;
}

cairo_surface_t* DrawPanel(const Typeface& type, const Captions& captions) {
  // The width is 2010 px; the height of 571 px is 285.5 × 2.
  const int w = int(kPanelWidth * kPixelsPerUnit), h = 571;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // The grain overwrites every pixel directly, so it must come before any cairo drawing.
  BrushedMetal(surface);
  cairo_t* cr = cairo_create(surface);
  // From here on, everything draws in logical units.
  cairo_scale(cr, kPixelsPerUnit, kPixelsPerUnit);
  PanelLight(cr);

  // Rack ears: a groove where each ear meets the front, two mounting slots on each.
  Groove(cr, 60.5, 3, 60.5, 282);
  Groove(cr, 943.5, 3, 943.5, 282);
  for (double x : {30.5, 973.5})
    for (double y : {26.0, 259.0}) MountingSlot(cr, x, y);

  BandHeaders(cr, type);
  // The same layout the test checks is what gets drawn, so the gaps it holds are the gaps on the
  // picture.
  const PanelPrint print = LayOutPanelPrint(type);
  for (const TickLine& t : print.ticks) DrawTick(cr, t);
  // Marks use the default placement; legends are drawn with their stored tracking.
  for (const PrintedText& m : print.marks) Print(cr, type, m.text, m.x, m.y, m.size, {}, kLightInk);
  for (const PrintedText& l : print.legends)
    Print(cr, type, l.text, l.x, l.y, l.size, {0.5, true, l.tracking}, kLightInk);

  // The caption block goes last, over the finished panel.
  CaptionBlock(cr, type, captions);
  cairo_destroy(cr);
  return surface;
}

cairo_surface_t* DrawCaptionSwitch(const Typeface& type, const CaptionBox& box, bool maker) {
  // Both frames are cut from whole panels, so frame 1 is the background's own pixels.
  cairo_surface_t* light = DrawPanel(type, {kLightInk, kLightInk});
  cairo_surface_t* red = DrawPanel(type, maker ? Captions{kRedInk, kLightInk} : Captions{kLightInk, kRedInk});
  const double x = box.left * kPixelsPerUnit, y = box.top * kPixelsPerUnit;
  // For the maker box the strip is 266 px wide with 30-px frames (266 × 60 in all); for the
  // product box it is 118 × 60.
  const int w = int((box.right - box.left) * kPixelsPerUnit), h = int((box.bottom - box.top) * kPixelsPerUnit);
  cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, 2 * h);
  cairo_t* cr = cairo_create(strip);
  // SOURCE copies the panel pixels as they are instead of compositing them onto the empty strip.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // The offset puts the box's top-left corner at the strip's origin; the second copy is moved down
  // by h into frame 1.
  cairo_set_source_surface(cr, light, -x, -y);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  cairo_set_source_surface(cr, red, -x, h - y);
  cairo_rectangle(cr, 0, h, w, h);
  cairo_fill(cr);
  cairo_destroy(cr);
  // Both full panels are released; only the strip goes to the caller.
  cairo_surface_destroy(light);
  cairo_surface_destroy(red);
  return strip;
}

// The continuous knobs and the screw use 61 frames. The stepped strips use 4, 6 and 5 frames,
// which matches their mark counts and sweeps, so each frame's pointer lands on its printed tick.
// The screw (24) and lamp (50) sizes match kTrim and kLamp.
std::vector<Picture> DrawAll(const Typeface& type) {
  return {
      {"BG@2X.PNG", DrawPanel(type, {kLightInk, kLightInk})},
      {"KNOB@2X.PNG", DrawKnobStrip(KnobColour::kBlack, 60, 61, kSweep)},
      {"BKNOB@2X.PNG", DrawKnobStrip(KnobColour::kRed, 60, 61, kSweep)},
      {"LKNOB@2X.PNG", DrawKnobStrip(KnobColour::kBlack, 58, 4, kLowFrequency.sweep)},
      {"MKNOB@2X.PNG", DrawKnobStrip(KnobColour::kBlack, 60, 6, kMidAFrequency.sweep)},
      {"HKNOB@2X.PNG", DrawKnobStrip(KnobColour::kBlack, 60, 5, kHighFrequency.sweep)},
      {"SCREW@2X.PNG", DrawScrewStrip(24, 61)},
      {"OVER@2X.PNG", DrawCaptionSwitch(type, kMakerCaption, true)},
      {"BY@2X.PNG", DrawLampStrip(50)},
      {"LINK@2X.PNG", DrawCaptionSwitch(type, kProductCaption, false)},
  };
}

}  // namespace tarnivo::art
