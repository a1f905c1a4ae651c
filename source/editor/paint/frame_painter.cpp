// Painting of one whole frame: header, graph, dial rows, overlays, status line and focus ring,
// all in design units on the drawing kit's canvas. Nothing here knows about X or the renderer.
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

void fill(glass::Canvas& canvas, RectF rect, Color colour)
{
    canvas.setColour(colour);
    canvas.rectangle(rect.x, rect.y, rect.width, rect.height);
    canvas.fill();
}

void outline(glass::Canvas& canvas, RectF rect, Color colour, double width)
{
    canvas.setColour(colour);
    canvas.setLineWidth(width);
    canvas.rectangle(rect.x, rect.y, rect.width, rect.height);
    canvas.stroke();
}

void line(glass::Canvas& canvas, float x0, float y0, float x1, float y1, Color colour)
{
    glass::line(canvas, PointF{x0, y0}, PointF{x1, y1}, colour, 1.0f);
}

// The 21 colour stops of the highlight behind a hovered button: the rainbow, toned down
// towards the panel's blue-grey.
struct HighlightStops {
    std::array<glass::GradientStop, 21> stops{};
    HighlightStops()
    {
        using namespace ruroz::vivored_control;
        constexpr Ink base{37, 43, 62};
        for (int i = 0; i <= 20; ++i) {
            // u runs from 0.82 at i = 0 to 8.12 at i = 20, so k reaches 8 and needs the modulo to
            // wrap to the first colour. At i = 10, u is 4.47: entries 4 and 5 are mixed with 0.47.
            const double u = (i / 20.0) * 7.3 + 0.82;
            const int k = static_cast<int>(std::floor(u));
            const Ink c =
                mix(rainbow[static_cast<std::size_t>(k % 8)], rainbow[static_cast<std::size_t>((k + 1) % 8)], u - k);
            // Moves a channel 67% of the way from the base to the rainbow colour and rounds: from
            // 37 towards 255 gives 37 + 218 × 0.67 = 183.
            const auto toned = [](int from, int to) {
                return static_cast<std::int32_t>(std::lround(from + (to - from) * 0.67));
            };
            // Packed as alpha, red, green, blue from the top byte down. The 0x69 alpha, about 41%,
            // lets whatever lies behind the highlight show through.
            const Color colour = 0x69000000u | (static_cast<Color>(toned(base.r, c.r)) << 16) |
                                 (static_cast<Color>(toned(base.g, c.g)) << 8) | static_cast<Color>(toned(base.b, c.b));
            stops[static_cast<std::size_t>(i)] = {i / 20.0, colour};
        }
    }
};

void highlightFill(glass::Canvas& canvas, RectF rect)
{
    // Built on the first call and shared by later ones, since the stops depend on no argument; the
    // gradient's end points follow the rectangle each time.
    static const HighlightStops highlight;
    canvas.setLinearGradient(rect.x, rect.y, rect.x + rect.width, rect.y, highlight.stops, glass::Extend::Pad);
    canvas.rectangle(rect.x, rect.y, rect.width, rect.height);
    canvas.fill();
}

float effectScale(RectF rect)
{
    // The tighter of the two ratios decides, held to 0.18…1. A header cell of about 69.46 × 60
    // gives min(0.73, 0.51) = 0.51, while the advanced row, 1041.83 × 114, exceeds 1 both ways and
    // is held at 1.
    return std::clamp(std::min(rect.height / 82.0f, rect.width / 135.0f), 0.18f, 1.0f);
}

// The glyph of each header cell, in id order; the name cell has none.
constexpr std::array<glass::EqGlyph, 8> cellGlyphs{
    glass::EqGlyph::Save, glass::EqGlyph::ChevronLeft, glass::EqGlyph::Power, glass::EqGlyph::ChevronRight,
    glass::EqGlyph::List, glass::EqGlyph::Dots,        glass::EqGlyph::Info,  glass::EqGlyph::Bell};

} // namespace

void EditorCore::text(glass::Canvas& canvas, const std::string& utf8, RectF box, float size, Color colour, bool centred,
                      bool bold) const
{
    // A line of text is centred in its box and its glyphs reach less than a font size above and
    // below the centre.
    const float middle = box.y + box.height / 2;
    if (fonts_ != nullptr && !utf8.empty() && inBand(middle - size, middle + size))
        fonts_->text(canvas, utf8, box, size, colour, centred, bold);
}

