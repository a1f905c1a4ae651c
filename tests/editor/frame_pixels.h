#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace olventra::testing {

// The back buffer's pixel at design point (x, y), as 0xAARRGGBB.
inline std::uint32_t pixelAt(cairo_surface_t* surface, double x, double y)
{
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int px = static_cast<int>(x * width / 1120.0);
    const int py = static_cast<int>(y * height / 680.0);
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + py * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[px];
}

// Opaque 0xRRGGBB distance, channel by channel.
inline int distance(std::uint32_t a, std::uint32_t b)
{
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
    return most;
}

// Points of a resting frame whose colour never changes, in design units, as 0xAARRGGBB.
struct ColourProbe {
    const char* where;
    double x, y;
    std::uint32_t colour;
};
inline constexpr ColourProbe fixedColours[] = {
    {"header background", 150, 5, 0xff242526},
    {"name cell", 430, 8, 0xff0e0f11},
    {"right column", 1080, 300, 0xff191b22},
    {"dial row background", 10, 540, 0xff242526},
    {"status line area", 1000, 670, 0xff242526},
    // Threshold's dial (centre 86.8, 579) below its cap, and its value arc at the default of
    // 0 dB: the far end of the sweep, so the whole arc is white.
    {"dial shadow disc", 86.8, 579 + 29, 0xff151617},
    {"dial arc at the far end", 116.66, 597.29, 0xfffffdf4},
};

// Keeps a copy for looking at when OLVENTRA_SNAPSHOT_DIR names a folder.
inline void keep(cairo_surface_t* surface, const char* name)
{
    if (const char* folder = std::getenv("OLVENTRA_SNAPSHOT_DIR"))
        cairo_surface_write_to_png(surface, (std::filesystem::path(folder) / name).c_str());
}

} // namespace olventra::testing
