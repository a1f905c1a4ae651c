#pragma once

#include "glass/cairo/cairo_canvas.h"

#include <optional>

namespace olventra::glass {

// A picture held as a Cairo ARGB32 image surface, with a context to draw into it.
class CairoPicture final : public Picture
{
public:
    // Adopts `surface`, which must be a healthy image surface.
    explicit CairoPicture(cairo_surface_t* surface);
    ~CairoPicture() override;
    CairoPicture(const CairoPicture&) = delete;
    CairoPicture& operator=(const CairoPicture&) = delete;

    // New blank pixels of this size; false (the picture then empty) when they cannot be made.
    bool remake(int width, int height);

    int width() const override;
    int height() const override;
    Canvas& canvas() override;

    // The surface with everything drawn into it so far.
    cairo_surface_t* surface();

private:
    void release();

    cairo_surface_t* surface_;
    cairo_t* context_ = nullptr;
    std::optional<CairoCanvas> canvas_;
};

} // namespace olventra::glass