// Paints either the whole frame or, when just the graph changed, the rows around it. The caller
// must pass keptLastFrame as true only if the canvas still holds the previous frame, as the rows
// outside the band are left as they are.
void EditorCore::paint(glass::Canvas& canvas, bool keptLastFrame)
{
    // Returns before the change flags are cleared, so a change stays pending while the window has
    // no area.
    if (size_.width <= 0 || size_.height <= 0)
        return;
    // Decided before the flags and painted size are overwritten below, as it needs their old
    // values. A new size forces a full frame, because the kept pixels were drawn at another scale.
    const bool graphOnly = keptLastFrame && graphChanged_ && !frameChanged_ && size_.width == paintedWidth_ &&
                           size_.height == paintedHeight_;
    frameChanged_ = false;
    graphChanged_ = false;
    paintedWidth_ = size_.width;
    paintedHeight_ = size_.height;
    const double scaleX = size_.width / static_cast<double>(designWidth);
    const double scaleY = size_.height / static_cast<double>(designHeight);
    paintedRows_ = {0, size_.height};
    banded_ = false;
    if (graphOnly) {
        // Whole device rows around the graph's area and right column, with a row to spare for
        // edges that antialiasing spreads; everything drawn there is drawn again, in order.
        const RectF graph = graphArea(input_->advancedOpen);
        // At 1120 × 680 with the advanced row closed the graph spans 60 to 535, so the device rows
        // are 59 to 536, and the band with its spread covers 55 to 540.
        const double top = std::max(0.0, std::floor(graph.y * scaleY) - 1.0);
        const double bottom =
            std::min(static_cast<double>(size_.height), std::ceil((graph.y + graph.height) * scaleY) + 1.0);
        canvas.newPath();
        canvas.rectangle(0.0, top, size_.width, bottom - top);
        // The clip is set before canvas.scale below because top and bottom are device rows, not
        // design units. It confines the background fill and all later drawing to the band.
        canvas.clip();
        paintedRows_ = {static_cast<int>(top), static_cast<int>(bottom)};
        // Anything within a few units of the band may still reach it with its edges.
        constexpr float spread = 4.0f;
        bandTop_ = static_cast<float>(top / scaleY) - spread;
        bandBottom_ = static_cast<float>(bottom / scaleY) + spread;
        banded_ = true;
        ++graphFramesPainted_;
    }
    canvas.scale(scaleX, scaleY);
    paintFrame(canvas);
    banded_ = false;
}

// Draws back to front: header, graph, dial rows with their overlays, then focus ring or menu, then
// the save dialog. Later parts cover earlier ones, so the order of calls is the stacking order.
// Graph-only frames run the same sequence under the clip set by paint().
void EditorCore::paintFrame(glass::Canvas& canvas)
{
    canvas.save();
    canvas.setColour(panelColour);
    // Source replaces the old pixels, alpha included, instead of blending with them; Over must
    // return afterwards because the highlight and the help box have translucent colours.
    canvas.setOperator(glass::Operator::Source);
    canvas.paint();
    canvas.setOperator(glass::Operator::Over);
    canvas.setAntialias(glass::Antialias::Default);

    // Time and settings are read once and handed down, so header, graph and dials show the same
    // moment and the same values.
    const std::uint64_t time = now();
    const Settings settings = currentSettings();
    // browser() gets no settings argument and reads this copy to mark the current preset, so it
    // must be set before panels() runs.
    shown_ = settings;

    chrome(canvas, settings, time);
    // A null packet tells the plot that there is no valid telemetry to draw; the settings are
    // still passed.
    if (fonts_ != nullptr)
        graph::plot(canvas, *fonts_,
                    graph::View{telemetry_.packetValid ? &telemetry_.packet : nullptr, settings, input_->advancedOpen,
                                &graphBackdrop_, panelColour});
    panels(canvas, settings, time);
    if (input_->menuFor < 0)
        focusRing(canvas);
    if (input_->menuFor >= 0)
        menu(canvas);
    if (presets_->saveOpen)
        saveDialog(canvas, time);
    canvas.restore();
    ++framesPainted_;
}

