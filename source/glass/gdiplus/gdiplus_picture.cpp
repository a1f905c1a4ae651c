/*
 * Keeps a picture's pixels in a vector with a GDI+ bitmap laid over the same memory, and decodes
 * PNG bytes into such a picture. remake allocates the pixels and the bitmap, canvas adds a
 * graphics on first use, and release takes it all down. What is drawn through the canvas lands in
 * the vector, which pixels hands out after a flush.
 */
#include "glass/gdiplus/gdiplus_picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace olventra::glass {

GdiplusPicture::~GdiplusPicture()
{
    release();
}

void GdiplusPicture::release()
{
    // Taken down from the top: the canvas uses the graphics, the graphics draws on the bitmap, and
    // the bitmap points into pixels_.
    canvas_.reset();
    if (graphics_)
        gdip::GdipDeleteGraphics(graphics_);
    graphics_ = nullptr;
    if (bitmap_)
        gdip::GdipDisposeImage(bitmap_);
    bitmap_ = nullptr;
    pixels_.clear();
    width_ = 0;
    height_ = 0;
}

bool GdiplusPicture::remake(int width, int height)
{
    release();
    // The upper bound also keeps the row size passed below within an int: 32768 × 4 is 131072
    // bytes.
    if (!session_.started() || width <= 0 || height <= 0 || width > 32768 || height > 32768)
        return false;
    try {
        pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    } catch (const std::bad_alloc&) {
        pixels_.clear();
        return false;
    }
    // The bitmap does not copy this memory, so pixels_ must not be resized while the bitmap
    // exists.
    if (gdip::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppPARGB,
                                        reinterpret_cast<BYTE*>(pixels_.data()), &bitmap_) != gdip::Ok) {
        bitmap_ = nullptr;
        pixels_.clear();
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

Canvas& GdiplusPicture::canvas()
{
    // An empty picture still gets a canvas, with a null graphics and size 0 × 0. The reference is
    // good until the next remake.
    if (!canvas_) {
        if (bitmap_ && gdip::GdipGetImageGraphicsContext(bitmap_, &graphics_) != gdip::Ok)
            graphics_ = nullptr;
        canvas_.emplace(graphics_, width_, height_);
    }
    return *canvas_;
}

const std::uint32_t* GdiplusPicture::pixels()
{
    // GDI+ may hold drawing back; the synchronous flush waits until it has reached the pixels.
    if (graphics_)
        gdip::GdipFlush(graphics_, gdip::FlushIntentionSync);
    return pixels_.data();
}

GdiplusPicture* gdiplusPicture(Picture& picture)
{
    return dynamic_cast<GdiplusPicture*>(&picture);
}

std::unique_ptr<Picture> decodePng(std::span<const std::uint8_t> bytes)
{
    static constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // GDI+ would decode other formats too, so the signature is what limits this to PNG. The size
    // is tested first, so the comparison cannot read past the end.
    if (bytes.size() < signature.size() || !std::equal(signature.begin(), signature.end(), bytes.begin()) ||
        bytes.size() > 0x7fffffffu)
        return nullptr;
    auto picture = std::make_unique<GdiplusPicture>();

    // GDI+ reads pictures from a stream; this one owns a copy of the bytes.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory)
        return nullptr;
    if (void* target = GlobalLock(memory)) {
        std::memcpy(target, bytes.data(), bytes.size());
        GlobalUnlock(memory);
    } else {
        GlobalFree(memory);
        return nullptr;
    }
    IStream* stream = nullptr;
    // TRUE hands the memory to the stream, so from here on releasing the stream frees it.
    if (CreateStreamOnHGlobal(memory, TRUE, &stream) != S_OK) {
        GlobalFree(memory);
        return nullptr;
    }
    Gdiplus::GpBitmap* decoded = nullptr;
    GdiplusSession session;
    bool made = false;
    if (session.started() && gdip::GdipCreateBitmapFromStream(stream, &decoded) == gdip::Ok) {
        UINT width = 0;
        UINT height = 0;
        gdip::GdipGetImageWidth(decoded, &width);
        gdip::GdipGetImageHeight(decoded, &height);
        // Sizes of 0, above 32768 or negative after the cast are refused by remake.
        if (picture->remake(static_cast<int>(width), static_cast<int>(height))) {
            // Read into our own pixels, premultiplied as the canvas wants them.
            Gdiplus::BitmapData data{};
            data.Width = width;
            data.Height = height;
            data.Stride = static_cast<INT>(width * 4);
            data.PixelFormat = PixelFormat32bppPARGB;
            data.Scan0 = picture->writablePixels();
            const Gdiplus::GpRect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
            // The user buffer flag makes GDI+ convert straight into Scan0. Half-transparent pure
            // red arrives as 0x80800000.
            if (gdip::GdipBitmapLockBits(decoded, &all, gdip::ImageLockModeRead | gdip::ImageLockModeUserInputBuf,
                                         PixelFormat32bppPARGB, &data) == gdip::Ok) {
                gdip::GdipBitmapUnlockBits(decoded, &data);
                made = true;
            }
        }
    }
    // The bitmap may read from the stream for as long as it lives, so it goes first.
    if (decoded)
        gdip::GdipDisposeImage(decoded);
    stream->Release();
    if (!made)
        return nullptr;
    return picture;
}

} // namespace olventra::glass
