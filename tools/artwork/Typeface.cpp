/*
 * Opens one font file through FreeType, wraps it as a cairo font face, and uses it to measure text
 * and turn it into outlines. Select puts the face, the size and unhinted grey antialiasing on a
 * cairo context; Width and AddPath both call it, then lay out glyphs with extra tracking per glyph
 * and take the run's advance from the last glyph. Width works on a throwaway context, while
 * AddPath moves the glyphs to the anchor and adds their outlines to the caller's path.
 */
#include "tools/artwork/Typeface.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <stdexcept>
#include <vector>

namespace tarnivo::art {

Typeface::Typeface(const std::string& path) {
  if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType could not be started");
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    // A constructor that throws runs no destructor, so each failure frees by hand what was already
    // made.
    FT_Done_FreeType(library);
    throw std::runtime_error("not a font file: " + path);
  }
  // With sCapHeight 1456 and units_per_EM 2048, capHeightEm becomes about 0.711; otherwise the 0.7
  // default stays.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version >= 2 && os2->sCapHeight > 0)
    capHeightEm = double(os2->sCapHeight) / face->units_per_EM;
  // Loading without hinting matches the hint options that Select sets.
  fontFace = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  if (cairo_font_face_status(fontFace) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(fontFace);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    throw std::runtime_error("cairo cannot use the font " + path);
  }
}

Typeface::~Typeface() {
  // Cairo keeps faces in its caches after the last reference goes; they are emptied before the
  // FreeType face under them is freed. The tool destroys the typeface after every other cairo object.
  cairo_font_face_destroy(fontFace);
  cairo_debug_reset_static_data();
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

void Typeface::Select(cairo_t* cr, double size) const {
  cairo_set_font_face(cr, fontFace);
  cairo_set_font_size(cr, size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

namespace {

std::vector<cairo_glyph_t> Glyphs(cairo_t* cr, const std::string& text, double tracking) {
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
  if (cairo_scaled_font_text_to_glyphs(font, 0, 0, text.c_str(), int(text.size()), &glyphs, &count, nullptr, nullptr,
                                       nullptr) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("text could not be laid out: " + text);
  std::vector<cairo_glyph_t> out(glyphs, glyphs + count);
  cairo_glyph_free(glyphs);
  // Glyph i moves right by tracking times i, so with tracking 2 the third glyph moves 4; nothing
  // is added after the last glyph.
  for (int i = 0; i < count; ++i) out[i].x += tracking * i;
  return out;
}

// The advance of the whole run: the last glyph's origin plus its advance.
double Advance(cairo_t* cr, const std::vector<cairo_glyph_t>& glyphs) {
  if (glyphs.empty()) return 0.0;
  cairo_text_extents_t last;
  cairo_glyph_extents(cr, &glyphs.back(), 1, &last);
  return glyphs.back().x + last.x_advance;
}

}  // namespace

double Typeface::Width(const std::string& text, double size, double tracking) const {
  // A 1×1 surface is enough, because a context is only needed here to get the scaled font and its
  // glyph extents.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  Select(cr, size);
  const double width = Advance(cr, Glyphs(cr, text, tracking));
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return width;
}

void Typeface::AddPath(cairo_t* cr, const std::string& text, double x, double y, double size,
                       const TextPlacement& placement) const {
  cairo_save(cr);
  Select(cr, size);
  std::vector<cairo_glyph_t> glyphs = Glyphs(cr, text, placement.tracking);
  // With alignX 0.5 and an advance of 100, an anchor at x 300 starts the text at 250.
  const double x0 = x - placement.alignX * Advance(cr, glyphs);
  // Cairo's y grows downward, so at size 20 with capHeightEm 0.7 the baseline sits 7 below the
  // anchor.
  const double baseline = placement.centreY ? y + CapHeight(size) / 2 : y;
  for (auto& g : glyphs) {
    g.x += x0;
    g.y += baseline;
  }
  cairo_glyph_path(cr, glyphs.data(), int(glyphs.size()));
  cairo_restore(cr);  // the path outlives the saved state
}

}  // namespace tarnivo::art