// Clips to the control and draws its highlight through the consumption effect, which receives the
// highlight as a callback. With animations off or a value not above 0 nothing is drawn; the
// negated test also stops on NaN.
void EditorCore::fx(glass::Canvas& canvas, RectF rect, const Effect& effect, std::uint64_t time)
{
    const float value = effect.value(time);
    if (!window_.animationsOn() || !(value > 0.0f))
        return;
    const Effect::Phase phase = effect.phase(time);
    canvas.save();
    canvas.rectangle(rect.x, rect.y, rect.width, rect.height);
    canvas.clip();
    glass::drawVivoredConsumption(canvas, rect, phase.progress, value, phase.falling, phase.live, phase.phaseStart,
                                  effectScale(rect), [&] { highlightFill(canvas, rect); });
    canvas.restore();
}

void EditorCore::chrome(glass::Canvas& canvas, const Settings& settings, std::uint64_t time)
{
    fill(canvas, {0, 0, designWidth, headerHeight}, panelColour);
    fill(canvas, {0, mainRowTop, designWidth, 145}, panelColour);
    if (inBand(15.5f, 45.5f))
        brand::draw(canvas, 12.0f, 15.5f, 30.0f, 30.0f);
    text(canvas, std::string(texts::brandName), {48, 6.5f, 141, 31}, 20.5f, 0xfff0ede4, false, true);
    text(canvas, std::string(texts::brandSubtitle), {51, 38, 132, 13}, 11.0f, 0xffb1b9c3, false, true);
    line(canvas, 192, 11, 192, 49, separatorColour);
    if (logo_ && inBand(19, 43))
        brand::drawLogo(canvas, logo_.get(), {200, 19, 71, 24});

    for (const brim::chrome::Cell& cell : brim::chrome::cells) {
        const RectF r = cell.rect();
        if (cell.id == nameCell) {
            line(canvas, r.x, 0, r.x, headerHeight, separatorColour);
            fill(canvas, {r.x + 1, 0, r.width - 1, headerHeight}, 0xff0e0f11);
            text(canvas, nameFor(shownPreset(settings)), r, 15.0f, 0xffe8eaee, true, true);
            // Skips the effect and the glyph, so the Power entry that holds this cell's place in
            // cellGlyphs is not drawn.
            continue;
        }
        // Drawn before the separator and glyph so that they stay on top of the highlight. cellFx
        // is indexed by cell id, like cellGlyphs.
        fx(canvas, r, animations_.cellFx[static_cast<std::size_t>(cell.id)], time);
        line(canvas, r.x, 0, r.x, headerHeight, separatorColour);
        const bool active =
            (cell.id == browseCell && presets_->browserOpen) || (cell.id == advancedCell && input_->advancedOpen) ||
            (cell.id == helpCell && input_->helpOpen) || (cell.id == bypassCell && settings[kBypass] >= 0.5);
        if (inBand(30 - 20.0f, 30 + 20.0f))
            glass::glyph(canvas, cellGlyphs[static_cast<std::size_t>(cell.id)], {r.x + r.width / 2, 30},
                         active ? 0xff6fe3cb : 0xffe8eaee, 20.0f);
    }

    line(canvas, W, 0, W, headerHeight, separatorColour);
    text(canvas, std::string(texts::formatLabel), {W, 0, 78.1666f, headerHeight}, 11.0f, 0xff99a4b4, true, false);
}

void EditorCore::panels(glass::Canvas& canvas, const Settings& settings, std::uint64_t time)
{
    for (std::size_t i = 0; i < mainKnobs.size(); ++i)
        drawKnob(canvas, mainKnobs[i], static_cast<int>(i), mainRowTop, mainCellWidth, settings, time, false);

    // 421 + 114 ends exactly at mainRowTop, so the effect's clip keeps off the main dials.
    const RectF row{0, advancedRowTop, W, 114};
    const Effect& advancedFx = animations_.advancedFx;
    // A running animation takes precedence over advancedOpen, so the row can still be drawn while
    // the flag is already false. Once the effect is no longer live, or with animations off, the
    // flag alone decides.
    const Effect::Phase reveal = advancedFx.phase(time);
    if (reveal.live && window_.animationsOn()) {
        canvas.save();
        canvas.rectangle(row.x, row.y, row.width, row.height);
        canvas.clip();
        glass::drawVivoredConsumption(canvas, row, reveal.progress, advancedFx.value(time), reveal.falling, true,
                                      reveal.phaseStart, effectScale(row),
                                      [&] { advancedRow(canvas, settings, time, true); });
        canvas.restore();
    } else if (input_->advancedOpen) {
        advancedRow(canvas, settings, time, false);
    }

    if (input_->helpOpen)
        helpOverlay(canvas);
    if (presets_->browserOpen)
        browser(canvas);

    line(canvas, 0, statusLineY, designWidth, statusLineY, 0xff383c42);
    text(canvas, statusText(), {16, 646, 1056, 32}, 12.0f, 0xffaebcc8, false, false);

    constexpr Color grip = 0xff96a0ac;
    line(canvas, 1115, 660, 1100, 675, grip);
    line(canvas, 1111, 664, 1104, 671, grip);
    line(canvas, 1107, 668, 1108, 667, grip);
    line(canvas, 1103, 672, 1112, 663, grip);
}

