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

// The editor's undo and redo history and its A/B compare slots, and the ways a value reaches
// the host: `set` inside an open gesture, `changeOnce` as a whole gesture, and the one gesture
// that stays open across calls, a dial drag.
// Operations that show a message return it; an empty text leaves the status line alone.
class EditHistory
{
public:
    static constexpr std::size_t capacity = 64;
    // Values closer than this count as equal.
    static constexpr double tolerance = 1e-12;

    EditHistory(ParameterAccess& parameters, Slots& slots);
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    // The host's edit cycle, as every edit of the editor goes through it: a gesture opened on the
    // dragged parameter ends the drag first (its endEdit and record), so gestures never nest and
    // the drag's later moves cannot overwrite the edit.
    ParameterAccess& parameters() { return gestures_; }
    Settings current() const;

    // A dial drag: opens the parameter's gesture and keeps it open until `endDrag`, or until
    // another edit of the same parameter ends it. A drag already open is ended first; unknown
    // parameters start none.
    void beginDrag(int param);
    // Closes the drag's gesture and records it; false when no drag was open.
    bool endDrag();
    // The dragged parameter, -1 for none, and its value when the drag began.
    int dragParam() const { return dragParam_; }
    double dragStartValue() const { return dragStartValue_; }

    // Inside an open gesture: sends the snapped value. NaN sends nothing.
    void set(int param, double value);
    // One whole gesture (begin, perform, end) and its history record. NaN sends nothing.
    void changeOnce(int param, double value);

    // Adds a completed edit; an edit that changed nothing (or holds a value outside 0..1) is
    // ignored. A new edit ends the redo chain.
    void record(const SettingEdit& edit);
    // The edit of one parameter whose value before the edit was `oldValue`.
    void recordParam(int param, double oldValue);

    // Undo (false) or redo (true). An open drag is the newest edit: it ends (and is recorded)
    // first. Parameters the host changed since the record was made are left where the host put
    // them and dropped from the record.
    std::string_view restoreEdit(bool redo);

    // A/B compare, slot 0 = A, 1 = B. The project is marked changed only when a slot changes;
    // a recall never touches Bypass and is one undo step. Recalling an empty slot does nothing.
    std::string_view storeSlot(int slot);
    std::string_view recallSlot(int slot);

    const std::deque<SettingEdit>& undoStack() const { return undoStack_; }
    const std::deque<SettingEdit>& redoStack() const { return redoStack_; }
    const Slots& slots() const { return slots_; }

private:
    // The host's parameters as the editor's edits reach them (see `parameters`).
    class Gestures final : public ParameterAccess
    {
    public:
        explicit Gestures(EditHistory& history) : history_(history) {}

        double getParamNormalized(int param) const override;
        void beginEdit(int param) override;
        void setParamNormalized(int param, double value) override;
        void performEdit(int param, double value) override;
        void endEdit(int param) override;
        void setDirty() override;

    private:
        EditHistory& history_;
    };

    ParameterAccess& parameters_; // the host itself
    Slots& slots_;
    Gestures gestures_{*this};
    std::deque<SettingEdit> undoStack_;
    std::deque<SettingEdit> redoStack_;
    int dragParam_ = -1;
    double dragStartValue_ = 0.0;
};

} // namespace olventra::vst3
