// Text for the artwork: one TrueType file opened through FreeType, drawn unhinted with grey
// antialiasing, so the pictures depend on the file and the libraries and not on the fonts installed.
#pragma once

#include <cairo.h>

#include <string>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace tarnivo::art {

struct Rgba {
  double r, g, b, a = 1.0;
};

// How a text sits on its anchor point: x from left (0) to right (1), y on the baseline or centred
// on the capital height.
struct TextPlacement {
  double alignX = 0.5;
  bool centreY = true;
  double tracking = 0.0;  // extra space between glyphs, in logical units
};

class Typeface {
 public:
  // Throws std::runtime_error with the reason when the file cannot be opened as a font.
  explicit Typeface(const std::string& path);
  ~Typeface();
  Typeface(const Typeface&) = delete;
  Typeface& operator=(const Typeface&) = delete;

  // Width and capital height of the text at the size, tracking included.
  double Width(const std::string& text, double size, double tracking = 0.0) const;
  double CapHeight(double size) const { return size * capHeightEm; }

  // Adds the text's outline to the current path.
  void AddPath(cairo_t* cr, const std::string& text, double x, double y, double size,
               const TextPlacement& placement) const;

 private:
  void Select(cairo_t* cr, double size) const;

  FT_LibraryRec_* library = nullptr;
  FT_FaceRec_* face = nullptr;
  cairo_font_face_t* fontFace = nullptr;
  double capHeightEm = 0.7;
};

}  // namespace tarnivo::art
