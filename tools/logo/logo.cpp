// Draws the maker's logo picture once: resources/brim_audio_logo.png, 1024 × 294 RGBA. The
// picture is committed and embedded in the plug-in; run this only to change the artwork.
//   olventra-logo FONT_FOLDER OUT.png

#include "glass/cairo/cairo_canvas.h"
#include "glass/text.h"

#include <cairo.h>

#include <cstdio>
#include <numbers>

namespace {

constexpr int width = 1024;
constexpr int height = 294;

// A brimmed round mark: a ring over a flat ellipse, in the panel's light grey and teal.
void drawMark(cairo_t* cr)
{
    cairo_set_line_width(cr, 26.0);
    cairo_set_source_rgb(cr, 0xE8 / 255.0, 0xEA / 255.0, 0xEE / 255.0);
    cairo_new_path(cr);
    cairo_arc(cr, 147.0, 132.0, 86.0, 0.0, 2.0 * std::numbers::pi);
    cairo_stroke(cr);

    cairo_save(cr);
    cairo_translate(cr, 147.0, 218.0);
    cairo_scale(cr, 128.0, 30.0);
    cairo_new_path(cr);
    cairo_arc(cr, 0.0, 0.0, 1.0, 0.0, 2.0 * std::numbers::pi);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0x6F / 255.0, 0xE3 / 255.0, 0xCB / 255.0);
    cairo_fill(cr);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: olventra-logo FONT_FOLDER OUT.png\n");
        return 2;
    }
    const auto fonts = olventra::glass::Fonts::load(argv[1]);
    if (!fonts) {
        std::fprintf(stderr, "error: no OpenSans-Regular.ttf and OpenSans-Bold.ttf in %s\n", argv[1]);
        return 1;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    drawMark(cr);
    olventra::glass::CairoCanvas canvas(cr);
    fonts->text(canvas, "brim", {318.0f, 8.0f, 700.0f, 200.0f}, 196.0f, 0xFFE8EAEE, false, true);
    fonts->text(canvas, "A U D I O", {326.0f, 196.0f, 690.0f, 90.0f}, 74.0f, 0xFF6FE3CB, false, true);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "error: cannot write %s: %s\n", argv[2], cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
