#pragma once

#include <cairo.h>

#include <cstdint>

namespace olventra::glass {

// Positions and sizes are in the caller's world units (the editor's design pixels); y grows
// downwards.
struct PointF {
    float x = 0.0f;
    float y = 0.0f;
};

struct RectF {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// A colour as 0xAARRGGBB, straight alpha.
using Color = std::uint32_t;

inline void setSource(cairo_t* cr, Color colour)
{
    cairo_set_source_rgba(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0,
                          (colour >> 24) / 255.0);
}

} // namespace olventra::glass
