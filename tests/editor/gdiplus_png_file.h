/*
 * One call starts GDI+, finds the PNG encoder by MIME type, wraps the caller's pixels in a bitmap
 * and saves it, returning false at the first step that fails.
 */
#pragma once

// Writes premultiplied 0xAARRGGBB pixels as a PNG file through GDI+'s own encoder (Windows).

#include "glass/gdiplus/gdiplus_api.h"
#include "glass/gdiplus/gdiplus_session.h"

#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <vector>

namespace olventra::testing {

inline bool writePng(const std::filesystem::path& file, const std::uint32_t* pixels, int width, int height)
{
    // Declared first, so it is destroyed last, after the GDI+ calls below.
    glass::GdiplusSession session;
    if (!session.started())
        return false;
    UINT count = 0;
    UINT bytes = 0;
    if (Gdiplus::DllExports::GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0)
        return false;
    // Sized in bytes, not entries: the strings the entries point to lie in the same block, and
    // `png` points into it too.
    std::vector<std::uint8_t> storage(bytes);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(storage.data());
    if (Gdiplus::DllExports::GdipGetImageEncoders(count, bytes, encoders) != Gdiplus::Ok)
        return false;
    const CLSID* png = nullptr;
    for (UINT i = 0; i < count; ++i)
        if (std::wcscmp(encoders[i].MimeType, L"image/png") == 0)
            png = &encoders[i].Clsid;
    if (png == nullptr)
        return false;
    Gdiplus::GpBitmap* bitmap = nullptr;
    // Rows must be tightly packed, top row first: 1120 pixels take 4480 bytes. The bitmap uses the
    // caller's memory without copying it.
    if (Gdiplus::DllExports::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppPARGB,
                                                       reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(pixels)),
                                                       &bitmap) != Gdiplus::Ok)
        return false;
    // Held in a variable so the bitmap is disposed of even when saving fails.
    const bool saved =
        Gdiplus::DllExports::GdipSaveImageToFile(bitmap, file.wstring().c_str(), png, nullptr) == Gdiplus::Ok;
    Gdiplus::DllExports::GdipDisposeImage(bitmap);
    return saved;
}

} // namespace olventra::testing
