#include "glass/gdiplus/gdiplus_back_buffer.h"

namespace olventra::glass {

GdiplusBackBuffer::~GdiplusBackBuffer()
{
    release();
}

void GdiplusBackBuffer::release()
{
    if (bitmap_)
        gdip::GdipDisposeImage(bitmap_);
    bitmap_ = nullptr;
    if (dc_ && previous_)
        SelectObject(dc_, previous_);
    previous_ = nullptr;
    if (dib_)
        DeleteObject(dib_);
    dib_ = nullptr;
    bits_ = nullptr;
    if (dc_)
        DeleteDC(dc_);
    dc_ = nullptr;
    width_ = 0;
    height_ = 0;
}

Gdiplus::GpGraphics* GdiplusBackBuffer::begin(int width, int height)
{
    if (!session_.started() || width <= 0 || height <= 0 || width > 32768 || height > 32768)
        return nullptr;
    if (!holds(width, height)) {
        release();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        if (dc_)
            dib_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        if (!dib_ || !bits_) {
            release();
            return nullptr;
        }
        previous_ = SelectObject(dc_, dib_);
        // GDI+ draws straight into the section's pixels, premultiplied as AlphaBlend wants them.
        if (gdip::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(bits_),
                                            &bitmap_) != gdip::Ok) {
            bitmap_ = nullptr;
            release();
            return nullptr;
        }
        width_ = width;
        height_ = height;
    }
    Gdiplus::GpGraphics* graphics = nullptr;
    if (gdip::GdipGetImageGraphicsContext(bitmap_, &graphics) != gdip::Ok)
        return nullptr;
    return graphics;
}

void GdiplusBackBuffer::end(Gdiplus::GpGraphics* graphics)
{
    gdip::GdipFlush(graphics, gdip::FlushIntentionSync);
    gdip::GdipDeleteGraphics(graphics);
    GdiFlush();
}

} // namespace olventra::glass
