#pragma once

namespace Steinberg {
class IPlugView;
namespace Vst {
class EditController;
}
} // namespace Steinberg

namespace olventra::vst3 {

// The host's own context menu for a parameter (IComponentHandler3), as every platform's view
// offers it: whether the host has one, and showing it at (x, y) in the view. False when the
// host has none, or gives a menu with no items.
bool hostOffersParameterMenu(Steinberg::Vst::EditController& controller);
bool popupHostParameterMenu(Steinberg::Vst::EditController& controller, Steinberg::IPlugView* view, int param, int x,
                            int y);

} // namespace olventra::vst3
