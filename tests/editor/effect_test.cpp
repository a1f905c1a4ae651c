// The eased animations of hover highlights and the advanced row.
#include "editor/state/effect.h"

#include <gtest/gtest.h>

namespace olventra::vst3::editor {
namespace {

constexpr std::uint64_t t0 = 50'000;

Effect rising()
{
    return {0.0f, 1.0f, t0, false};
}
Effect falling()
{
    return {1.0f, 0.0f, t0, false};
}
Effect pulse()
{
    return {0.0f, 0.0f, t0, true};
}

TEST(EffectValue, EasedRiseFallAndPulse)
{
    const struct {
        Effect effect;
        std::uint64_t elapsed;
        float value;
        bool live;
        const char* what;
    } cases[] = {
        {rising(), 0, 0.0f, true, "rise starts at from"},
        {rising(), 145, 0.5f, true, "half way in time is half way in value"},
        {rising(), 58, 0.104f, true, "smoothstep: slow start (t = 0.2)"},
        {rising(), 289, 1.0f, true, "last millisecond of the rise"},
        {rising(), 290, 1.0f, false, "rise over after 290 ms"},
        {falling(), 192, 0.502f, true, "fall is slower: half way at 192.5 ms"},
        {falling(), 385, 0.0f, false, "fall over after 385 ms"},
        {pulse(), 0, 0.0f, true, "pulse starts low"},
        {pulse(), 290, 1.0f, true, "pulse peaks at 290 ms"},
        {pulse(), 482, 0.502f, true, "pulse half way down"},
        {pulse(), 674, 0.0f, true, "pulse still live at 674 ms"},
        {pulse(), 675, 0.0f, false, "pulse over at 675 ms"},
        {Effect{0.4f, 0.4f, t0, false}, 10, 0.4f, false, "resting effect is not live"},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.effect.value(t0 + c.elapsed), c.value, 2e-3) << c.what;
        EXPECT_EQ(c.effect.live(t0 + c.elapsed), c.live) << c.what;
    }
}

TEST(EffectValue, NeverPassesItsTarget)
{
    const Effect effect{0.3f, 1.0f, t0, false};
    for (std::uint64_t e = 0; e < 400; ++e) {
        EXPECT_LE(effect.value(t0 + e), 1.0f);
        EXPECT_GE(effect.value(t0 + e), 0.3f);
    }
}

TEST(EffectValue, ClockBeforeTheStartCountsAsNoTime)
{
    EXPECT_EQ(rising().value(t0 - 1000), 0.0f);
    EXPECT_TRUE(rising().live(t0 - 1000));
}

TEST(EffectSet, AnimatesFromTheCurrentValue)
{
    Effect effect = rising();
    effect.set(false, t0 + 145, true); // turned off half way up
    EXPECT_NEAR(effect.from, 0.5f, 2e-3);
    EXPECT_EQ(effect.to, 0.0f);
    EXPECT_EQ(effect.start, t0 + 145);
    EXPECT_NEAR(effect.value(t0 + 145), 0.5f, 2e-3); // no jump
    EXPECT_TRUE(effect.live(t0 + 145 + 384));
    EXPECT_FALSE(effect.live(t0 + 145 + 385));
}

TEST(EffectSet, SameTargetKeepsGoingOrSnaps)
{
    Effect animated = rising();
    animated.set(true, t0 + 100, true);
    EXPECT_EQ(animated.start, t0) << "already heading there: nothing changes";

    Effect snapped = rising();
    snapped.set(true, t0 + 100, false);
    EXPECT_EQ(snapped.from, 1.0f);
    EXPECT_EQ(snapped.value(t0 + 100), 1.0f);
    EXPECT_FALSE(snapped.live(t0 + 100));

    Effect off = rising();
    off.set(false, t0 + 100, false);
    EXPECT_EQ(off.value(t0 + 100), 0.0f) << "without animations a change lands at once";
}

TEST(EffectSet, EndsAPulse)
{
    Effect effect = pulse();
    effect.set(false, t0 + 290, true);
    EXPECT_FALSE(effect.pulse);
    EXPECT_NEAR(effect.from, 1.0f, 1e-6);
    EXPECT_EQ(effect.to, 0.0f);
}

TEST(EffectPhase, WhatTheHighlightIsGiven)
{
    const Effect::Phase up = rising().phase(t0 + 145);
    EXPECT_NEAR(up.progress, 0.5f, 1e-6);
    EXPECT_FALSE(up.falling);
    EXPECT_TRUE(up.live);
    EXPECT_EQ(up.phaseStart, t0);

    const Effect::Phase down = pulse().phase(t0 + 290 + 385 / 2);
    EXPECT_TRUE(down.falling);
    EXPECT_NEAR(down.progress, 0.5f, 2e-3);
    EXPECT_EQ(down.phaseStart, t0 + 290) << "the falling half of a pulse starts 290 ms later";

    const Effect::Phase done = falling().phase(t0 + 1000);
    EXPECT_EQ(done.progress, 1.0f);
    EXPECT_FALSE(done.live);
}

} // namespace
} // namespace olventra::vst3::editor
