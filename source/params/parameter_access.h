#pragma once

namespace olventra::vst3 {

// What the editor's input needs from the plug-in: the controller's parameter values and the
// host's edit cycle. The editor implements it over its EditController; tests use a recorder.
// Every change reaches the host as beginEdit, setParamNormalized + performEdit (any number of
// times), endEdit. The editor also forgets its current preset when a value is performed.
class ParameterAccess
{
public:
    virtual ~ParameterAccess() = default;

    virtual double getParamNormalized(int param) const = 0;
    virtual void beginEdit(int param) = 0;
    virtual void setParamNormalized(int param, double value) = 0;
    virtual void performEdit(int param, double value) = 0;
    virtual void endEdit(int param) = 0;

    // Tells the host that the project changed (IComponentHandler2::setDirty(true) when offered).
    virtual void setDirty() = 0;
};

} // namespace olventra::vst3