void EditorCore::advancedRow(glass::Canvas& canvas, const Settings& settings, std::uint64_t time, bool tinted)
{
    fill(canvas, {0, advancedRowTop, W, 114}, tinted ? 0xff2b2932 : panelColour);
    line(canvas, 0, advancedRowTop, W, advancedRowTop, 0xff65788d);
    // The dial cells start at 423, two units below the row's top, so their background fill leaves
    // the separator at 421 visible.
    for (std::size_t i = 0; i < moreKnobs.size(); ++i)
        drawKnob(canvas, moreKnobs[i], static_cast<int>(i), advancedDialTop, moreCellWidth, settings, time, tinted);
}

void EditorCore::drawKnob(glass::Canvas& canvas, int param, int slot, float top, float cellWidth,
                          const Settings& settings, std::uint64_t time, bool tinted)
{
    // The whole cell is skipped when it lies outside the band, which can spare the value
    // formatting and the rotary on graph-only frames.
    if (!inBand(top, top + dialRowHeight))
        return;
    const float x = static_cast<float>(slot) * cellWidth;
    const bool dragged = input_->dragParam == param;
    const std::uint64_t dragStartTime = input_->dragStartTime;
    fill(canvas, {x, top, cellWidth, dialRowHeight}, dragged ? 0xff2c2f34 : tinted ? 0xff2b2932 : panelColour);
    line(canvas, x, top, x, top + dialRowHeight, 0xff3e4044);

    const double value = settings[static_cast<std::size_t>(param)];
    // The comparison with dragStartTime comes first because the times are unsigned: a start later
    // than this frame's time would wrap to a huge difference. 500 time units into a drag the phase
    // is 1.0.
    const double phase = dragged && window_.animationsOn() && time > dragStartTime
                             ? static_cast<double>(time - dragStartTime) * 0.002
                             : 0.0;
    const PointF centre{x + cellWidth / 2, top + 44};
    // The settings hold normalized values, so dial() converts to travel first; the text below uses
    // the value itself.
    dialCache_.rotary(canvas, centre, 35.0f, dial(param, value), param == kMakeup ? 0.5 : 0.0, dragged, phase);

    text(canvas, valueText(param, value), {x + cellWidth / 2 - 42, top + 25, 84, 40}, 13.0f, 0xffebeff4, true, true);
    text(canvas, parameterName(param), {x, top + 80, cellWidth, 25}, 14.0f, 0xffd3dde7, true, false);
}

void EditorCore::helpOverlay(glass::Canvas& canvas)
{
    fill(canvas, {16, 115, 530, 100}, 0xf512171e);
    text(canvas, std::string(texts::helpTitle), {32, 126, 475, 24}, 15.0f, 0xffeef0f3, false, true);
    text(canvas, std::string(texts::helpDials), {32, 152, 495, 25}, 13.0f, 0xffccdbe5, false, false);
    text(canvas, std::string(texts::helpTrace), {32, 176, 495, 25}, 13.0f, 0xffccdbe5, false, false);
}

