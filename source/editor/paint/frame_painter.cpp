// Painting of one whole frame: header, graph, dial rows, overlays, status line and focus ring,
// all in design units. Nothing here knows about X.
#include "editor/editor_core.h"

#include "editor/input/context_menu_model.h"
#include "editor/layout/dial_math.h"
#include "editor/paint/graph_plot.h"
#include "editor/paint/value_text.h"
#include "editor/presets/preset_panel_geometry.h"
#include "editor/user_texts.h"
#include "glass/brand.h"
#include "glass/consumption.h"
#include "glass/glyph.h"
#include "glass/ink.h"
#include "glass/line.h"
#include "glass/rotary.h"
#include "presets/factory_presets.h"
#include "presets/preset_apply.h"

#include <algorithm>
#include <cmath>

namespace olventra::vst3 {

using glass::Color;
using glass::PointF;
using glass::RectF;
using namespace editor;

namespace {

constexpr Color panelColour = 0xff242526;
constexpr Color separatorColour = 0xff393c40;
constexpr Color focusColour = 0xffa7e0d9;

void fill(cairo_t* cr, RectF rect, Color colour)
{
    glass::setSource(cr, colour);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
}

void outline(cairo_t* cr, RectF rect, Color colour, double width)
{
    glass::setSource(cr, colour);
    cairo_set_line_width(cr, width);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_stroke(cr);
}

void line(cairo_t* cr, float x0, float y0, float x1, float y1, Color colour)
{
    glass::line(cr, PointF{x0, y0}, PointF{x1, y1}, colour, 1.0f);
}

// The 21 colour stops of the highlight behind a hovered button: the rainbow, toned down
// towards the panel's blue-grey.
struct HighlightStops {
    std::array<ruroz::vivored_control::Ink, 21> colours{};
    HighlightStops()
    {
        using namespace ruroz::vivored_control;
        constexpr Ink base{37, 43, 62};
        for (int i = 0; i <= 20; ++i) {
            const double u = (i / 20.0) * 7.3 + 0.82;
            const int k = static_cast<int>(std::floor(u));
            const Ink c =
                mix(rainbow[static_cast<std::size_t>(k % 8)], rainbow[static_cast<std::size_t>((k + 1) % 8)], u - k);
            const auto toned = [](int from, int to) {
                return static_cast<std::int32_t>(std::lround(from + (to - from) * 0.67));
            };
            colours[static_cast<std::size_t>(i)] = {toned(base.r, c.r), toned(base.g, c.g), toned(base.b, c.b)};
        }
    }
};

void highlightFill(cairo_t* cr, RectF rect)
{
    static const HighlightStops stops;
    cairo_pattern_t* gradient = cairo_pattern_create_linear(rect.x, rect.y, rect.x + rect.width, rect.y);
    for (int i = 0; i <= 20; ++i) {
        const auto& c = stops.colours[static_cast<std::size_t>(i)];
        cairo_pattern_add_color_stop_rgba(gradient, i / 20.0, c.r / 255.0, c.g / 255.0, c.b / 255.0, 0x69 / 255.0);
    }
    cairo_set_source(cr, gradient);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
}

float effectScale(RectF rect)
{
    return std::clamp(std::min(rect.height / 82.0f, rect.width / 135.0f), 0.18f, 1.0f);
}

// The glyph of each header cell, in id order; the name cell has none.
constexpr std::array<glass::EqGlyph, 8> cellGlyphs{
    glass::EqGlyph::Save, glass::EqGlyph::ChevronLeft, glass::EqGlyph::Power, glass::EqGlyph::ChevronRight,
    glass::EqGlyph::List, glass::EqGlyph::Dots,        glass::EqGlyph::Info,  glass::EqGlyph::Bell};

} // namespace

void EditorCore::text(cairo_t* cr, const std::string& utf8, RectF box, float size, Color colour, bool centred,
                      bool bold) const
{
    if (fonts_ != nullptr && !utf8.empty())
        fonts_->text(cr, utf8, box, size, colour, centred, bold);
}

cairo_surface_t* EditorCore::render()
{
    const std::int32_t width = size_.width;
    const std::int32_t height = size_.height;
    if (width <= 0 || height <= 0)
        return nullptr;
    if (backBuffer_ == nullptr) {
        backBuffer_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(backBuffer_) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(backBuffer_);
            backBuffer_ = nullptr;
            return nullptr;
        }
    }
    cairo_t* cr = cairo_create(backBuffer_);
    cairo_scale(cr, width / static_cast<double>(designWidth), height / static_cast<double>(designHeight));
    paintFrame(cr);
    cairo_destroy(cr);
    cairo_surface_flush(backBuffer_);
    return backBuffer_;
}

