/*
 * Sends the editor's edits to the host as gestures and keeps them as before and after pairs for
 * undo and redo. A value is snapped, set and performed between beginEdit and endEdit, then the
 * settings are read back and recorded. Edits open their gestures through gestures_, which first
 * closes a drag on the same parameter; closing goes straight to parameters_. Undo, redo and slot
 * recall use the same route, so the host sees them as ordinary edits.
 */
#include "editor/state/edit_history.h"

#include "editor/user_texts.h"
#include "params/normalized_value.h"
#include "params/value_snap.h"

#include <algorithm>
#include <cmath>

namespace olventra::vst3 {
namespace {

bool same(double a, double b)
{
    // NaN equals nothing here, not even itself, so record() needs its separate validity test.
    return std::abs(a - b) < EditHistory::tolerance;
}

bool sameSettings(const Settings& a, const Settings& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), same);
}

bool validSettings(const Settings& values)
{
    return std::all_of(values.begin(), values.end(), isValidNormalized);
}

void push(std::deque<SettingEdit>& stack, const SettingEdit& edit)
{
    // At 64 records the oldest gives way to the new one.
    if (stack.size() >= EditHistory::capacity) {
        stack.pop_front();
    }
    stack.push_back(edit);
}

bool validSlot(int slot)
{
    return slot == 0 || slot == 1;
}

} // namespace

EditHistory::EditHistory(ParameterAccess& parameters, Slots& slots) : parameters_(parameters), slots_(slots) {}

double EditHistory::Gestures::getParamNormalized(int param) const
{
    return history_.parameters_.getParamNormalized(param);
}

void EditHistory::Gestures::beginEdit(int param)
{
    // The host must never see a gesture opened inside another of the same parameter.
    if (param == history_.dragParam_) {
        history_.endDrag();
    }
    history_.parameters_.beginEdit(param);
}

void EditHistory::Gestures::setParamNormalized(int param, double value)
{
    history_.parameters_.setParamNormalized(param, value);
}

void EditHistory::Gestures::performEdit(int param, double value)
{
    history_.parameters_.performEdit(param, value);
}

void EditHistory::Gestures::endEdit(int param)
{
    history_.parameters_.endEdit(param);
}

void EditHistory::Gestures::setDirty()
{
    history_.parameters_.setDirty();
}

void EditHistory::beginDrag(int param)
{
    endDrag();
    if (param < 0 || param >= parameterCount) {
        return;
    }
    // Read before the gesture opens, as this becomes the "before" value of the drag's record.
    dragStartValue_ = parameters_.getParamNormalized(param);
    parameters_.beginEdit(param);
    dragParam_ = param;
}

bool EditHistory::endDrag()
{
    if (dragParam_ < 0) {
        return false;
    }
    const int param = dragParam_;
    // Cleared before the gesture closes, so a nested call finds no open drag and cannot end it
    // twice.
    dragParam_ = -1;
    parameters_.endEdit(param);
    // A drag that came back to its starting value leaves no record, because record() drops equal
    // settings.
    recordParam(param, dragStartValue_);
    return true;
}

Settings EditHistory::current() const
{
    Settings values{};
    for (int i = 0; i < parameterCount; ++i) {
        values[static_cast<std::size_t>(i)] = parameters_.getParamNormalized(i);
    }
    return values;
}

void EditHistory::set(int param, double value)
{
    const auto snapped = snapValue(param, value);
    if (!snapped) {
        return;
    }
    // The value is set before it is performed, so whatever performEdit triggers already reads the
    // new one.
    parameters_.setParamNormalized(param, *snapped);
    parameters_.performEdit(param, *snapped);
}

void EditHistory::changeOnce(int param, double value)
{
    // Refused before beginEdit so that the host never sees a gesture we cannot complete.
    if (!snapValue(param, value)) {
        return;
    }
    // If a drag of this parameter is open, beginEdit below ends and records it. After a drag from
    // 0.2 to 0.5, a change to 0.8 thus gives two undo steps: 0.2 to 0.5, then 0.5 to 0.8.
    const double oldValue = parameters_.getParamNormalized(param);
    gestures_.beginEdit(param);
    set(param, value);
    parameters_.endEdit(param);
    recordParam(param, oldValue);
}

