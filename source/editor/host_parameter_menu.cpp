#include "editor/host_parameter_menu.h"

#include "editor/input/context_menu_model.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace olventra::vst3 {
namespace {

using namespace Steinberg;

// The host's IComponentHandler3, or null when it has none.
IPtr<Vst::IComponentHandler3> menuHandler(Vst::EditController& controller)
{
    Vst::IComponentHandler* handler = controller.getComponentHandler();
    Vst::IComponentHandler3* handler3 = nullptr;
    if (handler == nullptr ||
        handler->queryInterface(Vst::IComponentHandler3::iid, reinterpret_cast<void**>(&handler3)) != kResultOk)
        return nullptr;
    return owned(handler3);
}

} // namespace

bool hostOffersParameterMenu(Vst::EditController& controller)
{
    return menuHandler(controller) != nullptr;
}

bool popupHostParameterMenu(Vst::EditController& controller, IPlugView* view, int param, int x, int y)
{
    const IPtr<Vst::IComponentHandler3> handler3 = menuHandler(controller);
    if (handler3 == nullptr)
        return false;
    const auto id = static_cast<Vst::ParamID>(param);
    Vst::IContextMenu* menu = handler3->createContextMenu(view, &id);
    const int items = menu != nullptr ? static_cast<int>(menu->getItemCount()) : 0;
    const bool runs = hostMenuRuns(true, menu != nullptr, items);
    if (runs)
        menu->popup(static_cast<UCoord>(x), static_cast<UCoord>(y));
    if (menu != nullptr)
        menu->release();
    return runs;
}

} // namespace olventra::vst3
