#pragma once

#include "glass/gdiplus/gdiplus_api.h"
#include "glass/gdiplus/gdiplus_session.h"
#include "glass/text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace olventra::glass {

class GdiplusCanvas;

// The faces through a GDI+ private font collection, so the system's fonts are neither needed nor
// touched, and Windows draws the same face as Linux.
struct Fonts::Resources {
    GdiplusSession session;
    Gdiplus::GpFontCollection* collection = nullptr;
    Gdiplus::GpFontFamily* family = nullptr;
    Gdiplus::GpStringFormat* format = nullptr;
    // Texts are measured on a graphics of their own, without a transform: unhinted widths are
    // the same at every scale, so measurements can be kept.
    Gdiplus::GpBitmap* measuringBitmap = nullptr;
    Gdiplus::GpGraphics* measuring = nullptr;
    // Per face (regular, bold), in ems: the baseline below a line's top, and the line's height.
    std::array<double, 2> ascent{};
    std::array<double, 2> lineHeight{};

    struct SizedFont {
        float size = 0.0f;
        bool bold = false;
        Gdiplus::GpFont* font = nullptr;
    };
    std::vector<SizedFont> fonts;

    // Measuring (and trimming, which measures several times) costs more than drawing, and a
    // frame draws mostly the same few dozen texts: keep the results.
    struct Kept {
        std::string text;
        float size = 0.0f;
        bool bold = false;
        double limit = -1.0; // user units; -1 for none
        std::wstring shown;
        double width = 0.0;
        std::uint64_t lastUse = 0;
        bool used = false;
    };
    std::array<Kept, 128> kept{};
    std::uint64_t useClock = 0;

    ~Resources();

    Gdiplus::GpFont* font(float size, bool boldFace);

    // The text as shown: whole, or for a limit it exceeds, its longest beginning that fits with
    // "…" after it. Trimmed here rather than by GDI+, whose trimming Wine ignores and which would
    // not let a trimmed line be centred.
    const Kept& layout(std::string_view utf8, float size, bool boldFace, double limit);
    double measure(const std::wstring& text, float size, bool boldFace);

    // Canvas::text and Canvas::textWidth on a GDI+ canvas.
    void draw(GdiplusCanvas& canvas, std::string_view utf8, RectF box, float size, Color colour, bool centred,
              bool boldFace);
    double width(GdiplusCanvas& canvas, std::string_view utf8, float size, bool boldFace);
};

} // namespace olventra::glass
