#pragma once

#include "glass/gdiplus/gdiplus_canvas.h"
#include "glass/gdiplus/gdiplus_session.h"

#include <cstdint>

namespace olventra::glass {

// The image a window's frames are painted into before they are shown: a 32-bit premultiplied
// top-down DIB section, selected into a memory DC for BitBlt, kept between frames and remade
// when the size changes.
class GdiplusBackBuffer
{
public:
    GdiplusBackBuffer() = default;
    ~GdiplusBackBuffer();
    GdiplusBackBuffer(const GdiplusBackBuffer&) = delete;
    GdiplusBackBuffer& operator=(const GdiplusBackBuffer&) = delete;

    // Calls paint(Canvas&) on a canvas over the width × height image, whose transform is the
    // identity; false when the image cannot be made.
    template <typename Paint>
    bool paint(int width, int height, const Paint& paint)
    {
        Gdiplus::GpGraphics* graphics = begin(width, height);
        if (graphics == nullptr)
            return false;
        {
            GdiplusCanvas canvas(graphics, width, height);
            paint(static_cast<Canvas&>(canvas));
        }
        end(graphics);
        return true;
    }

    // The image exists at this size, so it still holds the last frame painted into it.
    bool holds(int width, int height) const { return bitmap_ != nullptr && width_ == width && height_ == height; }

    // A memory DC with the image selected, to copy from; null before the first frame.
    HDC deviceContext() const { return dc_; }
    // The image: premultiplied 0xAARRGGBB, top row first, stride() bytes a row.
    const std::uint32_t* pixels() const { return static_cast<const std::uint32_t*>(bits_); }
    int stride() const { return width_ * 4; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    Gdiplus::GpGraphics* begin(int width, int height); // null when the image cannot be made
    void end(Gdiplus::GpGraphics* graphics);
    void release();

    GdiplusSession session_;
    HDC dc_ = nullptr;
    HBITMAP dib_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    void* bits_ = nullptr;
    Gdiplus::GpBitmap* bitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

} // namespace olventra::glass
