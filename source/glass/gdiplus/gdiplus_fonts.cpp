/*
 * Loads two font files into a private GDI+ collection, measures and trims UTF-8 text with them,
 * and paints single lines onto a canvas. makeResources builds a complete Resources or returns
 * null. After that, draw and width both go through layout, which keeps recent results and measures
 * only a text it does not find among them. measure and draw split a text at its bullets in the
 * same way and advance by the same amounts, so a line is painted as wide as it was measured.
 */
#include "glass/gdiplus/gdiplus_fonts.h"

#include "glass/gdiplus/gdiplus_canvas.h"

#include <algorithm>
#include <cmath>

namespace olventra::glass {

namespace {

constexpr std::array<const wchar_t*, 2> fontFiles{L"OpenSans-Regular.ttf", L"OpenSans-Bold.ttf"};
// Looked up by name in the private collection, so it must match the family name stored inside the
// font files, not their file names.
constexpr const wchar_t* familyName = L"Open Sans";

// Open Sans has no "●" (U+25CF), and the private collection holds no other font to fall back on,
// so the legend's bullets are drawn as shapes: a filled circle in the text's colour, laid out as
// on Linux.
constexpr wchar_t bullet = L'\u25CF';
// The circle takes 0.58 em with 0.1 em to its left, which leaves 0.1 em to its right within the
// advance. At size 20 that is a circle 11.6 wide starting at 2, with the next run at 15.6.
constexpr double bulletAdvance = 0.78; // ems
constexpr double bulletLeft = 0.1;
constexpr double bulletDiameter = 0.58;
constexpr double bulletCentreAboveBaseline = 0.36;

constexpr wchar_t ellipsis = L'\u2026';

int styleOf(bool bold)
{
    return bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular;
}

// Invalid sequences become U+FFFD: what can be shown is shown.
std::wstring wide(std::string_view utf8)
{
    // The conversion takes its length as an int, so a longer text cannot be passed on, and it
    // reports a length of 0 as an error. Both come back as an empty string.
    if (utf8.empty() || utf8.size() > 0x7fffffff)
        return {};
    // Called first without a target to learn the number of UTF-16 units, then again to fill them.
    // The length is passed explicitly, so the text needs no terminating zero and none is counted.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), result.data(), length);
    return result;
}

std::string narrow(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr,
                            nullptr);
    return result;
}

// Places a text may be cut without splitting a character: not inside a surrogate pair, not
// before a combining mark.
bool cuttableAt(const std::wstring& text, std::size_t at)
{
    // The unit at the cut would be the first one removed. For "e" followed by U+0301 a cut at 1 is
    // refused, since it would leave the letter without its accent.
    const wchar_t next = text[at];
    if (next >= 0xDC00 && next <= 0xDFFF)
        return false;
    return !(next >= 0x0300 && next <= 0x036F);
}

} // namespace

Fonts::Resources::~Resources()
{
    // Handles go before what they were made from: fonts before the family, the family before the
    // collection, the measuring graphics before its bitmap. The session member is declared first
    // and so destroyed last, which keeps GDI+ running through this body. A null handle means that
    // makeResources stopped before making it.
    for (SizedFont& sized : fonts)
        gdip::GdipDeleteFont(sized.font);
    if (measuring)
        gdip::GdipDeleteGraphics(measuring);
    if (measuringBitmap)
        gdip::GdipDisposeImage(measuringBitmap);
    if (format)
        gdip::GdipDeleteStringFormat(format);
    if (family)
        gdip::GdipDeleteFontFamily(family);
    if (collection)
        gdip::GdipDeletePrivateFontCollection(&collection);
}

// The handle stays owned by this object and is valid until a later call for a new size pushes it
// out. Sizes are compared exactly. A failed creation is not kept, so the next call tries again.
Gdiplus::GpFont* Fonts::Resources::font(float size, bool boldFace)
{
    for (const SizedFont& sized : fonts)
        if (sized.size == size && sized.bold == boldFace)
            return sized.font;
    Gdiplus::GpFont* made = nullptr;
    if (gdip::GdipCreateFont(family, size, styleOf(boldFace), gdip::UnitPixel, &made) != gdip::Ok)
        return nullptr;
    // A frame uses a handful of sizes; an unusual caller must not grow this without end.
    if (fonts.size() >= 64) {
        // The front entry is the one made longest ago, whether or not it was used since. The new
        // font already exists at this point, so a failed creation costs no entry.
        gdip::GdipDeleteFont(fonts.front().font);
        fonts.erase(fonts.begin());
    }
    fonts.push_back({size, boldFace, made});
    return made;
}