void EditorCore::browser(glass::Canvas& canvas)
{
    namespace geometry = browser_geometry;
    const PresetView& view = *presets_;
    const std::vector<std::int32_t>& results = view.results;
    const std::int32_t browserScroll = view.browserScroll;
    const std::int32_t browserHighlight = view.browserHighlight;
    const int presetIndex = shownPreset(shown_);
    // Counts the results from the scroll position to the end, so 30 results scrolled by 10 leave
    // 20. The panel's height, row count and footer all derive from this number and so stay in
    // step.
    const int remaining = static_cast<int>(results.size()) - browserScroll;
    const int rows = geometry::visibleRows(remaining);
    constexpr float left = geometry::left;
    constexpr float width = geometry::width;
    constexpr float rowHeight = geometry::rowHeight;

    fill(canvas, {left, geometry::top, width, geometry::bottom(remaining) - geometry::top}, 0xff1e2128);
    fill(canvas, {left, geometry::top, width, geometry::queryBottom - geometry::top}, 0xff252c36);
    text(canvas, view.query.empty() ? std::string(texts::searchPlaceholder) : view.query,
         {geometry::textLeft, geometry::top, geometry::queryTextWidth, rowHeight}, 14.0f, 0xffe7ecf1, false, false);
    if (view.searchFocused)
        outline(canvas,
                {geometry::ringLeft, geometry::top + geometry::ringInset, geometry::ringWidth,
                 rowHeight - 2 * geometry::ringInset},
                focusColour, 1.4);

    for (int i = 0; i < rows; ++i) {
        const std::int32_t id = results[static_cast<std::size_t>(browserScroll + i)];
        const float t = geometry::queryBottom + rowHeight * static_cast<float>(i);
        if (id == presetIndex)
            fill(canvas, {left, t, width, rowHeight}, 0xff3a4855);
        // The highlight is compared by preset id, not by row, so scrolling does not shift it to
        // another preset. The ring can surround a row that is also filled as the current preset.
        if (input_->focus == browseCell && id == browserHighlight)
            outline(
                canvas,
                {geometry::ringLeft, t + geometry::ringInset, geometry::ringWidth, rowHeight - 2 * geometry::ringInset},
                focusColour, 1.4);
        text(canvas, nameFor(id), {geometry::textLeft, t, geometry::rowTextWidth, 19}, 14.0f, 0xffe7ecf1, false, false);
        // Ids below factoryPresetCount index the factory table and the rest are user presets.
        // Negative ids get an empty hint, as the cast to size_t would turn them into an index far
        // outside the table.
        const bool user = id >= static_cast<std::int32_t>(presets::factoryPresetCount);
        const std::string hint = user      ? std::string(texts::savedUserPreset)
                                 : id >= 0 ? editor::utf8(presets::factoryPresets[static_cast<std::size_t>(id)].hint)
                                           : std::string{};
        text(canvas, hint, {geometry::textLeft, t + 17, geometry::rowTextWidth, 14}, 11.0f, 0xffa5b8c6, false, false);
    }
    if (remaining <= 0)
        text(canvas, std::string(texts::noMatchingPresets),
             {geometry::textLeft, geometry::queryBottom, geometry::rowTextWidth, rowHeight}, 13.0f, 0xffa5b8c6, false,
             false);

    const float footer = geometry::actionTop(remaining);
    line(canvas, left, footer, geometry::right, footer, 0xff41464d);
    text(canvas, std::string(texts::importRow), {geometry::textLeft, footer, geometry::rowTextWidth, rowHeight}, 13.0f,
         0xffe7ecf1, false, false);
    // The export row is lit only for a user preset, so the highlighted id must lie past the
    // factory range and inside the preset list. Otherwise the row stays in place and is greyed.
    const bool exportable = browserHighlight >= static_cast<std::int32_t>(presets::factoryPresetCount) &&
                            browserHighlight < static_cast<std::int32_t>(view.presets.size());
    text(canvas, std::string(texts::exportRow),
         {geometry::textLeft, footer + rowHeight, geometry::rowTextWidth, rowHeight}, 13.0f,
         exportable ? 0xffe7ecf1 : 0xff828c96, false, false);
}

void EditorCore::focusRing(glass::Canvas& canvas)
{
    const int focus = input_->focus;
    if (focus < 0)
        return;
    // Hidden dials and ids without a rectangle yield zero size, and the test below drops them. The
    // ring is inset by 3 units a side so that its 1.6-wide stroke stays inside the control.
    const RectF r = focusBounds(focus, input_->advancedOpen);
    if (r.width > 4 && r.height > 4)
        outline(canvas, {r.x + 3, r.y + 3, r.width - 6, r.height - 6}, focusColour, 1.6);
}

