// The editor's parameters over the real controller and a host's component handler.
#include "editor_fixture.h"
#include "host_handler_fake.h"

#include "editor/state/controller_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace olventra::testing {
namespace {

using Log = std::vector<std::string>;

class ControllerParametersTest : public EditorCoreTest
{
protected:
    void TearDown() override
    {
        // The handler belongs to this fixture, so the controller has to let go of it before the
        // base class tears down and the handler is destroyed.
        if (controller)
            controller->setComponentHandler(nullptr);
        EditorCoreTest::TearDown();
    }
    FakeHostHandler handler;
    int performed = 0;
};

TEST_F(ControllerParametersTest, EditCycleReachesTheHostAndTheValueTheController)
{
    controller->setComponentHandler(&handler);
    // The callback only counts, which shows that a whole edit cycle reports itself once.
    vst3::ControllerParameters parameters(*controller, [this] { ++performed; });
    parameters.beginEdit(kRatio);
    parameters.setParamNormalized(kRatio, 0.25);
    parameters.performEdit(kRatio, 0.25);
    parameters.endEdit(kRatio);
    // setParamNormalized() leaves no entry here: it changes the controller's value, and only
    // performEdit() tells the host.
    EXPECT_EQ(handler.log, (Log{"begin(1)", "perform(1, 0.250000)", "end(1)"}));
    EXPECT_EQ(parameters.getParamNormalized(kRatio), 0.25);
    EXPECT_EQ(controller->getParamNormalized(kRatio), 0.25);
    EXPECT_EQ(performed, 1) << "the editor forgets its preset";

    // Ids outside the twelve never reach the host.
    handler.log.clear();
    parameters.beginEdit(12);
    parameters.performEdit(-1, 0.5);
    parameters.endEdit(99);
    EXPECT_TRUE(handler.log.empty());
    // Reading an unknown id gives 0.0 rather than failing.
    EXPECT_EQ(parameters.getParamNormalized(12), 0.0);
}

TEST_F(ControllerParametersTest, SetDirtyOnlyThroughIComponentHandler2)
{
    // Built before a handler is set, yet the later setDirty() reaches it, so the handler is looked
    // up at call time.
    vst3::ControllerParameters parameters(*controller);
    parameters.setDirty(); // no handler at all: nothing, no crash

    controller->setComponentHandler(&handler);
    parameters.setDirty();
    EXPECT_EQ(handler.log, (Log{"setDirty(true)"}));

    // The fake stops offering the dirty call, so the same request must now pass silently.
    handler.offersDirty = false;
    handler.log.clear();
    parameters.setDirty();
    EXPECT_TRUE(handler.log.empty());
    controller->setComponentHandler(nullptr);
    EXPECT_EQ(handler.references, 1u) << "every reference taken was released";
}

} // namespace
} // namespace olventra::testing
