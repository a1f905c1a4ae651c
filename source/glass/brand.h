#pragma once

#include "glass/geometry.h"

#include <cstdint>
#include <memory>
#include <span>

namespace brim::chrome {

// The maker's logo: an embedded 1024 × 294 RGBA PNG file.
extern const std::span<const std::uint8_t> brimAudio;

} // namespace brim::chrome

namespace olventra::brand {

// The product's emblem, five flat polygons on a 64 × 64 grid mapped into the box.
void draw(cairo_t* cr, float x, float y, float w, float h);

struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Picture = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// Decodes the embedded logo; null when it cannot be decoded.
Picture openLogo();

// Draws the logo into the box keeping its aspect, centred; nothing for a null picture.
void drawLogo(cairo_t* cr, cairo_surface_t* logo, glass::RectF box);

} // namespace olventra::brand