void EditorCore::menu(glass::Canvas& canvas)
{
    const InputView& view = *input_;
    const int menuFor = view.menuFor;
    const float menuX = view.menuX;
    const float menuY = view.menuY;
    const int rows = menuRowCount(menuFor, view.hostMenu, view.numericMode);
    const RectF box{menuX, menuY, menuWidth, static_cast<float>(rows) * menuRowHeight};
    fill(canvas, box, 0xff22252b);
    outline(canvas, box, 0xff505c6a, 1.0);

    // Numeric entry takes over the box: the typed text gets the first 31 units, the hint the next
    // 31, and the early return skips the ordinary rows.
    if (view.numericMode) {
        if (view.numericSelected && !view.numericText.empty())
            fill(canvas, {menuX + 8, menuY + 3, 222, 25}, 0xff35455a);
        text(canvas, view.numericText, {menuX + 13, menuY, 212, 31}, 14.0f, 0xffe6ebef, false, false);
        text(canvas, std::string(texts::numericHint), {menuX + 13, menuY + 31, 212, 31}, 11.0f, 0xffadbbc9, false,
             false);
        return;
    }

    constexpr Color enabled = 0xffe6ebef;
    constexpr Color disabled = 0xff757e89;
    MenuAvailability availability;
    // Without a history both undo and redo count as unavailable; the null test must come first
    // because the stacks are read through the pointer.
    availability.canUndo = view.history != nullptr && !view.history->undoStack().empty();
    availability.canRedo = view.history != nullptr && !view.history->redoStack().empty();
    availability.slotA = slots[0].has_value();
    availability.slotB = slots[1].has_value();
    for (int r = 0; r < rows; ++r) {
        const float t = menuY + menuRowHeight * static_cast<float>(r);
        if (r == view.menuRow)
            fill(canvas, {menuX + 1, t + 1, menuWidth - 2, menuRowHeight - 1}, 0xff33414d);
        const bool on = menuRowEnabled(menuFor, r, availability);
        text(canvas, std::string(menuRowText(menuFor, r, view.hostMenu)), {menuX + 13, t + 1, 212, 30}, 13.0f,
             on ? enabled : disabled, false, false);
    }
}

void EditorCore::saveDialog(glass::Canvas& canvas, std::uint64_t time)
{
    namespace geometry = save_dialog_geometry;
    const PresetView& view = *presets_;
    fill(canvas, {geometry::left, geometry::top, geometry::width, geometry::bottom - geometry::top}, 0xff1e2128);
    text(canvas, std::string(texts::saveTitle), {geometry::textLeft, 66, geometry::width - 28.0f, 22}, 13.0f,
         0xffdee7ed, false, true);
    fill(canvas, {geometry::nameFieldLeft, geometry::nameTop, geometry::nameFieldWidth, geometry::nameHeight},
         0xff0f1216);
    const RectF name{geometry::nameTextLeft, geometry::nameTop, geometry::nameTextWidth, geometry::nameHeight};
    if (view.saveName.empty())
        text(canvas, std::string(texts::saveNamePlaceholder), name, 15.0f, 0xffabbeca, false, false);
    else
        text(canvas, view.saveName, name, 15.0f, 0xffe8f1f6, false, false);
    // Hovering or focusing Cancel swaps the hint, so the one text area explains whichever action
    // is at hand.
    text(canvas, std::string(view.cancelHovered || view.cancelFocused ? texts::cancelHint : texts::saveHint),
         {geometry::textLeft, 130, geometry::width - 112.0f, 36}, 11.0f, 0xffb5c9d5, false, false);
    line(canvas, geometry::cancelLeft, geometry::cancelTop, geometry::cancelLeft, geometry::bottom, 0xff41464d);
    const RectF cancel{geometry::cancelLeft, geometry::cancelTop, geometry::cancelWidth, geometry::cancelHeight};
    fx(canvas, cancel, animations_.cancelFx, time);
    text(canvas, std::string(texts::cancelCaption), cancel, 13.0f, 0xffe8eff6, true, true);
    if (view.cancelFocused)
        outline(canvas, {cancel.x + 2, cancel.y + 2, cancel.width - 4, cancel.height - 4}, focusColour, 1.4);
}

} // namespace olventra::vst3
