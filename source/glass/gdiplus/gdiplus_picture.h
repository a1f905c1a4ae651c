#pragma once

#include "glass/gdiplus/gdiplus_canvas.h"
#include "glass/gdiplus/gdiplus_session.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace olventra::glass {

// A picture held as premultiplied 32-bit pixels of our own, with a GDI+ bitmap over them and a
// graphics to draw into it.
class GdiplusPicture final : public Picture
{
public:
    GdiplusPicture() = default;
    ~GdiplusPicture() override;
    GdiplusPicture(const GdiplusPicture&) = delete;
    GdiplusPicture& operator=(const GdiplusPicture&) = delete;

    // New blank (transparent) pixels of this size; false (the picture then empty) when they
    // cannot be made.
    bool remake(int width, int height);

    int width() const override { return width_; }
    int height() const override { return height_; }
    Canvas& canvas() override;

    // The bitmap with everything drawn into it so far; null for an empty picture.
    Gdiplus::GpBitmap* bitmap() const { return bitmap_; }
    // Premultiplied 0xAARRGGBB, width() pixels a row, top row first, with everything drawn so far.
    const std::uint32_t* pixels();
    std::uint32_t* writablePixels() { return pixels_.data(); }

private:
    void release();

    GdiplusSession session_;
    std::vector<std::uint32_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    Gdiplus::GpBitmap* bitmap_ = nullptr;
    Gdiplus::GpGraphics* graphics_ = nullptr;
    std::optional<GdiplusCanvas> canvas_;
};

// The bitmap behind a picture made by the GDI+ backend; null for a picture of another backend.
GdiplusPicture* gdiplusPicture(Picture& picture);

} // namespace olventra::glass
