/*
 * Runs the listed easing curves against a table of reference values: both ends, two inner points,
 * and fractions below 0 and above 1. A value that names no curve has to throw instead of falling
 * back to one.
 */
#include <gtest/gtest.h>

#include "platform/engine/Errors.h"
#include "platform/tween/Ease.h"

namespace {

using tween::Ease;

struct Case {
    Ease Kind;
    float Quarter;  // value at t = 0.25
    float Half;     // value at t = 0.5
};

// Reference values of the standard curve definitions.
const Case cases[] = {
    {Ease::Linear, 0.25f, 0.5f},
    {Ease::OutQuad, 0.4375f, 0.75f},
    {Ease::Default, 0.4375f, 0.75f},  // Default is OutQuad
    {Ease::InOutQuart, 0.03125f, 0.5f},
    {Ease::OutQuart, 0.68359375f, 0.9375f},
    {Ease::OutBack, 0.8174097f, 1.0876975f},  // overshoots
    {Ease::OutBounce, 0.47265625f, 0.765625f},
    {Ease::InBounce, 0.02734375f, 0.234375f},
};

TEST(EaseTest, EveryCurveHitsItsEndpointsExactlyAndKnownInnerValues) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(tween::EaseName(c.Kind)));
        // The ends are compared exactly, because other tests expect finished tweens to equal their
        // targets. Inner points allow for float rounding: OutQuad at 0.25 is 1 - 0.75 * 0.75 =
        // 0.4375.
        EXPECT_EQ(tween::Evaluate(c.Kind, 0.f), 0.f);
        EXPECT_EQ(tween::Evaluate(c.Kind, 1.f), 1.f);
        EXPECT_NEAR(tween::Evaluate(c.Kind, 0.25f), c.Quarter, 1e-4f);
        EXPECT_NEAR(tween::Evaluate(c.Kind, 0.5f), c.Half, 1e-5f);
        // Outside [0, 1] the fraction is clamped.
        EXPECT_EQ(tween::Evaluate(c.Kind, -0.5f), 0.f);
        EXPECT_EQ(tween::Evaluate(c.Kind, 1.5f), 1.f);
    }
}

TEST(EaseTest, AnUnknownEaseIsAPreconditionFailure) {
    EXPECT_THROW(tween::Evaluate(static_cast<Ease>(99), 0.5f), engine::PreconditionError);
}

} // namespace
