/*
 * Lends out one owned ARGB32 image: begin opens a context on it, keeping the old pixels unless the
 * size differs, and end closes that context and flushes, so the returned surface can be read
 * directly.
 */
#include "glass/cairo/cairo_back_buffer.h"

namespace olventra::glass {

CairoBackBuffer::~CairoBackBuffer()
{
    if (surface_ != nullptr)
        cairo_surface_destroy(surface_);
}

cairo_t* CairoBackBuffer::begin(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    if (surface_ != nullptr &&
        (cairo_image_surface_get_width(surface_) != width || cairo_image_surface_get_height(surface_) != height)) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
    }
    if (surface_ == nullptr) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
            // Cairo reports failure through an error surface, not null, so it needs destroying
            // too.
            cairo_surface_destroy(surface_);
            surface_ = nullptr;
            return nullptr;
        }
    }
    return cairo_create(surface_);
}

cairo_surface_t* CairoBackBuffer::end(cairo_t* cr)
{
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    return surface_;
}

} // namespace olventra::glass