void EditorCore::paintFrame(cairo_t* cr)
{
    cairo_save(cr);
    glass::setSource(cr, panelColour);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);

    const std::uint64_t time = now();
    const Settings settings = currentSettings();
    shown_ = settings;

    chrome(cr, settings, time);
    if (fonts_ != nullptr)
        graph::plot(cr, *fonts_,
                    graph::View{telemetry_.packetValid ? &telemetry_.packet : nullptr, settings, input_->advancedOpen,
                                &graphBackdrop_});
    panels(cr, settings, time);
    if (input_->menuFor < 0)
        focusRing(cr);
    if (input_->menuFor >= 0)
        menu(cr);
    if (presets_->saveOpen)
        saveDialog(cr, time);
    cairo_restore(cr);
    ++framesPainted_;
}

void EditorCore::fx(cairo_t* cr, RectF rect, const Effect& effect, std::uint64_t time)
{
    const float value = effect.value(time);
    if (!window_.animationsOn() || !(value > 0.0f))
        return;
    const Effect::Phase phase = effect.phase(time);
    cairo_save(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr);
    glass::drawVivoredConsumption(cr, rect, phase.progress, value, phase.falling, phase.live, phase.phaseStart,
                                  effectScale(rect), [&] { highlightFill(cr, rect); });
    cairo_restore(cr);
}

void EditorCore::chrome(cairo_t* cr, const Settings& settings, std::uint64_t time)
{
    fill(cr, {0, 0, designWidth, headerHeight}, panelColour);
    fill(cr, {0, mainRowTop, designWidth, 145}, panelColour);
    brand::draw(cr, 12.0f, 15.5f, 30.0f, 30.0f);
    text(cr, std::string(texts::brandName), {48, 6.5f, 141, 31}, 20.5f, 0xfff0ede4, false, true);
    text(cr, std::string(texts::brandSubtitle), {51, 38, 132, 13}, 11.0f, 0xffb1b9c3, false, true);
    line(cr, 192, 11, 192, 49, separatorColour);
    if (logo_)
        brand::drawLogo(cr, logo_.get(), {200, 19, 71, 24});

    for (const brim::chrome::Cell& cell : brim::chrome::cells) {
        const RectF r = cell.rect();
        if (cell.id == nameCell) {
            line(cr, r.x, 0, r.x, headerHeight, separatorColour);
            fill(cr, {r.x + 1, 0, r.width - 1, headerHeight}, 0xff0e0f11);
            text(cr, nameFor(shownPreset(settings)), r, 15.0f, 0xffe8eaee, true, true);
            continue;
        }
        fx(cr, r, animations_.cellFx[static_cast<std::size_t>(cell.id)], time);
        line(cr, r.x, 0, r.x, headerHeight, separatorColour);
        const bool active =
            (cell.id == browseCell && presets_->browserOpen) || (cell.id == advancedCell && input_->advancedOpen) ||
            (cell.id == helpCell && input_->helpOpen) || (cell.id == bypassCell && settings[kBypass] >= 0.5);
        glass::glyph(cr, cellGlyphs[static_cast<std::size_t>(cell.id)], {r.x + r.width / 2, 30},
                     active ? 0xff6fe3cb : 0xffe8eaee, 20.0f);
    }

    line(cr, W, 0, W, headerHeight, separatorColour);
    text(cr, std::string(texts::formatLabel), {W, 0, 78.1666f, headerHeight}, 11.0f, 0xff99a4b4, true, false);
}

