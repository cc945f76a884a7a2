#include <gtest/gtest.h>

#include "platform/window/ScreenFit.h"

namespace {

using window::ScreenFit;

TEST(ScreenFitTest, ThePhoneScreenFitsTheWidgetWithItsAspectAndYFlipped) {
    // A 1080 x 2400 phone in a 600 x 800 area: a third of its size, bars left and right.
    const ScreenFit fit = ScreenFit::Of({1080, 2400}, {600, 800});
    EXPECT_FLOAT_EQ(fit.Scale, 1.f / 3.f);
    EXPECT_FLOAT_EQ(fit.Offset.x, 120.f);
    EXPECT_FLOAT_EQ(fit.Offset.y, 0.f);

    ASSERT_TRUE(fit.ToScreen({120.f, 800.f}));
    EXPECT_EQ(*fit.ToScreen({120.f, 800.f}), glm::vec2(0.f, 0.f));       // bottom-left corner
    EXPECT_EQ(*fit.ToScreen({300.f, 200.f}), glm::vec2(540.f, 1800.f));  // y grows upwards
    EXPECT_EQ(fit.ToWidget({540.f, 1800.f}), glm::vec2(300.f, 200.f));
    EXPECT_FALSE(fit.ToScreen({100.f, 400.f})) << "a point on the bar is not on the phone";
    EXPECT_EQ(fit.ToScreenClamped({100.f, -50.f}), glm::vec2(0.f, 2400.f));

    // A wide area: bars above and below.
    const ScreenFit wide = ScreenFit::Of({1080, 2400}, {1000, 480});
    EXPECT_FLOAT_EQ(wide.Scale, 0.2f);
    EXPECT_FLOAT_EQ(wide.Offset.x, 392.f);
    EXPECT_FLOAT_EQ(wide.Offset.y, 0.f);
}

TEST(ScreenFitTest, AnEmptyWidgetShowsNothingAndMapsNothing) {
    const ScreenFit fit = ScreenFit::Of({1080, 2400}, {0, 0});
    EXPECT_EQ(fit.Scale, 0.f);
    EXPECT_FALSE(fit.ToScreen({0.f, 0.f}));
}

} // namespace
