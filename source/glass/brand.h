#pragma once

#include "glass/canvas.h"

#include <cstdint>
#include <memory>
#include <span>

namespace brim::chrome {

// The maker's logo: an embedded 1024 × 294 RGBA PNG file.
extern const std::span<const std::uint8_t> brimAudio;

} // namespace brim::chrome

namespace olventra::brand {

// The product's emblem, five flat polygons on a 64 × 64 grid mapped into the box.
void draw(glass::Canvas& canvas, float x, float y, float w, float h);

// The decoded logo, with a copy filtered down to its drawn size for the last transform:
// filtering 1024 × 294 pixels down to 71 × 20 on every frame would cost more than the graph.
struct Logo {
    std::unique_ptr<glass::Picture> picture;
    std::unique_ptr<glass::Picture> shrunk;
    bool shrunkValid = false;
    double scaleX = 0.0; // device pixels per picture pixel
    double scaleY = 0.0;
    double fractionX = 0.0; // sub-pixel position of the picture's corner on the device
    double fractionY = 0.0;
};
using Picture = std::unique_ptr<Logo>;

// Decodes the embedded logo; null when it cannot be decoded.
Picture openLogo();

// Draws the logo into the box keeping its aspect, centred; nothing for a null logo.
void drawLogo(glass::Canvas& canvas, Logo* logo, glass::RectF box);

} // namespace olventra::brand
