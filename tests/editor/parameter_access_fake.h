#pragma once

#include "params/parameter_access.h"
#include "params/settings.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

namespace olventra::vst3::testing {

// One call the editor made towards the controller and the host.
struct HostCall {
    enum Kind { begin, set, perform, end, dirty } kind;
    int param = -1;
    double value = 0.0;

    friend bool operator==(const HostCall&, const HostCall&) = default;
    friend std::ostream& operator<<(std::ostream& out, const HostCall& call)
    {
        static constexpr const char* names[] = {"beginEdit", "setParamNormalized", "performEdit", "endEdit",
                                                "setDirty"};
        out << names[call.kind];
        if (call.kind != dirty) {
            out << '(' << call.param;
            if (call.kind == set || call.kind == perform) {
                out << ", " << call.value;
            }
            out << ')';
        }
        return out;
    }
};

inline HostCall beginCall(int p)
{
    return {HostCall::begin, p, 0.0};
}
inline HostCall endCall(int p)
{
    return {HostCall::end, p, 0.0};
}
inline HostCall dirtyCall()
{
    return {HostCall::dirty, -1, 0.0};
}

// setParamNormalized followed by performEdit, as every sent value appears.
inline std::vector<HostCall> sendCalls(int p, double v)
{
    return {{HostCall::set, p, v}, {HostCall::perform, p, v}};
}

// One whole gesture for one value.
inline std::vector<HostCall> gestureCalls(int p, double v)
{
    std::vector<HostCall> calls{beginCall(p)};
    for (const auto& c : sendCalls(p, v)) {
        calls.push_back(c);
    }
    calls.push_back(endCall(p));
    return calls;
}

inline std::vector<HostCall> concat(std::initializer_list<std::vector<HostCall>> parts)
{
    std::vector<HostCall> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A controller and host in one: holds the twelve values and records every call in order.
// `hostSets` stands for automation or another view changing a value behind the editor's back.
class ParameterAccessFake : public ParameterAccess
{
public:
    Settings values = defaultSettings;
    std::vector<HostCall> calls;

    double getParamNormalized(int param) const override { return values.at(static_cast<std::size_t>(param)); }
    void beginEdit(int param) override { calls.push_back(beginCall(param)); }
    void setParamNormalized(int param, double value) override
    {
        calls.push_back({HostCall::set, param, value});
        values.at(static_cast<std::size_t>(param)) = value;
    }
    void performEdit(int param, double value) override { calls.push_back({HostCall::perform, param, value}); }
    void endEdit(int param) override { calls.push_back(endCall(param)); }
    void setDirty() override { calls.push_back(dirtyCall()); }

    void hostSets(int param, double value) { values.at(static_cast<std::size_t>(param)) = value; }

    // Every beginEdit is closed by exactly one endEdit of the same parameter before the next
    // gesture opens, and values are only sent inside a gesture.
    ::testing::AssertionResult gesturesBalanced() const
    {
        int open = -1;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const HostCall& c = calls[i];
            if (c.kind == HostCall::begin) {
                if (open >= 0) {
                    return ::testing::AssertionFailure() << "call " << i << ": gesture opened inside gesture " << open;
                }
                open = c.param;
            } else if (c.kind == HostCall::end) {
                if (open != c.param) {
                    return ::testing::AssertionFailure() << "call " << i << ": " << c << " without its beginEdit";
                }
                open = -1;
            } else if (c.kind != HostCall::dirty && open != c.param) {
                return ::testing::AssertionFailure() << "call " << i << ": " << c << " outside a gesture";
            }
        }
        if (open >= 0) {
            return ::testing::AssertionFailure() << "gesture of parameter " << open << " never ended";
        }
        return ::testing::AssertionSuccess();
    }

    // Per parameter: every beginEdit is closed by exactly one endEdit before that parameter's next
    // beginEdit, and its values are only sent inside its gesture. Gestures of different
    // parameters may overlap.
    ::testing::AssertionResult gesturesPairedPerParameter() const
    {
        std::array<bool, parameterCount> open{};
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const HostCall& c = calls[i];
            if (c.kind == HostCall::dirty) {
                continue;
            }
            bool& isOpen = open.at(static_cast<std::size_t>(c.param));
            if (c.kind == HostCall::begin) {
                if (isOpen) {
                    return ::testing::AssertionFailure() << "call " << i << ": " << c << " inside its own gesture";
                }
                isOpen = true;
            } else if (!isOpen) {
                return ::testing::AssertionFailure() << "call " << i << ": " << c << " outside its gesture";
            } else if (c.kind == HostCall::end) {
                isOpen = false;
            }
        }
        for (int p = 0; p < parameterCount; ++p) {
            if (open[static_cast<std::size_t>(p)]) {
                return ::testing::AssertionFailure() << "gesture of parameter " << p << " never ended";
            }
        }
        return ::testing::AssertionSuccess();
    }
};

} // namespace olventra::vst3::testing
