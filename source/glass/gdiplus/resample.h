#pragma once

#include "glass/canvas.h"

#include <cstdint>
#include <vector>

namespace olventra::glass {

// Premultiplied pixels (`rowPixels` a row) drawn through an axis-aligned `world` transform, as
// device pixels: each device pixel weighs the source pixels around its centre with a tent as wide
// as one source pixel or one device pixel, whichever is wider (bilinear when enlarging, an area
// average when shrinking), beyond the edges as `extend` says; the pixels the drawn rectangle only
// partly covers are faded by their coverage. The result covers [left, left + width) ×
// [top, top + height) within the targetWidth × targetHeight target; false when nothing is left.
bool resample(const std::uint32_t* pixels, int rowPixels, int sourceWidth, int sourceHeight, const Transform& world,
              Extend extend, int targetWidth, int targetHeight, std::vector<std::uint32_t>& out, int& left, int& top,
              int& width, int& height);

} // namespace olventra::glass
