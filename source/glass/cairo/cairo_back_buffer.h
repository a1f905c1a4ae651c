#pragma once

#include "glass/cairo/cairo_canvas.h"

namespace olventra::glass {

// The image a window's frames are painted into before they are shown, kept between frames and
// remade when the size changes.
class CairoBackBuffer
{
public:
    CairoBackBuffer() = default;
    ~CairoBackBuffer();
    CairoBackBuffer(const CairoBackBuffer&) = delete;
    CairoBackBuffer& operator=(const CairoBackBuffer&) = delete;

    // Calls paint(Canvas&) on a canvas over the width × height image, whose transform is the
    // identity, and returns the image; null when it cannot be made.
    template <typename Paint>
    cairo_surface_t* paint(int width, int height, const Paint& paint)
    {
        cairo_t* cr = begin(width, height);
        if (cr == nullptr)
            return nullptr;
        {
            CairoCanvas canvas(cr);
            paint(static_cast<Canvas&>(canvas));
        }
        return end(cr);
    }

    // The image exists at this size, so it still holds the last frame painted into it.
    bool holds(int width, int height) const
    {
        return surface_ != nullptr && cairo_image_surface_get_width(surface_) == width &&
               cairo_image_surface_get_height(surface_) == height;
    }

private:
    cairo_t* begin(int width, int height); // null when the image cannot be made
    cairo_surface_t* end(cairo_t* cr);

    cairo_surface_t* surface_ = nullptr;
};

} // namespace olventra::glass