void EditorCore::panels(cairo_t* cr, const Settings& settings, std::uint64_t time)
{
    for (std::size_t i = 0; i < mainKnobs.size(); ++i)
        drawKnob(cr, mainKnobs[i], static_cast<int>(i), mainRowTop, mainCellWidth, settings, time, false);

    const RectF row{0, advancedRowTop, W, 114};
    const Effect& advancedFx = animations_.advancedFx;
    const Effect::Phase reveal = advancedFx.phase(time);
    if (reveal.live && window_.animationsOn()) {
        cairo_save(cr);
        cairo_rectangle(cr, row.x, row.y, row.width, row.height);
        cairo_clip(cr);
        glass::drawVivoredConsumption(cr, row, reveal.progress, advancedFx.value(time), reveal.falling, true,
                                      reveal.phaseStart, effectScale(row),
                                      [&] { advancedRow(cr, settings, time, true); });
        cairo_restore(cr);
    } else if (input_->advancedOpen) {
        advancedRow(cr, settings, time, false);
    }

    if (input_->helpOpen)
        helpOverlay(cr);
    if (presets_->browserOpen)
        browser(cr);

    line(cr, 0, statusLineY, designWidth, statusLineY, 0xff383c42);
    text(cr, statusText(), {16, 646, 1056, 32}, 12.0f, 0xffaebcc8, false, false);

    constexpr Color grip = 0xff96a0ac;
    line(cr, 1115, 660, 1100, 675, grip);
    line(cr, 1111, 664, 1104, 671, grip);
    line(cr, 1107, 668, 1108, 667, grip);
    line(cr, 1103, 672, 1112, 663, grip);
}

void EditorCore::advancedRow(cairo_t* cr, const Settings& settings, std::uint64_t time, bool tinted)
{
    fill(cr, {0, advancedRowTop, W, 114}, tinted ? 0xff2b2932 : panelColour);
    line(cr, 0, advancedRowTop, W, advancedRowTop, 0xff65788d);
    for (std::size_t i = 0; i < moreKnobs.size(); ++i)
        drawKnob(cr, moreKnobs[i], static_cast<int>(i), advancedDialTop, moreCellWidth, settings, time, tinted);
}

void EditorCore::drawKnob(cairo_t* cr, int param, int slot, float top, float cellWidth, const Settings& settings,
                          std::uint64_t time, bool tinted)
{
    const float x = static_cast<float>(slot) * cellWidth;
    const bool dragged = input_->dragParam == param;
    const std::uint64_t dragStartTime = input_->dragStartTime;
    fill(cr, {x, top, cellWidth, dialRowHeight}, dragged ? 0xff2c2f34 : tinted ? 0xff2b2932 : panelColour);
    line(cr, x, top, x, top + dialRowHeight, 0xff3e4044);

    const double value = settings[static_cast<std::size_t>(param)];
    const double phase = dragged && window_.animationsOn() && time > dragStartTime
                             ? static_cast<double>(time - dragStartTime) * 0.002
                             : 0.0;
    const PointF centre{x + cellWidth / 2, top + 44};
    dialCache_.rotary(cr, centre, 35.0f, dial(param, value), param == kMakeup ? 0.5 : 0.0, dragged, phase);

    text(cr, valueText(param, value), {x + cellWidth / 2 - 42, top + 25, 84, 40}, 13.0f, 0xffebeff4, true, true);
    text(cr, parameterName(param), {x, top + 80, cellWidth, 25}, 14.0f, 0xffd3dde7, true, false);
}

void EditorCore::helpOverlay(cairo_t* cr)
{
    fill(cr, {16, 115, 530, 100}, 0xf512171e);
    text(cr, std::string(texts::helpTitle), {32, 126, 475, 24}, 15.0f, 0xffeef0f3, false, true);
    text(cr, std::string(texts::helpDials), {32, 152, 495, 25}, 13.0f, 0xffccdbe5, false, false);
    text(cr, std::string(texts::helpTrace), {32, 176, 495, 25}, 13.0f, 0xffccdbe5, false, false);
}

