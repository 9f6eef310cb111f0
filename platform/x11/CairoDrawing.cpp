/*
 * Draws the editor with Cairo on ARGB32 image surfaces and loads fonts through FreeType. PNG
 * resources are decoded from memory, and frames are cut from images and scaled. Each canvas owns
 * its surface and context. Fonts go into one registry that is created on first use, shared by
 * every canvas and kept until the module unloads, so a canvas looks fonts up by name at draw time.
 * Text is centred in a rectangle and measured in unscaled units.
 */
#include "platform/x11/CairoDrawing.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace drawing {

namespace {

// Pixman sets up its process-wide tables when it is loaded and never frees them; a host that unloads
// this module would unload pixman with it and leave them behind. Once loaded, the drawing libraries
// stay loaded.
struct KeepDrawingLibrariesLoaded {
  KeepDrawingLibrariesLoaded() {
    // RTLD_NOLOAD returns a handle only for a library that is already loaded, and RTLD_NODELETE
    // marks it so that later closing never unloads it. The dlclose only drops the reference this
    // call added; a library that is not loaded is left alone.
    for (const char* name : {"libpixman-1.so.0", "libcairo.so.2"})
      if (void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
  }
} gKeepDrawingLibrariesLoaded;

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
  auto* src = static_cast<PngSource*>(closure);
  // pos never passes size, so the subtraction cannot wrap; with size 100, pos 90 and length 16, 10
  // < 16 and the read fails rather than copying past the end.
  if (src->size - src->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, src->data + src->pos, length);
  src->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

// Fonts are kept while the module is loaded: every editor of every instance registers the same
// resource again, and finds it here. Going with the module, the registry frees them and Cairo's own
// caches; it is made with the first font, before any image is decoded, and so goes after them.
struct FontEntry {
  std::string name;
  // FreeType reads the face from this memory without copying it, so the resource bytes must
  // outlive the entry.
  const uint8_t* data;
  FT_Face face;
  cairo_font_face_t* cairoFace;
};

struct FontRegistry {
  std::mutex mutex;
  std::vector<FontEntry> fonts;
  FT_Library library = nullptr;
  FontRegistry() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~FontRegistry() {
    // The faces go first, and the FreeType library only after them, because each face belongs to
    // that library.
    for (FontEntry& f : fonts) cairo_font_face_destroy(f.cairoFace);  // releases its FT_Face
    fonts.clear();
    // Frees Cairo's process-wide caches, which still refer to the faces destroyed above.
    cairo_debug_reset_static_data();
    if (library) FT_Done_FreeType(library);
  }
};

FontRegistry& Registry() {
  // Built on the first font registration, so it is destroyed after any static that was constructed
  // before it.
  static FontRegistry registry;
  return registry;
}
std::mutex& FontMutex() { return Registry().mutex; }
std::vector<FontEntry>& Fonts() { return Registry().fonts; }
FT_Library FreeType() { return Registry().library; }

// The returned face carries no reference of its own; it stays valid because entries are only
// removed when the registry is destroyed.
cairo_font_face_t* FindFont(const char* name) {
  std::lock_guard<std::mutex> lock(FontMutex());
  for (const FontEntry& f : Fonts())
    if (f.name == name) return f.cairoFace;
  return nullptr;
}

// Grey antialiasing and no hinting, so that a picture is the same on every machine with these libraries.
void SetTextOptions(cairo_t* cr) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

void SetColor(cairo_t* cr, const IColor& c) {
  // Channels run 0 to 255 and are mapped to 0 to 1, so 128 gives about 0.502.
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}

void RoundRectPath(cairo_t* cr, const IRECT& r, double radius) {
  // The radius is capped at half the shorter side: a 40 by 20 rectangle asked for radius 15 gets
  // 10, which makes the short ends full semicircles.
  const double rad = std::min(radius, std::min(r.W(), r.H()) * 0.5);
  const double pi = 3.14159265358979323846;
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.R - rad, r.T + rad, rad, -pi / 2, 0);
  cairo_arc(cr, r.R - rad, r.B - rad, rad, 0, pi / 2);
  cairo_arc(cr, r.L + rad, r.B - rad, rad, pi / 2, pi);
  cairo_arc(cr, r.L + rad, r.T + rad, rad, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

class CairoCanvas final : public Canvas {
 public:
  // Takes ownership of both the surface and the context; the destructor releases the context
  // before the surface it draws on.
  CairoCanvas(cairo_surface_t* surface, cairo_t* cr) : mSurface(surface), mCr(cr) { SetTextOptions(mCr); }
  ~CairoCanvas() override {
    cairo_destroy(mCr);
    cairo_surface_destroy(mSurface);
  }
  int32_t Width() const override { return cairo_image_surface_get_width(mSurface); }
  int32_t Height() const override { return cairo_image_surface_get_height(mSurface); }

  void SetClip(const PixelRect& a) override {
    // Replaces any earlier clip instead of intersecting with it.
    cairo_reset_clip(mCr);
    cairo_rectangle(mCr, a.x, a.y, a.w, a.h);
    cairo_clip(mCr);
  }
  void Fill(const IColor& color) override {
    cairo_save(mCr);
    // SOURCE replaces the pixels, alpha included, instead of blending over them. The save and
    // restore keep this operator from affecting later drawing.
    cairo_set_operator(mCr, CAIRO_OPERATOR_SOURCE);
    SetColor(mCr, color);
    cairo_paint(mCr);
    cairo_restore(mCr);
  }
  void DrawImage(const Image& image, int32_t x, int32_t y) override {
    const auto& img = static_cast<const CairoImage&>(image);
    cairo_set_source_surface(mCr, img.Surface(), x, y);
    cairo_rectangle(mCr, x, y, img.Width(), img.Height());
    cairo_fill(mCr);
  }
  // xy holds three points as x,y pairs, given in unscaled units.
  void FillTriangle(const float* xy, double scale, const IColor& color) override {
    cairo_save(mCr);
    cairo_scale(mCr, scale, scale);
    cairo_move_to(mCr, xy[0], xy[1]);
    cairo_line_to(mCr, xy[2], xy[3]);
    cairo_line_to(mCr, xy[4], xy[5]);
    cairo_close_path(mCr);
    SetColor(mCr, color);
    cairo_fill(mCr);
    cairo_restore(mCr);
  }
  void FillRoundRect(const IRECT& r, float radius, double scale, const IColor& color) override {
    cairo_save(mCr);
    cairo_scale(mCr, scale, scale);
    RoundRectPath(mCr, r, radius);
    SetColor(mCr, color);
    cairo_fill(mCr);
    cairo_restore(mCr);
  }
  void StrokeRoundRect(const IRECT& r, float radius, float width, double scale, const IColor& color) override {
    cairo_save(mCr);
    cairo_scale(mCr, scale, scale);
    RoundRectPath(mCr, r, radius);
    cairo_set_line_width(mCr, width);
    SetColor(mCr, color);
    cairo_stroke(mCr);
    cairo_restore(mCr);
  }
  bool MeasureText(const char* font, float size, const char* text, float* width, float* height) override {
    *width = 0.0f;
    *height = 0.0f;
    cairo_font_face_t* face = FindFont(font);
    if (!face) return false;
    cairo_save(mCr);
    // The identity matrix makes the measurement independent of any scale left on the context. The
    // width is the advance, and the height is ascent plus descent.
    cairo_identity_matrix(mCr);
    cairo_set_font_face(mCr, face);
    cairo_set_font_size(mCr, size);
    cairo_text_extents_t te;
    cairo_font_extents_t fe;
    cairo_text_extents(mCr, text, &te);
    cairo_font_extents(mCr, &fe);
    cairo_restore(mCr);
    *width = static_cast<float>(te.x_advance);
    *height = static_cast<float>(fe.ascent + fe.descent);
    return true;
  }
  void DrawText(const char* font, float size, const IColor& color, const char* text, const IRECT& r,
                double scale) override {
    cairo_font_face_t* face = FindFont(font);
    if (!face || !text[0]) return;
    cairo_save(mCr);
    cairo_scale(mCr, scale, scale);
    cairo_set_font_face(mCr, face);
    cairo_set_font_size(mCr, size);
    cairo_text_extents_t te;
    cairo_font_extents_t fe;
    cairo_text_extents(mCr, text, &te);
    cairo_font_extents(mCr, &fe);
    // Centres the advance horizontally and places the baseline so the ascent-to-descent span is
    // centred: with MH 50, ascent 10 and descent 3, the baseline is at 53.5.
    const double x = r.MW() - te.x_advance * 0.5;
    const double y = r.MH() + (fe.ascent - fe.descent) * 0.5;
    cairo_move_to(mCr, x, y);
    SetColor(mCr, color);
    cairo_show_text(mCr, text);
    cairo_restore(mCr);
  }
  const uint32_t* Pixels() const override {
    // Flushes pending drawing so the returned memory holds it.
    cairo_surface_flush(mSurface);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(mSurface));
  }
  // Cairo gives the stride in bytes; divided by 4 it counts 32-bit pixels per row.
  int32_t Stride() const override { return cairo_image_surface_get_stride(mSurface) / 4; }
  bool WritePng(const char* path) const override {
    cairo_surface_flush(mSurface);
    return cairo_surface_write_to_png(mSurface, path) == CAIRO_STATUS_SUCCESS;
  }

 private:
  cairo_surface_t* mSurface;
  cairo_t* mCr;
};

}  // namespace

std::shared_ptr<Image> CairoDecodePng(const uint8_t* data, size_t size) {
  // Anything shorter than the 8-byte PNG signature is refused before Cairo sees it.
  if (!data || size < 8) return nullptr;
  PngSource src{data, size, 0};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadPng, &src);
  // Cairo returns an error surface rather than null; it must still be destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return std::make_shared<CairoImage>(s);
}

