#pragma once

// A host's component handler for tests: records the edit cycle, and offers IComponentHandler2
// (setDirty) and IComponentHandler3 (its own parameter menu) only when asked to.

#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <string>
#include <vector>

namespace olventra::testing {

class FakeContextMenu final : public Steinberg::Vst::IContextMenu
{
public:
    explicit FakeContextMenu(int items, std::vector<std::string>& log) : items_(items), log_(log) {}

    Steinberg::int32 PLUGIN_API getItemCount() override { return items_; }
    Steinberg::tresult PLUGIN_API getItem(Steinberg::int32, Item&, Steinberg::Vst::IContextMenuTarget**) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API addItem(const Item&, Steinberg::Vst::IContextMenuTarget*) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API removeItem(const Item&, Steinberg::Vst::IContextMenuTarget*) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API popup(Steinberg::UCoord x, Steinberg::UCoord y) override
    {
        log_.push_back("popup(" + std::to_string(x) + ", " + std::to_string(y) + ")");
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Vst::IContextMenu::iid)) {
            addRef();
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references_; }
    Steinberg::uint32 PLUGIN_API release() override
    {
        const Steinberg::uint32 left = --references_;
        if (left == 0) {
            log_.push_back("menu released");
            delete this;
        }
        return left;
    }

private:
    int items_;
    std::vector<std::string>& log_;
    std::atomic<Steinberg::uint32> references_{1};
};

class FakeHostHandler final : public Steinberg::Vst::IComponentHandler,
                              public Steinberg::Vst::IComponentHandler2,
                              public Steinberg::Vst::IComponentHandler3
{
public:
    bool offersDirty = true;
    bool offersMenu = true;
    // -1: createContextMenu answers null; otherwise the number of items of the menu it makes.
    int menuItems = 3;
    std::vector<std::string> log;

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override
    {
        log.push_back("begin(" + std::to_string(id) + ")");
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        log.push_back("perform(" + std::to_string(id) + ", " + std::to_string(value) + ")");
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override
    {
        log.push_back("end(" + std::to_string(id) + ")");
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32) override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override
    {
        log.push_back(state ? "setDirty(true)" : "setDirty(false)");
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API startGroupEdit() override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API finishGroupEdit() override { return Steinberg::kResultFalse; }

    Steinberg::Vst::IContextMenu* PLUGIN_API createContextMenu(Steinberg::IPlugView*,
                                                               const Steinberg::Vst::ParamID* id) override
    {
        log.push_back("createContextMenu(" + (id ? std::to_string(*id) : std::string("null")) + ")");
        return menuItems < 0 ? nullptr : new FakeContextMenu(menuItems, log);
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        void* found = nullptr;
        if (iidEqual(iid, Steinberg::FUnknown::iid) || iidEqual(iid, Steinberg::Vst::IComponentHandler::iid))
            found = static_cast<Steinberg::Vst::IComponentHandler*>(this);
        else if (offersDirty && iidEqual(iid, Steinberg::Vst::IComponentHandler2::iid))
            found = static_cast<Steinberg::Vst::IComponentHandler2*>(this);
        else if (offersMenu && iidEqual(iid, Steinberg::Vst::IComponentHandler3::iid))
            found = static_cast<Steinberg::Vst::IComponentHandler3*>(this);
        *obj = found;
        if (found == nullptr)
            return Steinberg::kNoInterface;
        addRef();
        return Steinberg::kResultOk;
    }
    // Lives on the test's stack; the controller's references are only counted.
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }
    std::atomic<Steinberg::uint32> references{1};
};

} // namespace olventra::testing