void EditorCore::browser(cairo_t* cr)
{
    namespace geometry = browser_geometry;
    const PresetView& view = *presets_;
    const std::vector<std::int32_t>& results = view.results;
    const std::int32_t browserScroll = view.browserScroll;
    const std::int32_t browserHighlight = view.browserHighlight;
    const int presetIndex = shownPreset(shown_);
    const int remaining = static_cast<int>(results.size()) - browserScroll;
    const int rows = geometry::visibleRows(remaining);
    constexpr float left = geometry::left;
    constexpr float width = geometry::width;
    constexpr float rowHeight = geometry::rowHeight;

    fill(cr, {left, geometry::top, width, geometry::bottom(remaining) - geometry::top}, 0xff1e2128);
    fill(cr, {left, geometry::top, width, geometry::queryBottom - geometry::top}, 0xff252c36);
    text(cr, view.query.empty() ? std::string(texts::searchPlaceholder) : view.query,
         {geometry::textLeft, geometry::top, geometry::queryTextWidth, rowHeight}, 14.0f, 0xffe7ecf1, false, false);
    if (view.searchFocused)
        outline(cr,
                {geometry::ringLeft, geometry::top + geometry::ringInset, geometry::ringWidth,
                 rowHeight - 2 * geometry::ringInset},
                focusColour, 1.4);

    for (int i = 0; i < rows; ++i) {
        const std::int32_t id = results[static_cast<std::size_t>(browserScroll + i)];
        const float t = geometry::queryBottom + rowHeight * static_cast<float>(i);
        if (id == presetIndex)
            fill(cr, {left, t, width, rowHeight}, 0xff3a4855);
        if (input_->focus == browseCell && id == browserHighlight)
            outline(
                cr,
                {geometry::ringLeft, t + geometry::ringInset, geometry::ringWidth, rowHeight - 2 * geometry::ringInset},
                focusColour, 1.4);
        text(cr, nameFor(id), {geometry::textLeft, t, geometry::rowTextWidth, 19}, 14.0f, 0xffe7ecf1, false, false);
        const bool user = id >= static_cast<std::int32_t>(presets::factoryPresetCount);
        const std::string hint = user      ? std::string(texts::savedUserPreset)
                                 : id >= 0 ? editor::utf8(presets::factoryPresets[static_cast<std::size_t>(id)].hint)
                                           : std::string{};
        text(cr, hint, {geometry::textLeft, t + 17, geometry::rowTextWidth, 14}, 11.0f, 0xffa5b8c6, false, false);
    }
    if (remaining <= 0)
        text(cr, std::string(texts::noMatchingPresets),
             {geometry::textLeft, geometry::queryBottom, geometry::rowTextWidth, rowHeight}, 13.0f, 0xffa5b8c6, false,
             false);

    const float footer = geometry::actionTop(remaining);
    line(cr, left, footer, geometry::right, footer, 0xff41464d);
    text(cr, std::string(texts::importRow), {geometry::textLeft, footer, geometry::rowTextWidth, rowHeight}, 13.0f,
         0xffe7ecf1, false, false);
    const bool exportable = browserHighlight >= static_cast<std::int32_t>(presets::factoryPresetCount) &&
                            browserHighlight < static_cast<std::int32_t>(view.presets.size());
    text(cr, std::string(texts::exportRow), {geometry::textLeft, footer + rowHeight, geometry::rowTextWidth, rowHeight},
         13.0f, exportable ? 0xffe7ecf1 : 0xff828c96, false, false);
}

void EditorCore::focusRing(cairo_t* cr)
{
    const int focus = input_->focus;
    if (focus < 0)
        return;
    const RectF r = focusBounds(focus, input_->advancedOpen);
    if (r.width > 4 && r.height > 4)
        outline(cr, {r.x + 3, r.y + 3, r.width - 6, r.height - 6}, focusColour, 1.6);
}

