#pragma once

// A real Cairo image surface for drawing tests: draw on drawing() (the drawing kit's canvas) or
// cr() (the same context), then probe pixels.

#include "glass/cairo/cairo_canvas.h"

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace olventra::testing {

class Canvas
{
public:
    Canvas(int width, int height, std::uint32_t background = 0xff242526)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)),
          drawing_(cr_)
    {
        cairo_set_source_rgba(cr_, ((background >> 16) & 0xFF) / 255.0, ((background >> 8) & 0xFF) / 255.0,
                              (background & 0xFF) / 255.0, (background >> 24) / 255.0);
        cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    }
    ~Canvas()
    {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    glass::Canvas& drawing() { return drawing_; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    bool healthy() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

    // 0xAARRGGBB with straight alpha (opaque backgrounds make this the stored value).
    std::uint32_t pixel(int x, int y) const
    {
        cairo_surface_flush(surface_);
        const unsigned char* row =
            cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        const std::uint32_t value = reinterpret_cast<const std::uint32_t*>(row)[x];
        const std::uint32_t alpha = value >> 24;
        if (alpha == 0 || alpha == 255)
            return value;
        const auto straight = [alpha](std::uint32_t channel) { return (channel * 255 + alpha / 2) / alpha; };
        return (alpha << 24) | (straight((value >> 16) & 0xFF) << 16) | (straight((value >> 8) & 0xFF) << 8) |
               straight(value & 0xFF);
    }

    bool samePixels(const Canvas& other) const
    {
        if (width() != other.width() || height() != other.height())
            return false;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                if (pixel(x, y) != other.pixel(x, y))
                    return false;
        return true;
    }

    // Pixels in the rectangle [x0, x1) × [y0, y1) that differ from `colour`.
    int countOther(int x0, int y0, int x1, int y1, std::uint32_t colour) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += pixel(x, y) != colour ? 1 : 0;
        return count;
    }

    // Writes the picture as a PNG into $OLVENTRA_TEST_PICTURES when set, for a look by eye.
    void keep(const std::string& name) const
    {
        if (const char* folder = std::getenv("OLVENTRA_TEST_PICTURES"))
            cairo_surface_write_to_png(surface_, (std::string(folder) + "/" + name + ".png").c_str());
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
    glass::CairoCanvas drawing_;
};

// Channel distance of two colours, the largest over alpha, red, green and blue.
inline int colourDistance(std::uint32_t a, std::uint32_t b)
{
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        largest = d > largest ? d : largest;
    }
    return largest;
}

} // namespace olventra::testing
