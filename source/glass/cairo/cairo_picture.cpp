/*
 * Holds a picture's pixels in an owned image surface and decodes PNG bytes into such pictures.
 * Drawing goes through a context that canvas opens on first use; surface closes it and flushes
 * before giving the pixels out, so the next canvas call starts again from the identity transform.
 */
#include "glass/cairo/cairo_picture.h"

#include <cstring>

namespace olventra::glass {

namespace {

struct PngReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;

    static cairo_status_t read(void* closure, unsigned char* data, unsigned int length)
    {
        auto* self = static_cast<PngReader*>(closure);
        // position stays within the size, so the subtraction cannot wrap. With 10 bytes and
        // position 8, a request for 4 finds 2 left and fails without copying.
        if (self->bytes.size() - self->position < length)
            return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, self->bytes.data() + self->position, length);
        self->position += length;
        return CAIRO_STATUS_SUCCESS;
    }
};

} // namespace

CairoPicture::CairoPicture(cairo_surface_t* surface) : surface_(surface) {}

CairoPicture::~CairoPicture()
{
    release();
}

void CairoPicture::release()
{
    // The canvas points at the context and the context draws on the surface, so they go in that
    // order.
    canvas_.reset();
    if (context_)
        cairo_destroy(context_);
    context_ = nullptr;
    if (surface_)
        cairo_surface_destroy(surface_);
    surface_ = nullptr;
}

bool CairoPicture::remake(int width, int height)
{
    // The old pixels are dropped first, so a failure leaves the picture empty, with width and
    // height 0.
    release();
    cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(made);
        return false;
    }
    surface_ = made;
    return true;
}

int CairoPicture::width() const
{
    return surface_ ? cairo_image_surface_get_width(surface_) : 0;
}

int CairoPicture::height() const
{
    return surface_ ? cairo_image_surface_get_height(surface_) : 0;
}

Canvas& CairoPicture::canvas()
{
    if (!canvas_) {
        // Needs a surface, so a picture built from null must be remade before this.
        context_ = cairo_create(surface_);
        canvas_.emplace(context_);
    }
    return *canvas_;
}

cairo_surface_t* CairoPicture::surface()
{
    // What was drawn is finished, as when the context was destroyed after drawing.
    if (context_) {
        canvas_.reset();
        cairo_destroy(context_);
        context_ = nullptr;
    }
    if (surface_)
        cairo_surface_flush(surface_);
    return surface_;
}

cairo_surface_t* cairoSurface(Picture& picture)
{
    auto* cairoPicture = dynamic_cast<CairoPicture*>(&picture);
    return cairoPicture ? cairoPicture->surface() : nullptr;
}

std::unique_ptr<Picture> decodePng(std::span<const std::uint8_t> bytes)
{
    PngReader reader{bytes};
    // Cairo's decoder premultiplies the picture's straight alpha.
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&PngReader::read, &reader);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::make_unique<CairoPicture>(surface);
}

} // namespace olventra::glass
