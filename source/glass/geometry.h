#pragma once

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

} // namespace olventra::glass
