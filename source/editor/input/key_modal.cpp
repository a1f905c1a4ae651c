#include "editor/input/key_modal.h"

namespace olventra::vst3 {
namespace {

ModalAction escapeDown(HeldKeys& held, bool repeat, const ModalState& state)
{
    if (state.saveOpen) {
        held.hold(ModalKey::escape);
        return repeat ? ModalAction::consumed : ModalAction::cancelSave;
    }
    if (state.menuOpen) {
        held.hold(ModalKey::escape);
        return repeat ? ModalAction::consumed : ModalAction::closeMenu;
    }
    const bool somethingToClose = state.browserOpen || state.helpOpen || state.resizing || state.dialDragging;
    if (!somethingToClose || !state.windowFocused) {
        return ModalAction::notConsumed;
    }
    held.hold(ModalKey::escape);
    if (repeat) {
        return ModalAction::consumed;
    }
    return state.browserOpen && state.searchFocused ? ModalAction::clearSearch : ModalAction::closeOverlays;
}

ModalAction enterDown(HeldKeys& held, bool repeat, const ModalState& state)
{
    if (!state.saveOpen && !state.menuOpen) {
        return ModalAction::notConsumed;
    }
    held.hold(ModalKey::enter);
    if (repeat) {
        return ModalAction::consumed;
    }
    if (state.saveOpen) {
        return state.cancelFocused ? ModalAction::cancelSave : ModalAction::saveBank;
    }
    return state.numericMode ? ModalAction::applyNumeric : ModalAction::selectMenuRow;
}

} // namespace

ModalAction modalDown(HeldKeys& held, ModalKey key, bool repeat, const ModalState& state)
{
    if (held.held(key)) {
        return ModalAction::consumed;
    }
    return key == ModalKey::escape ? escapeDown(held, repeat, state) : enterDown(held, repeat, state);
}

} // namespace olventra::vst3