// Adds up the runs between bullets, plus a fixed advance for each bullet. For "● a" the first pass
// finds an empty run and adds 0.78 × size, the second measures " a" and stops. A run that cannot
// be measured counts as zero width.
double Fonts::Resources::measure(const std::wstring& text, float size, bool boldFace)
{
    Gdiplus::GpFont* face = font(size, boldFace);
    double total = 0.0;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without another bullet, find gives npos and the minimum turns it into the end of the
        // text. A text that ends in a bullet gets one last pass with start equal to its size,
        // which leaves at the break.
        const std::size_t end = std::min(text.find(bullet, start), text.size());
        if (end > start && face) {
            const Gdiplus::RectF unlimited(0.0f, 0.0f, 1.0e6f, 1.0e6f);
            Gdiplus::RectF bounds;
            if (gdip::GdipMeasureString(measuring, text.data() + start, static_cast<INT>(end - start), face, &unlimited,
                                        format, &bounds, nullptr, nullptr) == gdip::Ok)
                total += bounds.Width;
        }
        if (end == text.size())
            break;
        total += bulletAdvance * size;
        start = end + 1;
    }
    return total;
}

// The reference points into the kept array, so it holds only until a later call reuses that slot.
// A limit below zero means no trimming.
const Fonts::Resources::Kept& Fonts::Resources::layout(std::string_view utf8, float size, bool boldFace, double limit)
{
    Kept* oldest = &kept[0];
    for (Kept& k : kept) {
        // The limit is part of the key, so the whole and the trimmed form of one text take
        // separate slots.
        if (k.used && k.size == size && k.bold == boldFace && k.limit == limit && k.text == utf8) {
            k.lastUse = ++useClock;
            return k;
        }
        // Ends on an unused slot as long as there is one, since a used slot cannot replace an
        // unused one. Once all are used, it ends on the smallest lastUse.
        if (!k.used || (oldest->used && k.lastUse < oldest->lastUse))
            oldest = &k;
    }
    std::wstring shown = wide(utf8);
    double shownWidth = measure(shown, size, boldFace);
    if (limit >= 0.0 && shownWidth > limit) {
        const std::wstring whole = std::move(shown);
        // Ascending positions, in UTF-16 units, where the text may be cut. Position 0 is left out,
        // as the search below treats it as the case where nothing fits.
        std::vector<std::size_t> cuts;
        for (std::size_t at = 1; at < whole.size(); ++at)
            if (cuttableAt(whole, at))
                cuts.push_back(at);
        const auto trimmed = [&](std::size_t cut) {
            std::wstring beginning = whole.substr(0, cut);
            // Spaces before the cut are dropped, so "Total cost" cut after 6 units becomes
            // "Total…" and not "Total …".
            while (!beginning.empty() && beginning.back() == L' ')
                beginning.pop_back();
            beginning.push_back(ellipsis);
            return beginning;
        };
        // The longest beginning that fits; with none, the ellipsis alone.
        std::size_t low = 0;
        // Here low is the number of cuts known to fit and high the most that still might. The
        // middle is rounded up so that the range shrinks each time: with low 3 and high 4 it tries
        // 4, where rounding down would try 3 again and never end.
        std::size_t high = cuts.size();
        while (low < high) {
            const std::size_t middle = (low + high + 1) / 2;
            if (measure(trimmed(cuts[middle - 1]), size, boldFace) <= limit)
                low = middle;
            else
                high = middle - 1;
        }
        // The ellipsis is used even when it is itself wider than the limit, so the width measured
        // next can exceed the limit.
        shown = trimmed(low > 0 ? cuts[low - 1] : 0);
        shownWidth = measure(shown, size, boldFace);
    }
    *oldest = Kept{std::string(utf8), size, boldFace, limit, std::move(shown), shownWidth, ++useClock, true};
    return *oldest;
}