std::shared_ptr<Image> CairoScaleImage(const Image& image, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                                       int32_t width, int32_t height) {
  const auto& src = static_cast<const CairoImage&>(image);
  if (srcW <= 0 || srcH <= 0 || width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  // The frame alone, its edges held, so that no neighbouring frame bleeds in.
  cairo_surface_t* frame = cairo_surface_create_for_rectangle(src.Surface(), srcX, srcY, srcW, srcH);
  cairo_t* cr = cairo_create(out);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(frame);
  cairo_matrix_t m;
  // The pattern matrix maps output to source coordinates: a 100-pixel-wide frame drawn 50 wide
  // gives a scale of 2.0, so each output pixel samples two source pixels.
  cairo_matrix_init_scale(&m, static_cast<double>(srcW) / width, static_cast<double>(srcH) / height);
  cairo_pattern_set_matrix(pattern, &m);
  // PAD repeats the frame's edge pixels, so the scaled edges do not fade into transparency.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_pattern_destroy(pattern);
  cairo_destroy(cr);
  cairo_surface_destroy(frame);
  cairo_surface_flush(out);
  return std::make_shared<CairoImage>(out);
}

bool CairoLoadFont(const char* name, const uint8_t* data, size_t size) {
  if (!name || !data || size == 0) return false;
  std::lock_guard<std::mutex> lock(FontMutex());
  // A name already registered returns true and keeps the first font; the new data is ignored.
  for (const FontEntry& f : Fonts())
    if (f.name == name) return true;
  FT_Library library = FreeType();
  if (!library) return false;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), 0, &face) != 0) return false;
  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  static const cairo_user_data_key_t kFaceKey{};
  // On success, the user data ties FT_Done_Face to the destruction of the Cairo face. On failure
  // the callback is not relied on and both are freed here.
  if (cairo_font_face_status(cairoFace) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(cairoFace, &kFaceKey, face,
                                    [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); }) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(face);
    return false;
  }
  Fonts().push_back(FontEntry{name, data, face, cairoFace});
  return true;
}

std::unique_ptr<Canvas> CairoNewCanvas(int32_t width, int32_t height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // An error surface is destroyed and reported as bad_alloc, so the caller never gets a canvas
  // that cannot draw.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    throw std::bad_alloc();
  }
  cairo_t* cr = cairo_create(s);
  return std::make_unique<CairoCanvas>(s, cr);
}

}  // namespace drawing
