#pragma once

#include "params/parameter_access.h"
#include "params/settings.h"
#include "params/state_stream.h"

#include <cstddef>
#include <deque>
#include <string_view>

namespace olventra::vst3 {

// One history record: the complete settings before and after an edit, so that undo restores
// exactly what the user saw.
struct SettingEdit {
    Settings before{};
    Settings after{};
};

// The editor's undo and redo history and its A/B compare slots, and the two ways a value
// reaches the host: `set` inside an open gesture and `changeOnce` as a whole gesture.
// Operations that show a message return it; an empty text leaves the status line alone.
class EditHistory
{
public:
    static constexpr std::size_t capacity = 64;
    // Values closer than this count as equal.
    static constexpr double tolerance = 1e-12;

    EditHistory(ParameterAccess& parameters, Slots& slots);

    ParameterAccess& parameters() { return parameters_; }
    Settings current() const;

    // Inside an open gesture: sends the snapped value. NaN sends nothing.
    void set(int param, double value);
    // One whole gesture (begin, perform, end) and its history record. NaN sends nothing.
    void changeOnce(int param, double value);

    // Adds a completed edit; an edit that changed nothing (or holds a value outside 0..1) is
    // ignored. A new edit ends the redo chain.
    void record(const SettingEdit& edit);
    // The edit of one parameter whose value before the edit was `oldValue`.
    void recordParam(int param, double oldValue);

    // Undo (false) or redo (true). Parameters the host changed since the record was made are
    // left where the host put them and dropped from the record.
    std::string_view restoreEdit(bool redo);

    // A/B compare, slot 0 = A, 1 = B. The project is marked changed only when a slot changes;
    // a recall never touches Bypass and is one undo step. Recalling an empty slot does nothing.
    std::string_view storeSlot(int slot);
    std::string_view recallSlot(int slot);

    const std::deque<SettingEdit>& undoStack() const { return undoStack_; }
    const std::deque<SettingEdit>& redoStack() const { return redoStack_; }
    const Slots& slots() const { return slots_; }

private:
    ParameterAccess& parameters_;
    Slots& slots_;
    std::deque<SettingEdit> undoStack_;
    std::deque<SettingEdit> redoStack_;
};

} // namespace olventra::vst3