void Fonts::Resources::draw(GdiplusCanvas& canvas, std::string_view utf8, RectF box, float size, Color colour,
                            bool centred, bool boldFace)
{
    // Written as !(size > 0) so that NaN is turned away along with zero and negative sizes.
    if (utf8.empty() || !(size > 0.0f) || !std::isfinite(size) || !std::isfinite(box.x) || !std::isfinite(box.y) ||
        !std::isfinite(box.width) || !std::isfinite(box.height))
        return;
    // A negative box width counts as no room.
    const double room = std::clamp(static_cast<double>(box.width), 0.0, 1.0e5);
    const Kept* shown = &layout(utf8, size, boldFace, -1.0);

    // A text a little too wide is drawn a little narrower rather than losing its end; beyond that
    // it is also trimmed with "…", in the room the narrowest drawing gives.
    double squeeze = 1.0;
    if (shown->width > room) {
        // The width is greater than room, which is at least 0, so this never divides by zero. A
        // text 100 wide in a room of 95 gives 0.95.
        squeeze = room / shown->width;
        if (squeeze < 1.0 - maximumSqueeze) {
            squeeze = 1.0 - maximumSqueeze;
            // The limit is in unsqueezed units: a text that just fits room / squeeze is exactly
            // room wide once drawn squeezed. This call may reuse the slot of the earlier result,
            // which is not read again.
            shown = &layout(utf8, size, boldFace, room / squeeze);
        }
    }
    const int face = boldFace ? 1 : 0;
    const double em = size;
    const double height = lineHeight[face] * em;
    const double drawnWidth = shown->width * squeeze;
    // Centring uses the width after squeezing: 80 drawn in a room of 100 starts 10 in from the
    // box's left.
    const double left = centred ? box.x + (room - drawnWidth) / 2.0 : box.x;
    const double top = box.y + (box.height - height) / 2.0;

    // A point (x, y) of the line lands at (left + x × squeeze, top + y) in user space, and the
    // canvas's transform then applies. The drawing below can therefore work in unsqueezed units
    // from (0, 0).
    const Transform t = canvas.transform();
    // The world: user space moved to the line's top left and squeezed across.
    const Transform world{
        t.xx * squeeze, t.yx * squeeze, t.xy, t.yy, t.xx * left + t.xy * top + t.x0, t.yx * left + t.yy * top + t.y0};
    Gdiplus::GpGraphics* graphics = canvas.prepare(world);
    Gdiplus::GpFont* gpFont = font(size, boldFace);
    Gdiplus::GpSolidFill* brush = nullptr;
    // The brush is created last, so leaving here for a missing graphics or font leaves no brush to
    // delete.
    if (!graphics || !gpFont || gdip::GdipCreateSolidFill(colour, &brush) != gdip::Ok)
        return;
    // Unhinted, as on Linux: every text keeps its shape at every window size.
    gdip::GdipSetTextRenderingHint(graphics, gdip::TextRenderingHintAntiAlias);
    const std::wstring& text = shown->shown;
    double x = 0.0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(bullet, start), text.size());
        if (end > start) {
            const std::wstring run = text.substr(start, end - start);
            // With zero width and height, the rectangle gives GDI+ only a starting point and no
            // bounds to wrap in.
            const Gdiplus::RectF at(static_cast<float>(x), 0.0f, 0.0f, 0.0f);
            gdip::GdipDrawString(graphics, run.data(), static_cast<INT>(run.size()), gpFont, &at, format, brush);
            // Nothing follows the last run, so its width is not measured. Other runs find the font
            // already listed, so gpFont cannot be pushed out here.
            x += end == text.size() ? 0.0 : measure(run, size, boldFace);
        }
        if (end == text.size())
            break;
        const double diameter = bulletDiameter * em;
        // Measured down from the line's top. At size 20 with an ascent of 1.0 the baseline is at
        // 20 and the centre at 12.8, so the circle spans 7 to 18.6.
        const double centreY = ascent[face] * em - bulletCentreAboveBaseline * em;
        gdip::GdipFillEllipse(graphics, brush, static_cast<float>(x + bulletLeft * em),
                              static_cast<float>(centreY - diameter / 2.0), static_cast<float>(diameter),
                              static_cast<float>(diameter));
        x += bulletAdvance * em;
        start = end + 1;
    }
    gdip::GdipDeleteBrush(brush);
}

double Fonts::Resources::width(GdiplusCanvas&, std::string_view utf8, float size, bool boldFace)
{
    if (utf8.empty() || !(size > 0.0f) || !std::isfinite(size))
        return 0.0;
    // The natural width, before any squeezing or trimming. It uses the same key as draw's first
    // call to layout, so measuring a text and then drawing it works the width out once.
    return layout(utf8, size, boldFace, -1.0).width;
}

