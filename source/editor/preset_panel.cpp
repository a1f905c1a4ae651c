#include "editor/preset_panel.h"

#include "editor/editor_core.h"

// Placeholder so the input routing builds while the preset panel is written; replaced whole.
namespace olventra::vst3 {

struct PresetPanel::State {
};

PresetPanel::PresetPanel(EditorCore& core, EditHistory& history, PresetServices& services)
    : state_(std::make_unique<State>()), core_(core), history_(history), services_(services)
{
}
PresetPanel::~PresetPanel() = default;
void PresetPanel::browse() {}
void PresetPanel::save() {}
void PresetPanel::previous() {}
void PresetPanel::next() {}
void PresetPanel::applyPreset(int) {}
bool PresetPanel::browserOpen() const { return false; }
bool PresetPanel::saveOpen() const { return false; }
bool PresetPanel::searchFocused() const { return false; }
bool PresetPanel::cancelFocused() const { return false; }
int PresetPanel::presetIndex() const { return -1; }
void PresetPanel::closeBrowser() {}
void PresetPanel::cancelSave() {}
void PresetPanel::confirmSave() {}
void PresetPanel::leaveSearch() {}
bool PresetPanel::press(float, float, bool) { return false; }
void PresetPanel::hover(float, float) {}
bool PresetPanel::wheel(float, float, bool) { return false; }
bool PresetPanel::keyDown(const KeyInput&, char32_t) { return false; }
bool PresetPanel::paste() { return false; }
bool PresetPanel::find() { return false; }
bool PresetPanel::exportHighlighted() { return false; }
bool PresetPanel::importFile() { return false; }
void PresetPanel::pasteArrived(std::optional<std::u16string>) {}
void PresetPanel::onChooserReadable() {}
void PresetPanel::check() {}
void PresetPanel::close() {}

} // namespace olventra::vst3