void EditHistory::record(const SettingEdit& edit)
{
    if (sameSettings(edit.before, edit.after)) {
        return;
    }
    // A record holding NaN could never be restored safely.
    if (!validSettings(edit.before) || !validSettings(edit.after)) {
        return;
    }
    push(undoStack_, edit);
    redoStack_.clear();
}

void EditHistory::recordParam(int param, double oldValue)
{
    if (param < 0 || param >= parameterCount) {
        return;
    }
    SettingEdit edit;
    // Must run after the edit: "after" is the live state, and "before" is the same state with one
    // value put back. Other parameters are equal on both sides, so undo leaves them alone.
    edit.after = current();
    edit.before = edit.after;
    edit.before[static_cast<std::size_t>(param)] = oldValue;
    record(edit);
}

std::string_view EditHistory::restoreEdit(bool redo)
{
    endDrag();
    auto& from = redo ? redoStack_ : undoStack_;
    auto& to = redo ? undoStack_ : redoStack_;
    if (from.empty()) {
        return {};
    }
    SettingEdit edit = from.back();
    from.pop_back();

    // Source is the state the record expects to find now, target the one to bring back. Both refer
    // into the local copy, so corrections made in the loop travel with it to the other stack.
    Settings& source = redo ? edit.before : edit.after;
    Settings& target = redo ? edit.after : edit.before;
    bool applied = false;
    bool keptOutside = false;
    for (int i = 0; i < parameterCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (same(source[index], target[index])) {
            continue;
        }
        const double now = parameters_.getParamNormalized(i);
        // Undoing 0.2 to 0.5 writes 0.2 only if the parameter still reads 0.5. If it reads 0.7,
        // both sides become 0.7 and a later redo skips it too.
        if (same(now, source[index])) {
            gestures_.beginEdit(i);
            set(i, target[index]);
            parameters_.endEdit(i);
            applied = true;
        } else {
            // Changed outside this edit: the record no longer touches this parameter.
            source[index] = target[index] = now;
            keptOutside = true;
        }
    }
    if (applied) {
        // Uses push rather than record(), which would clear the redo stack. A record that applied
        // nothing is dropped from both stacks.
        push(to, edit);
    }
    if (keptOutside) {
        return texts::keptOutsideChanges;
    }
    return redo ? texts::redid : texts::undid;
}

std::string_view EditHistory::storeSlot(int slot)
{
    if (!validSlot(slot)) {
        return {};
    }
    const Settings values = current();
    // Slots are saved with the project and must hold only values within 0..1.
    if (!validSettings(values)) {
        return {};
    }
    auto& stored = slots_[static_cast<std::size_t>(slot)];
    // Compared exactly, without the tolerance, so even the smallest difference is stored and marks
    // the project changed.
    if (!stored || *stored != values) {
        stored = values;
        parameters_.setDirty();
    }
    return texts::stored[static_cast<std::size_t>(slot)];
}

std::string_view EditHistory::recallSlot(int slot)
{
    if (!validSlot(slot) || !slots_[static_cast<std::size_t>(slot)]) {
        return {};
    }
    const Settings wanted = *slots_[static_cast<std::size_t>(slot)];
    SettingEdit edit;
    edit.before = current();
    for (int i = 0; i < parameterCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // Comparing A and B never switches the plug-in in or out of bypass.
        if (i == kBypass || same(wanted[index], edit.before[index])) {
            continue;
        }
        gestures_.beginEdit(i);
        set(i, wanted[index]);
        parameters_.endEdit(i);
    }
    // Read back instead of copied from the slot, since snapping may have altered values and Bypass
    // was skipped. If nothing differed, record() adds no undo step.
    edit.after = current();
    record(edit);
    return texts::recalled[static_cast<std::size_t>(slot)];
}

} // namespace olventra::vst3