// The caller takes ownership of the returned pointer. On a failure the unique_ptr runs the
// destructor on whatever was made so far, so handles are set back to null where a call failed.
Fonts::Resources* Fonts::makeResources(const std::filesystem::path& folder)
{
    auto resources = std::make_unique<Resources>();
    if (!resources->session.started() || gdip::GdipNewPrivateFontCollection(&resources->collection) != gdip::Ok) {
        resources->collection = nullptr;
        return nullptr;
    }
    for (const wchar_t* file : fontFiles) {
        std::error_code error;
        const std::filesystem::path path = folder / file;
        if (!std::filesystem::is_regular_file(path, error) ||
            gdip::GdipPrivateAddFontFile(resources->collection, path.wstring().c_str()) != gdip::Ok)
            return nullptr;
    }
    if (gdip::GdipCreateFontFamilyFromName(familyName, resources->collection, &resources->family) != gdip::Ok) {
        resources->family = nullptr;
        return nullptr;
    }
    for (const bool bold : {false, true}) {
        BOOL available = FALSE;
        UINT16 em = 0;
        UINT16 cellAscent = 0;
        UINT16 spacing = 0;
        const int style = styleOf(bold);
        // An em height of 0 is refused because the font's design units are divided by it next. An
        // em of 1000 with an ascent of 900 gives 0.9, or 18 at size 20.
        if (gdip::GdipIsStyleAvailable(resources->family, style, &available) != gdip::Ok || !available ||
            gdip::GdipGetEmHeight(resources->family, style, &em) != gdip::Ok || em == 0 ||
            gdip::GdipGetCellAscent(resources->family, style, &cellAscent) != gdip::Ok ||
            gdip::GdipGetLineSpacing(resources->family, style, &spacing) != gdip::Ok)
            return nullptr;
        resources->ascent[bold ? 1 : 0] = static_cast<double>(cellAscent) / em;
        resources->lineHeight[bold ? 1 : 0] = static_cast<double>(spacing) / em;
    }

    // Typographic: no padding around the text; one line, with its spaces, never trimmed.
    Gdiplus::GpStringFormat* typographic = nullptr;
    // GDI+ shares the generic format, so the flags are changed on a clone, and the clone is what
    // the destructor deletes.
    if (gdip::GdipStringFormatGetGenericTypographic(&typographic) != gdip::Ok ||
        gdip::GdipCloneStringFormat(typographic, &resources->format) != gdip::Ok) {
        resources->format = nullptr;
        return nullptr;
    }
    INT flags = 0;
    gdip::GdipGetStringFormatFlags(resources->format, &flags);
    // Trailing spaces must count because draw places a bullet by the measured width of the run
    // before it. In "a ● b" the circle would otherwise move left over the space.
    gdip::GdipSetStringFormatFlags(resources->format, flags | gdip::StringFormatFlagsNoWrap |
                                                          gdip::StringFormatFlagsMeasureTrailingSpaces |
                                                          gdip::StringFormatFlagsNoClip);
    gdip::GdipSetStringFormatTrimming(resources->format, gdip::StringTrimmingNone);

    // One pixel is enough, since this graphics only measures and is never drawn on.
    if (gdip::GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppPARGB, nullptr, &resources->measuringBitmap) !=
            gdip::Ok ||
        gdip::GdipGetImageGraphicsContext(resources->measuringBitmap, &resources->measuring) != gdip::Ok) {
        resources->measuring = nullptr;
        return nullptr;
    }
    // The same hint as in draw, so that measured widths agree with the painted glyphs.
    gdip::GdipSetTextRenderingHint(resources->measuring, gdip::TextRenderingHintAntiAlias);
    gdip::GdipSetPageUnit(resources->measuring, gdip::UnitPixel);
    return resources.release();
}

Fonts::Fonts(Resources* resources) : resources_(resources) {}

Fonts::~Fonts() = default;

std::string Fonts::faceName(bool bold) const
{
    Gdiplus::GpFont* font = resources_->font(12.0f, bold);
    if (!font)
        return {};
    Gdiplus::GpFontFamily* family = nullptr;
    INT style = 0;
    WCHAR name[LF_FACESIZE] = {};
    // GDI+ hands out a family handle of its own here, separate from the family member, so it is
    // deleted once the name is read.
    if (gdip::GdipGetFamily(font, &family) != gdip::Ok)
        return {};
    const bool named = gdip::GdipGetFamilyName(family, name, LANG_NEUTRAL) == gdip::Ok;
    gdip::GdipDeleteFontFamily(family);
    if (!named || gdip::GdipGetFontStyle(font, &style) != gdip::Ok)
        return {};
    // The style is read back from the font rather than taken from the argument, so the answer
    // tells what GDI+ really made, such as "Open Sans Bold".
    return narrow(name) + ((style & Gdiplus::FontStyleBold) != 0 ? " Bold" : " Regular");
}

} // namespace olventra::glass