void EditorCore::menu(cairo_t* cr)
{
    const InputView& view = *input_;
    const int menuFor = view.menuFor;
    const float menuX = view.menuX;
    const float menuY = view.menuY;
    const int rows = menuRowCount(menuFor, view.hostMenu, view.numericMode);
    const RectF box{menuX, menuY, menuWidth, static_cast<float>(rows) * menuRowHeight};
    fill(cr, box, 0xff22252b);
    outline(cr, box, 0xff505c6a, 1.0);

    if (view.numericMode) {
        if (view.numericSelected && !view.numericText.empty())
            fill(cr, {menuX + 8, menuY + 3, 222, 25}, 0xff35455a);
        text(cr, view.numericText, {menuX + 13, menuY, 212, 31}, 14.0f, 0xffe6ebef, false, false);
        text(cr, std::string(texts::numericHint), {menuX + 13, menuY + 31, 212, 31}, 11.0f, 0xffadbbc9, false, false);
        return;
    }

    constexpr Color enabled = 0xffe6ebef;
    constexpr Color disabled = 0xff757e89;
    MenuAvailability availability;
    availability.canUndo = view.history != nullptr && !view.history->undoStack().empty();
    availability.canRedo = view.history != nullptr && !view.history->redoStack().empty();
    availability.slotA = slots[0].has_value();
    availability.slotB = slots[1].has_value();
    for (int r = 0; r < rows; ++r) {
        const float t = menuY + menuRowHeight * static_cast<float>(r);
        if (r == view.menuRow)
            fill(cr, {menuX + 1, t + 1, menuWidth - 2, menuRowHeight - 1}, 0xff33414d);
        const bool on = menuRowEnabled(menuFor, r, availability);
        text(cr, std::string(menuRowText(menuFor, r, view.hostMenu)), {menuX + 13, t + 1, 212, 30}, 13.0f,
             on ? enabled : disabled, false, false);
    }
}

void EditorCore::saveDialog(cairo_t* cr, std::uint64_t time)
{
    namespace geometry = save_dialog_geometry;
    const PresetView& view = *presets_;
    fill(cr, {geometry::left, geometry::top, geometry::width, geometry::bottom - geometry::top}, 0xff1e2128);
    text(cr, std::string(texts::saveTitle), {geometry::textLeft, 66, geometry::width - 28.0f, 22}, 13.0f, 0xffdee7ed,
         false, true);
    fill(cr, {geometry::nameFieldLeft, geometry::nameTop, geometry::nameFieldWidth, geometry::nameHeight}, 0xff0f1216);
    const RectF name{geometry::nameTextLeft, geometry::nameTop, geometry::nameTextWidth, geometry::nameHeight};
    if (view.saveName.empty())
        text(cr, std::string(texts::saveNamePlaceholder), name, 15.0f, 0xffabbeca, false, false);
    else
        text(cr, view.saveName, name, 15.0f, 0xffe8f1f6, false, false);
    text(cr, std::string(view.cancelHovered || view.cancelFocused ? texts::cancelHint : texts::saveHint),
         {geometry::textLeft, 130, geometry::width - 112.0f, 36}, 11.0f, 0xffb5c9d5, false, false);
    line(cr, geometry::cancelLeft, geometry::cancelTop, geometry::cancelLeft, geometry::bottom, 0xff41464d);
    const RectF cancel{geometry::cancelLeft, geometry::cancelTop, geometry::cancelWidth, geometry::cancelHeight};
    fx(cr, cancel, animations_.cancelFx, time);
    text(cr, std::string(texts::cancelCaption), cancel, 13.0f, 0xffe8eff6, true, true);
    if (view.cancelFocused)
        outline(cr, {cancel.x + 2, cancel.y + 2, cancel.width - 4, cancel.height - 4}, focusColour, 1.4);
}

} // namespace olventra::vst3
